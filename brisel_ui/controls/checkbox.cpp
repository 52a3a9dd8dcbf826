#include "brisel_ui/controls/checkbox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

void paintCheck(QPainter& painter, double w, double t, Color fill, Color ring, Color check) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (t < 1) {
    painter.setPen(QPen(ring.withAlpha(int(std::lround(ring.alpha() * (1 - t)))).toQColor(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1, 1, w - 2, w - 2));
  }
  if (t > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.withAlpha(int(std::lround(fill.alpha() * t))).toQColor());
    painter.drawEllipse(QRectF(0, 0, w, w));
    QPainterPath mark(QPointF(0.22 * w, 0.52 * w));
    mark.lineTo(0.42 * w, 0.72 * w);
    mark.lineTo(0.78 * w, 0.30 * w);
    // Only the first t of the mark's length.
    const double length = mark.length() * t;
    QPainterPath part(mark.pointAtPercent(0));
    const double first = QLineF(mark.elementAt(0), mark.elementAt(1)).length();
    if (length <= first) {
      part.lineTo(mark.pointAtPercent(mark.percentAtLength(length)));
    } else {
      part.lineTo(mark.elementAt(1));
      part.lineTo(mark.pointAtPercent(mark.percentAtLength(length)));
    }
    QPen pen(check.toQColor(), 2);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(part);
  }
  painter.restore();
}

class Checkbox::Mark final : public QWidget {
 public:
  explicit Mark(Checkbox* box) : QWidget(box), _box(box), _watcher(new ScopeWatcher(this, [this] { update(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& scheme = Theme::colorSchemeOf(*_watcher);
    QPainter painter(this);
    paintCheck(painter, width(), _box->progress(), scheme.primary, scheme.onSurfaceVariant, scheme.onPrimary);
  }

 private:
  Checkbox* _box;
  ScopeWatcher* _watcher;
};

namespace {

class AccessibleCheckbox final : public QAccessibleWidget {
 public:
  explicit AccessibleCheckbox(Checkbox* box) : QAccessibleWidget(box, QAccessible::CheckBox) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = box()->value();
    return s;
  }
  QStringList actionNames() const override { return {toggleAction()}; }
  void doAction(const QString& name) override {
    if (name == toggleAction() || name == pressAction()) box()->region()->activate();
  }

 private:
  Checkbox* box() const { return static_cast<Checkbox*>(widget()); }
};

QAccessibleInterface* checkboxFactory(const QString&, QObject* object) {
  if (auto* box = dynamic_cast<Checkbox*>(object)) return new AccessibleCheckbox(box);
  return nullptr;
}

}  // namespace

Checkbox::Checkbox(QWidget* parent) : QWidget(parent), _tickers(new WidgetTickerProvider(this)) {
  static const bool installed = [] {
    QAccessible::installFactory(&checkboxFactory);
    return true;
  }();
  (void)installed;
  _region = new PressRegion(this);
  _region->setShape(CornerRadii::circular(20));
  _region->setFocusable(true);
  _region->setExcludeSemantics(true);
  _region->setOnPressed([this] {
    if (_onChanged) _onChanged(!_value);
  });
  _mark = new Mark(this);
  _progress = std::make_unique<AnimationController>(
      *_tickers, std::chrono::duration_cast<AnimationController::Duration>(kDuration));
  _repaint = _progress->addListener([this] { _mark->update(); });
  resize(sizeHint());
}

Checkbox::~Checkbox() {
  _repaint.cancel();
  _progress.reset();
}

void Checkbox::setValue(bool value) {
  if (_value == value) return;
  _value = value;
  // From the progress shown now; a box not shown yet starts where it belongs.
  if (isVisible())
    _progress->animateTo(value ? 1 : 0, motionDurationOf(std::chrono::duration_cast<AnimationController::Duration>(kDuration)),
                         curves::kEaseOut);
  else _progress->setValue(value ? 1 : 0);
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

void Checkbox::setOnChanged(std::function<void(bool)> onChanged) { _onChanged = std::move(onChanged); }

double Checkbox::progress() const { return _progress->value(); }

void Checkbox::resizeEvent(QResizeEvent*) {
  const QPoint centre = rect().center();
  _region->setGeometry(QRect(centre - QPoint(19, 19), QSize(40, 40)));
  _mark->setGeometry(QRect(centre - QPoint(8, 8), QSize(18, 18)));
  _mark->raise();
}

}  // namespace brisel
