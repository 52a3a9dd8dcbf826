#pragma once

// The menu through which the user adds a profile. Its caller decides what the trigger looks
// like. Its entries: "QR code" (the first usable code of a picked image), "File" (a picked
// file, checked by the core) and "Link" (one or more subscription links or proxy share links,
// entered in the named URL form).

#include <QWidget>
#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/screens/components/form/named_url_form.h"

namespace korvel::container {
class ProviderContainer;
}
namespace brisel {
class PopupAnchor;
struct PopupMenuItem;
}  // namespace brisel

namespace korvel::screens {

// The link form's options: titled "Import from link", batch allowed, the stored profiles'
// URLs as the existing ones (refused in single mode), the age key row, and the link check.
form::NamedUrlFormOptions linkImportOptions(container::ProviderContainer& container);
// Empty: "Link cannot be empty"; neither a URL nor a share link: "Not a subscription link or a
// proxy share link".
std::optional<QString> validateProfileLink(const QString& text);
// One entry is added with its name and key; several together, by their links only.
QCoro::Task<> addProfilesFromEntries(container::ProviderContainer& container, std::vector<form::NamedUrl> entries);
// Opens the link form over `from` and adds what it gives; nothing when it is dismissed. One
// link is added before the form closes: a link that gives a web page or text keeps the form
// open with the link and says so.
QCoro::Task<> importProfilesFromLink(QWidget* from, container::ProviderContainer& container);

class AddProfileMenu : public QWidget {
 public:
  // `trigger` makes the trigger from the callback that opens the menu.
  using TriggerBuilder = std::function<QWidget*(std::function<void()> open)>;

  AddProfileMenu(container::ProviderContainer& container, TriggerBuilder trigger, QWidget* parent = nullptr);

  std::vector<brisel::PopupMenuItem> entries();
  brisel::PopupAnchor* anchor() const { return _anchor; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  container::ProviderContainer& _container;
  brisel::PopupAnchor* _anchor;
};

}  // namespace korvel::screens
