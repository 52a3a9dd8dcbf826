// The shared components' entry pages: the standard dialogs and sheets, each opened over a bare
// page as a user would meet it.

#include <QApplication>
#include <QLineEdit>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/async/detach.h"

namespace korvel::screens::entry {

namespace {

// An update offer: more actions than fit side by side, so they stack.
QWidget* threeActionAlert() {
  auto* dialog = new brisel::AlertDialog;
  dialog->setTitle(QStringLiteral("Update available"));
  dialog->setMessage(QStringLiteral("Version 1.4.0 is ready to install. It fixes slow start-up on some networks."));
  std::vector<QWidget*> actions;
  int answer = 0;
  for (const QString& text : {QStringLiteral("Skip this version"), QStringLiteral("Remind me later"),
                              QStringLiteral("Install and restart")}) {
    auto* button = new brisel::TextButton(text);
    button->setOnPressed([button, answer] {
      if (brisel::AlertRoute* route = alertRouteAround(button)) route->close(answer);
    });
    actions.push_back(button);
    ++answer;
  }
  dialog->setActions(std::move(actions));
  return dialog;
}

}  // namespace

bool isComponentsPage(EntryPage page) {
  switch (page) {
    case EntryPage::alert:
    case EntryPage::alertActions:
    case EntryPage::urlDialog:
    case EntryPage::failureSheet:
    case EntryPage::qrDialog: return true;
    default: return false;
  }
}

void openComponentsOverlay(EntryPage page, brisel::BriselApp& root) {
  const Dialogs& shown = dialogs();
  switch (page) {
    case EntryPage::alert:
      async::detach(shown.showConfirm(QStringLiteral("Delete the profile \"Work\"? Its rules and overrides go with it."),
                                      {.title = QStringLiteral("Delete profile"),
                                       .confirmText = QStringLiteral("Delete"),
                                       .destructive = true}));
      break;
    case EntryPage::alertActions: async::detach(shown.showCommonDialog(threeActionAlert(), &root.navigator())); break;
    case EntryPage::urlDialog: {
      async::detach(shown.showUrlInputDialog(QStringLiteral("Import from URL"), {.value = QStringLiteral("sub.example/link")}));
      // The check runs on the user's edits: one typed character shows its message.
      QApplication::processEvents();
      if (auto* field = brisel::childOfType<brisel::TextFormField>(&root)) {
        field->editor()->end(false);
        field->editor()->insert(QStringLiteral("s"));
      }
      break;
    }
    case EntryPage::qrDialog:
      async::detach(shown.showQrCode(QStringLiteral("https://sub.example/api/v1/client/subscribe?token=4f9c2d7e1a"),
                                     QStringLiteral("Work subscription"), QStringLiteral("Share profile")));
      break;
    case EntryPage::failureSheet:
      shown.showUpdateFailures({{.label = "Work subscription", .message = "The server took too long to answer"},
                                {.label = "Home", .message = "The subscription address was not found (HTTP 404)"},
                                {.label = "Travel", .message = "The server took too long to answer"},
                                {.label = "A provider with a rather long name that does not fit on one line",
                                 .message = "The server took too long to answer"}},
                               [](const QString&, brisel::BannerLevel, std::function<void()> onTap) {
                                 // The banner's tap, as the user would.
                                 if (onTap) onTap();
                               });
      break;
    default: break;
  }
}

}  // namespace korvel::screens::entry
