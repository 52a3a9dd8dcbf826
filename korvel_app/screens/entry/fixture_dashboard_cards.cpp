#include <QPainter>
#include <QPaintEvent>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/dashboard/widgets/current_outbound_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_painters.h"
#include "korvel_app/screens/dashboard/widgets/takeover_cards.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

constexpr const char* kEntryExitAddress = "203.0.113.7";

// Paints the cards' shadows under the cards placed on it.
class DashboardCardsPage final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintDashboardCardShadows(painter, *this);
  }
};

// A card at `geometry` of `page`, under a scope of `density`.
void placeCard(QWidget* page, QWidget* card, QRect geometry, DashboardDensity density) {
  auto* holder = new QWidget(page);
  holder->setGeometry(geometry);
  new DashboardDensityScope(holder, {density, 1});
  card->setParent(holder);
  card->setGeometry(QRect(QPoint(0, 0), geometry.size()));
}

}  // namespace

void seedDashboardCards(ScreensFixture& fixture, EntryPage page) {
  seedDashboard(fixture);
  container::ProviderContainer& container = fixture.container();
  core::testing::FakeCoreHandler& core = fixture.core();
  core.answer(core::CoreMethod::routeWatch, R"({"core-epoch": 1, "route-version": 1})");
  if (page == EntryPage::dashboardOutboundFailed) {
    core.answer(core::CoreMethod::probeOutboundIp,
                R"({"url": "", "body": "", "chains": ["DIRECT"], "core-epoch": 1, "route-version": 1,
                    "error": "no source answered"})");
    return;
  }
  core.answer(core::CoreMethod::probeOutboundIp,
              R"({"url": "https://www.cloudflare.com/cdn-cgi/trace", "body": "ip=203.0.113.7\nloc=NL\n",
                  "chains": ["Relay"], "core-epoch": 1, "route-version": 1, "hits": [], "node-hits": []})");
  fixture.setIpQualityLookup([](std::string ip, container::MountedFlag) -> QCoro::Task<models::IpQuality> {
    co_return models::IpQuality{.ip = std::move(ip),
                                .source = models::IpQualitySource::ipApiIs,
                                .type = models::IpType::residential,
                                .organization = "Example Residential Networks",
                                .asn = 64500};
  });
  // Running for an hour and a bit, before any card is made: no start hold.
  container.read(providers::runTimeProvider.notifier())->setValue(3'723'000);
  container.read(providers::localIpProvider.notifier())->setValue("192.168.1.20");
  container.read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    patch.allowLan = true;
    patch.mixedPort = 7890;
    return patch;
  });
}

QWidget* makeDashboardCardsPage(ScreensFixture& fixture, EntryPage page) {
  container::ProviderContainer& container = fixture.container();
  auto* content = new DashboardCardsPage;
  if (page == EntryPage::dashboardTakeover) {
    placeCard(content, new NetworkTakeoverCard(container), QRect(16, 96, 420, 200), DashboardDensity::standard);
    placeCard(content, new IntranetIpCard(container), QRect(456, 96, 300, 200), DashboardDensity::standard);
    placeCard(content, new NetworkTakeoverTile(container, TakeoverSwitch::systemProxy), QRect(16, 316, 260, 72),
              DashboardDensity::standard);
    placeCard(content, new NetworkTakeoverTile(container, TakeoverSwitch::tun), QRect(296, 316, 260, 72),
              DashboardDensity::standard);
    // Compact: no subtitles; a tile too narrow for its title drops the badge.
    placeCard(content, new NetworkTakeoverTile(container, TakeoverSwitch::systemProxy), QRect(16, 408, 250, 64),
              DashboardDensity::compact);
    placeCard(content, new NetworkTakeoverTile(container, TakeoverSwitch::systemProxy), QRect(286, 408, 225, 64),
              DashboardDensity::compact);
    placeCard(content, new IntranetIpCard(container), QRect(16, 492, 380, 150), DashboardDensity::compact);
    placeCard(content, new IntranetIpCard(container), QRect(531, 408, 340, 234), DashboardDensity::mobile);
    return content;
  }
  placeCard(content, new CurrentOutboundCard(container), QRect(16, 96, 520, 196), DashboardDensity::standard);
  placeCard(content, new CurrentOutboundCard(container), QRect(16, 312, 480, 184), DashboardDensity::compact);
  auto* mobile = new CurrentOutboundCard(container);
  placeCard(content, mobile, QRect(556, 96, 428, 400), DashboardDensity::mobile);
  mobile->resize(428, mobile->sizeHint().height());
  return content;
}

namespace {

// One painter in a box, on the card surface.
class PainterSample final : public QWidget {
 public:
  explicit PainterSample(std::function<void(QPainter&, const QRectF&, const brisel::ColorScheme&)> paint)
      : _paint(std::move(paint)), _watcher(new brisel::ScopeWatcher(this, [this] { update(); })) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    _paint(painter, QRectF(rect()).adjusted(16, 16, -16, -16), brisel::Theme::colorSchemeOf(*_watcher));
  }

 private:
  std::function<void(QPainter&, const QRectF&, const brisel::ColorScheme&)> _paint;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace

QWidget* makeDashboardPaintersPage() {
  using Scheme = brisel::ColorScheme;
  auto* content = new DashboardCardsPage;
  const auto sample = [&](QRect geometry, auto paint) {
    auto* card = new DashboardCard(new PainterSample(paint), {.padding = QMarginsF()});
    placeCard(content, card, geometry, DashboardDensity::standard);
  };
  // The morph: circle, halfway, cookie; then a glass-like unfilled body with its glow only
  // outside, and an outlined one.
  const double morphs[] = {0, 0.5, 1};
  for (int i = 0; i < 3; ++i) {
    sample(QRect(16 + i * 150, 96, 134, 134), [t = morphs[i]](QPainter& p, const QRectF& box, const Scheme& s) {
      detail::MorphPainter{.progress = t, .fill = s.primary, .glow = s.primary.withAlpha(77)}.paint(p, box);
    });
  }
  sample(QRect(466, 96, 134, 134), [](QPainter& p, const QRectF& box, const Scheme& s) {
    detail::MorphPainter{.progress = 1, .glow = s.onSurface.withAlpha(140)}.paint(p, box);
  });
  sample(QRect(616, 96, 134, 134), [](QPainter& p, const QRectF& box, const Scheme& s) {
    detail::MorphPainter{.progress = 0.5,
                         .fill = s.secondaryContainer,
                         .border = brisel::BorderSide{.color = s.primary, .width = 3, .strokeAlign = 1}}
        .paint(p, box);
  });
  // The wavy bar: empty, part way, full.
  const double progress[] = {0, 0.4, 1};
  for (int i = 0; i < 3; ++i) {
    sample(QRect(16, 250 + i * 64, 420, 48), [t = progress[i]](QPainter& p, const QRectF& box, const Scheme& s) {
      detail::WavyProgressPainter{.progress = t, .color = s.primary, .trackColor = s.secondaryContainer}.paint(p, box);
    });
  }
  // The tile: plain, and notched around its badge.
  sample(QRect(456, 250, 134, 134), [](QPainter& p, const QRectF& box, const Scheme& s) {
    detail::BadgePainter{.color = s.secondaryContainer, .radius = 18}.paint(p, box);
  });
  sample(QRect(606, 250, 134, 134), [](QPainter& p, const QRectF& box, const Scheme& s) {
    detail::BadgePainter{.color = s.secondaryContainer, .radius = 18, .badgeColor = s.tertiary, .badgeRadius = 12,
                         .gap = 4}
        .paint(p, box);
  });
  return content;
}

}  // namespace korvel::screens::entry
