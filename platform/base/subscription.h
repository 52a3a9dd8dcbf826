#pragma once

#include <type_traits>
#include <utility>

namespace korvel {

// The lifetime of one listening: to a stream, a notifier, a provider, a timer, a watched
// query. The source calls back while it is held; destroying it or cancel() ends that. The
// cancel action runs at most once, and the sources make it harmless when the source went
// first and when it runs from inside the very callback it stops. Move-only.
class [[nodiscard]] Subscription {
 public:
  Subscription() noexcept = default;
  // `cancel` may also have `bool active() const`, for a source that can end by itself (a
  // timer that fired, a source that was destroyed); without it the subscription is active
  // until cancelled.
  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Subscription> && std::is_invocable_v<std::decay_t<F>&>)
  explicit Subscription(F&& cancel) : _action(new Action<std::decay_t<F>>(std::forward<F>(cancel))) {}

  Subscription(Subscription&& other) noexcept : _action(std::exchange(other._action, nullptr)) {}
  // Replacing a subscription ends the one it held.
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      _action = std::exchange(other._action, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    // Detached first: the action may destroy this object, or cancel it again.
    if (ActionBase* action = std::exchange(_action, nullptr)) {
      const Owned owned{action};
      action->run();
    }
  }
  bool active() const { return _action && _action->active(); }

 private:
  struct ActionBase {
    virtual ~ActionBase() = default;
    virtual void run() = 0;
    virtual bool active() const = 0;
  };
  template <class F>
  struct Action final : ActionBase {
    template <class G>
    explicit Action(G&& fn) : fn(std::forward<G>(fn)) {}
    void run() override { fn(); }
    bool active() const override {
      if constexpr (requires(const F& f) { static_cast<bool>(f.active()); }) return static_cast<bool>(fn.active());
      else return true;
    }
    F fn;
  };
  struct Owned {
    ActionBase* action;
    ~Owned() { delete action; }
  };

  ActionBase* _action = nullptr;
};

}  // namespace korvel
