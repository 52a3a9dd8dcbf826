#pragma once

// The font family page: "Default", then the installed families, each row in its own family
// once the staggered reveal reaches it. Picking one stores it as the application's family.

#include <QWidget>
#include <optional>
#include <variant>
#include <vector>

#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/settings/look/font_label.h"
#include "platform/container/container.h"

namespace korvel::screens {

// No family set: the theme's own font.
struct DefaultFont {
  friend bool operator==(const DefaultFont&, const DefaultFont&) = default;
};
using FontChoice = std::variant<DefaultFont, InstalledFont>;

// The stored family as a choice: none is the default font. A family that is not installed
// matches no row.
FontChoice fontChoiceOf(const std::optional<std::string>& family);

class FontFamilyView final : public QWidget {
 public:
  using Sheet = form::SelectionSheet<FontChoice>;

  explicit FontFamilyView(container::ProviderContainer& container, QWidget* parent = nullptr);

  // None while the families are being read.
  const std::optional<std::vector<InstalledFont>>& fonts() const { return _fonts; }
  // The sheet shown now: made again once the families are read.
  Sheet* sheet() const { return _sheet; }

  QSize sizeHint() const override;

 private:
  void setFonts(std::vector<InstalledFont> fonts);
  void showSheet();

  container::ProviderContainer& _container;
  std::optional<std::vector<InstalledFont>> _fonts;
  Sheet* _sheet = nullptr;
};

}  // namespace korvel::screens
