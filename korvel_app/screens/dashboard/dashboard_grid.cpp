#include "korvel_app/screens/dashboard/dashboard_grid.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/lists/scroll_area.h"
#include "brisel_ui/theme/box_shadow.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/dashboard/start_toggle.h"
#include "korvel_app/screens/dashboard/widgets/connection_stats_card.h"
#include "korvel_app/screens/dashboard/widgets/connections_table_card.h"
#include "korvel_app/screens/dashboard/widgets/current_outbound_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/memory_card.h"
#include "korvel_app/screens/dashboard/widgets/outbound_mode_card.h"
#include "korvel_app/screens/dashboard/widgets/proxy_groups_card.h"
#include "korvel_app/screens/dashboard/widgets/profiles_card.h"
#include "korvel_app/screens/dashboard/widgets/service_status_card.h"
#include "korvel_app/screens/dashboard/widgets/traffic_speed_card.h"
#include "korvel_app/screens/dashboard/widgets/takeover_cards.h"
#include "platform/container/widget_watcher.h"
#include "korvel_app/screens/dashboard/update_status.h"

namespace korvel::screens {

namespace {

constexpr double kHeadedBodyGap = 8;
constexpr double kServiceTwoColumnsFrom = 290;

// A card's content: its header line at the top, what it shows below it.
class HeadedCardBody final : public QWidget {
 public:
  HeadedCardBody(DashboardCardHeader* header, QWidget* body) : _header(header), _body(body) {
    header->setParent(this);
    if (body) body->setParent(this);
  }

  QSize sizeHint() const override {
    const QSize head = _header->sizeHint();
    if (!_body) return head;
    const QSize below = _body->sizeHint();
    return QSize(std::max(head.width(), below.width()), head.height() + int(kHeadedBodyGap) + below.height());
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int head = _header->sizeHint().height();
    _header->setGeometry(0, 0, width(), head);
    if (_body) {
      const int top = head + int(kHeadedBodyGap);
      _body->setGeometry(0, top, width(), std::max(0, height() - top));
    }
  }

 private:
  DashboardCardHeader* _header;
  QWidget* _body;
};

const brisel::GlyphPtr& cardGlyphOf(models::DashboardWidget widget) {
  using models::DashboardWidget;
  using models::PageLabel;
  switch (widget) {
    case DashboardWidget::profiles: return glyphs::pageGlyph(PageLabel::profiles);
    case DashboardWidget::proxyGroups: return glyphs::pageGlyph(PageLabel::proxies);
    case DashboardWidget::connectionStats: return glyphs::pageGlyph(PageLabel::requests);
    case DashboardWidget::intranetIp:
    case DashboardWidget::serviceStatus: return glyphs::pageGlyph(PageLabel::dns);
    case DashboardWidget::memoryInfo: return glyphs::pageGlyph(PageLabel::resources);
    default: return glyphs::pageGlyph(PageLabel::dashboard);
  }
}

DashboardCard* headedCard(const brisel::GlyphPtr& glyph, const QString& title, QWidget* body = nullptr,
                          std::vector<QWidget*> trailing = {}) {
  auto* header = new DashboardCardHeader({.glyph = glyph, .title = title, .trailing = std::move(trailing)});
  return new DashboardCard(new HeadedCardBody(header, body), {.semanticLabel = title});
}

// One row of the desktop grid: cells of a span each, every one stretched to the row's height.
struct GridRow {
  double height = 0;
  std::vector<std::pair<int, QWidget*>> cells;
};

}  // namespace

const brisel::GlyphPtr& dashboardCardGlyph(models::DashboardWidget widget) { return cardGlyphOf(widget); }

QWidget* makeDashboardCard(models::DashboardWidget widget, container::ProviderContainer& container) {
  switch (widget) {
    case models::DashboardWidget::currentOutbound: return new CurrentOutboundCard(container);
    case models::DashboardWidget::networkTakeover: return new NetworkTakeoverCard(container);
    case models::DashboardWidget::intranetIp: return new IntranetIpCard(container);
    case models::DashboardWidget::vpnButton: return new VpnCard(container);
    case models::DashboardWidget::networkSpeed: return new NetworkSpeedCard(container);
    case models::DashboardWidget::outboundMode: return new OutboundModeCard(container);
    case models::DashboardWidget::connectionStats: return new ConnectionStatsCard(container);
    case models::DashboardWidget::memoryInfo: return new MemoryInfo(container);
    case models::DashboardWidget::profiles: return new ProfilesCard(container);
    case models::DashboardWidget::serviceStatus: return new ServiceStatusCard(container, 2);
    case models::DashboardWidget::proxyGroups: return new ProxyGroupsCard(container);
    default: break;
  }
  return headedCard(cardGlyphOf(widget), dashboardWidgetLabel(widget));
}

namespace detail {

// ---- shadows ----

CardShadowHolder::CardShadowHolder(QWidget* parent)
    : QWidget(parent), _watcher(new brisel::ScopeWatcher(this, [this] {
        // Every card of the grid stands in the grid's density and theme.
        _radius = dashboardCardRadius(DashboardDensityScope::densityOf(*_watcher));
        _dark = brisel::Theme::colorSchemeOf(*_watcher).isDark();
        update();
      })) {
  _watcher->refreshNow();
}

void CardShadowHolder::setCards(std::vector<Placed> cards) {
  _cards = std::move(cards);
  update();
}

bool CardShadowHolder::_shows(const Placed& placed) const {
  // Flags only: a card the editor borrowed or the grid hid casts no shadow here.
  return placed.cell && placed.card && placed.cell->parentWidget() == this && !placed.cell->isHidden() &&
         !placed.card->isHidden() && !placed.card->size().isEmpty();
}

QRect CardShadowHolder::_boxOf(const Placed& placed) const {
  // A slot's card settles its height after the grid placed the slot.
  return QRect(placed.card->mapTo(this, QPoint()), placed.card->size());
}

std::vector<QRect> CardShadowHolder::shadowBoxes() const {
  std::vector<QRect> boxes;
  for (const Placed& placed : _cards)
    if (_shows(placed)) boxes.push_back(_boxOf(placed));
  return boxes;
}

void CardShadowHolder::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setClipRegion(event->region());
  const brisel::BoxShadows& shadows = DashboardShadows::level1(_dark);
  const double reach = std::ceil(brisel::shadowsExtent(shadows));
  bool every = true;
  for (const Placed& placed : _cards) {
    if (!_shows(placed)) continue;
    const QRect box = _boxOf(placed);
    if (!event->region().intersects(box.adjusted(-int(reach), -int(reach), int(reach), int(reach)))) {
      every = false;
      continue;
    }
    DashboardShadows::paint(painter, QRectF(box), _radius, shadows);
  }
  // Only a pass over every card tells which kept pictures no card needs any more.
  if (every) DashboardShadows::endPass();
}

// ---- scroll ----

DashboardScroll::DashboardScroll(QWidget* parent) : brisel::ScrollArea(parent), _content(new CardShadowHolder) {
  makeBareScrollArea(*this);
  setBareScrollContent(*this, _content);
}

void DashboardScroll::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  relayout();
}

// ---- desktop ----

DesktopDashboard::DesktopDashboard(container::ProviderContainer& container, int columns, double gap, QWidget* parent)
    : DashboardScroll(parent), _columns(columns), _gap(gap), _watcher(new brisel::ScopeWatcher(this, [this] { relayout(); })) {
  _cells = {
      {Cell::currentOutbound, new CurrentOutboundCard(container)},
      {Cell::uploadSpeed, new SpeedCard(container, TrafficDirection::upload)},
      {Cell::downloadSpeed, new SpeedCard(container, TrafficDirection::download)},
      {Cell::outboundMode, new OutboundModeBar(container)},
      {Cell::systemProxyTile, new NetworkTakeoverTile(container, TakeoverSwitch::systemProxy)},
      {Cell::tunTile, new NetworkTakeoverTile(container, TakeoverSwitch::tun)},
      {Cell::intranetIp, new IntranetIpCard(container)},
      {Cell::profiles, new ProfilesCard(container)},
      {Cell::serviceStatus, new ServiceStatusCard(container, 2)},
      {Cell::memoryInfo, new MemoryInfo(container)},
      {Cell::connectionStats, new ConnectionStatsCard(container)},
      {Cell::proxyGroupsSummary, new ProxyGroupsSummaryCard(container)},
      {Cell::connectionsTable, new ConnectionsTableCard(container)},
      {Cell::proxyGroups, new ProxyGroupsCard(container)},
  };
  for (const auto& [cell, widget] : _cells) widget->setParent(content());
  _watcher->refreshNow();
}

void DesktopDashboard::setColumns(int columns, double gap) {
  if (columns == _columns && gap == _gap) return;
  _columns = columns;
  _gap = gap;
  relayout();
}

void DesktopDashboard::relayout() {
  const DashboardDensity density = DashboardDensityScope::densityOf(*_watcher);
  const double scale = DashboardDensityScope::scaleOf(*_watcher);
  const DesktopDashboardMetrics metrics = DesktopDashboardMetrics::of(density, scale);
  const double width = viewport()->width();
  const double maxHeight = viewport()->height();
  const double top = topInsetOf(*_watcher);
  const double bottom = DesktopDashboardMetrics::kPaddingBottomExtra;
  const DesktopDashboardColumns grid = DesktopDashboardColumns::of(width, _columns, _gap, scale);
  for (const auto& [cell, widget] : _cells) widget->hide();
  // Four columns narrower than 290 each leave the service card one column of cells.
  if (auto* services = dynamic_cast<ServiceStatusCard*>(cell(Cell::serviceStatus)))
    services->setColumns(_columns == 4 && grid.columnWidth < kServiceTwoColumnsFrom * scale ? 1 : 2);

  std::vector<GridRow> rows;
  const auto takeover = std::vector<std::pair<int, QWidget*>>{{1, cell(Cell::systemProxyTile)}, {1, cell(Cell::tunTile)}};
  const std::vector<std::pair<int, QWidget*>> stats{{_columns / 2, cell(Cell::connectionStats)},
                                                    {_columns / 2, cell(Cell::proxyGroupsSummary)}};
  // The table row splits its width 3 : 2 instead of by spans.
  bool tableRow = false;
  double fillHeight = 0;
  if (_columns == 2) {
    rows = {{metrics.outboundRow, {{2, cell(Cell::currentOutbound)}}},
            {metrics.outboundRow, {{1, cell(Cell::uploadSpeed)}, {1, cell(Cell::downloadSpeed)}}},
            {metrics.modeRow, {{2, cell(Cell::outboundMode)}}},
            {metrics.modeRow, takeover},
            {metrics.infoRow, {{1, cell(Cell::intranetIp)}, {1, cell(Cell::profiles)}}},
            {metrics.infoRow, {{1, cell(Cell::serviceStatus)}, {1, cell(Cell::memoryInfo)}}},
            {metrics.statsRow, stats}};
  } else {
    std::vector<std::pair<int, QWidget*>> mode{{2, cell(Cell::outboundMode)}};
    mode.insert(mode.end(), takeover.begin(), takeover.end());
    rows = {{metrics.outboundRow,
             {{2, cell(Cell::currentOutbound)}, {1, cell(Cell::uploadSpeed)}, {1, cell(Cell::downloadSpeed)}}},
            {metrics.modeRow, mode},
            {metrics.infoRow,
             {{1, cell(Cell::intranetIp)}, {1, cell(Cell::profiles)}, {1, cell(Cell::serviceStatus)},
              {1, cell(Cell::memoryInfo)}}}};
    const double used = top + bottom + metrics.outboundRow + metrics.modeRow + metrics.infoRow + 3 * _gap;
    fillHeight = std::max(0.0, maxHeight - used);
    switch (desktopFillingRowFor(maxHeight, used, metrics)) {
      case DesktopFillingRow::table:
        tableRow = true;
        rows.push_back({fillHeight, {{3, cell(Cell::connectionsTable)}, {2, cell(Cell::proxyGroups)}}});
        break;
      case DesktopFillingRow::stretchedStats: rows.push_back({fillHeight, stats}); break;
      case DesktopFillingRow::fixedStats: rows.push_back({metrics.statsRow, stats}); break;
    }
  }

  std::vector<CardShadowHolder::Placed> placed;
  double y = top;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const GridRow& row = rows[r];
    const bool flexRow = tableRow && r + 1 == rows.size();
    double x = grid.paddingStart;
    const double rowWidth = grid.spanWidth(_columns);
    for (const auto& [span, widget] : row.cells) {
      const double w = flexRow ? (rowWidth - _gap) * span / 5.0 : grid.spanWidth(span);
      widget->setGeometry(QRectF(x, y, w, row.height).toRect());
      widget->show();
      placed.push_back({widget, widget});
      x += w + _gap;
    }
    y += row.height + (r + 1 < rows.size() ? _gap : 0);
  }
  const double natural = y + bottom;
  content()->resize(int(width), int(std::ceil(std::max(natural, maxHeight))));
  content()->setCards(std::move(placed));
}

// ---- mobile ----

MobileDashboard::MobileDashboard(container::ProviderContainer& container, double gap, QWidget* parent)
    : DashboardScroll(parent),
      _container(container),
      _gap(gap),
      _watcher(new brisel::ScopeWatcher(this, [this] { relayout(); })),
      _state(new container::WidgetWatcher(this, container, [this] { _follow(); })) {
  _updateSlot = new UpdateStatusSlot(container, gap, content());
  _updateSlot->setOnHeightChanged([this] { relayout(); });
  _state->refreshNow();
  _watcher->refreshNow();
}

void MobileDashboard::setGap(double gap) {
  if (gap == _gap) return;
  _gap = gap;
  _updateSlot->setGap(gap);
  relayout();
}

QWidget* MobileDashboard::_cardKeyOf(models::DashboardWidget widget) {
  auto it = _cards.find(widget);
  if (it == _cards.end()) {
    QWidget* card = makeDashboardCard(widget, _container);
    card->setParent(content());
    it = _cards.emplace(widget, card).first;
  }
  return it->second;
}

QWidget* MobileDashboard::cardOf(models::DashboardWidget widget) const {
  const auto it = _cards.find(widget);
  return it == _cards.end() ? nullptr : it->second;
}

void MobileDashboard::_follow() {
  const models::DashboardState state = _state->watch(providers::dashboardStateProvider);
  const List<models::DashboardWidget> visible = visibleDashboardWidgets(state.dashboardWidgets, runningSupportPlatform());
  _shown.assign(visible.begin(), visible.end());
  relayout();
}

void MobileDashboard::setEditing(bool editing) {
  if (editing == _editing) return;
  _editing = editing;
  if (!editing) relayout();
  // The borrowed cards cast no shadow here meanwhile.
  else content()->update();
}

void MobileDashboard::relayout() {
  if (_editing) return;
  const double width = viewport()->width();
  const double side = std::max(kMinSide, (width - kMaxColumn) / 2);
  const double inner = std::max(0.0, width - 2 * side);
  double y = topInsetOf(*_watcher);
  for (auto& [widget, card] : _cards) {
    // Back from the editor, which held the cards while editing.
    if (card->parentWidget() != content()) card->setParent(content());
    card->hide();
  }
  std::vector<CardShadowHolder::Placed> placed;
  // The update's card grows in above the others, the gap included.
  const int slot = _updateSlot->heightForWidth(int(inner));
  // Shown even while closed: a hidden slot's animation would not run.
  _updateSlot->setGeometry(QRectF(side, y, inner, slot).toRect());
  _updateSlot->show();
  if (QWidget* update = _updateSlot->card(); update && slot > 0) placed.push_back({_updateSlot, update});
  y += slot;
  for (std::size_t i = 0; i < _shown.size(); ++i) {
    QWidget* card = _cardKeyOf(_shown[i]);
    const int h = card->hasHeightForWidth() ? card->heightForWidth(int(inner)) : card->sizeHint().height();
    card->setGeometry(QRectF(side, y, inner, h).toRect());
    card->show();
    placed.push_back({card, card});
    y += h + (i + 1 < _shown.size() ? _gap : 0);
  }
  y += bottomInsetOf(*_watcher) + kBottomExtra;
  content()->resize(int(width), int(std::ceil(std::max(y, double(viewport()->height())))));
  content()->setCards(std::move(placed));
}

// ---- body ----

DashboardBody::DashboardBody(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _scope(new DashboardDensityScope(this, {})),
      _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })),
      _state(new container::WidgetWatcher(this, container, [this] { _refresh(); })) {
  _refresh();
}

DashboardDensityValue DashboardBody::densityValue() const { return _scope->value(); }

void DashboardBody::resizeEvent(QResizeEvent*) { _refresh(); }

void DashboardBody::_refresh() {
  const double scale = dashboardScaleOf(brisel::MeasureScope::textScaleOf(*_watcher));
  _gap = viewModeGapOf(_state->watch(providers::viewModeProvider), dampedTextScaleOf(*_watcher));
  const double scaledWidth = width() / scale;
  const DashboardDensity density = densityOfSize(scaledWidth, height() / scale);
  _scope->setValue({density, scale});
  if (density == DashboardDensity::mobile) {
    delete std::exchange(_desktop, nullptr);
    if (!_mobile) {
      _mobile = new MobileDashboard(_container, _gap, this);
      _mobile->show();
    }
    _mobile->setGap(_gap);
    _mobile->setGeometry(rect());
  } else {
    delete std::exchange(_mobile, nullptr);
    const int columns = dashboardColumnsFor(scaledWidth);
    if (!_desktop) {
      _desktop = new DesktopDashboard(_container, columns, _gap, this);
      _desktop->show();
    }
    _desktop->setColumns(columns, _gap);
    _desktop->setGeometry(rect());
  }
}

}  // namespace detail
}  // namespace korvel::screens
