#pragma once

// The row of the shell's tab pages, one page wide. Only the current page is shown, so the others
// take no focus and their tickers are off: while the row moves to a page, the page it leaves is
// drawn from a picture taken as it starts. A horizontal drag moves the row between neighbours
// while swiping is on, showing the neighbour it reveals. A page given by its builder is made the
// first time it comes into view, and kept.

#include <QPixmap>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/subscription.h"

namespace brisel {
class AnimationController;
class Curve;
class WidgetTickerProvider;
}  // namespace brisel

namespace korvel::xboard::detail {

class ShellPager final : public QWidget {
 public:
  // A drag this far (pixels) along the row starts a swipe.
  static constexpr double kSwipeSlop = 8;

  explicit ShellPager(QWidget* parent = nullptr);
  ~ShellPager() override;

  // The pager takes the pages; a null page leaves an empty slot.
  void setPages(std::vector<QWidget*> pages);
  // A slot for each builder, whose page is made when it first comes into view; a builder that
  // answers null leaves the slot empty.
  using PageBuilder = std::function<QWidget*()>;
  void setPageBuilders(std::vector<PageBuilder> builders);
  // While held, no page is made, the current one included; released, the pages in view are.
  void holdBuilds(bool held);
  // Puts `page` in slot `index` in place of what was there (deleted, or its builder dropped).
  void replacePage(int index, QWidget* page);
  int count() const { return int(_pages.size()); }
  // The page of the slot; null while it is empty or not yet made.
  QWidget* pageAt(int index) const;

  // The page that stays shown at rest.
  int current() const { return _current; }
  // Where the row stands, in pages.
  double position() const { return _position; }
  bool isMoving() const;

  void jumpTo(int index);
  void animateTo(int index, std::chrono::milliseconds duration, const brisel::Curve& curve);

  void setSwipeEnabled(bool enabled);
  bool swipeEnabled() const { return _swipeEnabled; }
  // Swipes stay within the first `count` pages.
  void setSwipeCount(int count) { _swipeCount = count; }
  // Told the page a swipe settled on when it is another than the current one.
  void setOnPageChanged(std::function<void(int)> changed) { _pageChanged = std::move(changed); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void _restartMotion(std::chrono::milliseconds duration);
  void _motionMoved();
  void _place();
  void _adopt(int index, QWidget* page);
  void _settle(int index);

  std::vector<QWidget*> _pages;
  // For each slot, the builder of a page not yet made.
  std::vector<PageBuilder> _builders;
  int _current = 0;
  double _position = 0;
  // The page the running motion leaves, drawn from its picture.
  int _leaving = -1;
  QPixmap _leavingPicture;
  bool _swipeEnabled = true;
  bool _buildsHeld = false;
  int _swipeCount = 1 << 20;
  std::function<void(int)> _pageChanged;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _motion;
  Subscription _motionValue;
  Subscription _motionStatus;
  bool _pressed = false;
  bool _dragging = false;
  double _pressX = 0;
  double _pressY = 0;
  double _dragFrom = 0;
};

}  // namespace korvel::xboard::detail
