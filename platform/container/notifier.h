#pragma once

#include <memory>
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
  virtual ~NotifierCore();

  bool mounted() const { return _life && _life->alive; }
  // For code that resumes after an await: check it before touching the notifier.
  MountedFlag mountedFlag() const { return MountedFlag(_life); }
  // The Ref of the current build.
  Ref ref() const { return element().currentRef(); }

 protected:
  NotifierCore() = default;
  ElementBase& element() const;

  // The state, brought up to date first; inside build, the previous state.
  const StateBox& currentState() const;
  // A synchronous notifier's setState; ignored once unmounted.
  void storeState(std::unique_ptr<StateBox> next);
  // The family argument this notifier was made for.
  template <class A>
  const A& argument() const {
    return argumentValue<A>(*_argument);
  }

 private:
  friend struct NotifierAccess;
  // The notifier's own build, run by its element when no override replaces it.
  virtual void runBuild(StateElement& element) = 0;

  ElementBase* _element = nullptr;
  std::shared_ptr<const LifeToken> _life;
  std::shared_ptr<const ArgumentBase> _argument;
};

// The untyped part of the notifiers whose state is an AsyncValue.
class AsyncNotifierCore : public NotifierCore {
 protected:
  // Stored as given; ignored once unmounted. `loading`: next is a loading value.
  void storeAsyncState(std::unique_ptr<StateBox> next, bool loading);
  AsyncElement& asyncElement() const { return static_cast<AsyncElement&>(element()); }
};

struct NotifierAccess {
  static void attach(NotifierCore& notifier, ElementBase& element);
  static void detach(NotifierCore& notifier) { notifier._element = nullptr; }
  static void runBuild(NotifierCore& notifier, StateElement& element) { notifier.runBuild(element); }
};

// Hands the result of a notifier's build (its own or an override's) to the element: the
// state, or the task or stream that settles it.
template <class N, class F>
void deliverBuild(StateElement& element, F&& build) {
  if constexpr (std::is_void_v<typename N::BuildResult>) {
    build();
    element.storeBuilt(boxState(std::monostate{}));
  } else {
    deliverResult<std::is_base_of_v<AsyncNotifierCore, N>>(element, build());
  }
}

// A notifier of a synchronous state S.
template <class S>
class SyncNotifierBase : public NotifierCore {
 public:
  using State = S;

  // The current state, brought up to date first; inside build, the previous state.
  S state() const { return unbox<S>(this->currentState()); }
  // Stores `next`; watchers and listeners hear of it only when it differs (==), before
  // this returns. Ignored once unmounted.
  void setState(S next) { this->storeState(boxState(std::move(next))); }
};

// A notifier whose state is an AsyncValue<T>.
template <class T>
class AsyncNotifierBase : public AsyncNotifierCore {
 public:
  using State = AsyncValue<T>;

  AsyncValue<T> state() const { return unbox<AsyncValue<T>>(this->currentState()); }
  // Stored as given (use copyWithPrevious to keep the last data); ignored once unmounted.
  void setState(AsyncValue<T> next) {
    const bool loading = next.isLoading();
    this->storeAsyncState(boxState(std::move(next)), loading);
  }
  // The data once settled.
  QCoro::Task<T> future() const { return this->asyncElement().template future<T>(); }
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
  void runBuild(detail::StateElement& element) override {
    detail::deliverBuild<Notifier>(element, [this] { return build(); });
  }
};

// A Notifier of a family: build() receives the argument, also available as arg().
template <class T, class A>
class FamilyNotifier : public detail::SyncNotifierBase<detail::StateOf<T>> {
 public:
  using Arg = A;
  using BuildResult = T;
  virtual T build(const A& arg) = 0;
  // The family argument this notifier was made for.
  const A& arg() const { return this->template argument<A>(); }

 private:
  void runBuild(detail::StateElement& element) override {
    detail::deliverBuild<FamilyNotifier>(element, [this] { return build(arg()); });
  }
};

// A notifier whose build is asynchronous; its state is loading, data or error, and a reload
// or a failure keeps the last data.
template <class T>
class AsyncNotifier : public detail::AsyncNotifierBase<T> {
 public:
  using BuildResult = QCoro::Task<T>;
  virtual QCoro::Task<T> build() = 0;

 private:
  void runBuild(detail::StateElement& element) override {
    detail::deliverBuild<AsyncNotifier>(element, [this] { return build(); });
  }
};

template <class T, class A>
class FamilyAsyncNotifier : public detail::AsyncNotifierBase<T> {
 public:
  using Arg = A;
  using BuildResult = QCoro::Task<T>;
  virtual QCoro::Task<T> build(const A& arg) = 0;
  const A& arg() const { return this->template argument<A>(); }

 private:
  void runBuild(detail::StateElement& element) override {
    detail::deliverBuild<FamilyAsyncNotifier>(element, [this] { return build(arg()); });
  }
};

// A notifier whose build gives a stream; each event replaces the data.
template <class T>
class StreamNotifier : public detail::AsyncNotifierBase<T> {
 public:
  using BuildResult = Stream<T>;
  virtual Stream<T> build() = 0;

 private:
  void runBuild(detail::StateElement& element) override {
    detail::deliverBuild<StreamNotifier>(element, [this] { return build(); });
  }
};

template <class T, class A>
class FamilyStreamNotifier : public detail::AsyncNotifierBase<T> {
 public:
  using Arg = A;
  using BuildResult = Stream<T>;
  virtual Stream<T> build(const A& arg) = 0;
  const A& arg() const { return this->template argument<A>(); }

 private:
  void runBuild(detail::StateElement& element) override {
    detail::deliverBuild<FamilyStreamNotifier>(element, [this] { return build(arg()); });
  }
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
