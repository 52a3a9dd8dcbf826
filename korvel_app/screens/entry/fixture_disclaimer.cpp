// The disclaimer: the reading page, the consent page wide and in the mobile view mode, and the
// restatement dialog over the consent page with the first words typed, and with a wrong
// character after them.

#include <QApplication>
#include <QTest>
#include <chrono>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/disclaimer/disclaimer_view.h"
#include "korvel_app/screens/settings/disclaimer/restate_dialog.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

bool isDisclaimerPage(EntryPage page) {
  switch (page) {
    case EntryPage::disclaimer:
    case EntryPage::disclaimerConsent:
    case EntryPage::disclaimerConsentMobile:
    case EntryPage::disclaimerRestate:
    case EntryPage::disclaimerRestateMismatch: return true;
    default: return false;
  }
}

QWidget* makeDisclaimerEntryPage(container::ProviderContainer& container, EntryPage page) {
  return new DisclaimerView(container, page != EntryPage::disclaimer);
}

void openDisclaimerOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page != EntryPage::disclaimerRestate && page != EntryPage::disclaimerRestateMismatch) return;
  auto* view = brisel::childOfType<DisclaimerView>(&root);
  if (!view) return;
  view->agree();
  detail::RestateDialog* dialog = nullptr;
  korvel::testing::processEventsUntil(
      [&] { return (dialog = brisel::childOfType<detail::RestateDialog>(&root)) != nullptr; }, std::chrono::seconds(3));
  if (!dialog) return;
  QWidget* input = dialog->field()->input();
  input->setFocus();
  const QString typed = l10n::currentAppLocalizations().disclaimerNoServiceStatement().left(33);
  QTest::keyClicks(input, page == EntryPage::disclaimerRestate ? typed : typed + QStringLiteral("x"));
  QApplication::processEvents();
}

}  // namespace korvel::screens::entry
