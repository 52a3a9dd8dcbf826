#pragma once

#include <QWidget>
#include <memory>
#include <vector>

namespace brisel {
class FloatingNavigationBar;
class LiquidGlassHost;
class NavigationSidebar;
class BriselScaffold;
class NavigationDock;
class TabController;
class WidgetTickerProvider;
}  // namespace brisel

namespace brisel::gallery {

// A page frame with its navigation: the sidebar (collapsed on narrow windows, extended on wide
// ones), a scaffold with an app bar, a segmented tab strip under it, rows scrolling under the
// bar and the floating dock over the bottom.
class NavigationPage : public QWidget {
 public:
  explicit NavigationPage(QWidget* parent = nullptr);
  ~NavigationPage() override;
  FloatingNavigationBar* dock() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeScaffold();

  WidgetTickerProvider* _tickers;
  std::unique_ptr<TabController> _tabs;
  NavigationSidebar* _sidebar;
  BriselScaffold* _scaffold;
  NavigationDock* _dock;
};

// The dock's lens at rest and fully raised between two slots, opaque and on glass over rows,
// the plain bar, and the segmented control with and without a selection.
class DockPage : public QWidget {
 public:
  explicit DockPage(QWidget* parent = nullptr);
  FloatingNavigationBar* restingDock() const { return _resting; }
  FloatingNavigationBar* raisedDock() const { return _raised; }
  FloatingNavigationBar* restingGlassDock() const { return _glassResting; }
  FloatingNavigationBar* raisedGlassDock() const { return _glassRaised; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  FloatingNavigationBar* _resting;
  FloatingNavigationBar* _raised;
  LiquidGlassHost* _glassHost;
  QWidget* _glassRows;
  FloatingNavigationBar* _glassResting;
  FloatingNavigationBar* _glassRaised;
  QWidget* _bar;
  QWidget* _segments;
  QWidget* _noSegment;
  std::vector<QWidget*> _captions;
};

}  // namespace brisel::gallery
