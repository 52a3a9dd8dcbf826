#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/core/method.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/widgets/current_outbound_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_fade.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_painters.h"
#include "korvel_app/screens/dashboard/widgets/outbound_mode_card.h"
#include "korvel_app/screens/dashboard/widgets/takeover_cards.h"
#include "korvel_app/screens/dashboard/widgets/traffic_speed_card.h"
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

// A holder of cards at one density, at `area` of the page.
QWidget* cardsDensityHolder(QWidget* page, DashboardDensity density, QRect area) {
  auto* holder = new QWidget(page);
  holder->setGeometry(area);
  new DashboardDensityScope(holder, {density, 1});
  return holder;
}

template <class W>
W* placeDashboardCard(QWidget* holder, W* card, QRect geometry) {
  card->setParent(holder);
  card->setGeometry(geometry);
  return card;
}

// A card at `geometry` of `page`, under a scope of `density` of its own.
void placeCard(QWidget* page, QWidget* card, QRect geometry, DashboardDensity density) {
  placeDashboardCard(cardsDensityHolder(page, density, geometry), card, QRect(QPoint(0, 0), geometry.size()));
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
  fixture.setIpQualityLookup([](std::string ip, http::CancelToken) -> QCoro::Task<models::IpQuality> {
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
    // The VPN switch that other platforms show in place of the takeover switches.
    placeCard(content, new VpnTile(container), QRect(776, 96, 208, 72), DashboardDensity::standard);
    placeCard(content, new VpnCard(container), QRect(576, 316, 408, 80), DashboardDensity::mobile);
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

namespace {

// Half a minute of a link that was quiet and grew busy, the newest sample last.
void seedSpeedTraffic(container::ProviderContainer& container) {
  const auto traffics = container.read(providers::trafficsProvider.notifier());
  for (int i = 0; i < 30; ++i) {
    const double wave = 0.5 + 0.5 * std::sin(i / 3.0);
    traffics->add({.up = std::round(300 + 2400 * wave * i / 30), .down = std::round(2000 + 180'000 * wave * i / 30)});
  }
  traffics->add({.up = 1536, .down = 2048 * 1024});
  container.read(providers::totalTrafficProvider.notifier())->setValue({.up = 13'107'200, .down = 1'288'490'189});
}

}  // namespace

QWidget* makeDashboardSpeedPage(container::ProviderContainer& container) {
  auto* page = new DashboardCardsPage;
  QWidget* standard = cardsDensityHolder(page, DashboardDensity::standard, QRect(16, 24, 620, 220));
  placeDashboardCard(standard, new SpeedCard(container, TrafficDirection::upload), QRect(0, 0, 300, 208));
  placeDashboardCard(standard, new SpeedCard(container, TrafficDirection::download), QRect(316, 0, 300, 208));
  QWidget* compact = cardsDensityHolder(page, DashboardDensity::compact, QRect(16, 256, 620, 190));
  placeDashboardCard(compact, new SpeedCard(container, TrafficDirection::upload), QRect(0, 0, 300, 176));
  placeDashboardCard(compact, new SpeedCard(container, TrafficDirection::download), QRect(316, 0, 300, 176));
  // As wide as the card list's column on a narrow window.
  QWidget* mobile = cardsDensityHolder(page, DashboardDensity::mobile, QRect(16, 456, 448, 220));
  auto* network = new NetworkSpeedCard(container);
  placeDashboardCard(mobile, network, QRect(0, 0, 448, network->heightForWidth(448)));
  // The cards follow the buffer from now on.
  seedSpeedTraffic(container);
  return page;
}

QWidget* makeDashboardModePage(container::ProviderContainer& container) {
  container.read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    patch.mode = models::Mode::global;
    return patch;
  });
  auto* page = new DashboardCardsPage;
  QWidget* mobile = cardsDensityHolder(page, DashboardDensity::mobile, QRect(16, 40, 420, 200));
  auto* card = new OutboundModeCard(container);
  placeDashboardCard(mobile, card, QRect(0, 0, 420, card->sizeHint().height()));

  // Scrolled rows that fade out at the bottom of their card.
  auto* rows = new QWidget;
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  for (const char* host : {"api.example.com", "cdn.example.net", "mail.example.org", "static.example.com",
                           "updates.example.net", "time.example.org", "img.example.com", "video.example.net"}) {
    auto* text = new brisel::StyledText(QString::fromLatin1(host));
    text->setAppStyle(brisel::AppTextStyle::subheadline);
    text->setMaxLines(1);
    column->addWidget(text);
  }
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(rows);
  rows->setAutoFillBackground(false);
  auto* body = new QWidget;
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  bodyColumn->setSpacing(12);
  bodyColumn->addWidget(new DashboardCardHeader({.glyph = glyphs::pageGlyph(models::PageLabel::requests), .title = "Hosts"}));
  bodyColumn->addWidget(new DashboardFadeOut(scroll), 1);
  QWidget* fading = cardsDensityHolder(page, DashboardDensity::mobile, QRect(456, 40, 528, 200));
  placeDashboardCard(fading, new DashboardCard(body, {.semanticLabel = "Hosts"}), QRect(0, 0, 528, 190));

  QWidget* compact = cardsDensityHolder(page, DashboardDensity::compact, QRect(16, 260, 968, 56));
  placeDashboardCard(compact, new OutboundModeBar(container), QRect(0, 0, 968, 56));
  QWidget* standard = cardsDensityHolder(page, DashboardDensity::standard, QRect(16, 336, 968, 64));
  placeDashboardCard(standard, new OutboundModeBar(container), QRect(0, 0, 968, 64));
  QWidget* rtl = cardsDensityHolder(page, DashboardDensity::compact, QRect(16, 420, 968, 56));
  rtl->setLayoutDirection(Qt::RightToLeft);
  placeDashboardCard(rtl, new OutboundModeBar(container), QRect(0, 0, 968, 56));
  return page;
}

}  // namespace korvel::screens::entry
