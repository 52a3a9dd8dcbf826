#include "korvel_app/manager/hot_key_manager.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include <exception>
#include <map>
#include <string>
#include <utility>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_key.h"
#include "korvel_app/common/print.h"
#include "korvel_app/core/hot_key_spec.h"
#include "korvel_app/providers/actions/hot_keys.h"
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/view_state.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"
#include "platform/container/container.h"
#include "platform/records/enums.h"
#include "tarn_api/functions.h"

namespace korvel::manager {

using models::HotAction;

// Hears the key presses that reach the window untaken: a page, a sheet or a text field that
// uses a key keeps it from the shortcuts.
class HotKeyManager::Shortcuts : public QObject {
 public:
  Shortcuts(QWidget* window, container::ProviderContainer& container) : QObject(window), _container(container) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || watched != parent()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    // Qt reports macOS's Command key as the control modifier.
    if (key->key() == Qt::Key_W && modifiers == Qt::ControlModifier) {
      closeWindow();
      return true;
    }
    if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) return escapeBack();
    return false;
  }

 private:
  // Saves and hides the window; never quits, whatever the close button would do.
  void closeWindow() {
    try {
      async::detach(_container.read(providers::systemActionProvider.notifier())->handleClose(false));
    } catch (...) {
      common::commonPrint().log("close shortcut failed: " + describeError(std::current_exception()),
                                common::LogLevel::warning);
    }
  }

  // The root navigator's top route goes unless it refuses.
  static bool escapeBack() {
    auto* navigator = dynamic_cast<brisel::Navigator*>(brisel::rootNavigatorKey().currentWidget());
    if (!navigator) return false;
    navigator->maybePop();
    return true;
  }

  container::ProviderContainer& _container;
};

HotKeyManager::HotKeyManager(container::ProviderContainer& container, Options options)
    : _container(container),
      _hotKeyEvents(options.hotKeyEvents ? std::move(options.hotKeyEvents) : HotKeyEvents(&tarn::hotKeyEvents)),
      _registerHotKeys(options.registerHotKeys ? std::move(options.registerHotKeys)
                                               : RegisterHotKeys(&tarn::setHotKeys)) {
  if (options.window) _shortcuts = new Shortcuts(options.window, container);
  if (container.read(providers::safeModeProvider)) return;

  const auto unavailable = [](const std::exception_ptr& error) {
    common::commonPrint().log("hotkey events unavailable: " + describeError(error), common::LogLevel::warning);
  };
  try {
    _hotKeyEventSubscription = _hotKeyEvents(tarn::StreamHandlers<std::uint32_t>{
        .onData = [this](std::uint32_t value) { _handleHotKeyEvent(value); },
        .onError = unavailable,
        .onDone = {},
    });
  } catch (...) {
    // Without the native library there are no presses; registrations are still tried, and
    // their failures are shown.
    unavailable(std::current_exception());
  }
  _listening += container.listen(
      providers::hotKeyActionsProvider,
      [this](const List<models::HotKeyAction>& actions) { _onHotKeyActions(actions); }, true);
  _listening += container.listen(providers::hotKeyRecordingProvider, [this](const bool&) { _queueUpdate(); });
}

HotKeyManager::~HotKeyManager() {
  *_alive = false;
  // The native registrations stay as they are.
  _hotKeyEventSubscription.cancel();
  delete _shortcuts.data();
}

void HotKeyManager::_handleHotKeyEvent(std::uint32_t value) {
  const auto& actions = records::enumValues<HotAction>();
  if (value >= actions.size()) return;
  // Called from the event loop: nothing may escape.
  try {
    providers::handleHotAction(_container, actions[value]);
  } catch (...) {
    common::commonPrint().log("hotkey " + std::string(records::enumName(actions[value])) +
                                  " failed: " + describeError(std::current_exception()),
                              common::LogLevel::warning);
  }
}

void HotKeyManager::_onHotKeyActions(const List<models::HotKeyAction>& actions) {
  if (_previousActions == actions) return;
  _previousActions = actions;
  _queueUpdate();
}

void HotKeyManager::_queueUpdate() {
  const std::uint64_t generation = ++_generation;
  // A job may start after the manager is gone: it asks before it touches it.
  async::detach(_updateChain.enqueue([this, alive = std::weak_ptr<bool>(_alive), generation]() -> QCoro::Task<> {
    if (alive.expired()) co_return;
    auto updating = _update(alive, generation);
    co_await std::move(updating);
  }));
}

QCoro::Task<> HotKeyManager::_update(std::weak_ptr<bool> alive, std::uint64_t generation) {
  if (alive.expired()) co_return;
  // While a key is recorded every hot key is released, so that the key reaches the settings.
  const bool recording = _container.read(providers::hotKeyRecordingProvider);
  std::vector<tarn::HotKeySpec> specs;
  if (!recording) {
    for (const models::HotKeyAction& binding : _container.read(providers::hotKeyActionsProvider)) {
      if (auto spec = core::hotKeySpecOf(binding)) specs.push_back(std::move(*spec));
    }
  }
  const auto& actions = records::enumValues<HotAction>();
  std::map<HotAction, std::string> failures;
  try {
    // The function is copied: the manager may be gone when the call answers.
    RegisterHotKeys registerHotKeys = _registerHotKeys;
    auto registering = registerHotKeys(specs);
    const std::vector<tarn::HotKeyFailure> answer = co_await std::move(registering);
    for (const tarn::HotKeyFailure& failure : answer) {
      if (failure.id < actions.size()) failures[actions[failure.id]] = failure.message;
    }
    for (const auto& [action, message] : failures) {
      common::commonPrint().log("hotkey " + std::string(records::enumName(action)) + " not registered: " + message,
                                common::LogLevel::warning);
    }
  } catch (...) {
    const std::string error = describeError(std::current_exception());
    common::commonPrint().log("update hotkeys failed: " + error, common::LogLevel::warning);
    for (const tarn::HotKeySpec& spec : specs) {
      if (spec.id >= 0 && static_cast<std::size_t>(spec.id) < actions.size()) failures[actions[spec.id]] = error;
    }
  }
  // A newer registration is on its way, and the failures of its own will be shown.
  if (alive.expired() || recording || generation != _generation) co_return;
  _container.read(providers::hotKeyFailuresProvider.notifier())
      ->setState(Map<HotAction, std::string>(std::vector<std::pair<HotAction, std::string>>(failures.begin(), failures.end())));
}

}  // namespace korvel::manager
