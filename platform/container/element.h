#pragma once

// The container's state for one provider (an element) and the dependency graph between
// elements. Internal to the container: the public API is in container.h and providers.h.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/subscription.h"
#include "platform/container/provider.h"
#include "platform/container/state_error.h"

namespace korvel::container {

class KeepAliveLink;
class Ref;

namespace detail {

class ElementBase;

// Shared by everyone who wants to know whether something (an element, a build) still lives.
struct LifeToken {
  bool alive = true;
};

// The handle behind a Ref: the element whose build it belongs to, until that build ends.
struct RefState : LifeToken {
  ElementBase* element = nullptr;
};

struct KeepAliveState {
  ElementBase* element = nullptr;  // null once closed or once its build ended
  void close();
};

// One listener of an element; owned by the cancel action of its Subscription.
class SubscriptionNode {
 public:
  virtual ~SubscriptionNode() = default;
  ElementBase* element() const { return _element; }

 private:
  friend class ElementBase;
  ElementBase* _element = nullptr;
  std::size_t _slot = 0;
};

// Decides, with the source up to date, whether a dependent must rebuild (a selection
// compares its projection; a plain watch compares versions and has no check).
class DependencyCheck {
 public:
  virtual ~DependencyCheck() = default;
  virtual bool changed(ElementBase& source) = 0;
};

struct Dependency {
  ElementBase* source = nullptr;
  ElementBase* dependent = nullptr;
  std::uint64_t seenVersion = 0;
  bool plain = true;
  std::unique_ptr<DependencyCheck> check;
  std::size_t slot = 0;  // position in source->_dependents
};

// Writes a failure of a listener or an onDispose callback to the log; the others still run.
void reportCallbackFailure(const std::string& where, std::exception_ptr error);

// Bookkeeping shared by all kinds of element. Recomputation is pull-based: a change marks
// the dependents "check" (transitively); an element in "check" first brings its sources up
// to date and rebuilds only when one of them really changed; invalidation makes it "dirty".
// Stale elements that have listeners are refreshed in one flush after the current task;
// any read refreshes first, so nobody sees a half-updated graph.
class ElementBase : public std::enable_shared_from_this<ElementBase> {
 public:
  enum class Status : std::uint8_t { clean, check, dirty };

  ElementBase(ProviderContainer& container, std::shared_ptr<const ProviderMeta> meta);
  virtual ~ElementBase();
  ElementBase(const ElementBase&) = delete;
  ElementBase& operator=(const ElementBase&) = delete;

  ProviderContainer& container() const { return *_container; }
  const ProviderMeta& meta() const { return *_meta; }
  const ProviderMeta* metaKey() const { return _meta.get(); }
  const std::string& describe() const { return _meta->text(); }
  bool isDisposed() const { return _disposed; }
  bool isBuilding() const { return _building; }
  std::uint64_t version() const { return _version; }
  std::shared_ptr<const LifeToken> lifeToken() const { return _life; }

  // Builds on first use; rebuilds when invalidated or when a watched input changed.
  void refresh();
  // The next read (or the flush, when listened) builds again.
  void invalidate();

  // Called while this element builds: depend on `source` (deduplicated for plain watches).
  Dependency& addDependency(ElementBase& source, bool plain);

  void addSubscription(SubscriptionNode& node);
  static void removeSubscription(SubscriptionNode& node);
  // Closes `node`'s listening and frees it, or, while its element is notifying (the node's
  // own callback may be running), once the notification is over.
  static void closeSubscription(std::unique_ptr<SubscriptionNode> node);
  bool hasSubscriptions() const { return _liveSubscriptions > 0; }

  // Resources of the current build, released when it is rebuilt or disposed.
  Ref currentRef();
  std::shared_ptr<RefState> currentRefState() const { return _ref; }
  void onDispose(std::function<void()> fn);
  void ownSubscription(Subscription subscription);
  KeepAliveLink keepAlive();

  // Auto-dispose: after the current task, disposed unless something uses it again.
  void scheduleDisposeCheck();
  void dispose();

  // The container's flush queue.
  bool refreshQueued = false;

 protected:
  // Typed build: set the new state (the previous kept aside) or the error.
  virtual void performBuild(const Ref& ref) = 0;
  // Typed: compare with the previous state and tell dependents and listeners.
  virtual void publishBuild() = 0;
  // Typed clean-up when disposed (pending async work, notifier handles).
  virtual void onDisposed() {}

  // A new value was stored: bump the version and mark dependents stale.
  void stateChanged();

  // Calls fn(node, context) for the listeners present now; stops early when a nested change
  // moved the version. Untyped, so that the loop is compiled once.
  void forEachSubscription(void (*fn)(SubscriptionNode& node, const void* context), const void* context);

  bool _building = false;

 private:
  friend struct KeepAliveState;

  bool isUsed() const;
  void markStale(Status status);
  void rebuild();
  void endBuildScope();
  void detachDependencies();
  void removeDependent(Dependency& dependency);
  void compactSubscriptions();
  void checkDispose();
  friend class ::korvel::container::ProviderContainer;

  ProviderContainer* _container;
  std::shared_ptr<const ProviderMeta> _meta;
  std::shared_ptr<LifeToken> _life = std::make_shared<LifeToken>();

  Status _status = Status::dirty;
  bool _disposed = false;
  bool _disposeCheckScheduled = false;
  std::uint64_t _version = 0;

  std::vector<std::unique_ptr<Dependency>> _dependencies;
  std::vector<Dependency*> _dependents;

  std::vector<SubscriptionNode*> _subscriptions;
  std::size_t _liveSubscriptions = 0;
  std::size_t _holes = 0;
  int _notifyDepth = 0;
  std::vector<std::unique_ptr<SubscriptionNode>> _retired;

  std::shared_ptr<RefState> _ref;
  std::vector<std::function<void()>> _disposers;
  std::vector<Subscription> _ownedSubscriptions;
  std::vector<std::shared_ptr<KeepAliveState>> _links;
  std::uint64_t _buildCount = 0;
};

template <class S>
bool statesEqual(const S& a, const S& b) {
  if constexpr (std::equality_comparable<S>) {
    return a == b;
  } else {
    return false;
  }
}

template <class S>
class StateElement;

// A listener typed by the element's state.
template <class S>
class StateSubscription : public SubscriptionNode {
 public:
  virtual void changed(const std::optional<S>& previous, const S& next) = 0;
  virtual void failed(const std::exception_ptr& error) = 0;
  virtual void fireCurrent(StateElement<S>& element) = 0;
};

// An element whose state is a value of type S, or the error its build threw.
template <class S>
class StateElement : public ElementBase {
 public:
  using ElementBase::ElementBase;

  bool hasState() const { return _state.has_value(); }
  const std::exception_ptr& error() const { return _error; }

  // The state; while building, the previous one. Rethrows the build's error.
  const S& requireState() const {
    if (_state) return *_state;
    if (_building && _previous) return *_previous;
    if (_error) std::rethrow_exception(_error);
    if (_building && _previousError) std::rethrow_exception(_previousError);
    throw StateError(describe() + " has no state yet");
  }

  // Stores `next`; dependents and listeners hear of it only when it differs (==).
  void setState(S next) {
    if (isDisposed()) return;
    if (_building) {
      _state = std::move(next);
      _error = nullptr;
      return;
    }
    if (_state && statesEqual(*_state, next)) return;
    std::optional<S> previous = std::move(_state);
    _state.emplace(std::move(next));
    _error = nullptr;
    stateChanged();
    notifyChange(previous);
  }

 protected:
  // Keeps the current state aside so that the build can see it and publishBuild compare.
  void beginBuild() {
    _previous = std::move(_state);
    _state.reset();
    _previousError = std::exchange(_error, nullptr);
  }
  void storeBuilt(S value) {
    _state = std::move(value);
    _error = nullptr;
  }
  void storeBuildError(std::exception_ptr error) {
    _state.reset();
    _error = std::move(error);
  }
  const std::optional<S>& previousState() const { return _previous; }
  std::optional<S>& stateSlot() { return _state; }

  void publishBuild() override {
    std::optional<S> previous = std::move(_previous);
    std::exception_ptr previousError = std::exchange(_previousError, nullptr);
    _previous.reset();
    bool changed;
    if (_state && previous) changed = !statesEqual(*previous, *_state);
    else if (_error && previousError) changed = _error != previousError;
    else changed = _state.has_value() || _error || previous.has_value() || previousError;
    if (!changed) return;
    stateChanged();
    if (_state) notifyChange(previous);
    else if (_error) notifyError();
  }

  void notifyChange(const std::optional<S>& previous) {
    struct Change {
      const StateElement* element;
      const std::optional<S>* previous;
    };
    const Change change{this, &previous};
    forEachSubscription(
        [](SubscriptionNode& node, const void* context) {
          const auto& c = *static_cast<const Change*>(context);
          static_cast<StateSubscription<S>&>(node).changed(*c.previous, *c.element->_state);
        },
        &change);
  }
  void notifyError() {
    const std::exception_ptr error = _error;
    forEachSubscription(
        [](SubscriptionNode& node, const void* context) {
          static_cast<StateSubscription<S>&>(node).failed(*static_cast<const std::exception_ptr*>(context));
        },
        &error);
  }

 private:
  std::optional<S> _state;
  std::exception_ptr _error;
  std::optional<S> _previous;
  std::exception_ptr _previousError;
};

template <class S>
StateElement<S>& stateElement(ElementBase& element) {
  return static_cast<StateElement<S>&>(element);
}

}  // namespace detail
}  // namespace korvel::container
