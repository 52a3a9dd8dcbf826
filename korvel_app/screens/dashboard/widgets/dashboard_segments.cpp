#include "korvel_app/screens/dashboard/widgets/dashboard_segments.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QChildEvent>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "brisel_ui/theme/theme.h"

namespace korvel::screens {

namespace {

// A segment is one choice among its group's: a radio button whose state is its selection.
class AccessibleConnectedButton final : public QAccessibleWidget {
 public:
  explicit AccessibleConnectedButton(DashboardConnectedButton* button)
      : QAccessibleWidget(button, QAccessible::RadioButton) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return segment()->semanticLabel();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = segment()->isSelected();
    s.selected = segment()->isSelected();
    s.disabled = !segment()->surface()->isActive();
    s.focusable = true;
    s.focused = segment()->surface()->hasFocus();
    return s;
  }
  // The content's own semantics are left out.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QStringList actionNames() const override {
    return segment()->surface()->isActive() ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& name) override {
    if (name == pressAction()) segment()->surface()->activate();
  }

 private:
  DashboardConnectedButton* segment() const { return static_cast<DashboardConnectedButton*>(widget()); }
};

QAccessibleInterface* segmentsAccessibleFactory(const QString&, QObject* object) {
  if (auto* button = dynamic_cast<DashboardConnectedButton*>(object)) return new AccessibleConnectedButton(button);
  if (auto* group = dynamic_cast<DashboardConnectedGroup*>(object)) return new QAccessibleWidget(group, QAccessible::Grouping);
  return nullptr;
}

void installSegmentsAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&segmentsAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

namespace detail {

// ---- raised row ----

RaisedRow::RaisedRow(std::vector<QWidget*> children, Qt::Alignment crossAlignment, QWidget* parent)
    : QWidget(parent), _children(std::move(children)), _cross(crossAlignment) {
  for (QWidget* child : _children) {
    child->setParent(this);
    _watchPresses(child);
  }
}

void RaisedRow::_watchPresses(QObject* object) {
  object->installEventFilter(this);
  for (QObject* inner : object->children())
    if (inner->isWidgetType()) _watchPresses(inner);
}

std::vector<QWidget*> RaisedRow::paintOrder() const {
  std::vector<QWidget*> order;
  for (QWidget* child : _children)
    if (child != _raised) order.push_back(child);
  if (_raised) order.push_back(_raised);
  return order;
}

QSize RaisedRow::sizeHint() const {
  int width = 0;
  int height = 0;
  for (QWidget* child : _children) {
    width += child->sizeHint().width();
    height = std::max(height, child->sizeHint().height());
  }
  if (!_children.empty()) width += int(kSpacing * double(_children.size() - 1));
  return {width, height};
}

void RaisedRow::resizeEvent(QResizeEvent*) {
  if (_children.empty()) return;
  // The row takes its whole width; the children share it.
  const double spacing = kSpacing * double(_children.size() - 1);
  const double each = std::max(0.0, (width() - spacing) / double(_children.size()));
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (std::size_t i = 0; i < _children.size(); ++i) {
    QWidget* child = _children[i];
    const double x = rtl ? width() - (i + 1) * each - i * kSpacing : i * (each + kSpacing);
    double h = height();
    double y = 0;
    if (!(_cross & Qt::AlignJustify)) {
      h = std::min<double>(height(), child->sizeHint().height());
      if (_cross & Qt::AlignBottom) y = height() - h;
      else if (!(_cross & Qt::AlignTop)) y = (height() - h) / 2;
    }
    child->setGeometry(QRectF(x, y, each, h).toRect());
  }
}

void RaisedRow::changeEvent(QEvent* event) {
  // The children swap sides with the text direction.
  if (event->type() == QEvent::LayoutDirectionChange) resizeEvent(nullptr);
  QWidget::changeEvent(event);
}

void RaisedRow::_pressedAt(QPoint local) {
  for (QWidget* child : _children) {
    // Left and top edges in, right and bottom out, as QRect::contains has it.
    if (!child->geometry().contains(local)) continue;
    if (child != _raised) {
      _raised = child;
      child->raise();
      update();
    }
    return;
  }
}

void RaisedRow::mousePressEvent(QMouseEvent* event) {
  _pressedAt(event->position().toPoint());
  QWidget::mousePressEvent(event);
}

bool RaisedRow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    auto* widget = static_cast<QWidget*>(watched);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    _pressedAt(widget->mapTo(this, mouse->position().toPoint()));
  } else if (event->type() == QEvent::ChildAdded) {
    QObject* added = static_cast<QChildEvent*>(event)->child();
    if (added->isWidgetType()) _watchPresses(added);
  }
  return false;
}

void RaisedRow::childEvent(QChildEvent* event) {
  if (event->removed()) {
    auto* gone = event->child();
    if (gone == _raised) _raised = nullptr;
    _children.erase(std::remove(_children.begin(), _children.end(), gone), _children.end());
  }
  QWidget::childEvent(event);
}

}  // namespace detail

// ---- segment ----

DashboardConnectedButton::DashboardConnectedButton(Props props, QWidget* parent)
    : QWidget(parent),
      _props(std::move(props)),
      _surface(new brisel::PressSurface(this)),
      _elastic(new brisel::ElasticPress(this, {})),
      _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })),
      _tickers(new brisel::WidgetTickerProvider(this, brisel::WidgetTickerProvider::Kind::single)) {
  _t = std::make_unique<brisel::AnimationController>(
      *_tickers, std::chrono::milliseconds(kDashboardSegmentStyle.durationMs), _props.selected ? 1.0 : 0.0);
  _tListener = _t->addListener([this] { _apply(); });
  _surface->setPressLook(brisel::PressLook::ink);
  _surface->setHoverHighlight(true);
  _surface->setSide(std::nullopt);
  _surface->setClipChild(true);
  _surface->setOnPressed(_props.onPressed);
  _surface->setAccessibleName(_props.semanticLabel);
  _surface->setSelected(_props.selected);
  installSegmentsAccessibility();
  _watcher->refreshNow();
}

DashboardConnectedButton::~DashboardConnectedButton() {
  _tListener = {};
  _t.reset();
}

void DashboardConnectedButton::_refresh() {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  _primary = scheme.primary;
  _onPrimary = scheme.onPrimary;
  _secondary = scheme.onSurfaceVariant;
  _block = brisel::DashboardColors::of(*_watcher).block;
  _buildContent();
  _apply();
}

void DashboardConnectedButton::_buildContent() {
  // Built for the foreground of the state and theme, and again only when that changes.
  const brisel::Color foreground = _props.selected ? _onPrimary : _secondary;
  if (!_props.content || (_content && foreground == _contentForeground)) return;
  _contentForeground = foreground;
  // The surface lets the old content go later; until then it must not show.
  if (_content) _content->hide();
  _content = _props.content(foreground);
  _surface->setChild(_content);
  updateGeometry();
}

void DashboardConnectedButton::setSemanticLabel(const QString& label) {
  if (label == _props.semanticLabel) return;
  _props.semanticLabel = label;
  _surface->setAccessibleName(label);
  if (_content) {
    _content->hide();
    _content = nullptr;
  }
  _buildContent();
}

void DashboardConnectedButton::setSelected(bool selected) {
  if (selected == _props.selected) return;
  _props.selected = selected;
  _surface->setSelected(selected);
  QAccessible::State changed;
  changed.checked = true;
  changed.selected = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
  _buildContent();
  const bool reduced = brisel::FrameClock::instance().reducedMotion();
  _t->animateTo(selected ? 1 : 0,
                std::chrono::milliseconds(reduced ? 0 : kDashboardSegmentStyle.durationMs), brisel::curves::kEaseOutCubic);
  _apply();
}

void DashboardConnectedButton::setRadii(double outerRadius, double innerRadius) {
  if (outerRadius == _props.outerRadius && innerRadius == _props.innerRadius) return;
  _props.outerRadius = outerRadius;
  _props.innerRadius = innerRadius;
  _apply();
}

double DashboardConnectedButton::selection() const { return _t->value(); }

DashboardConnectedButton::Corners DashboardConnectedButton::corners() const {
  const double t = _t->value();
  const auto toward = [&](double resting) { return resting + (_props.outerRadius - resting) * t; };
  const double start = toward(_props.first ? _props.outerRadius : _props.innerRadius);
  const double end = toward(_props.last ? _props.outerRadius : _props.innerRadius);
  if (layoutDirection() == Qt::RightToLeft) return {end, start, start, end};
  return {start, end, end, start};
}

void DashboardConnectedButton::_apply() {
  const Corners c = corners();
  _surface->setShape(brisel::CornerRadii{c.topLeft, c.topRight, c.bottomRight, c.bottomLeft});
  _surface->setColor(brisel::Color::lerp(_props.unselectedFill.value_or(_block), _primary, _t->value()));
}

QSize DashboardConnectedButton::sizeHint() const {
  const QSize inner = _content ? _content->sizeHint() : QSize();
  return {inner.width(), std::max(inner.height(), int(kDashboardSegmentStyle.height))};
}

void DashboardConnectedButton::resizeEvent(QResizeEvent*) { _surface->setGeometry(rect()); }

void DashboardConnectedButton::changeEvent(QEvent* event) {
  // Start and end corners swap sides with the text direction.
  if (event->type() == QEvent::LayoutDirectionChange) _apply();
  QWidget::changeEvent(event);
}

// ---- group ----

DashboardConnectedGroup::DashboardConnectedGroup(std::vector<DashboardConnectedButton*> segments,
                                                 Qt::Alignment crossAlignment, QWidget* parent)
    : QWidget(parent), _row(new detail::RaisedRow(std::vector<QWidget*>(segments.begin(), segments.end()), crossAlignment, this)) {
  installSegmentsAccessibility();
}

QSize DashboardConnectedGroup::sizeHint() const { return _row->sizeHint(); }

void DashboardConnectedGroup::resizeEvent(QResizeEvent*) { _row->setGeometry(rect()); }

}  // namespace korvel::screens
