#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/async/clock.h"
#include "platform/container/element.h"
#include "platform/container/provider.h"
#include "platform/container/state_error.h"

namespace korvel::container {

using ErrorListener = std::function<void(std::exception_ptr)>;

// Keeps an auto-dispose provider alive, even without watchers, until close() or until the
// build that made it is replaced. Copies are the same link.
class KeepAliveLink {
 public:
  KeepAliveLink() = default;
  explicit KeepAliveLink(std::shared_ptr<detail::KeepAliveState> state) : _state(std::move(state)) {}
  void close() {
    if (_state) _state->close();
  }
  bool isOpen() const { return _state && _state->element; }

 private:
  std::shared_ptr<detail::KeepAliveState> _state;
};

// Tells late asynchronous code whether its owner (a build, a notifier) is still current.
class MountedFlag {
 public:
  MountedFlag() = default;
  explicit MountedFlag(std::shared_ptr<const detail::LifeToken> token) : _token(std::move(token)) {}
  bool isMounted() const { return _token && _token->alive; }
  explicit operator bool() const { return isMounted(); }

 private:
  std::shared_ptr<const detail::LifeToken> _token;
};

// A replacement build for one provider in one container (see the providers'
// overrideWithBuild). The notifier class, its methods and the lifetime stay as declared.
class Override {
 public:
  Override(const ProviderBase& provider, std::shared_ptr<const detail::Builder> build)
      : _meta(provider.meta()), _build(std::move(build)) {}
  const std::shared_ptr<const detail::ProviderMeta>& meta() const { return _meta; }
  const std::shared_ptr<const detail::Builder>& build() const { return _build; }

 private:
  std::shared_ptr<const detail::ProviderMeta> _meta;
  std::shared_ptr<const detail::Builder> _build;
};

namespace detail {

// The cancel action of a listen(): closes the listening. Closing it lets an auto-dispose
// provider that nothing else uses be disposed after the current task.
struct ListenCancel {
  std::unique_ptr<SubscriptionNode> node;

  void operator()() {
    if (node) ElementBase::closeSubscription(std::move(node));
  }
  // False once closed, or once the container that held the provider is gone.
  bool active() const { return node && node->element(); }
};

// Starts `node`'s listening to `element` (and with fireImmediately reports the current state).
Subscription attachListener(ElementBase& element, std::unique_ptr<SubscriptionNode> node, bool fireImmediately);

// An owned function that is moved, never copied: what a std::function does for a build or a
// listener, with only a call and a deletion function per callable type.
template <class Sig>
class OwnedFunction;

template <class R, class... Args>
class OwnedFunction<R(Args...)> {
 public:
  OwnedFunction() = default;
  template <class F>
    requires(!std::is_base_of_v<OwnedFunction, std::decay_t<F>> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
  OwnedFunction(F&& fn)  // NOLINT: any function of the signature converts
      : OwnedFunction(std::forward<F>(fn), &call<std::decay_t<F>>) {}
  OwnedFunction(OwnedFunction&& other) noexcept
      : _fn(std::exchange(other._fn, nullptr)), _call(other._call), _release(other._release) {}
  OwnedFunction& operator=(OwnedFunction&& other) noexcept {
    if (this != &other) {
      reset();
      _fn = std::exchange(other._fn, nullptr);
      _call = other._call;
      _release = other._release;
    }
    return *this;
  }
  ~OwnedFunction() { reset(); }

  R operator()(Args... args) const { return _call(_fn, std::forward<Args>(args)...); }

 protected:
  using Call = R (*)(void*, Args...);

  template <class F>
  OwnedFunction(F&& fn, Call caller)
      : _fn(new std::decay_t<F>(std::forward<F>(fn))), _call(caller), _release(&release<std::decay_t<F>>) {}

 private:
  template <class F>
  static R call(void* fn, Args... args) {
    if constexpr (std::is_void_v<R>) (*static_cast<F*>(fn))(std::forward<Args>(args)...);
    else return (*static_cast<F*>(fn))(std::forward<Args>(args)...);
  }
  template <class F>
  static void release(void* fn) noexcept {
    delete static_cast<F*>(fn);
  }
  void reset() noexcept {
    if (_fn) _release(std::exchange(_fn, nullptr));
  }

  void* _fn = nullptr;
  Call _call = nullptr;
  void (*_release)(void*) noexcept = nullptr;
};

// A change callback of the form (previous, next) or (next), called as (previous, next); a
// (next) callback needs no wrapper of its own.
template <class V>
class ChangeListener : public OwnedFunction<void(const std::optional<V>&, const V&)> {
  using Base = OwnedFunction<void(const std::optional<V>&, const V&)>;

 public:
  using Base::Base;
  template <class F>
    requires(!std::is_base_of_v<Base, std::decay_t<F>> && !std::is_invocable_v<std::decay_t<F>&, const std::optional<V>&, const V&>)
  ChangeListener(F&& fn)  // NOLINT: any callback of either form converts
      : Base(std::forward<F>(fn), &callNext<std::decay_t<F>>) {
    static_assert(std::is_invocable_v<std::decay_t<F>&, const V&>, "a listener takes (previous, next) or (next)");
  }

 private:
  template <class F>
  static void callNext(void* fn, const std::optional<V>&, const V& next) {
    (*static_cast<F*>(fn))(next);
  }
};

}  // namespace detail

// The store of all provider states. A root container holds every provider it is asked for;
// a child scope (created with a parent) holds only the providers it overrides and leaves the
// rest to its parent, so an override there is seen only through the child. Children must go
// before their parent. All use is on the event loop thread.
//
// Reads give copies of the state. Listeners of a notifier hear of a change before the
// notifier's setter returns; listeners of derived providers hear of it in one flush after
// the current task, each once, with the graph up to date.
class ProviderContainer {
 public:
  explicit ProviderContainer(std::vector<Override> overrides = {}, ProviderContainer* parent = nullptr,
                             async::Clock* clock = nullptr);
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  // Answers later whether this container still stands: false once its teardown has begun.
  // For work that resumes after an await and would read the container again.
  std::function<bool()> standing() const {
    return [alive = std::weak_ptr<const bool>(_alive)] {
      const auto flag = alive.lock();
      return flag && *flag;
    };
  }

  // The current value; builds the provider if needed.
  template <class L>
  typename L::Value read(const L& listenable) {
    return listenable.readFrom(refreshed(listenable.source()));
  }

  // Calls onChange(previous, next) (or onChange(next)) on every change, compared with ==;
  // with fireImmediately, first at once with no previous value. A sync build that throws
  // reaches onError (or the log).
  template <class L, class F>
  Subscription listen(const L& listenable, F&& onChange, bool fireImmediately = false, ErrorListener onError = {}) {
    detail::ElementBase& element = refreshed(listenable.source());
    auto node = listenable.subscribe(element, detail::ChangeListener<typename L::Value>(std::forward<F>(onChange)),
                                     std::move(onError));
    return detail::attachListener(element, std::move(node), fireImmediately);
  }

  // Drops the provider's state: it is built again on the next read (or at once after the
  // current task when listened to). Nothing happens when it has no state. With `asReload`
  // the next build tells its Ref that it is a reload.
  void invalidate(const ProviderBase& provider, bool asReload = false);

  // Whether the provider has state here (or, when not overridden here, in the parent).
  bool exists(const ProviderBase& provider) const;

  async::Clock& clock() const { return *_clock; }
  ProviderContainer* parent() const { return _parent; }

  // For the container's own types.
  detail::ElementBase& elementFor(const ProviderBase& provider);
  // elementFor, brought up to date.
  detail::ElementBase& refreshed(const ProviderBase& provider);
  void scheduleRefresh(detail::ElementBase& element);

 private:
  using ElementMap = std::unordered_map<const detail::ProviderMeta*, std::shared_ptr<detail::ElementBase>,
                                        detail::MetaHash, detail::MetaEqual>;
  using OverrideMap = std::unordered_map<const detail::ProviderMeta*, Override, detail::MetaHash, detail::MetaEqual>;

  friend class detail::ElementBase;

  detail::ElementBase* existing(const detail::ProviderMeta& meta) const;
  void flush();

  ProviderContainer* _parent;
  async::Clock* _clock;
  OverrideMap _overrides;
  ElementMap _elements;
  std::vector<std::weak_ptr<detail::ElementBase>> _refreshQueue;
  bool _flushScheduled = false;
  bool _tearingDown = false;
  int _children = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// What a build gets: watch (read and rebuild on change), read, listen (callbacks for as long
// as this build stands, never a rebuild), invalidate, onDispose, keep-alive links and the
// "still mounted" test. A Ref is a cheap handle; once its build is replaced or disposed it
// is unmounted, and using it for anything but mounted() throws a StateError.
class Ref {
 public:
  Ref() = default;
  explicit Ref(std::shared_ptr<detail::RefState> state) : _state(std::move(state)) {}

  template <class L>
  typename L::Value watch(const L& listenable) const {
    detail::Dependency& dependency = watchSource(listenable.source(), L::kPlainWatch);
    return listenable.watchFrom(*dependency.source, dependency);
  }

  template <class L>
  typename L::Value read(const L& listenable) const {
    return element().container().read(listenable);
  }

  template <class L, class F>
  void listen(const L& listenable, F&& onChange, bool fireImmediately = false, ErrorListener onError = {}) const {
    detail::ElementBase& self = element();
    self.ownSubscription(
        self.container().listen(listenable, std::forward<F>(onChange), fireImmediately, std::move(onError)));
  }

  void invalidate(const ProviderBase& provider, bool asReload = false) const {
    element().container().invalidate(provider, asReload);
  }
  void invalidateSelf(bool asReload = false) const { element().invalidate(asReload); }
  // Runs when this build is replaced (rebuild) or the provider is disposed.
  void onDispose(std::function<void()> fn) const { element().onDispose(std::move(fn)); }
  KeepAliveLink keepAlive() const { return element().keepAlive(); }  // may be discarded: it stays open
  // A link closed by a timer of the container's clock after `duration`.
  void keepAliveFor(std::chrono::milliseconds duration) const;

  bool mounted() const { return _state && _state->alive; }
  // This build is the element's first (a disposed provider starts again with a first build).
  bool isFirstBuild() const { return _state && _state->firstBuild; }
  // This build follows an invalidation that asked for a reload.
  bool isReload() const { return _state && _state->reload; }
  MountedFlag mountedFlag() const { return MountedFlag(_state); }
  ProviderContainer& container() const { return element().container(); }
  // The provider's declared name (without a family argument), for messages.
  const std::string& providerName() const { return element().meta().name(); }

 private:
  detail::ElementBase& element() const;
  // This build depends on `provider`, brought up to date; the dependency names its element.
  detail::Dependency& watchSource(const ProviderBase& provider, bool plain) const;

  std::shared_ptr<detail::RefState> _state;
};

// The failure of a provider read outside the scope that must override it.
[[noreturn]] void throwMustBeOverridden(const Ref& ref);

}  // namespace korvel::container
