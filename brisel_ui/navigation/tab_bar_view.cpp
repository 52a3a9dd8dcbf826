#include "brisel_ui/navigation/tab_bar_view.h"

#include <QAccessible>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

TabController::TabController(TickerProvider& tickers, int length, int initialIndex)
    : _length(length),
      _index(std::clamp(initialIndex, 0, std::max(length - 1, 0))),
      _previousIndex(_index),
      _animation(std::make_unique<AnimationController>(tickers, kDuration, _index, 0, std::max(length - 1, 0))) {
  _listeners.push_back(_animation->addListener([this] { notifyListeners(); }));
  _listeners.push_back(_animation->addStatusListener([this](AnimationStatus status) {
    if (status == AnimationStatus::completed || status == AnimationStatus::dismissed) endChange();
  }));
}

void TabController::endChange() {
  if (!std::exchange(_animatingChange, false)) return;
  --_changing;
  notifyListeners();
}

TabController::~TabController() = default;

double TabController::animationValue() const { return _animation->value(); }

void TabController::setOffset(double offset) {
  if (offset == _offset) return;
  _offset = offset;
  notifyListeners();
}

void TabController::animateTo(int index) {
  index = std::clamp(index, 0, std::max(_length - 1, 0));
  if (index == _index) return;
  _previousIndex = _index;
  _index = index;
  if (!std::exchange(_animatingChange, true)) ++_changing;
  notifyListeners();
  // The change is over when the animation has arrived.
  _animation->animateTo(index, motionDurationOf(kDuration), curves::kEase);
  if (!_animation->isAnimating()) endChange();
}

void TabController::setIndex(int index) {
  index = std::clamp(index, 0, std::max(_length - 1, 0));
  if (index == _index) return;
  _previousIndex = _index;
  _index = index;
  ++_changing;
  notifyListeners();
  --_changing;
  _animation->setValue(index);
  notifyListeners();
}

TabBarView::TabBarView(TabController* controller, QWidget* parent)
    : QWidget(parent),
      _tickers(new WidgetTickerProvider(this)),
      _motion(std::make_unique<AnimationController>(*_tickers, kPageDuration)) {
  _listeners.push_back(_motion->addListener([this] {
    _page = _from + (_to - _from) * _motion->value();
    place();
    if (_motionIsScroll) handleScroll(Scroll::update);
  }));
  _listeners.push_back(_motion->addStatusListener([this](AnimationStatus status) {
    if (status == AnimationStatus::completed) finishMotion();
  }));
  setController(controller);
}

TabBarView::~TabBarView() = default;

void TabBarView::setController(TabController* controller) {
  if (controller == _tabs) return;
  _tabListener = {};
  _tabs = controller;
  if (!_tabs) return;
  _tabListener = _tabs->addListener([this] { handleTabTick(); });
  _index = _tabs->index();
  jumpToPage(_index);
}

void TabBarView::setChildren(std::vector<QWidget*> children) {
  for (QWidget* c : _children) {
    if (std::find(children.begin(), children.end(), c) == children.end()) delete c;
  }
  _children = std::move(children);
  for (QWidget* c : _children) {
    // Shown by place() once it comes near the view.
    if (c->parentWidget() != this) c->setParent(this);
    c->setAccessibleDescription(QStringLiteral("tab panel"));
  }
  // A new list waits while a warp reorders the pages.
  if (_warpCount == 0) renewOrder();
}

QWidget* TabBarView::pageAt(int slot) const {
  return slot >= 0 && slot < int(_order.size()) ? _children[std::size_t(_order[std::size_t(slot)])] : nullptr;
}

void TabBarView::renewOrder() {
  _order.resize(_children.size());
  for (std::size_t i = 0; i < _order.size(); ++i) _order[i] = int(i);
  place();
}

void TabBarView::place() {
  for (std::size_t slot = 0; slot < _order.size(); ++slot) {
    QWidget* page = _children[std::size_t(_order[slot])];
    // Pages out of sight keep their place: with many pages, moving each hidden one at every
    // step of a swipe costs more than the two that show.
    if (std::abs(double(slot) - _page) >= 1) {
      if (!page->isHidden()) page->hide();
      continue;
    }
    const double x = (double(slot) - _page) * width();
    const QRect box = QRectF(x, 0, width(), height()).toRect();
    if (page->geometry() != box) page->setGeometry(box);
    if (page->isHidden()) page->show();
  }
}

void TabBarView::handleTabTick() {
  if (_scrollCount > 0 || !_tabs->indexIsChanging()) return;
  if (_tabs->index() != _index) {
    _index = _tabs->index();
    warp();
  }
}

void TabBarView::warp() {
  if (_page == _index) return;
  const int previous = _tabs->previousIndex();
  if (std::abs(_index - previous) == 1) {
    animateToPage(_index, [this] { renewOrder(); });
    return;
  }
  const int near = _index > previous ? _index - 1 : _index + 1;
  if (near >= 0 && near < int(_order.size()) && previous >= 0 && previous < int(_order.size())) {
    std::swap(_order[std::size_t(near)], _order[std::size_t(previous)]);
  }
  jumpToPage(near);
  animateToPage(_index, [this] { renewOrder(); });
}

void TabBarView::animateToPage(int page, std::function<void()> then) {
  ++_warpCount;
  _motionIsScroll = false;
  _afterMotion = [this, then = std::move(then)] {
    --_warpCount;
    then();
  };
  runMotion(page);
}

void TabBarView::runMotion(double target) {
  _from = _page;
  _to = target;
  _motion->setValue(0);
  _motion->animateTo(1, motionDurationOf(kPageDuration), curves::kEase);
  if (!_motion->isAnimating()) {
    _page = _to;
    place();
    finishMotion();
  }
}

void TabBarView::finishMotion() {
  if (std::exchange(_motionIsScroll, false)) handleScroll(Scroll::end);
  if (auto after = std::exchange(_afterMotion, nullptr)) after();
}

void TabBarView::jumpToPage(int page) {
  ++_warpCount;
  _motion->stop();
  _page = page;
  place();
  --_warpCount;
}

void TabBarView::dragBy(double dx) {
  if (_warpCount > 0 || !_tabs || width() <= 0) return;
  _motion->stop();
  _page = std::clamp(_page + dx / width(), 0.0, std::max(0.0, double(_children.size()) - 1));
  place();
  handleScroll(Scroll::update);
}

void TabBarView::endDrag(double velocity) {
  if (_warpCount > 0 || !_tabs) return;
  // Snap to the nearest page, or the next one along a fling.
  double target = std::round(_page);
  if (std::abs(velocity) > 400) target = velocity > 0 ? std::ceil(_page) : std::floor(_page);
  target = std::clamp(target, 0.0, std::max(0.0, double(_children.size()) - 1));
  _motionIsScroll = true;
  runMotion(target);
}

void TabBarView::handleScroll(Scroll kind) {
  if (_warpCount > 0 || _scrollCount > 0 || !_tabs) return;
  ++_scrollCount;
  if (kind == Scroll::update && !_tabs->indexIsChanging()) {
    if (std::abs(_page - _tabs->index()) > 1) {
      _index = int(std::round(_page));
      _tabs->setIndex(_index);
    }
    syncOffset();
  } else if (kind == Scroll::end) {
    _index = int(std::round(_page));
    _tabs->setIndex(_index);
    if (!_tabs->indexIsChanging()) syncOffset();
  }
  --_scrollCount;
}

void TabBarView::syncOffset() { _tabs->setOffset(std::clamp(_page - _tabs->index(), -1.0, 1.0)); }

void TabBarView::resizeEvent(QResizeEvent*) { place(); }

void TabBarView::mousePressEvent(QMouseEvent* event) {
  _dragging = event->button() == Qt::LeftButton;
  _pressX = event->position().x();
}

void TabBarView::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragging) return;
  dragBy(_pressX - event->position().x());
  _pressX = event->position().x();
}

void TabBarView::mouseReleaseEvent(QMouseEvent*) {
  if (!std::exchange(_dragging, false)) return;
  endDrag();
}

}  // namespace brisel
