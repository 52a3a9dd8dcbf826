#include "korvel_app/screens/dashboard/widgets/service_status_card.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/l10n/labels.h"
#include "korvel_app/models/enum_constants.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/probe_start_hold.h"
#include "korvel_app/screens/components/page_activity_scope.h"
#include "korvel_app/screens/dashboard/service_status_sheet.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_painters.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

using models::ProbePhase;
using models::ServiceProbeStatus;
using models::ServiceTarget;

namespace {

// A shield with a tick on it.
const brisel::GlyphPtr& serviceShieldGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      brisel::GlyphShape(brisel::GlyphRole::body, false,
                         brisel::GlyphPath{"M12 3 L19.5 6 V11 C19.5 15.6 16.4 19.2 12 21 C7.6 19.2 4.5 15.6 4.5 11 V6 Z"}),
      brisel::glyphLine({{8.8, 12, 0}, {11.2, 14.4, 0}, {15.4, 9.6, 0}}),
  });
  return glyph;
}

// A lightning bolt.
const brisel::GlyphPtr& serviceBoltGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      brisel::GlyphShape(brisel::GlyphRole::body, false,
                         brisel::GlyphPath{"M13.5 2.5 L5.5 13.5 H11.5 L10.5 21.5 L18.5 10.5 H12.5 Z"}),
  });
  return glyph;
}

ServiceTone serviceStatusClassOf(ServiceProbeStatus status) {
  switch (status) {
    case ServiceProbeStatus::available: return ServiceTone::success;
    case ServiceProbeStatus::unavailable:
    case ServiceProbeStatus::timeout:
    case ServiceProbeStatus::failed: return ServiceTone::error;
    default: return ServiceTone::warning;
  }
}

}  // namespace

// ---- what a service shows ----

ServiceView serviceViewOf(ServiceTarget service, const providers::ProbeEntry<providers::ServiceCheck>& entry,
                          bool holding, bool coreGone) {
  ServiceView view{.service = service, .phase = entry.phase};
  if (holding && entry.phase == ProbePhase::failed) view.phase = ProbePhase::probing;
  if (coreGone && view.phase == ProbePhase::probing) view.phase = ProbePhase::empty;
  if (view.phase == entry.phase) view.result = entry.value;
  return view;
}

QString serviceStatusText(const ServiceView& view) {
  const auto& texts = l10n::currentAppLocalizations();
  if (view.result) {
    if (view.result->status == ServiceProbeStatus::available) {
      return view.result->delay ? QString::number(*view.result->delay) + QStringLiteral(" ms") : texts.serviceAvailable();
    }
    return l10n::label(view.result->status);
  }
  switch (view.phase) {
    case ProbePhase::probing: return texts.loading();
    case ProbePhase::failed: return texts.serviceFailed();
    default: return texts.servicePending();
  }
}

ServiceTone serviceTextTone(const ServiceView& view) {
  if (view.result) {
    return view.result->status == ServiceProbeStatus::available ? ServiceTone::muted : serviceStatusClassOf(view.result->status);
  }
  return view.phase == ProbePhase::failed ? ServiceTone::error : ServiceTone::muted;
}

std::optional<ServiceTone> serviceDotTone(const ServiceView& view) {
  if (view.result) return serviceStatusClassOf(view.result->status);
  if (view.phase == ProbePhase::failed) return ServiceTone::error;
  return std::nullopt;
}

brisel::Color serviceToneColor(ServiceTone tone, const brisel::ColorScheme& scheme) {
  switch (tone) {
    case ServiceTone::success: return scheme.success();
    case ServiceTone::warning: return scheme.warning();
    case ServiceTone::error: return scheme.error;
    case ServiceTone::muted: break;
  }
  return scheme.onSurfaceVariant;
}

QString serviceLabelText(ServiceTarget service) { return QString::fromUtf8(models::serviceLabel(service)); }

QString serviceMarkOf(ServiceTarget service) {
  const QString label = serviceLabelText(service);
  QString capitals;
  for (QChar c : label)
    if (c.isUpper() || c == QLatin1Char('+')) capitals += c;
  return capitals.size() >= 2 ? capitals.left(2) : label.left(2);
}

std::optional<DashboardChip::Props> serviceSummaryChip(const std::vector<ServiceView>& views) {
  int issues = 0;
  bool measured = false;
  for (const ServiceView& view : views) {
    if (view.result) {
      measured = true;
      if (view.result->status != ServiceProbeStatus::available) ++issues;
    } else if (view.phase == ProbePhase::failed) {
      ++issues;
    }
  }
  const auto& texts = l10n::currentAppLocalizations();
  if (issues > 0) return DashboardChip::Props{.text = texts.serviceAbnormalCount(issues), .tone = DashboardChipTone::warn};
  if (measured) return DashboardChip::Props{.text = texts.serviceAllAvailable(), .tone = DashboardChipTone::ok};
  return std::nullopt;
}

QString regionFlagText(const QString& region) {
  constexpr char32_t kRegionalIndicatorOffset = 127397;
  const bool code = region.size() == 2 && std::all_of(region.begin(), region.end(), [](QChar c) {
                      return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
                    });
  if (!code) return region;
  const char32_t flag[] = {char32_t(region[0].unicode()) + kRegionalIndicatorOffset,
                           char32_t(region[1].unicode()) + kRegionalIndicatorOffset};
  return QString::fromUcs4(flag, 2);
}

ServiceGridPlacement serviceGridPlacement(std::size_t count, int columns, bool singleRow, double cellHeight,
                                          double spacing, double width) {
  ServiceGridPlacement placement;
  if (count == 0 || columns < 1) return placement;
  if (singleRow && std::size_t(columns) >= count) {
    placement.tall = true;
    placement.height = 2 * cellHeight + spacing;
    const double cell = std::max(0.0, (width - spacing * double(count - 1)) / double(count));
    for (std::size_t i = 0; i < count; ++i)
      placement.cells.emplace_back(double(i) * (cell + spacing), 0, cell, placement.height);
    return placement;
  }
  const std::size_t perRow = std::size_t(columns);
  double y = 0;
  for (std::size_t start = 0; start < count; start += perRow) {
    const std::size_t inRow = std::min(perRow, count - start);
    const double cell = std::max(0.0, (width - spacing * double(inRow - 1)) / double(inRow));
    for (std::size_t i = 0; i < inRow; ++i) placement.cells.emplace_back(double(i) * (cell + spacing), y, cell, cellHeight);
    y += cellHeight + (start + perRow < count ? spacing : 0);
  }
  placement.height = y;
  return placement;
}

// ---- badge ----

ServiceBadge::ServiceBadge(Props props, QWidget* parent)
    : QWidget(parent), _props(props), _watcher(new brisel::ScopeWatcher(this, [this] { update(); })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ServiceBadge::setProps(Props props) {
  if (props == _props) return;
  _props = props;
  updateGeometry();
  update();
}

double ServiceBadge::dotRadius() const {
  return std::max(_props.size * kServiceBadgeStyle.dotShare, kServiceBadgeStyle.minDot);
}

double ServiceBadge::ringWidth() const {
  return std::max(_props.size * kServiceBadgeStyle.ringShare, kServiceBadgeStyle.minRing);
}

QSize ServiceBadge::sizeHint() const { return {int(std::ceil(_props.size)), int(std::ceil(_props.size))}; }

void ServiceBadge::paintEvent(QPaintEvent*) {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  const brisel::Color fill =
      _props.fill.value_or(scheme.surfaceForLevel(brisel::nestedSurfaceLevelOf(*_watcher)));
  const QRectF box(0, 0, _props.size, _props.size);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  detail::BadgePainter{.color = fill,
                       .radius = _props.radius,
                       .badgeColor = _props.statusColor,
                       .badgeRadius = dotRadius(),
                       .gap = ringWidth()}
      .paint(painter, box);
  // The service's mark in place of its logo: two letters of its label (see serviceMarkOf).
  brisel::Color icon = _props.iconColor.value_or(scheme.onSurfaceVariant);
  if (!_props.iconColor && !_props.enabled) icon = icon.withOpacity(kServiceBadgeStyle.disabledIconAlpha);
  const double side = _props.size * kServiceBadgeStyle.iconShare;
  QFont font = brisel::resolveAppTextStyle(brisel::AppTextStyle::body, brisel::Theme::of(*_watcher), true).toFont();
  font.setPixelSize(std::max(1, int(std::round(side * kServiceBadgeStyle.markShare))));
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  painter.setPen(icon.toQColor());
  const QRectF iconBox(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  painter.drawText(iconBox, Qt::AlignCenter, serviceMarkOf(_props.service));
}

namespace detail {

// ---- cell ----

ServiceCell::ServiceCell(ServiceView view, bool tall, double height, QWidget* parent)
    : QWidget(parent),
      _view(std::move(view)),
      _tall(tall),
      _height(height),
      _badge(new ServiceBadge({}, this)),
      _status(new brisel::StyledText({}, this)),
      _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  auto* status = static_cast<brisel::StyledText*>(_status);
  status->setAppStyle(brisel::AppTextStyle::caption1, true);
  status->setMaxLines(2);
  status->setAttribute(Qt::WA_TransparentForMouseEvents);
  _tooltip = brisel::Tooltip::attach(this, {});
  _refresh();
}

void ServiceCell::setView(ServiceView view, bool tall, double height) {
  if (view == _view && tall == _tall && height == _height) return;
  _view = std::move(view);
  _tall = tall;
  _height = height;
  _refresh();
}

QString ServiceCell::statusText() const { return serviceStatusText(_view); }

void ServiceCell::_refresh() {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  const brisel::DashboardColors colors = brisel::DashboardColors::of(*_watcher);
  const std::optional<ServiceTone> dot = serviceDotTone(_view);
  _badge->setProps({.service = _view.service,
                    .size = std::max(0.0, _height - 2 * kServiceCardStyle.cellInset),
                    .radius = kServiceCardStyle.badgeRadius,
                    .statusColor = dot ? std::optional(serviceToneColor(*dot, scheme)) : std::nullopt,
                    .enabled = true,
                    .fill = colors.card,
                    .iconColor = scheme.onSurfaceVariant});
  const QString text = serviceStatusText(_view);
  auto* status = static_cast<brisel::StyledText*>(_status);
  status->setText(text);
  status->setColor(serviceToneColor(serviceTextTone(_view), scheme));
  const bool placeholder = _view.phase == ProbePhase::probing && !_view.result;
  if (placeholder && !_skeleton) {
    _skeleton = new brisel::SkeletonText(kServiceCardStyle.cellSkeleton, brisel::AppTextStyle::caption1, this);
    _skeleton->show();
  } else if (!placeholder && _skeleton) {
    delete std::exchange(_skeleton, nullptr);
  }
  _status->setVisible(!placeholder);
  const QString label = serviceLabelText(_view.service);
  if (_tooltip) _tooltip->setMessage(label + QLatin1Char('\n') + text);
  setAccessibleName(label);
  setAccessibleDescription(text);
  _place();
  update();
}

void ServiceCell::resizeEvent(QResizeEvent*) { _place(); }

void ServiceCell::_place() {
  const double inset = kServiceCardStyle.cellInset;
  const QRectF inner = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  const QSize badge = _badge->sizeHint();
  QWidget* line = _skeleton ? _skeleton : _status;
  if (_tall) {
    _badge->setGeometry(int(inner.left()), int(inner.top()), badge.width(), badge.height());
    const int h = std::min(int(inner.height()) - badge.height(),
                           line->hasHeightForWidth() ? line->heightForWidth(int(inner.width())) : line->sizeHint().height());
    const int w = _skeleton ? std::min(int(inner.width()), line->sizeHint().width()) : int(inner.width());
    line->setGeometry(int(inner.left()), int(inner.bottom()) - std::max(0, h), w, std::max(0, h));
    return;
  }
  const int badgeTop = int(std::round(inner.center().y() - badge.height() / 2.0));
  _badge->setGeometry(int(inner.left()), badgeTop, badge.width(), badge.height());
  const double left = inner.left() + badge.width() + kServiceCardStyle.cellGap;
  const double width = std::max(0.0, inner.right() - left);
  const int h = std::min(int(std::ceil(double(height()))),
                         line->hasHeightForWidth() ? line->heightForWidth(int(width)) : line->sizeHint().height());
  const int w = _skeleton ? std::min(int(width), line->sizeHint().width()) : int(width);
  line->setGeometry(int(left), int(std::round(inner.center().y() - h / 2.0)), w, h);
}

void ServiceCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(brisel::roundedSuperellipsePath(QRectF(rect()), kServiceCardStyle.cellRadius),
                   brisel::DashboardColors::of(*_watcher).block.toQColor());
}

// ---- check all ----

// The lightning button, or a small spinner in its place while a check runs.
class ServiceCheckAllButton final : public QWidget {
 public:
  explicit ServiceCheckAllButton(std::function<void()> onPressed) {
    _button = new DashboardIconButton(serviceBoltGlyph(), l10n::currentAppLocalizations().serviceCheckAll(),
                                      std::move(onPressed), this);
  }
  void setBusy(bool busy) {
    if (busy == bool(_busy)) return;
    if (busy) {
      _busy = new brisel::ActivityIndicator({.size = kServiceCardStyle.busySide});
      _busy->setParent(this);
      _busy->show();
    } else {
      delete std::exchange(_busy, nullptr);
    }
    _button->setVisible(!busy);
    _place();
  }
  bool busy() const { return _busy != nullptr; }
  DashboardIconButton* button() const { return _button; }
  QSize sizeHint() const override { return {int(DashboardIconButton::kSide), int(DashboardIconButton::kSide)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }

 private:
  void _place() {
    _button->setGeometry(rect());
    if (_busy) {
      const int side = int(kServiceCardStyle.busySide);
      _busy->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    }
  }

  DashboardIconButton* _button;
  QWidget* _busy = nullptr;
};

// ---- content ----

class ServiceStatusContent final : public QWidget {
 public:
  ServiceStatusContent(container::ProviderContainer& container, int columns)
      : _container(container), _columns(std::clamp(columns, 1, 2)) {
    // The hold is made before anything is read, so a failure that comes at once sees it.
    _hold = std::make_unique<providers::ProbeStartHold>(container, [this] {
      if (_state) _state->refreshNow();
    });
    _services = container.read(providers::serviceStatusProvider.notifier());
    // The count lives while a card does: the services page reads it.
    _keepCount = container.listen(providers::shownServiceCountProvider, [](const std::int64_t&) {});
    _scope = new brisel::ScopeWatcher(this, [this] { _follow(); });
    _state = new container::WidgetWatcher(this, container, [this] { _follow(); });
    _state->refreshNow();
  }

  ~ServiceStatusContent() override {
    for (ServiceTarget service : _held) _services->releaseHold(service);
    _held.clear();
    _hold.reset();
  }

  // The card's tap opens the sheet on mobile only.
  void attachCard(ServiceStatusCard* card) {
    _card = card;
    _syncTap();
  }
  int columns() const { return _columns; }
  void setColumns(int columns) {
    columns = std::clamp(columns, 1, 2);
    if (columns == _columns) return;
    _columns = columns;
    _rebuildHeader = true;
    _follow();
  }
  const std::vector<ServiceView>& views() const { return _views; }
  std::vector<ServiceTarget> held() const { return {_held.begin(), _held.end()}; }
  QString chipText() const { return _chip && _chip->isVisible() ? _chip->props().text : QString(); }
  ServiceCheckAllButton* checkAll() const { return _checkAll; }
  QWidget* sheetButton() const { return _sheetButton; }
  std::vector<ServiceCell*> cells() const { return _cells; }

  void openSheet() { openServiceStatusSheet(this, _container); }

  QSize sizeHint() const override {
    const QMarginsF padding = dashboardCardPadding(_density);
    const double head = _header ? _header->sizeHint().height() : 0;
    return {0, int(std::ceil(padding.top() + head + kServiceCardStyle.mobileHeaderGap + _gridHeight + padding.bottom()))};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }

  bool event(QEvent* event) override {
    // Shown or hidden (a page kept off screen, a minimised window): the holds follow.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
      _scheduleHolds();
    }
    return QWidget::event(event);
  }

 private:
  void _follow() {
    const DashboardDensity density = DashboardDensityScope::densityOf(*_scope);
    const double scale = DashboardDensityScope::scaleOf(*_scope);
    const bool mobile = density == DashboardDensity::mobile;
    const bool narrow = _columns == 1;
    _active = PageActivityScope::isActiveOf(*_scope);
    const std::size_t cellCount = std::size_t(_columns) * (mobile ? 1 : 2);
    const List<ServiceTarget> enabled = _state->watch(providers::enabledServiceTargetsProvider);
    const providers::RoutedProbeState<ServiceTarget, providers::ServiceCheck> state =
        _state->watch(providers::serviceStatusProvider);
    std::vector<ServiceTarget> shown(enabled.begin(), enabled.begin() + std::ptrdiff_t(std::min(cellCount, enabled.size())));
    const bool coreGone = _state->watch(providers::coreStatusProvider) == models::CoreStatus::disconnected;
    _views.clear();
    for (ServiceTarget service : shown)
      _views.push_back(serviceViewOf(service, state.entryFor(service), _hold->active(), coreGone));

    if (density != _density || mobile != _mobile || !_header) _rebuildHeader = true;
    _density = density;
    _mobile = mobile;
    if (_rebuildHeader) _buildHeader(mobile, narrow);
    const std::optional<DashboardChip::Props> chip = narrow ? std::nullopt : serviceSummaryChip(_views);
    _chip->setVisible(bool(chip));
    if (chip) _chip->setProps(*chip);
    if (_checkAll) {
      _checkAll->setBusy(!coreGone &&
                         std::any_of(shown.begin(), shown.end(), [&](ServiceTarget s) { return state.isLoading(s); }));
    }
    _syncTap();

    const auto& style = kServiceCardStyle;
    _cellHeight = (mobile ? style.mobileCellHeight : density == DashboardDensity::compact ? style.compactCellHeight
                                                                                           : style.standardCellHeight) *
                  scale;
    _spacing = density == DashboardDensity::compact ? style.compactSpacing : style.spacing;
    const ServiceGridPlacement placement = _placement();
    _gridHeight = placement.height;
    while (_cells.size() > _views.size()) delete _cells.back(), _cells.pop_back();
    for (std::size_t i = 0; i < _views.size(); ++i) {
      if (i < _cells.size()) {
        _cells[i]->setView(_views[i], placement.tall, _cellHeight);
      } else {
        _cells.push_back(new ServiceCell(_views[i], placement.tall, _cellHeight, this));
        _cells.back()->show();
      }
    }
    _shown = std::move(shown);
    _cellCount = cellCount;
    _scheduleHolds();
    _place();
    updateGeometry();
  }

  void _buildHeader(bool mobile, bool narrow) {
    _rebuildHeader = false;
    delete std::exchange(_header, nullptr);
    _checkAll = nullptr;
    _sheetButton = nullptr;
    _chip = new DashboardChip({});
    std::vector<QWidget*> trailing;
    if (!mobile) {
      auto* actions = new QWidget;
      int x = 0;
      const int side = int(DashboardIconButton::kSide);
      if (!narrow) {
        _checkAll = new ServiceCheckAllButton([this] { _checkShown(); });
        _checkAll->setParent(actions);
        _checkAll->setGeometry(x, 0, side, side);
        x += side + int(kDashboardCardStyle.headerSpacing);
      }
      auto* sheet = new DashboardIconButton(brisel::glyphs::chevron(), l10n::currentAppLocalizations().serviceStatus(),
                                            [this] { openSheet(); }, actions);
      sheet->setGeometry(x, 0, side, side);
      _sheetButton = sheet;
      actions->setFixedSize(x + side, side);
      trailing.push_back(new ShiftedActions(actions));
    }
    _header = new DashboardCardHeader({.glyph = serviceShieldGlyph(),
                                       .title = l10n::currentAppLocalizations().serviceStatus(),
                                       .extras = {_chip},
                                       .trailing = std::move(trailing),
                                       .chevron = mobile},
                                      this);
    _header->show();
  }

  // The actions stand 8 into the card's end padding.
  class ShiftedActions final : public QWidget {
   public:
    explicit ShiftedActions(QWidget* actions) : _actions(actions) { actions->setParent(this); }
    QSize sizeHint() const override {
      return {std::max(0, _actions->width() - int(kServiceCardStyle.actionsShift)), _actions->height()};
    }

   protected:
    void resizeEvent(QResizeEvent*) override {
      _actions->move(width() - _actions->width() + int(kServiceCardStyle.actionsShift),
                     (height() - _actions->height()) / 2);
    }

   private:
    QWidget* _actions;
  };

  ServiceGridPlacement _placement() const {
    const QMarginsF padding = dashboardCardPadding(_density);
    const double width = std::max(0.0, double(this->width()) - padding.left() - padding.right());
    return serviceGridPlacement(_views.size(), _columns, !_mobile, _cellHeight, _spacing, width);
  }

  void _place() {
    if (!_header) return;
    const QMarginsF padding = dashboardCardPadding(_density);
    const QRectF area = QRectF(rect()).marginsRemoved(padding);
    const ServiceGridPlacement placement = _placement();
    int head = _header->sizeHint().height();
    // On the desktop a title too long for its line takes a second one from the free space
    // above the grid, when there is that much of it.
    const int tall = _mobile ? head : _header->heightAt(int(area.width()));
    if (tall > head && area.top() + tall <= area.bottom() - placement.height) head = tall;
    _header->setGeometry(QRectF(area.left(), area.top(), area.width(), head).toRect());
    // On the desktop the grid sits at the bottom, the free space above it.
    const double top = _mobile ? area.top() + head + kServiceCardStyle.mobileHeaderGap
                               : std::max(area.top() + head, area.bottom() - placement.height);
    for (std::size_t i = 0; i < _cells.size() && i < placement.cells.size(); ++i) {
      _cells[i]->setGeometry(placement.cells[i].translated(area.left(), top).toRect());
    }
  }

  void _syncTap() {
    brisel::PressSurface* press = _card ? _card->pressSurface() : nullptr;
    if (press) press->setOnPressed(_mobile ? std::function<void()>([this] { openSheet(); }) : std::function<void()>());
  }

  void _checkShown() {
    _services->refresh(_shown);
  }

  // Holds change after the frame, never while the card is being built.
  void _scheduleHolds() {
    if (_holdsPending) return;
    _holdsPending = true;
    QTimer::singleShot(0, this, [self = QPointer<ServiceStatusContent>(this)] {
      if (!self) return;
      self->_holdsPending = false;
      self->_updateHolds();
    });
  }

  void _updateHolds() {
    _container.read(providers::shownServiceCountProvider.notifier())->setState(std::int64_t(_cellCount));
    // Only a card that can be seen on the shown page holds what it shows.
    const bool holding = isVisible() && _active;
    const std::set<ServiceTarget> wanted = holding ? std::set<ServiceTarget>(_shown.begin(), _shown.end())
                                                   : std::set<ServiceTarget>();
    for (ServiceTarget service : wanted)
      if (!_held.count(service)) _services->hold(service);
    for (ServiceTarget service : std::set<ServiceTarget>(_held))
      if (!wanted.count(service)) _services->releaseHold(service);
    _held = wanted;
  }


  container::ProviderContainer& _container;
  ServiceStatusCard* _card = nullptr;
  int _columns;
  std::unique_ptr<providers::ProbeStartHold> _hold;
  korvel::Subscription _keepCount;
  decltype(std::declval<container::ProviderContainer&>().read(providers::serviceStatusProvider.notifier())) _services;
  brisel::ScopeWatcher* _scope = nullptr;
  container::WidgetWatcher* _state = nullptr;
  DashboardCardHeader* _header = nullptr;
  DashboardChip* _chip = nullptr;
  ServiceCheckAllButton* _checkAll = nullptr;
  QWidget* _sheetButton = nullptr;
  std::vector<ServiceCell*> _cells;
  std::vector<ServiceView> _views;
  std::vector<ServiceTarget> _shown;
  std::set<ServiceTarget> _held;
  std::size_t _cellCount = 0;
  bool _holdsPending = false;
  bool _rebuildHeader = true;
  bool _active = true;
  bool _mobile = true;
  DashboardDensity _density = DashboardDensity::mobile;
  double _cellHeight = 0;
  double _spacing = 0;
  double _gridHeight = 0;
};

}  // namespace detail

// ---- card ----

ServiceStatusCard::ServiceStatusCard(container::ProviderContainer& container, int columns, QWidget* parent)
    : DashboardCard(new detail::ServiceStatusContent(container, columns),
                    {.padding = QMarginsF(), .onTap = [] {}, .semanticLabel = l10n::currentAppLocalizations().serviceStatus()},
                    parent) {
  _content = static_cast<detail::ServiceStatusContent*>(child());
  _content->attachCard(this);
}

int ServiceStatusCard::columns() const { return _content->columns(); }
void ServiceStatusCard::setColumns(int columns) { _content->setColumns(columns); }
void ServiceStatusCard::openSheet() { _content->openSheet(); }
const std::vector<ServiceView>& ServiceStatusCard::views() const { return _content->views(); }
std::vector<ServiceTarget> ServiceStatusCard::held() const { return _content->held(); }
QString ServiceStatusCard::chipText() const { return _content->chipText(); }
QWidget* ServiceStatusCard::checkAllButton() const {
  return _content->checkAll() ? static_cast<QWidget*>(_content->checkAll()->button()->button()) : nullptr;
}
bool ServiceStatusCard::checkAllBusy() const { return _content->checkAll() && _content->checkAll()->busy(); }
QWidget* ServiceStatusCard::sheetButton() const {
  auto* button = dynamic_cast<DashboardIconButton*>(_content->sheetButton());
  return button ? static_cast<QWidget*>(button->button()) : nullptr;
}
std::vector<detail::ServiceCell*> ServiceStatusCard::cells() const { return _content->cells(); }

}  // namespace korvel::screens
