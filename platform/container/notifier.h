#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <qcoro/qcorotask.h>

#include "platform/container/async_element.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "platform/container/element.h"

namespace korvel::container {

namespace detail {

template <class T>
using StateOf = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

struct NotifierAccess;

// What every notifier has: its provider's current Ref and the "still mounted" test. A
// notifier is made once per provider state (by its no-argument constructor) and lives
// across rebuilds; it is unmounted when the state is disposed, after which writes are ignored.
class NotifierCore {
 public:
  virtual ~NotifierCore() = default;

  bool mounted() const { return _life && _life->alive; }
  // For code that resumes after an await: check it before touching the notifier.
  MountedFlag mountedFlag() const { return MountedFlag(_life); }
  // The Ref of the current build.
  Ref ref() const { return element().currentRef(); }

 protected:
  NotifierCore() = default;
  ElementBase& element() const {
    if (!mounted() || !_element) throw StateError("a notifier was used after its provider was disposed");
    return *_element;
  }

 private:
  friend struct NotifierAccess;
  ElementBase* _element = nullptr;
  std::shared_ptr<const LifeToken> _life;
};

template <class A>
class ArgumentHolder {
 public:
  // The family argument this notifier was made for.
  const A& arg() const { return *_arg; }

 private:
  friend struct NotifierAccess;
  std::optional<A> _arg;
};

// A notifier of a synchronous state S.
template <class S>
class SyncNotifierBase : public NotifierCore {
 public:
  using State = S;

  // The current state, brought up to date first; inside build, the previous state.
  S state() const {
    auto& element = stateElement<S>(this->element());
    if (!element.isBuilding()) element.refresh();
    return element.requireState();
  }
  // Stores `next`; watchers and listeners hear of it only when it differs (==), before
  // this returns. Ignored once unmounted.
  void setState(S next) {
    if (!mounted()) return;
    stateElement<S>(this->element()).setState(std::move(next));
  }
};

// A notifier whose state is an AsyncValue<T>.
template <class T>
class AsyncNotifierBase : public NotifierCore {
 public:
  using State = AsyncValue<T>;

  AsyncValue<T> state() const {
    auto& element = typed();
    if (!element.isBuilding()) element.refresh();
    return element.requireState();
  }
  // Stored as given (use copyWithPrevious to keep the last data); ignored once unmounted.
  void setState(AsyncValue<T> next) {
    if (!mounted()) return;
    typed().setFromNotifier(std::move(next));
  }
  // The data once settled.
  QCoro::Task<T> future() const { return typed().future(); }

 private:
  AsyncElement<T>& typed() const { return static_cast<AsyncElement<T>&>(this->element()); }
};

struct NotifierAccess {
  template <class N>
  static void attach(N& notifier, ElementBase& element) {
    auto& core = static_cast<NotifierCore&>(notifier);
    core._element = &element;
    core._life = element.lifeToken();
  }
  template <class N>
  static void detach(N& notifier) {
    static_cast<NotifierCore&>(notifier)._element = nullptr;
  }
  template <class N, class A>
  static void setArgument(N& notifier, const A& argument) {
    static_cast<ArgumentHolder<A>&>(notifier)._arg.emplace(argument);
  }
  template <class N>
  static auto runBuild(N& notifier) {
    return notifier.runBuild();
  }
};

}  // namespace detail

// A synchronous state cell: build() gives the first state (and the state after a rebuild);
// the subclass's methods change it with setState(). T may be void for notifiers that exist
// only for their methods.
template <class T>
class Notifier : public detail::SyncNotifierBase<detail::StateOf<T>> {
 public:
  using BuildResult = T;
  virtual T build() = 0;

 private:
  friend struct detail::NotifierAccess;
  T runBuild() { return build(); }
};

// A Notifier of a family: build() receives the argument, also available as arg().
template <class T, class A>
class FamilyNotifier : public detail::SyncNotifierBase<detail::StateOf<T>>, public detail::ArgumentHolder<A> {
 public:
  using Arg = A;
  using BuildResult = T;
  virtual T build(const A& arg) = 0;

 private:
  friend struct detail::NotifierAccess;
  T runBuild() { return build(this->arg()); }
};

// A notifier whose build is asynchronous; its state is loading, data or error, and a reload
// or a failure keeps the last data.
template <class T>
class AsyncNotifier : public detail::AsyncNotifierBase<T> {
 public:
  using BuildResult = QCoro::Task<T>;
  virtual QCoro::Task<T> build() = 0;

 private:
  friend struct detail::NotifierAccess;
  QCoro::Task<T> runBuild() { return build(); }
};

template <class T, class A>
class FamilyAsyncNotifier : public detail::AsyncNotifierBase<T>, public detail::ArgumentHolder<A> {
 public:
  using Arg = A;
  using BuildResult = QCoro::Task<T>;
  virtual QCoro::Task<T> build(const A& arg) = 0;

 private:
  friend struct detail::NotifierAccess;
  QCoro::Task<T> runBuild() { return build(this->arg()); }
};

// A notifier whose build gives a stream; each event replaces the data.
template <class T>
class StreamNotifier : public detail::AsyncNotifierBase<T> {
 public:
  using BuildResult = Stream<T>;
  virtual Stream<T> build() = 0;

 private:
  friend struct detail::NotifierAccess;
  Stream<T> runBuild() { return build(); }
};

template <class T, class A>
class FamilyStreamNotifier : public detail::AsyncNotifierBase<T>, public detail::ArgumentHolder<A> {
 public:
  using Arg = A;
  using BuildResult = Stream<T>;
  virtual Stream<T> build(const A& arg) = 0;

 private:
  friend struct detail::NotifierAccess;
  Stream<T> runBuild() { return build(this->arg()); }
};

// Gives a synchronous notifier `value()`, the `setValue()` setter (which subclasses may
// redefine, for instance to normalise what they store) and `updateState(builder)`, which
// stores the builder's result through setValue() only when it differs (==) from the state.
// Use as AutoDisposeNotifierMixin<Notifier<T>> or <FamilyNotifier<T, A>>; the name says
// nothing about the provider's lifetime.
template <class Base>
class AutoDisposeNotifierMixin : public Base {
 public:
  using State = typename Base::State;

  State value() const { return this->state(); }
  virtual void setValue(State next) { this->setState(std::move(next)); }

  template <class F>
  void updateState(F&& builder) {
    State current = this->state();
    State next = std::forward<F>(builder)(static_cast<const State&>(current));
    if (detail::statesEqual(next, current)) return;
    setValue(std::move(next));
  }
};

}  // namespace korvel::container
