#include "brisel_ui/motion/fade_through.h"

#include <QPainter>
#include <QScopedValueRollback>
#include <typeinfo>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/core/snapshot.h"
#include "brisel_ui/core/ticker_provider.h"
#include "platform/async/microtask.h"

namespace brisel {

namespace {

const Interval kFadeOut(0, 0.35, curves::kLinear);
const Interval kFadeIn(0.35, 1, curves::kLinear);

}  // namespace

struct PageTransitionSwitcher::ChildEntry {
  QPointer<QWidget> child;
  QString key;
  int number = 0;
  std::unique_ptr<AnimationController> primary;
  std::unique_ptr<AnimationController> secondary;
  std::vector<korvel::Subscription> listeners;
  QPixmap picture;

  ~ChildEntry() {
    listeners.clear();
    primary.reset();
    secondary.reset();
    if (child) child->deleteLater();
  }
};

void paintFadeThrough(QPainter& painter, const QPixmap& picture, const QRectF& area, double primary, double secondary) {
  painter.save();
  painter.setOpacity(kFadeIn.transform(primary) * (1 - kFadeOut.transform(secondary)));
  const double scale = 0.92 + 0.08 * curves::kEaseOut.transform(primary);
  painter.translate(area.center());
  painter.scale(scale, scale);
  painter.translate(-area.center());
  painter.drawPixmap(area.topLeft(), picture);
  painter.restore();
}

PageTransitionSwitcher::PageTransitionSwitcher(Duration duration, TransitionPainter painter, QWidget* child,
                                               const QString& key, QWidget* parent)
    : QWidget(parent),
      _duration(duration),
      _painter(std::move(painter)),
      _tickers(new WidgetTickerProvider(this)),
      _retake(this, [this] { retakePictures(); }) {
  if (child) addEntry(child, key, false);
}

PageTransitionSwitcher::~PageTransitionSwitcher() {
  // Primary then secondary of each entry, in order.
  _current = nullptr;
  _entries.clear();
}

QWidget* PageTransitionSwitcher::currentChild() const { return _current ? _current->child.data() : nullptr; }

bool PageTransitionSwitcher::isTransitioning() const {
  return _entries.size() > 1 || (_current && _current->primary->status() != AnimationStatus::completed);
}

AnimationController* PageTransitionSwitcher::primaryOf(const QWidget* child) const {
  for (const auto& entry : _entries)
    if (entry->child == child) return entry->primary.get();
  return nullptr;
}

AnimationController* PageTransitionSwitcher::secondaryOf(const QWidget* child) const {
  for (const auto& entry : _entries)
    if (entry->child == child) return entry->secondary.get();
  return nullptr;
}

void PageTransitionSwitcher::setTransitionPainter(TransitionPainter painter) {
  _painter = std::move(painter);
  update();
}

void PageTransitionSwitcher::setChild(QWidget* child, const QString& key) {
  if (_current && _current->child == child) return;
  if (_current && _current->child && child && typeid(*_current->child) == typeid(*child) && _current->key == key) {
    // Updated in place.
    _current->child->deleteLater();
    _current->child = child;
    child->setParent(this);
    _current->picture = {};
    sync();
    return;
  }
  ++_childNumber;
  addEntry(child, key, true);
}

void PageTransitionSwitcher::addEntry(QWidget* child, const QString& key, bool animate) {
  if (_current) {
    _current->secondary->forward();
    _current = nullptr;
  }
  auto entry = std::make_unique<ChildEntry>();
  ChildEntry* raw = entry.get();
  entry->child = child;
  entry->key = key;
  entry->number = _childNumber;
  if (child) child->setParent(this);
  entry->primary = std::make_unique<AnimationController>(*_tickers, _duration);
  entry->secondary = std::make_unique<AnimationController>(*_tickers, _duration);
  const auto onStatus = [this, raw](bool primary) {
    return [this, raw, primary](AnimationStatus status) {
      if ((primary && status == AnimationStatus::dismissed) || (!primary && status == AnimationStatus::completed))
        // The controller is still telling its listeners: the entry goes after.
        korvel::async::scheduleMicrotask([self = QPointer(this), raw] {
          if (self) self->removeEntry(raw);
        });
      else
        sync();
    };
  };
  entry->listeners.push_back(entry->primary->addStatusListener(onStatus(true)));
  entry->listeners.push_back(entry->secondary->addStatusListener(onStatus(false)));
  // Live pictures are taken after each frame's tick, not in the paint that shows them, nor in
  // the tick itself: the first comes from a start that may run while widgets are built.
  const auto frame = [this] {
    if (_livePictures) _retake.request();
    update();
  };
  entry->listeners.push_back(entry->primary->addListener(frame));
  entry->listeners.push_back(entry->secondary->addListener(frame));
  _entries.push_back(std::move(entry));
  _current = raw;
  if (animate) raw->primary->forward();
  else raw->primary->setValue(1);
  sync();
}

void PageTransitionSwitcher::removeEntry(ChildEntry* entry) {
  auto it = std::find_if(_entries.begin(), _entries.end(), [entry](const auto& e) { return e.get() == entry; });
  if (it == _entries.end()) return;
  if (_current == entry) _current = nullptr;
  _entries.erase(it);
  sync();
}

void PageTransitionSwitcher::sync() {
  if (_syncing) return;
  const QScopedValueRollback guard(_syncing, true);
  const bool moving = isTransitioning();
  bool stale = false;
  for (const auto& entry : _entries) {
    if (!entry->child) continue;
    entry->child->setGeometry(rect());
    if (moving) {
      stale = stale || entry->picture.isNull() || entry->picture.deviceIndependentSize() != QSizeF(size());
      // Until its picture is taken, a view on its way out stays live and the one coming in
      // (still transparent) unseen.
      if (!entry->picture.isNull() || entry.get() == _current) entry->child->hide();
    } else {
      entry->picture = {};
      entry->child->show();
    }
  }
  if (stale) _retake.request();
  update();
}

void PageTransitionSwitcher::retakePictures() {
  if (!isTransitioning()) return;
  for (const auto& entry : _entries) {
    if (!entry->child) continue;
    entry->picture = snapshotOf(*entry->child);
    entry->child->hide();
  }
  update();
}

void PageTransitionSwitcher::resizeEvent(QResizeEvent*) {
  // The pictures of the old size are painted until the new ones are taken.
  if (_syncing) _retake.request();
  else sync();
}

void PageTransitionSwitcher::paintEvent(QPaintEvent*) {
  if (!isTransitioning() || !_painter) return;
  QPainter painter(this);
  for (const auto& entry : _entries)
    if (!entry->picture.isNull()) _painter(painter, entry->picture, QRectF(rect()), entry->primary->value(), entry->secondary->value());
}

}  // namespace brisel
