#pragma once

// Tabbed screens: a tab controller (the selected tab, the one before it, whether a change is
// under way, and how far a swipe has moved from the selected tab) and the page view that keeps
// in step with it both ways. A tapped tab animates the view to its page, bringing a distant page
// next to the current one first so the animation passes over one page only; a swipe moves the
// controller's index and offset with the page position.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "brisel_ui/motion/change_notifier.h"
#include "platform/base/subscription.h"

namespace brisel {

class AnimationController;
class TickerProvider;
class WidgetTickerProvider;

class TabController : public ChangeNotifier {
 public:
  static constexpr auto kDuration = std::chrono::milliseconds(300);

  TabController(TickerProvider& tickers, int length, int initialIndex = 0);
  ~TabController() override;

  int length() const { return _length; }
  int index() const { return _index; }
  int previousIndex() const { return _previousIndex; }
  bool indexIsChanging() const { return _changing > 0; }
  // The selected tab's position, moving while a change animates.
  double animationValue() const;
  // How far the view is from the selected tab, −1 … 1.
  double offset() const { return _offset; }
  void setOffset(double offset);

  // Selects `index` with the change animated over 300 ms.
  void animateTo(int index);
  // Selects `index` at once.
  void setIndex(int index);

 private:
  void endChange();

  int _length;
  int _index;
  int _previousIndex;
  int _changing = 0;
  bool _animatingChange = false;
  double _offset = 0;
  std::unique_ptr<AnimationController> _animation;
  std::vector<korvel::Subscription> _listeners;
};

class TabBarView : public QWidget {
 public:
  static constexpr auto kPageDuration = std::chrono::milliseconds(300);

  explicit TabBarView(TabController* controller, QWidget* parent = nullptr);
  ~TabBarView() override;

  void setController(TabController* controller);
  // The view takes ownership of the pages.
  void setChildren(std::vector<QWidget*> children);

  // The page position now, in pages.
  double page() const { return _page; }
  // The page shown at slot `slot` (they differ from the children's order during a distant warp).
  QWidget* pageAt(int slot) const;
  bool isWarping() const { return _warpCount > 0; }

  // A swipe in progress, by pixels (positive to the next page), and its end.
  void dragBy(double dx);
  void endDrag(double velocity = 0);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Scroll { update, end };
  void handleTabTick();
  void warp();
  void animateToPage(int page, std::function<void()> then);
  void jumpToPage(int page);
  void runMotion(double target);
  void finishMotion();
  void handleScroll(Scroll kind);
  void syncOffset();
  void renewOrder();
  void place();

  TabController* _tabs = nullptr;
  std::vector<QWidget*> _children;
  std::vector<int> _order;
  double _page = 0;
  int _index = 0;
  int _warpCount = 0;
  int _scrollCount = 0;
  bool _dragging = false;
  double _pressX = 0;
  WidgetTickerProvider* _tickers;
  std::unique_ptr<AnimationController> _motion;
  double _from = 0;
  double _to = 0;
  std::function<void()> _afterMotion;
  bool _motionIsScroll = false;
  korvel::Subscription _tabListener;
  std::vector<korvel::Subscription> _listeners;
};

}  // namespace brisel
