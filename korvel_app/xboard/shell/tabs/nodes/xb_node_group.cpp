#include "korvel_app/xboard/shell/tabs/nodes/xb_node_group.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/providers/home_latency_provider.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "korvel_app/xboard/xb_format.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

namespace {

constexpr brisel::Color kSpinnerColor{0xFFE08A1E};
constexpr brisel::Color kDelayRed{0xFFF44336};
constexpr brisel::Color kDelayAmber{0xFFC57F0A};
constexpr brisel::Color kDelayGreen{0xFF4CAF50};
const QString kCooldownToast =
    QStringLiteral("延迟刚刚测试过，请勿频繁测试，您可以点击单个节点进行测试延迟");

// The theme around a widget, for painting.
struct Ambient {
  const XbTokens* tokens;
  brisel::Color primary;
  const brisel::ThemeData* theme;
  const brisel::Measure* measure;
};
Ambient ambientOf(brisel::ScopeWatcher& watcher) {
  return {&XbTokens::of(watcher), brisel::Theme::colorSchemeOf(watcher).primary, &brisel::Theme::of(watcher),
          screens::measureIn(watcher)};
}

// A lightning bolt on a 24 × 24 grid, scaled into `area`.
void paintBolt(QPainter& painter, const QRectF& area, double size, QColor color) {
  const double s = size / 24.0;
  const QPointF o(area.center().x() - size / 2, area.center().y() - size / 2);
  QPainterPath bolt;
  const QPointF points[] = {{13.5, 2}, {5, 13.5}, {11, 13.5}, {10, 22}, {19, 10}, {13, 10}};
  bolt.moveTo(o + points[0] * s);
  for (const QPointF& p : points) bolt.lineTo(o + p * s);
  bolt.closeSubpath();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPath(bolt);
  painter.restore();
}

// The one cooldown of every group test in the process: the end of the last group test, on
// the clock that test ran on.
class GroupTestCooldown {
 public:
  static GroupTestCooldown& instance() {
    static GroupTestCooldown cooldown;
    return cooldown;
  }
  void restart(const async::Clock& clock) {
    _stopwatch.emplace(clock);
    notify();
  }
  void reset() {
    _stopwatch.reset();
    notify();
  }
  int remaining() const {
    if (!_stopwatch) return 0;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(_stopwatch->elapsed()).count();
    return int(std::clamp<std::int64_t>(XbGroupDelayAction::kCooldownSeconds - elapsed, 0,
                                        XbGroupDelayAction::kCooldownSeconds));
  }
  Subscription listen(std::function<void()> listener) {
    const std::uint64_t id = ++_nextId;
    _listeners.emplace(id, std::move(listener));
    return Subscription([id] { instance()._listeners.erase(id); });
  }

 private:
  void notify() {
    // A listener may end its own subscription, or another's.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, listener] : _listeners) ids.push_back(id);
    for (std::uint64_t id : ids)
      if (auto it = _listeners.find(id); it != _listeners.end()) {
        const std::function<void()> listener = it->second;
        listener();
      }
  }

  std::optional<async::Stopwatch> _stopwatch;
  std::map<std::uint64_t, std::function<void()>> _listeners;
  std::uint64_t _nextId = 0;
};

}  // namespace

int cooldownRemaining() { return GroupTestCooldown::instance().remaining(); }

namespace detail {

void resetGroupDelayCooldown() { GroupTestCooldown::instance().reset(); }

// ---- the delay read-out ----

DelayText::DelayText(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _watcher(new container::WidgetWatcher(this, container, [this] { refresh(); })),
      _spinner(new XbSpinner(kSpinnerColor, 16, 2, this)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _spinner->hide();
  _scopes = new brisel::ScopeWatcher(this, [this] {
    updateGeometry();
    update();
  });
  _scopes->refreshNow();
}

void DelayText::setNode(const std::string& name, const std::string& type, const std::optional<std::string>& testUrl,
                        bool compactUnit) {
  if (_binding != 0 && name == _name && type == _type && testUrl == _testUrl && compactUnit == _compactUnit) return;
  _name = name;
  _type = type;
  _testUrl = testUrl;
  _compactUnit = compactUnit;
  _testing = false;
  ++_binding;
  _watcher->refreshNow();
}

void DelayText::refresh() {
  if (_binding == 0) return;
  const std::optional<std::int64_t> delay = XbNodesAdapter::delayOf(*_watcher, _name, _testUrl);
  const bool measuring = _watcher->watch(xbMeasuringNodesProvider).contains(_name);
  bool queued = false;
  if (!_watcher->watch(providers::pendingDelayTestsProvider).empty()) {
    const std::optional<models::DelayTestPhase> phase =
        _watcher->watch(providers::delayTestPhaseProvider(providers::ProxyDelayKey{_name, _testUrl}));
    queued = phase == models::DelayTestPhase::queued || phase == models::DelayTestPhase::running;
  }
  const Look before = _look;
  const QString beforeText = _text;
  if (_testing || measuring || queued || (delay && *delay == 0)) {
    _look = Look::spinner;
    _text.clear();
  } else if (!delay) {
    _look = Look::bolt;
    _text.clear();
  } else {
    _look = Look::value;
    _delay = *delay;
    _text = *delay <= 0 ? QStringLiteral("超时")
                        : formatDelayValue(*delay) + (_compactUnit ? QStringLiteral("ms") : QStringLiteral(" ms"));
  }
  _spinner->setVisible(_look == Look::spinner);
  setAccessibleName(_look == Look::spinner ? QStringLiteral("测速中") : _look == Look::bolt ? QStringLiteral("测延迟") : _text);
  setCursor(_look == Look::spinner ? Qt::ArrowCursor : Qt::PointingHandCursor);
  if (before != _look || beforeText != _text) updateGeometry();
  update();
}

QColor DelayText::textColor() const {
  if (_delay < 0) return kDelayRed.toQColor();
  if (_delay > 599) return kDelayAmber.toQColor();
  return kDelayGreen.toQColor();
}

void DelayText::test() {
  if (_testing || _look == Look::spinner || _binding == 0) return;
  _testing = true;
  refresh();
  const std::uint64_t binding = _binding;
  QPointer<DelayText> self(this);
  async::detach([](QPointer<DelayText> self, std::uint64_t binding, container::ProviderContainer& container,
                   std::string name, std::optional<std::string> url, std::string type) -> QCoro::Task<> {
    std::exception_ptr failure;
    try {
      auto verifying = XbNodesAdapter::verifyNode(container, name, url, type);
      co_await std::move(verifying);
    } catch (...) {
      failure = std::current_exception();
    }
    if (self && self->_binding == binding) {
      self->_testing = false;
      self->refresh();
    }
    if (failure) std::rethrow_exception(failure);
  }(self, binding, _container, _name, _testUrl, _type));
}

QSize DelayText::sizeHint() const {
  if (_look != Look::value) return {22, 22};
  const Ambient look = ambientOf(*_scopes);
  const QFontMetricsF metrics(xbTextStyle(*look.theme, look.measure, 13.5, 500, {}).toFont());
  return {int(std::ceil(metrics.horizontalAdvance(_text))) + 2, 22};
}

void DelayText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  _spinner->setGeometry(QRect(QPoint(0, 0), QSize(16, 16)).translated((width() - 16) / 2, (height() - 16) / 2));
  if (_look == Look::spinner) return;
  const Ambient look = ambientOf(*_scopes);
  if (_look == Look::bolt) {
    paintBolt(painter, rect(), 18, look.tokens->textSecondary.toQColor());
    return;
  }
  painter.setFont(xbTextStyle(*look.theme, look.measure, 13.5, 500, {}).toFont());
  // The read-out's hues, darkened or lightened where the row's surface would swallow them.
  const brisel::Color behind = _onSelected ? brisel::Color::alphaBlend(look.primary.withOpacity(0.07), look.tokens->surface)
                                            : look.tokens->surface;
  painter.setPen(html::ensureReadableColor(textColor(), behind.toQColor()));
  painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, _text);
}

void DelayText::mousePressEvent(QMouseEvent* event) {
  // Taken whatever it shows: a tap on a spinner is swallowed, not passed to the row.
  event->accept();
  _pressed = event->button() == Qt::LeftButton;
}

void DelayText::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const bool tapped = _pressed && rect().contains(event->position().toPoint());
  _pressed = false;
  if (tapped) test();
}

// ---- one line ----

namespace {
constexpr double kRowHorizontalPadding = 14;
constexpr double kCheckSize = 20;
}  // namespace

NodeRow::NodeRow(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      _name(new XbEmojiText(QString(), std::nullopt, 2, Qt::AlignLeft | Qt::AlignVCenter, this)),
      _tag(new XbTag(QStringLiteral("自动"), std::nullopt, this)),
      _delay(new DelayText(container, this)) {
  _name->setAttribute(Qt::WA_TransparentForMouseEvents);
  _tag->hide();
  _scopes = new brisel::ScopeWatcher(this, [this] {
    if (_data.item.name.empty()) return;
    setData(_data);
  });
  _scopes->refreshNow();
}

void NodeRow::setData(Data data) {
  _data = std::move(data);
  const Ambient look = ambientOf(*_scopes);
  _name->setStyle(xbTextStyle(*look.theme, look.measure, 14, _data.selected ? 600 : 500, look.tokens->textPrimary));
  _name->setText(QString::fromStdString(_data.item.name));
  _tag->setVisible(_data.autoPicked);
  _delay->setNode(_data.item.name, _data.item.type, _data.item.testUrl);
  _delay->setOnSelected(_data.selected);
  if (_data.autoPicked) {
    // The tag's hue over its own tint on the chosen row's tint: darkened or lightened to read.
    // Kept a margin over 4.5:1, as smoothing takes some of the small strokes' contrast.
    const brisel::Color fill = brisel::Color::alphaBlend(look.primary.withOpacity(0.07), look.tokens->surface);
    const auto tintOf = [&fill](brisel::Color ink) { return brisel::Color::alphaBlend(ink.withOpacity(0.12), fill); };
    const brisel::Color end(fill.toQColor().lightnessF() > 0.5 ? 0xFF000000 : 0xFFFFFFFF);
    brisel::Color ink(html::ensureReadableColor(look.primary.toQColor(), tintOf(look.primary).toQColor()).rgba());
    for (double t = 0.04; html::contrastRatioOver(ink.toQColor(), tintOf(ink).toQColor()) < 5.0 && t <= 0.6; t += 0.04)
      ink = brisel::Color::lerp(look.primary, end, t);
    if (!_tagInk || *_tagInk != ink) {
      delete _tag;
      _tag = new XbTag(QStringLiteral("自动"), ink, this);
      _tagInk = ink;
      _tag->show();
    }
  }
  setCursor(_data.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setAccessibleName(QString::fromStdString(_data.item.name));
  place();
  updateGeometry();
  update();
}

double NodeRow::verticalPadding() const { return _data.grid ? 13 : 11; }

int NodeRow::nameWidthFor(int width) const {
  double used = 2 * kRowHorizontalPadding + 10 + _delay->sizeHint().width();
  if (_data.autoPicked) used += 8 + _tag->sizeHint().width();
  if (_data.selected) used += 7 + kCheckSize;
  return std::max(20, int(width - used));
}

int NodeRow::heightForWidth(int width) const {
  const int content = std::max({_name->heightForWidth(nameWidthFor(width)), int(kCheckSize), 22});
  return int(std::ceil(content + 2 * verticalPadding()));
}

QSize NodeRow::sizeHint() const { return {240, heightForWidth(240)}; }

void NodeRow::resizeEvent(QResizeEvent*) { place(); }

bool NodeRow::event(QEvent* event) {
  // The delay read-out changed its width.
  if (event->type() == QEvent::LayoutRequest) place();
  return QWidget::event(event);
}

void NodeRow::place() {
  const double pad = verticalPadding();
  const int contentHeight = int(height() - 2 * pad);
  const int top = int(pad);
  double right = width() - kRowHorizontalPadding;
  if (_data.selected) right -= kCheckSize + 7;
  const QSize delaySize = _delay->sizeHint();
  right -= delaySize.width();
  _delay->setGeometry(int(right), top + (contentHeight - delaySize.height()) / 2, delaySize.width(), delaySize.height());
  right -= 10;
  const int nameWidth = nameWidthFor(width());
  const int nameHeight = std::min(contentHeight, _name->heightForWidth(nameWidth));
  _name->setGeometry(int(kRowHorizontalPadding), top + (contentHeight - nameHeight) / 2, nameWidth, nameHeight);
  if (_data.autoPicked) {
    const QSize tag = _tag->sizeHint();
    const int textRight = int(kRowHorizontalPadding) + std::min(nameWidth, int(std::ceil(_name->sizeHint().width())));
    _tag->setGeometry(textRight + 8, top + (contentHeight - tag.height()) / 2, tag.width(), tag.height());
  }
}

void NodeRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Ambient look = ambientOf(*_scopes);
  const double border = _data.selected ? 1.4 : 1;
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  const brisel::Color fill = _data.selected ? brisel::Color::alphaBlend(look.primary.withOpacity(0.07), look.tokens->surface)
                                            : look.tokens->surface;
  const brisel::Color outline = _data.selected ? look.primary : look.tokens->border;
  painter.setBrush(fill.toQColor());
  painter.setPen(QPen(outline.toQColor(), border));
  painter.drawRoundedRect(box, 14, 14);
  if (_pressed && _data.onTap) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.primary.withOpacity(0.06).toQColor());
    painter.drawRoundedRect(box, 14, 14);
  }
  if (_data.selected) {
    const QRectF check(width() - kRowHorizontalPadding - kCheckSize, (height() - kCheckSize) / 2, kCheckSize,
                       kCheckSize);
    brisel::paintGlyphIcon(painter, check, *brisel::glyphs::check(), kCheckSize, 1, look.primary, layoutDirection());
  }
}

void NodeRow::mousePressEvent(QMouseEvent* event) {
  if (!_data.onTap || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressed = true;
  update();
}

void NodeRow::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed) return QWidget::mouseReleaseEvent(event);
  _pressed = false;
  update();
  if (rect().contains(event->position().toPoint()) && _data.onTap) {
    // The tap may rebuild the list around this row.
    const std::function<void()> tap = _data.onTap;
    tap();
  }
}

}  // namespace detail

// ---- the list ----

namespace {
constexpr double kColumnGap = 9;
constexpr double kRowGap = 8;
}  // namespace

// One item of the list: the group test, or a line of `columns` node rows.
class XbNodeGroup::ListRow : public QWidget {
 public:
  ListRow(container::ProviderContainer& container, QWidget* parent) : QWidget(parent), _container(container) {}

  void showAction(XbGroupDelayAction* action) {
    for (auto* row : _rows) row->hide();
    _action = action;
    if (_action->parentWidget() != this) _action->setParent(this);
    _action->show();
    _count = 0;
    place();
    updateGeometry();
  }
  void showNodes(std::vector<detail::NodeRow::Data> nodes, int columns) {
    if (_action && _action->parentWidget() == this) _action->hide();
    _action = nullptr;
    _columns = columns;
    while (_rows.size() < nodes.size()) _rows.push_back(new detail::NodeRow(_container, this));
    for (std::size_t i = 0; i < _rows.size(); ++i) {
      if (i < nodes.size()) {
        _rows[i]->setData(std::move(nodes[i]));
        _rows[i]->show();
      } else {
        _rows[i]->hide();
      }
    }
    _count = nodes.size();
    place();
    updateGeometry();
  }
  const std::vector<detail::NodeRow*>& rows() const { return _rows; }
  std::size_t count() const { return _count; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    if (_action) return _action->sizeHint().height();
    int tallest = 0;
    for (std::size_t i = 0; i < _count; ++i) tallest = std::max(tallest, _rows[i]->heightForWidth(cellWidth(width)));
    return tallest;
  }
  QSize sizeHint() const override { return {320, heightForWidth(320)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) place();
    return QWidget::event(event);
  }

 private:
  int cellWidth(int width) const {
    return int(std::floor((width - (_columns - 1) * kColumnGap) / std::max(1, _columns)));
  }
  void place() {
    if (_action) {
      const QSize size = _action->sizeHint();
      // Pushed to the right end.
      _action->setGeometry(width() - size.width(), 0, size.width(), size.height());
      return;
    }
    const int cell = cellWidth(width());
    for (std::size_t i = 0; i < _count; ++i) _rows[i]->setGeometry(int(i * (cell + kColumnGap)), 0, cell, height());
  }

  container::ProviderContainer& _container;
  XbGroupDelayAction* _action = nullptr;
  std::vector<detail::NodeRow*> _rows;
  std::size_t _count = 0;
  int _columns = 1;
};

XbNodeGroup::XbNodeGroup(container::ProviderContainer& container, Props props, QWidget* parent)
    : brisel::BriselListView(parent), _container(&container), _props(std::move(props)) {
  setRowFactory([this](QWidget* parent) -> QWidget* { return new ListRow(*_container, parent); });
  setRowBinder([this](QWidget* row, std::size_t index) { bindRow(row, index); });
  setEstimatedItemExtent(48);
  setSpacing(kRowGap);
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  applyLayout();
  _watcher->refreshNow();
  if (_props.focusName) scheduleScrollToTarget();
}

XbNodeGroup::~XbNodeGroup() = default;

void XbNodeGroup::setProps(Props props) {
  const bool refocus = props.focusName && (props.focusName != _props.focusName || props.focusRevision != _props.focusRevision);
  const bool sameGroup = props.group == _props.group && props.columns == _props.columns &&
                         props.showDelayAction == _props.showDelayAction;
  _props = std::move(props);
  if (!sameGroup) {
    applyLayout();
    _watcher->refreshNow();
  }
  if (refocus) scheduleScrollToTarget();
}

void XbNodeGroup::applyLayout() {
  const bool grid = _props.columns > 1;
  setPadding(QMarginsF(grid ? 0 : 16, 2, grid ? 0 : 16, 24));
  if (_props.showDelayAction) {
    if (!_action) {
      _action = new XbGroupDelayAction(*_container, _props.group, this);
      // Shown by the list row it is bound to.
      _action->hide();
    }
    _action->setGroup(_props.group);
  } else if (_action) {
    delete _action;
    _action = nullptr;
  }
  setItemCount(rowCount());
}

std::size_t XbNodeGroup::rowCount() const {
  const std::size_t columns = std::size_t(std::max(1, _props.columns));
  return (_props.showDelayAction ? 1 : 0) + (_props.group.items.size() + columns - 1) / columns;
}

void XbNodeGroup::refresh() {
  _selected = XbNodesAdapter::selectedNodeName(*_watcher, _props.group.name);
  const XbGroupKind kind = _props.group.kind;
  _automatic = (kind == XbGroupKind::urlTest || kind == XbGroupKind::fallback) &&
               XbNodesAdapter::isAutoSelection(*_watcher, _props.group.name);
  itemsChanged();
}

void XbNodeGroup::bindRow(QWidget* widget, std::size_t index) {
  auto* row = static_cast<ListRow*>(widget);
  if (_props.showDelayAction) {
    if (index == 0) return row->showAction(_action);
    --index;
  }
  const XbGroupKind kind = _props.group.kind;
  const bool choosable = kind == XbGroupKind::selector || kind == XbGroupKind::urlTest || kind == XbGroupKind::fallback;
  const bool automaticKind = kind == XbGroupKind::urlTest || kind == XbGroupKind::fallback;
  const std::size_t columns = std::size_t(std::max(1, _props.columns));
  std::vector<detail::NodeRow::Data> nodes;
  for (std::size_t i = index * columns; i < std::min(_props.group.items.size(), (index + 1) * columns); ++i) {
    XbNodeItem item = _props.group.items[i];
    const bool isSelected = _selected && item.name == *_selected;
    detail::NodeRow::Data data{.item = item,
                               .selected = choosable && isSelected,
                               .grid = columns > 1,
                               .autoPicked = _automatic && isSelected};
    if (choosable)
      data.onTap = [container = _container, group = _props.group.name, node = item.name, automaticKind] {
        XbNodesAdapter::selectNode(*container, group, node, automaticKind);
      };
    nodes.push_back(std::move(data));
  }
  row->showNodes(std::move(nodes), int(columns));
}

std::optional<std::size_t> XbNodeGroup::listIndexOf(const std::string& name) const {
  const std::size_t columns = std::size_t(std::max(1, _props.columns));
  const XbNodeItems& items = _props.group.items;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].name == name) return (_props.showDelayAction ? 1 : 0) + i / columns;
  return std::nullopt;
}

detail::NodeRow* XbNodeGroup::nodeRowOf(const std::string& name) const {
  const std::optional<std::size_t> index = listIndexOf(name);
  if (!index) return nullptr;
  auto* row = static_cast<ListRow*>(rowOf(*index));
  if (!row) return nullptr;
  for (std::size_t i = 0; i < row->count(); ++i)
    if (row->rows()[i]->data().item.name == name) return row->rows()[i];
  return nullptr;
}

void XbNodeGroup::scheduleScrollToTarget() {
  // After the frame: the list has its size and its rows by then.
  QPointer<XbNodeGroup> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->scrollToTarget();
  });
}

void XbNodeGroup::showEvent(QShowEvent* event) {
  brisel::BriselListView::showEvent(event);
  if (_focusPending) scheduleScrollToTarget();
}

bool XbNodeGroup::focusScrolling() const {
  return _focusScroll && _focusScroll->state() == QAbstractAnimation::Running;
}

void XbNodeGroup::wheelEvent(QWheelEvent* event) {
  if (_focusScroll) _focusScroll->stop();
  brisel::BriselListView::wheelEvent(event);
}

void XbNodeGroup::scrollToTarget() {
  // Shown later: it scrolls then.
  _focusPending = !isVisible();
  if (!_props.focusName || _focusPending) return;
  const std::optional<std::size_t> index = listIndexOf(*_props.focusName);
  if (!index) return;
  // The row's place comes from the rows laid out and the estimate for the rest: no row is
  // built for the lines between.
  const auto [start, extent] = itemPlacement(*index);
  const double viewportHeight = viewport()->height();
  const double target = std::clamp(start + extent / 2 - viewportHeight / 2, 0.0, std::max(0.0, maxScrollExtent()));
  if (_focusScroll) _focusScroll->stop();
  delete _focusScroll;
  _focusScroll = new QVariantAnimation(this);
  _focusScroll->setDuration(int(kFocusScroll.count()));
  _focusScroll->setEasingCurve(QEasingCurve::OutCubic);
  _focusScroll->setStartValue(pixels());
  _focusScroll->setEndValue(target);
  connect(_focusScroll, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { scrollTo(value.toDouble()); });
  const std::size_t item = *index;
  connect(_focusScroll, &QVariantAnimation::finished, this, [this, item] {
    // The estimate may have been off for the rows it passed: now that the row is built, exact.
    if (item < itemCount()) centreOnItem(item);
  });
  _focusScroll->start();
}

// ---- the group test ----

XbGroupDelayAction::XbGroupDelayAction(container::ProviderContainer& container, XbGroupSummary group, QWidget* parent)
    : QWidget(parent), _container(container), _group(std::move(group)), _spinner(new XbSpinner(kSpinnerColor, 16, 2, this)) {
  _spinner->hide();
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _cooldown = GroupTestCooldown::instance().listen([this] { cooldownChanged(); });
  _remaining = cooldownRemaining();
  syncTicker();
  _scopes = new brisel::ScopeWatcher(this, [this] {
    updateGeometry();
    update();
  });
  _scopes->refreshNow();
  refreshLook();
}

XbGroupDelayAction::~XbGroupDelayAction() = default;

void XbGroupDelayAction::setGroup(XbGroupSummary group) {
  _group = std::move(group);
  refreshLook();
}

void XbGroupDelayAction::cooldownChanged() {
  _remaining = cooldownRemaining();
  syncTicker();
  refreshLook();
}

void XbGroupDelayAction::syncTicker() {
  _ticker.cancel();
  if (_remaining <= 0) return;
  _ticker = _container.clock().startTimer(std::chrono::seconds(1), [this] {
    _remaining = cooldownRemaining();
    refreshLook();
    syncTicker();
  });
}

QString XbGroupDelayAction::label() const {
  const QString base = QStringLiteral("测延迟");
  if (auto it = _progress.find(_group.name); it != _progress.end())
    return base + QStringLiteral(" %1/%2").arg(it->second.done).arg(it->second.total);
  if (_remaining > 0) return base + QStringLiteral(" %1s").arg(_remaining);
  return base;
}

bool XbGroupDelayAction::pressable() const { return !running() && !_group.items.empty(); }

void XbGroupDelayAction::refreshLook() {
  _spinner->setVisible(running());
  setEnabled(pressable());
  setAccessibleName(label());
  setCursor(pressable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // A longer count widens it: the row around it places it again.
  if (sizeHint() != size()) updateGeometry();
  update();
}

void XbGroupDelayAction::press() {
  if (running()) return;
  if (cooldownRemaining() > 0) {
    XbCenterToast::showShort(this, kCooldownToast);
    return;
  }
  if (_group.items.empty()) return;
  const std::string name = _group.name;
  _progress[name] = Progress{0, int(_group.items.size())};
  refreshLook();
  QPointer<XbGroupDelayAction> self(this);
  async::detach([](QPointer<XbGroupDelayAction> self, container::ProviderContainer& container,
                   std::string name) -> QCoro::Task<> {
    const std::function<bool()> standing = container.standing();
    const async::Clock& clock = container.clock();
    try {
      auto testing = XbNodesAdapter::testGroup(container, name, [self, name](int done, int total) {
        if (!self) return;
        self->_progress[name] = Progress{done, total};
        self->refreshLook();
      });
      co_await std::move(testing);
    } catch (...) {
      // A failed group test ends like a finished one.
    }
    if (standing()) GroupTestCooldown::instance().restart(clock);
    if (self) {
      self->_progress.erase(name);
      self->refreshLook();
    }
  }(self, _container, name));
}

QSize XbGroupDelayAction::sizeHint() const {
  const Ambient look = ambientOf(*_scopes);
  const QFontMetricsF metrics(xbTextStyle(*look.theme, look.measure, 14, 600, {}).toFont());
  // Room for the widest count, so that the button does not jitter while it counts.
  const QString widest = _progress.contains(_group.name) ? label() : QStringLiteral("测延迟 60s");
  return {int(std::ceil(12 + 16 + 6 + std::max(metrics.horizontalAdvance(widest), metrics.horizontalAdvance(label())) + 12)),
          36};
}

void XbGroupDelayAction::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Ambient look = ambientOf(*_scopes);
  // Readable over the page and the surface alike: the list shows either behind it.
  brisel::Color color = brisel::Color(
      html::ensureReadableColor(html::ensureReadableColor(look.primary.toQColor(), look.tokens->background.toQColor()),
                                look.tokens->surface.toQColor())
          .rgba());
  if (cooling())
    color = look.tokens->textSecondary.withOpacity(0.5);
  else if (!pressable()) {
    // Dimmed while its test runs, yet still legible: on a dark page 70 % of the hue sinks into
    // the background, so it is drawn stronger there.
    const QColor back = look.tokens->background.toQColor();
    double opacity = 0.7;
    while (opacity < 1 && html::contrastRatioOver(brisel::Color::alphaBlend(color.withOpacity(opacity),
                                                                            look.tokens->background).toQColor(), back) < 3)
      opacity += 0.05;
    color = color.withOpacity(std::min(1.0, opacity));
  }
  if (_pressed) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.primary.withOpacity(0.08).toQColor());
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
  }
  const QFont font = xbTextStyle(*look.theme, look.measure, 14, 600, {}).toFont();
  // The box has room for the longest label; what is shown keeps to its right end.
  const double textWidth = QFontMetricsF(font).horizontalAdvance(label());
  const QRectF lead(std::max(0.0, width() - 12 - textWidth - 6 - 16), (height() - 16) / 2.0, 16, 16);
  _spinner->setGeometry(lead.toRect());
  if (!running()) paintBolt(painter, lead, 16, color.toQColor());
  painter.setFont(font);
  painter.setPen(color.toQColor());
  painter.drawText(QRectF(lead.right() + 6, 0, width() - lead.right() - 6, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   label());
}

void XbGroupDelayAction::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressed = true;
  update();
}

void XbGroupDelayAction::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed) return QWidget::mouseReleaseEvent(event);
  _pressed = false;
  update();
  if (rect().contains(event->position().toPoint())) press();
}

}  // namespace korvel::xboard
