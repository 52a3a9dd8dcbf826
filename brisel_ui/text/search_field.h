#pragma once

#include <functional>
#include <optional>

#include "platform/base/subscription.h"
#include "brisel_ui/text/text_field.h"

namespace brisel {

// The kit's pill-shaped search input: a leading glyph, a hint, an optional trailing component
// and a clear button once something is typed. No outline at rest; a primary ring only when
// reached by keyboard.
class SearchField : public TextField {
 public:
  static constexpr int kMaxLength = 256;
  static constexpr double kDefaultHeight = 44;

  struct Options {
    GlyphPtr glyph;
    std::optional<QString> hintText;
    std::optional<double> height;
    // Owned by the field.
    QWidget* trailing = nullptr;
    // Shows the ring whenever focused (for still pictures).
    bool forceFocusRing = false;
  };

  explicit SearchField(Options options, QWidget* parent = nullptr);
  ~SearchField() override;

  // Called without the text when the search action is pressed.
  void setOnSearch(std::function<void()> callback) { _onSearch = std::move(callback); }
  // Empties the field, puts the caret at the start and reports the empty text.
  void clear();

 private:
  void rebuild();

  Options _options;
  std::function<void()> _onSearch;
  QWidget* _trailingRow = nullptr;
  std::optional<bool> _builtEmpty;
  std::optional<bool> _builtRing;
  korvel::Subscription _keyboard;
};

}  // namespace brisel
