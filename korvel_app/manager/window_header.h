#pragma once

// The thin bar over a title-less window that lets the user drag it and zoom it with a double
// click. It stands over the page only in the narrow layout of systems that hide the title bar;
// elsewhere the container shows the page unchanged.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/colour/color.h"
#include "platform/base/subscription_group.h"

namespace korvel::container {
class ProviderContainer;
}
namespace korvel::window {
class DesktopWindow;
class WindowCaptionController;
}  // namespace korvel::window
namespace brisel {
class ScopeWatcher;
}

namespace korvel::manager {

inline constexpr int kHeaderHeight = 28;

// What the header says and how it looks: the title, and the panel build's brand colour, which
// seeds the bar's own theme.
struct WindowHeaderOptions {
  QString title = QStringLiteral("Vornix");
  std::optional<brisel::Color> brandSeed;
};

struct WindowHeaderBarStyle {
  double hairline = 1;
  // A press that moves this far starts the window's drag.
  double dragSlop = 3;
};

class WindowHeaderBar final : public QWidget {
 public:
  static constexpr WindowHeaderBarStyle kStyle{};

  struct Options {
    std::function<void()> onDragStart;
    std::function<void()> onDoubleTap;
    // The surface's opacity while the window's backdrop shows through; opaque without.
    std::optional<double> blurOpacity;
    QString title;
  };

  explicit WindowHeaderBar(Options options, QWidget* parent = nullptr);
  void setBlurOpacity(std::optional<double> opacity);
  QSize sizeHint() const override { return {0, kHeaderHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  Options _options;
  std::optional<QPointF> _pressedAt;
  brisel::ScopeWatcher* _watcher;
};

// The bar with its caption controller: a drag starts the window's move, a double click zooms.
class WindowHeader final : public QWidget {
 public:
  WindowHeader(container::ProviderContainer& container, window::DesktopWindow& window, WindowHeaderOptions options,
               QWidget* parent = nullptr);
  ~WindowHeader() override;

  WindowHeaderBar* bar() const { return _bar; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _syncBlur();

  container::ProviderContainer& _container;
  std::unique_ptr<window::WindowCaptionController> _caption;
  WindowHeaderBar* _bar;
  SubscriptionGroup _listening;
};

// Lays the page below a band of the header's height with the header over it, in the narrow
// layout when the system hides the title bar (a major version above 10); the page alone
// otherwise.
class WindowHeaderContainer final : public QWidget {
 public:
  WindowHeaderContainer(container::ProviderContainer& container, QWidget* page, window::DesktopWindow* window,
                        WindowHeaderOptions options = {}, QWidget* parent = nullptr);

  WindowHeader* header() const { return _header; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _sync();
  void _layOut();

  container::ProviderContainer& _container;
  QWidget* _page;
  window::DesktopWindow* _window;
  WindowHeaderOptions _options;
  WindowHeader* _header = nullptr;
  SubscriptionGroup _listening;
};

}  // namespace korvel::manager
