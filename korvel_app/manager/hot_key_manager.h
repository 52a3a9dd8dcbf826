#pragma once

// The application's keyboard outside its pages: the window's two shortcuts (the close
// shortcut hides the window, Escape leaves the root navigator's top route) and the user's
// global hot keys, registered with the native library whenever the bindings or the
// recording flag of the hot-key settings change, and dispatched to their actions as they are
// pressed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/config.h"
#include "platform/async/serial_queue.h"
#include "platform/base/subscription.h"
#include "platform/base/subscription_group.h"
#include "tarn_api/stream.h"
#include "tarn_api/types.h"

class QObject;
class QWidget;

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::manager {

// Lives as long as the page tree. Event-loop thread only. In safe mode there are no global
// hot keys; the window's shortcuts work all the same.
class HotKeyManager {
 public:
  using HotKeyEvents = std::function<Subscription(tarn::StreamHandlers<std::uint32_t>)>;
  using RegisterHotKeys =
      std::function<QCoro::Task<std::vector<tarn::HotKeyFailure>>(std::vector<tarn::HotKeySpec> specs)>;

  struct Options {
    // The window whose key presses, when nothing inside it took them, the shortcuts hear;
    // none: no shortcuts.
    QWidget* window = nullptr;
    // The presses of registered hot keys (action indexes) and the registration; by default
    // the native library's hotKeyEvents and setHotKeys.
    HotKeyEvents hotKeyEvents;
    RegisterHotKeys registerHotKeys;
  };

  HotKeyManager(container::ProviderContainer& container, Options options);
  ~HotKeyManager();
  HotKeyManager(const HotKeyManager&) = delete;
  HotKeyManager& operator=(const HotKeyManager&) = delete;

 private:
  class Shortcuts;

  void _handleHotKeyEvent(std::uint32_t value);
  void _onHotKeyActions(const List<models::HotKeyAction>& actions);
  void _queueUpdate();
  QCoro::Task<> _update(std::weak_ptr<bool> alive, std::uint64_t generation);

  container::ProviderContainer& _container;
  HotKeyEvents _hotKeyEvents;
  RegisterHotKeys _registerHotKeys;
  QPointer<QObject> _shortcuts;
  // Registrations run one after the other; only the newest publishes its failures.
  async::SerialQueue _updateChain;
  std::uint64_t _generation = 0;
  std::optional<List<models::HotKeyAction>> _previousActions;
  Subscription _hotKeyEventSubscription;
  SubscriptionGroup _listening;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::manager
