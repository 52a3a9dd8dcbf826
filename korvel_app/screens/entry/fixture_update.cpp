// The application update as the dashboard shows it: the card while a download of known and of
// unknown size runs and once it is ready; the page-bar button of a wide dashboard downloading
// and ready; the narrow dashboard with the card above the others; and the offer of a release.

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "brisel_ui/app/app.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/components/interface_seams.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/update_status.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/async/detach.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kUpdateTotal = 52'428'800;

// The cards' shadows under the cards placed on it.
class UpdateCardsPage final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintDashboardCardShadows(painter, *this);
  }
};

}  // namespace

bool isUpdatePage(EntryPage page) {
  return page == EntryPage::updateStatus || page == EntryPage::dashboardUpdate ||
         page == EntryPage::dashboardUpdateReady || page == EntryPage::dashboardUpdateMobile ||
         page == EntryPage::updateOffer;
}

void seedUpdate(ScreensFixture& fixture, EntryPage page) {
  if (!isUpdatePage(page) || page == EntryPage::updateStatus || page == EntryPage::updateOffer) return;
  seedDashboard(fixture);
  const models::UpdateDownload download =
      page == EntryPage::dashboardUpdateReady
          ? models::UpdateDownload(models::UpdateReady{.version = "v2.0.0"})
          : models::UpdateDownload(models::UpdateDownloading{.version = "v2.0.0", .received = 13'107'200, .total = kUpdateTotal});
  fixture.container().read(providers::updateDownloadStateProvider.notifier())->setValue(download);
}

QWidget* makeUpdateStatusPage(container::ProviderContainer& container) {
  auto* page = new UpdateCardsPage;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  new DashboardDensityScope(page, {DashboardDensity::mobile, 1});
  for (const models::UpdateDownload& download :
       {models::UpdateDownload(models::UpdateDownloading{.version = "v2.0.0", .received = 13'107'200, .total = kUpdateTotal}),
        models::UpdateDownload(models::UpdateDownloading{.version = "v2.0.0", .received = 7'340'032, .total = 0}),
        models::UpdateDownload(models::UpdateReady{.version = "v2.0.0"})})
    column->addWidget(new detail::UpdateStatusCard(container, download));
  column->addStretch(1);
  return page;
}

void openUpdateOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page != EntryPage::updateOffer) return;
  const std::string notes = "## What's new\n- Faster start\n- The dashboard shows update downloads\n";
  async::detach(offerUpdateOver(QPointer<QWidget>(&root), providers::UpdateOffer{.tag = "v2.0.0",
                                                                                 .body = notes,
                                                                                 .confirmText = "Download",
                                                                                 .cancelText = "Don't remind me again"}));
}

}  // namespace korvel::screens::entry
