// The panel's about page with an update on record, its welcome dialog and its three legal pages.

#include <QWidget>

#include <memory>

#include "brisel_ui/app/app.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/pages/xb_about_page.h"
#include "korvel_app/xboard/pages/xb_legal_pages.h"
#include "korvel_app/xboard/pages/xb_welcome_dialog.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "panelkit/src/api/models/app_update_model.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace {

// The about page's state: an update the panel offered, so that its badge shows.
container::ProviderContainer& aboutEntryState() {
  static container::ProviderContainer container;
  static const bool seeded = [] {
    panelkit::AppUpdateModel update;
    update.versionCode = 58;
    update.versionName = "1.5.8";
    container.read(xboard::availableUpdateProvider.notifier())
        ->publish(std::make_shared<const panelkit::AppUpdateModel>(update), false);
    return true;
  }();
  (void)seeded;
  return container;
}

}  // namespace

bool isPanelAboutPage(EntryPage page) {
  switch (page) {
    case EntryPage::panelAbout:
    case EntryPage::panelWelcome:
    case EntryPage::panelTerms:
    case EntryPage::panelPrivacy:
    case EntryPage::panelDisclaimer: return true;
    default: return false;
  }
}

QWidget* makePanelAboutPage(EntryPage page) {
  switch (page) {
    case EntryPage::panelAbout: return new xboard::XbAboutPage({.container = &aboutEntryState()});
    case EntryPage::panelTerms: return new xboard::TermsPage;
    case EntryPage::panelPrivacy: return new xboard::PrivacyPage;
    case EntryPage::panelDisclaimer: return new xboard::DisclaimerPage;
    // The welcome dialog over an empty panel page, as on a first start.
    default: return new xboard::XbBrandScaffold({.title = QStringLiteral("首页"), .body = new QWidget});
  }
}

void openPanelAboutOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page != EntryPage::panelWelcome) return;
  async::detach([](QWidget* at) -> QCoro::Task<void> {
    QCoro::Task<bool> shown = xboard::XbWelcomeDialog::show(at);
    co_await std::move(shown);
  }(&root));
}

}  // namespace korvel::screens::entry
