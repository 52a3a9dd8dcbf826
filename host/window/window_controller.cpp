#include "host/window/window_controller.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace vornix {

WindowController::WindowController(korvel::async::Clock& clock) : _clock(clock) {}

WindowController::~WindowController() {
  if (_window) _window->removeEventFilter(this);
}

void WindowController::ensureInitialized(QWidget* window) {
  if (!window || window == _window) return;
  // The earlier window is left alone; only the bound one is watched.
  if (_window) _window->removeEventFilter(this);
  _window = window;
  window->installEventFilter(this);
  _wasZoomed = window->isMaximized();
}

QWidget& WindowController::window() const {
  if (!_window) throw PluginError("not_initialized", "ensureInitialized has not run");
  return *_window;
}

void WindowController::show(bool inactive) {
  QWidget& target = window();
  const bool wasVisible = target.isVisible();
  if (target.isMinimized()) target.setWindowState(target.windowState() & ~Qt::WindowMinimized);
  if (inactive) {
    const bool before = target.testAttribute(Qt::WA_ShowWithoutActivating);
    target.setAttribute(Qt::WA_ShowWithoutActivating, true);
    target.show();
    target.raise();
    target.setAttribute(Qt::WA_ShowWithoutActivating, before);
  } else {
    target.show();
    target.raise();
    target.activateWindow();
  }
  if (!wasVisible && target.isVisible()) {
    _emit("show");
    if (onBecameVisible) onBecameVisible();
  }
}

void WindowController::hide() {
  QWidget& target = window();
  const bool wasVisible = target.isVisible();
  target.hide();
  if (wasVisible && !target.isVisible()) _emit("hide");
}

QPoint WindowController::screenOrigin() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  return screens.isEmpty() ? QPoint() : screens.first()->geometry().topLeft();
}

korvel::channels::Value WindowController::getBounds() const {
  const QWidget& target = window();
  const QPoint position = target.pos() - screenOrigin();
  return {{"x", double(position.x())},
          {"y", double(position.y())},
          {"width", double(target.width())},
          {"height", double(target.height())}};
}

void WindowController::setTitleBarStyle(const std::string& style, bool windowButtonVisibility) {
  QWidget& target = window();
  _style.titleBar = style == "hidden" ? TitleBarStyle::hidden : TitleBarStyle::normal;
  _style.windowButtonVisibility = windowButtonVisibility;
  _style.apply(target);
}

void WindowController::setEffect(WindowEffect effect, std::optional<QColor> tint,
                                 std::optional<WindowAppearance> appearance) {
  QWidget& target = window();
  _style.effect = effect;
  _style.tint = tint;
  _style.appearance = appearance;
  _style.apply(target);
}

void WindowController::startDragging() {
  QWidget& target = window();
  // After the reply, as the press that asked for it is still being handled; the window
  // system starts a move only while a button is down, and ignores it otherwise.
  QTimer::singleShot(0, &target, [window = QPointer<QWidget>(&target)] {
    if (window && window->windowHandle()) window->windowHandle()->startSystemMove();
  });
}

void WindowController::_emit(const char* name) {
  if (onEvent) onEvent(name);
}

void WindowController::_scheduleGeometryChanged() {
  _geometrySettle = _clock.startTimer(geometrySettleDelay, [this, self = QPointer<WindowController>(this)] {
    if (!self) return;
    _emit("geometry-changed");
  });
}

void WindowController::_trackZoom() {
  const bool zoomed = _window->isMaximized();
  if (zoomed == _wasZoomed) return;
  _wasZoomed = zoomed;
  _emit(zoomed ? "maximize" : "unmaximize");
}

bool WindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _window) return false;
  switch (event->type()) {
    case QEvent::Close:
      _emit("close");
      if (preventClose) {
        event->ignore();
        return true;
      }
      // The window's own close handling decides.
      return false;
    case QEvent::Resize:
      _scheduleGeometryChanged();
      _trackZoom();
      break;
    case QEvent::Move:
      _scheduleGeometryChanged();
      break;
    case QEvent::WindowActivate:
      _emit("focus");
      break;
    case QEvent::WindowDeactivate:
      _emit("blur");
      break;
    case QEvent::WindowStateChange: {
      const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
      const Qt::WindowStates now = _window->windowState();
      if (!(before & Qt::WindowMinimized) && (now & Qt::WindowMinimized)) _emit("minimize");
      if ((before & Qt::WindowMinimized) && !(now & Qt::WindowMinimized)) {
        _emit("restore");
        if (onBecameVisible) onBecameVisible();
      }
      if (!(before & Qt::WindowFullScreen) && (now & Qt::WindowFullScreen)) _emit("enter-full-screen");
      if ((before & Qt::WindowFullScreen) && !(now & Qt::WindowFullScreen)) _emit("leave-full-screen");
      _trackZoom();
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace vornix
