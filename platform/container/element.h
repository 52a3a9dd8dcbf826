#pragma once

// The container's state for one provider (an element) and the dependency graph between
// elements. Internal to the container: the public API is in container.h and providers.h.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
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
  // What started this build: the element's first build; an invalidation that asked for a reload.
  bool firstBuild = false;
  bool reload = false;
};

struct KeepAliveState {
  ElementBase* element = nullptr;  // null once closed or once its build ended
  void close();
};

class StateBox;

// One listener of an element; owned by the cancel action of its Subscription.
class SubscriptionNode {
 public:
  virtual ~SubscriptionNode() = default;
  ElementBase* element() const { return _element; }

  // The element's state changed from `previous` (null: none) to `next`.
  virtual void changed(const StateBox* previous, const StateBox& next) = 0;
  // Its build failed.
  virtual void failed(const std::exception_ptr& error) = 0;
  // listen() with fireImmediately: report what the element holds now.
  virtual void fireCurrent(ElementBase& element) = 0;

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
  // The next read (or the flush, when listened) builds again; with `asReload` that build
  // counts as a reload.
  void invalidate(bool asReload = false);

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
  bool _reloadRequested = false;
};

template <class S>
bool statesEqual(const S& a, const S& b) {
  if constexpr (std::equality_comparable<S>) {
    return a == b;
  } else {
    return false;
  }
}

// What the untyped code does with a boxed state of one type.
struct StateOps {
  void (*destroy)(StateBox* box) noexcept;
  // With ==; both hold the type.
  bool (*equals)(const StateBox& a, const StateBox& b);
  // Null for a state that cannot be copied.
  std::unique_ptr<StateBox> (*copy)(const StateBox& box);
};

// A state of some type, owned by its element: the element's code is untyped, and each state
// type adds only its table of operations, not a class with a vtable of its own.
class StateBox {
 public:
  bool equals(const StateBox& other) const { return _ops->equals(*this, other); }
  std::unique_ptr<StateBox> copy() const { return _ops->copy(*this); }

  // `delete` of any box runs its own type's destruction.
  static void operator delete(StateBox* box, std::destroying_delete_t) { box->_ops->destroy(box); }

 protected:
  explicit StateBox(const StateOps& ops) : _ops(&ops) {}
  ~StateBox() = default;

 private:
  const StateOps* _ops;
};

template <class S>
class ValueBox;

template <class S>
struct ValueBoxOps {
  static void destroy(StateBox* box) noexcept {
    auto* self = static_cast<ValueBox<S>*>(box);
    self->~ValueBox();
    ::operator delete(self, sizeof(ValueBox<S>));
  }
  static bool equals(const StateBox& a, const StateBox& b) {
    return statesEqual(*static_cast<const ValueBox<S>&>(a).value, *static_cast<const ValueBox<S>&>(b).value);
  }
  static std::unique_ptr<StateBox> copy(const StateBox& box) {
    return std::unique_ptr<StateBox>(new ValueBox<S>(*static_cast<const ValueBox<S>&>(box).value));
  }

  static constexpr auto copier() {
    if constexpr (std::is_copy_constructible_v<S>) return &copy;
    else return static_cast<decltype(&copy)>(nullptr);
  }

  static constexpr StateOps kOps{&destroy, &equals, copier()};
};

template <class S>
class ValueBox final : public StateBox {
 public:
  static_assert(alignof(std::optional<S>) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "an over-aligned state");

  explicit ValueBox(S state) : StateBox(ValueBoxOps<S>::kOps), value(std::move(state)) {}

  // Always set; an optional so that a listener gets the previous state as one.
  std::optional<S> value;
};

template <class S>
std::unique_ptr<StateBox> boxState(S state) {
  return std::unique_ptr<StateBox>(new ValueBox<S>(std::move(state)));
}

template <class S>
const S& unbox(const StateBox& box) {
  return *static_cast<const ValueBox<S>&>(box).value;
}

// The previous state as listeners take it: none, or the boxed one.
template <class S>
const std::optional<S>& previousOf(const StateBox* box) {
  static const std::optional<S> none;
  return box ? static_cast<const ValueBox<S>&>(*box).value : none;
}

class StateElement;

// A provider's build behind one virtual call: the declared build or an override's. It runs
// while `element` builds and hands the result over (storeBuilt, or an async source).
class Builder {
 public:
  virtual ~Builder();
  virtual void run(StateElement& element, const Ref& ref) const = 0;
};

// Owned through the base, so that all builds share one control-block type.
std::shared_ptr<const Builder> shareBuilder(const Builder* builder);

// An element whose state is a value of one type (boxed), or the error its build threw. It
// builds with its Builder or, without one, with its notifier's own build; this class is the
// element of the synchronous kinds.
class StateElement : public ElementBase {
 public:
  StateElement(ProviderContainer& container, std::shared_ptr<const ProviderMeta> meta,
               std::shared_ptr<const Builder> build, std::shared_ptr<NotifierCore> notifier);
  ~StateElement() override;

  bool hasState() const { return _state != nullptr; }
  const std::exception_ptr& error() const { return _error; }
  const std::shared_ptr<NotifierCore>& notifier() const { return _notifier; }

  // The state; while building, the previous one. Rethrows the build's error.
  const StateBox& requireStateBox() const;
  template <class S>
  const S& requireState() const {
    return unbox<S>(requireStateBox());
  }

  // Stores `next`; dependents and listeners hear of it only when it differs (==).
  void setState(std::unique_ptr<StateBox> next);

  // For builds: the outcome of the current build.
  void storeBuilt(std::unique_ptr<StateBox> value);
  void storeBuildError(std::exception_ptr error);

 protected:
  void performBuild(const Ref& ref) override;
  void publishBuild() override;
  void onDisposed() override;

  // Keeps the current state aside so that the build can see it and publishBuild compare.
  void beginBuild();
  // The declared or overriding build, or the notifier's.
  void runBuild(const Ref& ref);
  const StateBox* previousState() const { return _previous.get(); }
  std::unique_ptr<StateBox>& stateSlot() { return _state; }

 private:
  void notifyChange(const StateBox* previous);
  void notifyError();

  std::shared_ptr<const Builder> _build;
  std::unique_ptr<StateBox> _state;
  std::exception_ptr _error;
  std::unique_ptr<StateBox> _previous;
  std::exception_ptr _previousError;
  // Last, so that it goes before the state.
  std::shared_ptr<NotifierCore> _notifier;
};

inline StateElement& stateElement(ElementBase& element) { return static_cast<StateElement&>(element); }

}  // namespace detail
}  // namespace korvel::container
