#include "korvel_app/xboard/shell/xb_shell_pager.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/motion/animation_controller.h"

namespace korvel::xboard::detail {

ShellPager::ShellPager(QWidget* parent) : QWidget(parent) {
  _tickers = new brisel::WidgetTickerProvider(this);
  _restartMotion(std::chrono::milliseconds(300));
}

void ShellPager::_restartMotion(std::chrono::milliseconds duration) {
  // The controller spans the whole row and starts where the row stands.
  const double top = std::max(count() - 1, 1);
  _motion = std::make_unique<brisel::AnimationController>(*_tickers, duration, _position, 0, top);
  _motionValue = _motion->addListener([this] { _motionMoved(); });
  _motionStatus = _motion->addStatusListener([this](brisel::AnimationStatus) { _motionMoved(); });
}

void ShellPager::_motionMoved() {
  _position = _motion->value();
  // Arrived: the picture of the page left is no longer in view.
  if (_position == _current) {
    _leaving = -1;
    _leavingPicture = {};
  }
  _place();
  update();
}

ShellPager::~ShellPager() {
  _motionValue.cancel();
  _motionStatus.cancel();
  _motion.reset();
}

void ShellPager::setPages(std::vector<QWidget*> pages) {
  for (QWidget* page : _pages) delete page;
  _pages = std::move(pages);
  _builders.assign(_pages.size(), {});
  for (int i = 0; i < count(); ++i) _adopt(i, _pages[i]);
  _motion->stop();
  _current = std::clamp(_current, 0, std::max(count() - 1, 0));
  _position = _current;
  _place();
}

void ShellPager::setPageBuilders(std::vector<PageBuilder> builders) {
  setPages(std::vector<QWidget*>(builders.size(), nullptr));
  _builders = std::move(builders);
  _place();
}

void ShellPager::holdBuilds(bool held) {
  _buildsHeld = held;
  if (!held) _place();
}

void ShellPager::replacePage(int index, QWidget* page) {
  if (index < 0 || index >= count()) return;
  delete _pages[index];
  _builders[index] = {};
  _adopt(index, page);
  _place();
}

void ShellPager::_adopt(int index, QWidget* page) {
  _pages[index] = page;
  if (page) {
    page->hide();
    page->setParent(this);
  }
}

QWidget* ShellPager::pageAt(int index) const { return index >= 0 && index < count() ? _pages[index] : nullptr; }

bool ShellPager::isMoving() const { return _motion->isAnimating() || _dragging; }

void ShellPager::jumpTo(int index) {
  _motion->stop();
  _dragging = false;
  _leaving = -1;
  _leavingPicture = {};
  update();
  _current = std::clamp(index, 0, std::max(count() - 1, 0));
  _position = _current;
  _place();
}

void ShellPager::animateTo(int index, std::chrono::milliseconds duration, const brisel::Curve& curve) {
  _dragging = false;
  const int before = _current;
  _current = std::clamp(index, 0, std::max(count() - 1, 0));
  if (_position == _current) return jumpTo(_current);
  _motion->stop();
  // The page left goes on moving as a picture, hidden, with its tickers off.
  _leaving = -1;
  _leavingPicture = {};
  if (QWidget* leaving = pageAt(before); leaving && before != _current && leaving->isVisible()) {
    _leavingPicture = leaving->grab();
    _leaving = before;
  }
  _restartMotion(duration);
  _motion->animateTo(_current, duration, curve);
  _place();
}

void ShellPager::setSwipeEnabled(bool enabled) {
  _swipeEnabled = enabled;
  if (!enabled && _dragging) _settle(_current);
}

void ShellPager::resizeEvent(QResizeEvent*) { _place(); }

void ShellPager::_place() {
  const int w = width();
  const bool moving = _motion->isAnimating() || _dragging;
  // The pages coming into view for the first time are made first: making one may place the row
  // again.
  for (int i = 0; i < count(); ++i) {
    const bool inView = std::abs((i - _position) * w) < w;
    if (!_buildsHeld && !_pages[i] && _builders[i] && (i == _current || (moving && inView && i != _leaving)))
      _adopt(i, std::exchange(_builders[i], {})());
  }
  for (int i = 0; i < count(); ++i) {
    QWidget* page = _pages[i];
    if (!page) continue;
    const double offset = (i - _position) * w;
    const bool inView = std::abs(offset) < w;
    page->setGeometry(int(std::lround(offset)), 0, w, height());
    // At rest the current page alone is shown: the others keep their state, hidden.
    const bool shown = i == _current || (moving && inView && i != _leaving);
    if (shown != page->isVisible()) page->setVisible(shown);
  }
}

void ShellPager::paintEvent(QPaintEvent*) {
  if (_leaving < 0 || _leavingPicture.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(QPointF((_leaving - _position) * width(), 0), _leavingPicture);
}

void ShellPager::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_swipeEnabled) return QWidget::mousePressEvent(event);
  _pressed = true;
  _pressX = event->position().x();
  _pressY = event->position().y();
  _dragFrom = _position;
  event->accept();
}

void ShellPager::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressed || !_swipeEnabled || width() <= 0) return QWidget::mouseMoveEvent(event);
  const double dx = event->position().x() - _pressX;
  if (!_dragging) {
    if (std::abs(dx) < kSwipeSlop || std::abs(dx) < std::abs(event->position().y() - _pressY)) return;
    _motion->stop();
    _dragging = true;
  }
  // A swipe reaches the neighbours of the page it started on, no further.
  const double from = std::round(_dragFrom);
  _position = std::clamp(_dragFrom - dx / width(), std::max(from - 1, 0.0), std::min(from + 1, double(std::min(count(), _swipeCount) - 1)));
  _place();
}

void ShellPager::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed) return QWidget::mouseReleaseEvent(event);
  _pressed = false;
  if (!_dragging) return;
  const double moved = _position - std::round(_dragFrom);
  int target = int(std::round(_dragFrom));
  // A fifth of a page is enough to turn it.
  if (moved > 0.2) ++target;
  else if (moved < -0.2) --target;
  _settle(std::clamp(target, 0, std::min(count(), _swipeCount) - 1));
}

void ShellPager::_settle(int index) {
  _dragging = false;
  const int before = _current;
  animateTo(index, std::chrono::milliseconds(300), brisel::curves::kEaseOutCubic);
  if (index != before && _pageChanged) _pageChanged(index);
}

}  // namespace korvel::xboard::detail
