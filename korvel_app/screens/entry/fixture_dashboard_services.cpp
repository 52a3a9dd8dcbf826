// The service status card at each density, the service sheet, the page that manages the
// services, and the dashboard editor with a card lifted half way down the list.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "korvel_app/core/method.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/service_status.h"
#include "korvel_app/screens/dashboard/dashboard_editor.h"
#include "korvel_app/screens/dashboard/dashboard_grid.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/dashboard_view.h"
#include "korvel_app/screens/dashboard/service_status_sheet.h"
#include "korvel_app/screens/dashboard/widgets/current_outbound_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/service_status_card.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

// Every status once over the first services, two of them with a region.
constexpr const char* kServiceChecks = R"([
  {"name": "google", "status": "available", "delay": 86, "chains": ["Tokyo 02"], "region": "JP", "core-epoch": 1, "route-version": 1},
  {"name": "github", "status": "available", "delay": 0, "chains": ["Tokyo 02"], "region": "", "core-epoch": 1, "route-version": 1},
  {"name": "youtube", "status": "unsupported-region", "delay": 0, "chains": ["Tokyo 02"], "region": "jp-east", "core-epoch": 1, "route-version": 1},
  {"name": "chatgpt", "status": "failed", "delay": 0, "chains": [], "region": "", "core-epoch": 1, "route-version": 1},
  {"name": "claude", "status": "restricted", "delay": 0, "chains": ["Tokyo 02"], "region": "", "core-epoch": 1, "route-version": 1},
  {"name": "gemini", "status": "timeout", "delay": 0, "chains": ["Tokyo 02"], "region": "", "core-epoch": 1, "route-version": 1},
  {"name": "netflix", "status": "originals-only", "delay": 0, "chains": ["Tokyo 02"], "region": "JP", "core-epoch": 1, "route-version": 1},
  {"name": "disney-plus", "status": "coming-soon", "delay": 0, "chains": ["Tokyo 02"], "region": "", "core-epoch": 1, "route-version": 1},
  {"name": "prime-video", "status": "available", "delay": 240, "chains": ["Tokyo 02"], "region": "", "core-epoch": 1, "route-version": 1},
  {"name": "spotify", "status": "blocked", "delay": 0, "chains": ["Tokyo 02"], "region": "", "core-epoch": 1, "route-version": 1},
  {"name": "tiktok", "status": "disallowed-isp", "delay": 0, "chains": ["Tokyo 02"], "region": "", "core-epoch": 1, "route-version": 1},
  {"name": "discord", "status": "unavailable", "delay": 0, "chains": ["Tokyo 02"], "region": "", "core-epoch": 1, "route-version": 1},
  {"name": "bilibili", "status": "available", "delay": 31, "chains": ["Tokyo 02"], "region": "", "core-epoch": 1, "route-version": 1}
])";

class ServicesCardsPage final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintDashboardCardShadows(painter, *this);
  }
};

void placeServiceCard(QWidget* page, QWidget* card, QRect geometry, DashboardDensity density) {
  auto* holder = new QWidget(page);
  holder->setGeometry(geometry);
  new DashboardDensityScope(holder, {density, 1});
  card->setParent(holder);
  card->setGeometry(QRect(QPoint(0, 0), geometry.size()));
}

}  // namespace

bool isDashboardServicesPage(EntryPage page) {
  return page == EntryPage::dashboardServices || page == EntryPage::serviceSheet || page == EntryPage::serviceManage ||
         page == EntryPage::dashboardEditor;
}

void seedDashboardServices(ScreensFixture& fixture, EntryPage page) {
  seedDashboard(fixture);
  container::ProviderContainer& container = fixture.container();
  fixture.core().answer(core::CoreMethod::routeWatch, R"({"core-epoch": 1, "route-version": 1})");
  fixture.core().answer(core::CoreMethod::probeServices, kServiceChecks);
  fixture.core().answer(core::CoreMethod::probeOutboundIp,
                        R"({"url": "https://www.cloudflare.com/cdn-cgi/trace", "body": "ip=203.0.113.24\nloc=JP\n",
                            "chains": ["Tokyo 02"], "core-epoch": 1, "route-version": 1, "hits": [], "node-hits": []})");
  if (page == EntryPage::serviceSheet) {
    // The dashboard's card under the sheet holds its first service, so the route is watched.
    container.read(providers::serviceStatusProvider.notifier())->hold(models::ServiceTarget::google);
  }
  if (page == EntryPage::serviceManage) {
    container.read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
      settings.serviceOrder = List<std::string>{"netflix", "google", "github"};
      settings.disabledServices = List<std::string>{"tiktok", "bilibili"};
      return settings;
    });
  }
  if (page == EntryPage::dashboardEditor) {
    // The address's quality comes at once, so the cards have settled before they are drawn.
    fixture.setIpQualityLookup([](std::string ip, http::CancelToken) -> QCoro::Task<models::IpQuality> {
      co_return models::IpQuality{.ip = std::move(ip),
                                  .source = models::IpQualitySource::ipApiIs,
                                  .type = models::IpType::residential,
                                  .organization = "Example Residential Networks",
                                  .asn = 64500};
    });
    container.read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
      settings.dashboardWidgets = List<models::DashboardWidget>{
          models::DashboardWidget::currentOutbound, models::DashboardWidget::networkSpeed,
          models::DashboardWidget::outboundMode, models::DashboardWidget::networkTakeover,
          models::DashboardWidget::intranetIp};
      return settings;
    });
  }
}

QWidget* makeDashboardServicesPage(ScreensFixture& fixture, EntryPage page) {
  container::ProviderContainer& container = fixture.container();
  if (page == EntryPage::serviceSheet) return new ServiceStatusSheet(container);
  if (page == EntryPage::serviceManage) return new ServiceManageView(container);
  if (page == EntryPage::dashboardEditor) return new DashboardView(container);
  auto* content = new ServicesCardsPage;
  placeServiceCard(content, new ServiceStatusCard(container, 2), QRect(16, 96, 420, 176), DashboardDensity::standard);
  placeServiceCard(content, new ServiceStatusCard(container, 2), QRect(456, 96, 360, 152), DashboardDensity::compact);
  placeServiceCard(content, new ServiceStatusCard(container, 1), QRect(16, 292, 240, 176), DashboardDensity::standard);
  // On mobile the card is as tall as what it holds.
  auto* mobile = new ServiceStatusCard(container, 2);
  placeServiceCard(content, mobile, QRect(276, 292, 420, 150), DashboardDensity::mobile);
  mobile->resize(420, mobile->sizeHint().height());
  return content;
}

void openDashboardServicesOverlay(EntryPage page, brisel::BriselApp& root) {
  const auto settle = [] {
    for (int round = 0; round < 20; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  };
  if (page == EntryPage::serviceSheet) {
    // Every enabled service checked once, as "Check all" does.
    if (auto* sheet = brisel::childOfType<ServiceStatusSheet>(&root)) sheet->checkAll();
    return;
  }
  if (page != EntryPage::dashboardEditor) return;
  auto* view = brisel::childOfType<DashboardView>(&root);
  if (!view) return;
  // The status card's quality passes through the cache's own thread; the editor measures the
  // cards as they stand, so it opens once the quality is in, however slow the machine.
  QElapsedTimer waited;
  waited.start();
  const auto qualityIn = [&] {
    for (const CurrentOutboundCard* card : brisel::childrenOfType<CurrentOutboundCard>(view))
      if (!card->reading().quality) return false;
    return true;
  };
  do settle();
  while (!qualityIn() && waited.elapsed() < 10000);
  view->setEditing(true);
  settle();
  DashboardEditor* editor = view->editor();
  if (!editor) return;
  editor->list()->list().layoutNow();
  // The second card lifted and carried down over the third.
  QWidget* row = editor->list()->rowOf(1);
  if (!row) return;
  // Both points are taken before the lift, which moves the row out of the list.
  const QPoint grip(row->width() / 2, 40);
  const QPointF from = row->mapToGlobal(QPointF(grip));
  const QPointF to = row->mapToGlobal(QPointF(grip + QPoint(0, row->height() * 3 / 4)));
  editor->list()->startItemDrag(1, from);
  settle();
  QMouseEvent move(QEvent::MouseMove, QPointF(), to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(editor->list(), &move);
  settle();
  // The cards as they stand once everything has come, whenever the editor's own refresh ran.
  editor->refreshPictures();
  settle();
}

}  // namespace korvel::screens::entry
