#pragma once

// Provider declarations. Each provider is one global, immutable object whose name ends in
// "Provider":
//
//   inline const auto counterProvider = NotifierProvider<Counter>("counterProvider");
//   inline const auto doubledProvider =
//       Provider<int>("doubledProvider", [](Ref ref) { return ref.watch(counterProvider) * 2; });
//   inline const auto queryProvider = NotifierProviderFamily<Query>("queryProvider", Lifetime::autoDispose);
//
// and is used through a container or a Ref: read(p), watch(p), watch(p.select(fn)),
// listen(p, fn), read(p.notifier()), read(p.future()), queryProvider(tag).
//
// The container's code is untyped (states are boxed, builds sit behind one virtual call), so
// that each provider type adds only a thin layer: its build, its state's box and its reads.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

#include "platform/container/async_element.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "platform/container/element.h"
#include "platform/container/notifier.h"
#include "platform/container/provider.h"

namespace korvel::container {

namespace detail {

// ---- listeners ----

// What every listener shares: its error callback (without one, failures go to the log) and,
// for fireImmediately, the report of the current state as a change from none.
class ListenerNode : public SubscriptionNode {
 public:
  explicit ListenerNode(ErrorListener onError);
  ~ListenerNode() override;
  void failed(const std::exception_ptr& error) override;
  void fireCurrent(ElementBase& element) override;

 private:
  ErrorListener _onError;
};

template <class S>
class PlainSubscription final : public ListenerNode {
 public:
  PlainSubscription(ChangeListener<S> onChange, ErrorListener onError)
      : ListenerNode(std::move(onError)), _onChange(std::move(onChange)) {}
  void changed(const StateBox* previous, const StateBox& next) override {
    _onChange(previousOf<S>(previous), unbox<S>(next));
  }

 private:
  ChangeListener<S> _onChange;
};

// Hears of a change only when the projection differs (==) from the last one it reported.
template <class S, class R>
class SelectSubscription final : public ListenerNode {
 public:
  SelectSubscription(std::function<R(const S&)> select, StateElement& element, ChangeListener<R> onChange,
                     ErrorListener onError)
      : ListenerNode(std::move(onError)), _select(std::move(select)), _onChange(std::move(onChange)) {
    if (element.hasState()) _last = _select(element.requireState<S>());
  }
  void changed(const StateBox*, const StateBox& next) override {
    std::optional<R> projected;
    try {
      projected.emplace(_select(unbox<S>(next)));
    } catch (...) {
      failed(std::current_exception());
      return;
    }
    if (_last && statesEqual(*_last, *projected)) return;
    std::optional<R> previous = std::exchange(_last, std::move(projected));
    _onChange(previous, *_last);
  }
  void failed(const std::exception_ptr& error) override {
    _last.reset();
    ListenerNode::failed(error);
  }
  void fireCurrent(ElementBase& element) override {
    if (_last) _onChange(std::nullopt, *_last);
    else if (const auto& error = stateElement(element).error()) ListenerNode::failed(error);
  }

 private:
  std::function<R(const S&)> _select;
  std::optional<R> _last;
  ChangeListener<R> _onChange;
};

// ---- dependency checks ----

template <class S, class R>
class SelectCheck final : public DependencyCheck {
 public:
  explicit SelectCheck(std::function<R(const S&)> select) : _select(std::move(select)) {}
  bool changed(ElementBase& source) override {
    auto& element = stateElement(source);
    if (!element.hasState() || !last) return true;
    try {
      return !statesEqual(*last, _select(element.requireState<S>()));
    } catch (...) {
      return true;
    }
  }
  std::optional<R> last;

 private:
  std::function<R(const S&)> _select;
};

// A watch of the notifier: the notifier never changes.
std::unique_ptr<DependencyCheck> neverChangedCheck();
// A watch of `.future()`: changed when the source starts a new build or a notifier sets it.
std::unique_ptr<DependencyCheck> futureCheck(ElementBase& source);

// ---- listenables: what read, watch and listen accept ----

template <class S, class R>
class Selection;

// A provider whose element holds a state S: read and watch give S, listen hears of S.
template <class Derived, class S>
class StateListenable {
 public:
  using Value = S;
  static constexpr bool kPlainWatch = true;

  const ProviderBase& source() const { return static_cast<const Derived&>(*this); }
  S readFrom(ElementBase& element) const { return stateElement(element).requireState<S>(); }
  S watchFrom(ElementBase& element, Dependency&) const { return readFrom(element); }
  std::unique_ptr<SubscriptionNode> subscribe(ElementBase&, ChangeListener<S> onChange, ErrorListener onError) const {
    return std::make_unique<PlainSubscription<S>>(std::move(onChange), std::move(onError));
  }

  // A part of the state: watchers and listeners react only when it changes (==).
  template <class F>
  auto select(F fn) const {
    using R = std::decay_t<std::invoke_result_t<F&, const S&>>;
    return Selection<S, R>(source(), std::function<R(const S&)>(std::move(fn)));
  }
};

template <class S, class R>
class Selection {
 public:
  using Value = R;
  static constexpr bool kPlainWatch = false;

  Selection(const ProviderBase& source, std::function<R(const S&)> select)
      : _source(source), _select(std::move(select)) {}

  const ProviderBase& source() const { return _source; }
  R readFrom(ElementBase& element) const { return _select(stateElement(element).requireState<S>()); }
  R watchFrom(ElementBase& element, Dependency& dependency) const {
    auto check = std::make_unique<SelectCheck<S, R>>(_select);
    auto* raw = check.get();
    dependency.check = std::move(check);
    R value = readFrom(element);
    raw->last = value;
    return value;
  }
  std::unique_ptr<SubscriptionNode> subscribe(ElementBase& element, ChangeListener<R> onChange,
                                              ErrorListener onError) const {
    return std::make_unique<SelectSubscription<S, R>>(_select, stateElement(element), std::move(onChange),
                                                      std::move(onError));
  }

 private:
  ProviderBase _source;
  std::function<R(const S&)> _select;
};

// `provider.notifier()`: read and watch give the notifier; watching it never rebuilds.
template <class N>
class NotifierListenable {
 public:
  using Value = std::shared_ptr<N>;
  static constexpr bool kPlainWatch = false;

  explicit NotifierListenable(const ProviderBase& source) : _source(source) {}
  const ProviderBase& source() const { return _source; }
  Value readFrom(ElementBase& element) const { return std::static_pointer_cast<N>(stateElement(element).notifier()); }
  Value watchFrom(ElementBase& element, Dependency& dependency) const {
    dependency.check = neverChangedCheck();
    return readFrom(element);
  }

 private:
  ProviderBase _source;
};

// `provider.future()`: read and watch give a task for the data; a watcher rebuilds when the
// provider starts a new build or a notifier sets its state, not when the awaited data arrives.
template <class T>
class FutureListenable {
 public:
  using Value = QCoro::Task<T>;
  static constexpr bool kPlainWatch = false;

  explicit FutureListenable(const ProviderBase& source) : _source(source) {}
  const ProviderBase& source() const { return _source; }
  Value readFrom(ElementBase& element) const { return static_cast<AsyncElement&>(element).future<T>(); }
  Value watchFrom(ElementBase& element, Dependency& dependency) const {
    dependency.check = futureCheck(element);
    return readFrom(element);
  }

 private:
  ProviderBase _source;
};

// ---- builds ----

template <class B, class... Args>
std::shared_ptr<const Builder> makeBuilder(Args&&... args) {
  return shareBuilder(new B(std::forward<Args>(args)...));
}

// The build of a provider declared with a function of the Ref.
template <class Result, bool kAsync>
class RefBuild final : public Builder {
 public:
  explicit RefBuild(OwnedFunction<Result(Ref)> build) : _build(std::move(build)) {}
  void run(StateElement& element, const Ref& ref) const override { deliverResult<kAsync>(element, _build(ref)); }

 private:
  OwnedFunction<Result(Ref)> _build;
};

// The build of a family's members: the function of the Ref and the member's argument.
template <class Result, class A, bool kAsync>
class FamilyBuild final : public Builder {
 public:
  explicit FamilyBuild(OwnedFunction<Result(Ref, const A&)> build) : _build(std::move(build)) {}
  void run(StateElement& element, const Ref& ref) const override {
    deliverResult<kAsync>(element, _build(ref, argumentValue<A>(*element.meta().argument())));
  }

 private:
  OwnedFunction<Result(Ref, const A&)> _build;
};

// An override of a notifier provider's build: the notifier and its methods stay.
template <class N>
class NotifierOverride final : public Builder {
 public:
  explicit NotifierOverride(OwnedFunction<typename N::BuildResult(Ref, N&)> build) : _build(std::move(build)) {}
  void run(StateElement& element, const Ref& ref) const override {
    auto& notifier = static_cast<N&>(*element.notifier());
    deliverBuild<N>(element, [&] { return _build(ref, notifier); });
  }

 private:
  OwnedFunction<typename N::BuildResult(Ref, N&)> _build;
};

// An override of a synchronous notifier provider's build that gives a copy of `seed` each
// time; the notifier and its methods stay. Untyped, so that seeding adds no code per notifier.
Override seedOverride(const ProviderBase& provider, std::unique_ptr<StateBox> seed);

template <class N>
NotifierCore* makeNotifier() {
  return new N();
}

}  // namespace detail

// A value computed from the Ref, recomputed when something it watches changes.
template <class T>
class Provider : public ProviderBase, public detail::StateListenable<Provider<T>, T> {
 public:
  using Build = detail::OwnedFunction<T(Ref)>;

  Provider(std::string name, Build build, Lifetime lifetime = Lifetime::kept)
      : ProviderBase(detail::makeProviderMeta(std::move(name), lifetime, RetryPolicy(), {builder(std::move(build))})) {}
  Provider(detail::FromMeta, std::shared_ptr<const detail::ProviderMeta> meta) : ProviderBase(std::move(meta)) {}

  // In a container made with this override, `build` replaces the declared one.
  Override overrideWithBuild(Build build) const { return Override(*this, builder(std::move(build))); }

 private:
  static std::shared_ptr<const detail::Builder> builder(Build build) {
    return detail::makeBuilder<detail::RefBuild<T, false>>(std::move(build));
  }
};

// An AsyncValue computed once per build by an asynchronous function.
template <class T>
class FutureProvider : public ProviderBase, public detail::StateListenable<FutureProvider<T>, AsyncValue<T>> {
 public:
  using Build = detail::OwnedFunction<QCoro::Task<T>(Ref)>;

  FutureProvider(std::string name, Build build, Lifetime lifetime = Lifetime::kept, RetryPolicy retry = {})
      : ProviderBase(detail::makeProviderMeta(std::move(name), lifetime, std::move(retry),
                                              {builder(std::move(build)), nullptr, &detail::AsyncOpsOf<T>::kOps})) {}
  FutureProvider(detail::FromMeta, std::shared_ptr<const detail::ProviderMeta> meta) : ProviderBase(std::move(meta)) {}

  Override overrideWithBuild(Build build) const { return Override(*this, builder(std::move(build))); }
  detail::FutureListenable<T> future() const { return detail::FutureListenable<T>(*this); }

 private:
  static std::shared_ptr<const detail::Builder> builder(Build build) {
    return detail::makeBuilder<detail::RefBuild<QCoro::Task<T>, true>>(std::move(build));
  }
};

// An AsyncValue fed by a stream: each event replaces the data, an error event keeps it.
template <class T>
class StreamProvider : public ProviderBase, public detail::StateListenable<StreamProvider<T>, AsyncValue<T>> {
 public:
  using Build = detail::OwnedFunction<Stream<T>(Ref)>;

  StreamProvider(std::string name, Build build, Lifetime lifetime = Lifetime::kept, RetryPolicy retry = {})
      : ProviderBase(detail::makeProviderMeta(std::move(name), lifetime, std::move(retry),
                                              {builder(std::move(build)), nullptr, &detail::AsyncOpsOf<T>::kOps})) {}
  StreamProvider(detail::FromMeta, std::shared_ptr<const detail::ProviderMeta> meta) : ProviderBase(std::move(meta)) {}

  Override overrideWithBuild(Build build) const { return Override(*this, builder(std::move(build))); }
  detail::FutureListenable<T> future() const { return detail::FutureListenable<T>(*this); }

 private:
  static std::shared_ptr<const detail::Builder> builder(Build build) {
    return detail::makeBuilder<detail::RefBuild<Stream<T>, true>>(std::move(build));
  }
};

// A provider served by a Notifier (or FamilyNotifier) class N. Its override replaces only
// N's build: the notifier and its methods stay.
template <class N>
class NotifierProvider : public ProviderBase, public detail::StateListenable<NotifierProvider<N>, typename N::State> {
 public:
  using Build = detail::OwnedFunction<typename N::BuildResult(Ref, N&)>;

  explicit NotifierProvider(std::string name, Lifetime lifetime = Lifetime::kept)
      : ProviderBase(detail::makeNotifierMeta(std::move(name), lifetime, &detail::makeNotifier<N>)) {}
  NotifierProvider(detail::FromMeta, std::shared_ptr<const detail::ProviderMeta> meta) : ProviderBase(std::move(meta)) {}

  Override overrideWithBuild(Build build) const {
    return Override(*this, detail::makeBuilder<detail::NotifierOverride<N>>(std::move(build)));
  }
  detail::NotifierListenable<N> notifier() const { return detail::NotifierListenable<N>(*this); }
};

// A provider served by an AsyncNotifier or StreamNotifier class N (or their family forms).
template <class N>
class AsyncNotifierProvider : public ProviderBase,
                              public detail::StateListenable<AsyncNotifierProvider<N>, typename N::State> {
 public:
  using Build = detail::OwnedFunction<typename N::BuildResult(Ref, N&)>;
  using ValueType = typename N::State::ValueType;

  explicit AsyncNotifierProvider(std::string name, Lifetime lifetime = Lifetime::kept, RetryPolicy retry = {})
      : ProviderBase(detail::makeProviderMeta(std::move(name), lifetime, std::move(retry),
                                              {nullptr, &detail::makeNotifier<N>, &detail::AsyncOpsOf<ValueType>::kOps})) {
  }
  AsyncNotifierProvider(detail::FromMeta, std::shared_ptr<const detail::ProviderMeta> meta)
      : ProviderBase(std::move(meta)) {}

  Override overrideWithBuild(Build build) const {
    return Override(*this, detail::makeBuilder<detail::NotifierOverride<N>>(std::move(build)));
  }
  detail::NotifierListenable<N> notifier() const { return detail::NotifierListenable<N>(*this); }
  detail::FutureListenable<ValueType> future() const { return detail::FutureListenable<ValueType>(*this); }
};

template <class N>
using StreamNotifierProvider = AsyncNotifierProvider<N>;

// ---- families ----

namespace detail {

// The untyped part of a family: its declaration, shared by its members as their identity.
class FamilyCore {
 public:
  const std::string& name() const { return _family->name; }
  const std::string& toString() const { return _family->name; }

 protected:
  FamilyCore(std::string name, Lifetime lifetime, RetryPolicy retry, ElementRecipe recipe);
  std::shared_ptr<const ProviderMeta> memberMeta(std::shared_ptr<const ArgumentBase> argument,
                                                 std::string text) const;

 private:
  std::shared_ptr<const FamilyMeta> _family;
};

// A family carries a name, a lifetime, a retry policy and its members' build; calling it
// with an argument gives the member provider of that argument. Members of == arguments
// share one state.
template <class Member, class A>
class FamilyBase : public FamilyCore {
 public:
  using Arg = A;

  Member operator()(A argument) const {
    auto boxed = shareArgument(new Argument<A>(std::move(argument)));
    std::string text = memberText(name(), argumentValue<A>(*boxed));
    return Member(FromMeta{}, memberMeta(std::move(boxed), std::move(text)));
  }

 protected:
  using FamilyCore::FamilyCore;
};

}  // namespace detail

// Functional providers keyed by an argument: build(ref, argument).
template <class T, class A>
class ProviderFamily : public detail::FamilyBase<Provider<T>, A> {
 public:
  using Build = detail::OwnedFunction<T(Ref, const A&)>;
  ProviderFamily(std::string name, Build build, Lifetime lifetime = Lifetime::kept)
      : detail::FamilyBase<Provider<T>, A>(std::move(name), lifetime, RetryPolicy(),
                                           {detail::makeBuilder<detail::FamilyBuild<T, A, false>>(std::move(build))}) {}
};

// Future providers keyed by an argument.
template <class T, class A>
class FutureProviderFamily : public detail::FamilyBase<FutureProvider<T>, A> {
 public:
  using Build = detail::OwnedFunction<QCoro::Task<T>(Ref, const A&)>;
  FutureProviderFamily(std::string name, Build build, Lifetime lifetime = Lifetime::kept, RetryPolicy retry = {})
      : detail::FamilyBase<FutureProvider<T>, A>(
            std::move(name), lifetime, std::move(retry),
            {detail::makeBuilder<detail::FamilyBuild<QCoro::Task<T>, A, true>>(std::move(build)), nullptr,
             &detail::AsyncOpsOf<T>::kOps}) {}
};

// Stream providers keyed by an argument.
template <class T, class A>
class StreamProviderFamily : public detail::FamilyBase<StreamProvider<T>, A> {
 public:
  using Build = detail::OwnedFunction<Stream<T>(Ref, const A&)>;
  StreamProviderFamily(std::string name, Build build, Lifetime lifetime = Lifetime::kept, RetryPolicy retry = {})
      : detail::FamilyBase<StreamProvider<T>, A>(
            std::move(name), lifetime, std::move(retry),
            {detail::makeBuilder<detail::FamilyBuild<Stream<T>, A, true>>(std::move(build)), nullptr,
             &detail::AsyncOpsOf<T>::kOps}) {}
};

// A family served by a FamilyNotifier class N (its Arg is the argument type).
template <class N>
class NotifierProviderFamily : public detail::FamilyBase<NotifierProvider<N>, typename N::Arg> {
 public:
  explicit NotifierProviderFamily(std::string name, Lifetime lifetime = Lifetime::kept)
      : detail::FamilyBase<NotifierProvider<N>, typename N::Arg>(std::move(name), lifetime, RetryPolicy(),
                                                                 {nullptr, &detail::makeNotifier<N>}) {}
};

// A family served by a FamilyAsyncNotifier or FamilyStreamNotifier class N.
template <class N>
class AsyncNotifierProviderFamily : public detail::FamilyBase<AsyncNotifierProvider<N>, typename N::Arg> {
 public:
  explicit AsyncNotifierProviderFamily(std::string name, Lifetime lifetime = Lifetime::kept, RetryPolicy retry = {})
      : detail::FamilyBase<AsyncNotifierProvider<N>, typename N::Arg>(
            std::move(name), lifetime, std::move(retry),
            {nullptr, &detail::makeNotifier<N>, &detail::AsyncOpsOf<typename N::State::ValueType>::kOps}) {}
};

template <class N>
using StreamNotifierProviderFamily = AsyncNotifierProviderFamily<N>;

}  // namespace korvel::container
