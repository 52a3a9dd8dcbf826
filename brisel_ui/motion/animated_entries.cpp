#include "brisel_ui/motion/animated_entries.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/motion/entry_transitions.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/snapshot.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

namespace {

int heightOf(const QWidget& widget) {
  const int hint = widget.sizeHint().height();
  return hint >= 0 ? hint : std::max(widget.minimumHeight(), 0);
}

// A child that wraps (a row of two-line texts) is as tall as its width makes it.
int heightOf(const QWidget& widget, int width) {
  return widget.hasHeightForWidth() && width > 0 ? widget.heightForWidth(width) : heightOf(widget);
}

constexpr auto kEntryDuration = std::chrono::milliseconds(300);
const Interval kFade(0.5, 1.0, curves::kLinear);

}  // namespace

EntryTransition::EntryTransition(QWidget* child, QWidget* parent)
    : QWidget(parent), _retake(this, [this] { _retakePicture(); }) {
  setChild(child);
}

EntryTransition::~EntryTransition() = default;

void EntryTransition::setChild(QWidget* child) {
  if (child == _child) return;
  if (_child) _child->deleteLater();
  _child = child;
  if (_child) _child->setParent(this);
  _picture = {};
  sync();
}

void EntryTransition::setAnimation(AnimationController* animation) {
  if (animation == _animation) return;
  _animation = animation;
  _listener = animation ? animation->addListener([this] { sync(); }) : korvel::Subscription();
  _statusListener =
      animation ? animation->addStatusListener([this](AnimationStatus) { sync(); }) : korvel::Subscription();
  sync();
}

void EntryTransition::setIgnoring(bool ignoring) {
  _ignoring = ignoring;
  setAttribute(Qt::WA_TransparentForMouseEvents, ignoring);
}

double EntryTransition::value() const { return _animation ? _animation->value() : 1.0; }

double EntryTransition::sizeFactor() const { return std::max(0.0, curves::kEaseInOutCubic.transform(value())); }

double EntryTransition::opacity() const { return kFade.transform(value()); }

bool EntryTransition::hasHeightForWidth() const { return _child && _child->hasHeightForWidth(); }

int EntryTransition::heightForWidth(int width) const {
  if (!_child) return 0;
  return int(std::ceil(heightOf(*_child, width) * sizeFactor()));
}

bool EntryTransition::isSettled() const { return !_animation || _animation->status() == AnimationStatus::completed; }

QSize EntryTransition::sizeHint() const {
  if (!_child) return {0, 0};
  return {std::max(_child->sizeHint().width(), 0), int(std::ceil(heightOf(*_child) * sizeFactor()))};
}

void EntryTransition::sync() {
  if (!_child) return;
  _child->setGeometry(0, 0, width(), heightOf(*_child, width()));
  if (isSettled()) {
    _picture = {};
    _child->show();
  } else if (_picture.isNull()) {
    // Taken on the next turn: taking it delivers the window's pending resizes, which must not
    // reach widgets still being built around this call. Until then the child stays as it is.
    _retake.request();
  } else {
    _child->hide();
  }
  updateGeometry();
  update();
}

void EntryTransition::resizeEvent(QResizeEvent*) {
  if (!_child) return;
  _child->setGeometry(0, 0, width(), heightOf(*_child, width()));
  // The picture of the old width is painted until the new one is taken, outside the resize.
  if (!isSettled() && !_picture.isNull() && _picture.deviceIndependentSize().width() != width()) _retake.request();
}

void EntryTransition::_retakePicture() {
  if (!_child || isSettled()) return;
  _picture = snapshotOf(*_child);
  _child->hide();
  update();
}

void EntryTransition::paintEvent(QPaintEvent*) {
  if (isSettled() || _picture.isNull()) return;
  QPainter painter(this);
  painter.setClipRect(rect());
  painter.setOpacity(opacity());
  // Opens from the top: the picture stays at the top and the box grows over it.
  painter.drawPixmap(QPointF(0, 0), _picture);
}

AnimatedEntries::AnimatedEntries(std::vector<Entry> entries, bool grouped, QWidget* parent)
    : QWidget(parent), _grouped(grouped), _tickers(new WidgetTickerProvider(this)) {
  _transitions = std::make_unique<EntryTransitions<QString>>(*_tickers, [this](const QString& key) { handleLeft(key); });
  for (const Entry& entry : entries) {
    _current.push_back(entry.key);
    _shown.push_back({entry.key, new EntryTransition(entry.widget, this)});
  }
  syncEntries();
}

AnimatedEntries::~AnimatedEntries() {
  _listeners.clear();
  _transitions.reset();
}

void AnimatedEntries::setEntries(std::vector<Entry> entries) {
  _current.clear();
  std::vector<Shown> fresh;
  for (const Entry& entry : entries) {
    _current.push_back(entry.key);
    auto it = std::find_if(_shown.begin(), _shown.end(), [&](const Shown& s) { return s.key == entry.key; });
    if (it != _shown.end()) {
      it->transition->setChild(entry.widget);
      fresh.push_back(*it);
    } else {
      auto* transition = new EntryTransition(entry.widget, this);
      transition->show();
      fresh.push_back({entry.key, transition});
    }
  }
  const auto keyOf = [](const Shown& s) { return s.key; };
  _shown = _transitions->apply(_shown, fresh, keyOf, motionDurationOf(kEntryDuration));
  syncEntries();
}

void AnimatedEntries::handleLeft(const QString& key) {
  if (std::find(_current.begin(), _current.end(), key) != _current.end()) return;
  auto it = std::find_if(_shown.begin(), _shown.end(), [&](const Shown& s) { return s.key == key; });
  if (it == _shown.end()) return;
  it->transition->deleteLater();
  it->transition->hide();
  _shown.erase(it);
  syncEntries();
}

void AnimatedEntries::syncEntries() {
  _listeners.clear();
  if (_grouped) {
    std::vector<QString> keys;
    for (const Shown& s : _shown) keys.push_back(s.key);
    _transitions->update(keys);
  }
  for (Shown& s : _shown) {
    AnimationController* controller = _transitions->controllerOf(s.key);
    s.transition->setAnimation(controller);
    s.transition->setIgnoring(_transitions->isLeaving(s.key));
    if (controller) _listeners.push_back(controller->addListener([this] { layoutEntries(); }));
    if (_grouped) {
      const ItemPosition position = _transitions->positionOf(s.key).value_or(ItemPosition::middle);
      if (s.position) s.position->setValue(position);
      else s.position = new ItemPositionProvider(s.transition, position);
    }
  }
  layoutEntries();
}

void AnimatedEntries::layoutEntries() {
  int y = 0;
  for (const Shown& s : _shown) {
    const int h = s.transition->sizeHint().height();
    s.transition->setGeometry(0, y, width(), h);
    y += h;
  }
  updateGeometry();
}

void AnimatedEntries::resizeEvent(QResizeEvent*) { layoutEntries(); }

QSize AnimatedEntries::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const Shown& s : _shown) {
    const QSize hint = s.transition->sizeHint();
    width = std::max(width, hint.width());
    height += hint.height();
  }
  return {width, height};
}

std::vector<QString> AnimatedEntries::shownKeys() const {
  std::vector<QString> keys;
  for (const Shown& s : _shown) keys.push_back(s.key);
  return keys;
}

bool AnimatedEntries::isLeaving(const QString& key) const { return _transitions->isLeaving(key); }

EntryTransition* AnimatedEntries::transitionOf(const QString& key) const {
  for (const Shown& s : _shown)
    if (s.key == key) return s.transition;
  return nullptr;
}

}  // namespace brisel
