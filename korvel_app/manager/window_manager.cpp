#include "korvel_app/manager/window_manager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRectF>
#include <QScreen>

#include <cmath>
#include <exception>
#include <utility>

#include "korvel_app/common/auto_launch.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/common/print.h"
#include "korvel_app/providers/actions/store.h"
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/theme_state.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"
#include "platform/container/container.h"
#include "window/window_visibility_controller.h"

namespace korvel::manager {

QCoro::Task<std::optional<models::WindowProps>> captureWindowProps(const window::DesktopWindow& window,
                                                                     models::WindowProps current) {
  // Asked together: a maximised, full-screen or minimised window has no size of its own.
  auto maximized = window.isMaximized();
  auto fullScreen = window.isFullScreen();
  auto minimized = window.isMinimized();
  const bool isMaximized = co_await std::move(maximized);
  const bool isFullScreen = co_await std::move(fullScreen);
  const bool isMinimized = co_await std::move(minimized);
  if (isMaximized || isFullScreen || isMinimized) co_return std::nullopt;
  const window::WindowRect bounds = co_await window.getBounds();
  const double width = bounds.right - bounds.left;
  const double height = bounds.bottom - bounds.top;
  if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) co_return std::nullopt;
  current.width = width;
  current.height = height;
  co_return current;
}

QPointF centeredPosition(QSizeF size, const DisplayGeometry& primary, const std::vector<DisplayGeometry>& displays,
                         std::optional<QPointF> pointer) {
  const DisplayGeometry* chosen = &primary;
  if (pointer) {
    for (const DisplayGeometry& display : displays) {
      if (display.visiblePosition && QRectF(*display.visiblePosition, display.size).contains(*pointer)) {
        chosen = &display;
        break;
      }
    }
  }
  const QSizeF area = chosen->visibleSize.value_or(chosen->size);
  const QPointF origin = chosen->visiblePosition.value_or(QPointF());
  return origin + QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}

QPointF centeredPosition(QSizeF size) {
  const auto geometryOf = [](const QScreen* screen) {
    if (!screen) return DisplayGeometry{};
    const QRect visible = screen->availableGeometry();
    return DisplayGeometry{.size = QSizeF(screen->size()),
                           .visiblePosition = QPointF(visible.topLeft()),
                           .visibleSize = QSizeF(visible.size())};
  };
  std::vector<DisplayGeometry> displays;
  for (const QScreen* screen : QGuiApplication::screens()) displays.push_back(geometryOf(screen));
  return centeredPosition(size, geometryOf(QGuiApplication::primaryScreen()), displays, QPointF(QCursor::pos()));
}

WindowManager::WindowManager(container::ProviderContainer& container, Options options)
    : _container(container), _options(options) {
  if (_options.autoLaunch) {
    if (!_options.debouncer) _options.debouncer = &common::debouncer();
    _listening += _container.listen(
        providers::appSettingProvider.select([](const models::AppSettingProps& s) { return s.autoLaunch; }),
        [autoLaunch = _options.autoLaunch, debouncer = _options.debouncer](bool wanted) {
          debouncer->call(models::FunctionTag::autoLaunch,
                          [autoLaunch, wanted] { return autoLaunch->updateStatus(wanted); });
        });
  }
  if (!_options.window) return;
  _listening += _container.listen(
      providers::windowBlurRequestProvider,
      [this](const providers::WindowBlurRequest& request) {
        async::detach(_applyBlur(++_blurGeneration, request.brightness == decltype(request.brightness)::dark, request.enabled));
      },
      true);
  _options.window->addListener(this);
}

WindowManager::~WindowManager() {
  *_alive = false;
  if (_options.debouncer) _options.debouncer->cancel(models::FunctionTag::autoLaunch);
  cancelPendingCapture();
  if (_options.window) _options.window->removeListener(this);
}

void WindowManager::onWindowClose() {
  async::detach(_container.read(providers::systemActionProvider.notifier())->handleClose(true));
}

void WindowManager::onWindowMinimize() {
  cancelPendingCapture();
  _container.read(providers::storeActionProvider.notifier())->savePreferences();
}

// A quit from the menu, the keyboard or the system always ends the application.
void WindowManager::onWindowShouldTerminate() {
  async::detach(_container.read(providers::systemActionProvider.notifier())->handleExit());
}

void WindowManager::onWindowActivate() {
  if (_options.visibility) async::detach(_options.visibility->show());
}

void WindowManager::scheduleCapture() {
  const std::uint64_t generation = ++_captureGeneration;
  _captureTimer = _container.clock().startTimer(kCaptureDelay, [this, generation] {
    _captureTimer = Subscription();
    async::detach(_capture(generation));
  });
}

void WindowManager::cancelPendingCapture() {
  ++_captureGeneration;
  _captureTimer.cancel();
}

QCoro::Task<> WindowManager::_capture(std::uint64_t generation) {
  const std::weak_ptr<bool> alive = _alive;
  std::optional<models::WindowProps> captured;
  try {
    auto capturing = captureWindowProps(*_options.window, _container.read(providers::windowSettingProvider));
    captured = co_await std::move(capturing);
  } catch (...) {
    common::commonPrint().log("Window geometry capture failed: " + describeError(std::current_exception()),
                              common::LogLevel::warning);
    co_return;
  }
  if (!captured || alive.expired() || generation != _captureGeneration) co_return;
  _container.read(providers::windowSettingProvider.notifier())->setValue(*captured);
}

QCoro::Task<window::WindowEffect> WindowManager::_supportedEffect() {
  if (_effect) co_return *_effect;
  const std::weak_ptr<bool> alive = _alive;
  for (const window::WindowEffect effect : {window::WindowEffect::glass, window::WindowEffect::blur}) {
    const bool supported = co_await _options.window->isEffectSupported(effect);
    if (supported) {
      if (!alive.expired()) _effect = effect;
      co_return effect;
    }
  }
  // Nothing cached: the next request asks again.
  co_return window::WindowEffect::none;
}

QCoro::Task<> WindowManager::_applyBlur(std::uint64_t generation, bool dark, bool enabled) {
  const std::weak_ptr<bool> alive = _alive;
  const window::DesktopWindow& window = *_options.window;
  std::optional<double> opacity;
  try {
    window::WindowEffect effect = window::WindowEffect::none;
    if (enabled) effect = co_await _supportedEffect();
    if (alive.expired()) co_return;
    co_await window.setEffect(effect, dark ? window::Brightness::dark : window::Brightness::light);
    if (effect != window::WindowEffect::none) opacity = kBlurOpacity;
  } catch (...) {
    common::commonPrint().log("Window blur failed: " + describeError(std::current_exception()),
                              common::LogLevel::warning);
  }
  // Only the newest request's answer counts.
  if (alive.expired() || generation != _blurGeneration) co_return;
  _container.read(providers::windowBlurProvider.notifier())->setValue(opacity);
}

}  // namespace korvel::manager
