#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "brisel_ui/controls/card.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_fade.h"
#include "korvel_app/screens/dashboard/widgets/outbound_mode_card.h"
#include "korvel_app/screens/dashboard/widgets/traffic_speed_card.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

// Paints the shadows of every card on it.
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
