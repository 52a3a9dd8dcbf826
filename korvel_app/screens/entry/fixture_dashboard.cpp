#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "brisel_ui/controls/card.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_segments.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

// The dashboard as after a start-up: the core connected and initialised, a profile to start
// with (the one the profiles family seeds, else one of its own), the proxy not yet running.
void seedDashboard(ScreensFixture& fixture) {
  container::ProviderContainer& container = fixture.container();
  if (container.read(providers::profilesProvider).empty()) {
    models::Profile profile;
    profile.id = 1;
    profile.type = models::ProfileType::url;
    profile.label = "Work";
    fixture.setProfiles(List<models::Profile>{profile}, profile.id);
  }
  container.read(providers::initProvider.notifier())->setValue(true);
  container.read(providers::coreStatusProvider.notifier())->setValue(models::CoreStatus::connected);
  // The machine's own address, as the network interfaces would report it: the intranet IP card
  // shows it rather than its loading bar.
  container.read(providers::localIpProvider.notifier())->setValue("192.168.1.20");
}

}  // namespace korvel::screens::entry

namespace korvel::screens::entry {

namespace {

// A card of the parts page: a header and the pieces below it, stacked.
QWidget* dashboardPartsCard(const QString& title, std::vector<QWidget*> pieces, std::vector<QWidget*> trailing = {},
                            std::optional<brisel::BorderSide> side = std::nullopt) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(new DashboardCardHeader(
      {.glyph = glyphs::pageGlyph(models::PageLabel::dashboard), .title = title, .trailing = std::move(trailing), .chevron = true}));
  for (QWidget* piece : pieces) layout->addWidget(piece, 0, Qt::AlignLeft);
  layout->addStretch();
  return new DashboardCard(column, {.semanticLabel = title, .side = side});
}

QWidget* partsRow(std::vector<QWidget*> widgets) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  for (QWidget* w : widgets) layout->addWidget(w);
  layout->addStretch();
  return row;
}

// Paints the cards' shadows under them.
class DashboardPartsPage final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintDashboardCardShadows(painter, *this);
  }
};

}  // namespace

QWidget* makeDashboardPartsPage() {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  auto* page = new DashboardPartsPage;
  new DashboardDensityScope(page, {DashboardDensity::compact, 1});
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(16, 96, 24, 24);
  grid->setSpacing(16);

  grid->addWidget(dashboardPartsCard(QStringLiteral("Chips"),
                                     {partsRow({new DashboardChip({.text = "Idle"}),
                                                new DashboardChip({.text = "Reachable", .tone = DashboardChipTone::ok, .dot = true}),
                                                new DashboardChip({.text = "Slow", .tone = DashboardChipTone::warn, .dot = true})}),
                                      partsRow({new DashboardChip({.text = "203.0.113.7", .large = true}),
                                                new DashboardChip({.text = formatDashboardCount(99'999)}),
                                                new DashboardChip({.text = formatDashboardCount(1'200'000)})})},
                                     {new DashboardChip({.text = "Trailing", .tone = DashboardChipTone::ok})}),
                  0, 0);

  std::vector<DashboardConnectedButton*> segments;
  const QString labels[] = {texts.rule(), texts.global(), texts.direct()};
  for (int i = 0; i < 3; ++i) {
    segments.push_back(new DashboardConnectedButton(
        {.selected = i == 0, .first = i == 0, .last = i == 2, .outerRadius = 16, .innerRadius = 6,
         .onPressed = [] {}, .semanticLabel = labels[i], .content = [label = labels[i]](brisel::Color foreground) {
           auto* text = new brisel::StyledText(label);
           text->setAppStyle(brisel::AppTextStyle::subheadline, true);
           text->setColor(foreground);
           text->setMaxLines(1);
           text->setAlignment(Qt::AlignCenter);
           return text;
         }}));
  }
  auto* group = new DashboardConnectedGroup(segments);
  group->setMinimumWidth(360);
  grid->addWidget(dashboardPartsCard(texts.outboundMode(), {group},
                                     {new DashboardIconButton(glyphs::refresh(), QStringLiteral("Refresh"), [] {})}),
                  0, 1);

  const QString long_ = QStringLiteral("Connected through a far away relay");
  const auto fit = [&](int width) {
    auto* text = new DashboardFitText(long_);
    text->setFixedWidth(width);
    return text;
  };
  grid->addWidget(dashboardPartsCard(QStringLiteral("A header title long enough to be cut at the end of its line"),
                                     {fit(400), fit(260), fit(160)}),
                  1, 0);
  const auto switchRow = [](const QString& title, std::optional<QString> subtitle, bool on) {
    auto* row = new DashboardSwitchRow({.glyph = glyphs::pageGlyph(models::PageLabel::tools), .title = title,
                                        .subtitle = std::move(subtitle), .value = on, .onChanged = [](bool) {}});
    row->setMinimumWidth(400);
    return row;
  };
  grid->addWidget(dashboardPartsCard(QStringLiteral("Outlined"),
                                     {switchRow(texts.systemProxy(), QStringLiteral("127.0.0.1:7890"), true),
                                      switchRow(texts.tun(), std::nullopt, false)},
                                     {}, brisel::BorderSide{.color = brisel::Color(0xFF1E88E5), .width = 2}),
                  1, 1);
  return page;
}

}  // namespace korvel::screens::entry
