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

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

#include "platform/base/soft_assert.h"
#include "platform/container/async_element.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "platform/container/element.h"
#include "platform/container/notifier.h"
#include "platform/container/provider.h"

namespace korvel::container {

namespace detail {

// ---- listeners ----

template <class V>
using ChangeListener = std::function<void(const std::optional<V>&, const V&)>;

inline void reportError(ElementBase* element, const ErrorListener& onError, const std::exception_ptr& error) {
  if (onError) onError(error);
  else reportCallbackFailure(element ? element->describe() : std::string("provider"), error);
}

template <class S>
class PlainSubscription final : public StateSubscription<S> {
 public:
  PlainSubscription(ChangeListener<S> onChange, ErrorListener onError)
      : _onChange(std::move(onChange)), _onError(std::move(onError)) {}
  void changed(const std::optional<S>& previous, const S& next) override { _onChange(previous, next); }
  void failed(const std::exception_ptr& error) override { reportError(this->element(), _onError, error); }
  void fireCurrent(StateElement<S>& element) override {
    if (element.hasState()) _onChange(std::nullopt, element.requireState());
    else if (element.error()) failed(element.error());
  }

 private:
  ChangeListener<S> _onChange;
  ErrorListener _onError;
};

// Hears of a change only when the projection differs (==) from the last one it reported.
template <class S, class R>
class SelectSubscription final : public StateSubscription<S> {
 public:
  SelectSubscription(std::function<R(const S&)> select, StateElement<S>& element, ChangeListener<R> onChange,
                     ErrorListener onError)
      : _select(std::move(select)), _onChange(std::move(onChange)), _onError(std::move(onError)) {
    if (element.hasState()) _last = _select(element.requireState());
  }
  void changed(const std::optional<S>&, const S& next) override {
    std::optional<R> projected;
    try {
      projected.emplace(_select(next));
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
    reportError(this->element(), _onError, error);
  }
  void fireCurrent(StateElement<S>& element) override {
    if (_last) _onChange(std::nullopt, *_last);
    else if (element.error()) reportError(&element, _onError, element.error());
  }

 private:
  std::function<R(const S&)> _select;
  std::optional<R> _last;
  ChangeListener<R> _onChange;
  ErrorListener _onError;
};

// ---- dependency checks ----

template <class S, class R>
class SelectCheck final : public DependencyCheck {
 public:
  explicit SelectCheck(std::function<R(const S&)> select) : _select(std::move(select)) {}
  bool changed(ElementBase& source) override {
    auto& element = stateElement<S>(source);
    if (!element.hasState() || !last) return true;
    try {
      return !statesEqual(*last, _select(element.requireState()));
    } catch (...) {
      return true;
    }
  }
  std::optional<R> last;

 private:
  std::function<R(const S&)> _select;
};

class NeverChangedCheck final : public DependencyCheck {
 public:
  bool changed(ElementBase&) override { return false; }
};

template <class T>
class FutureCheck final : public DependencyCheck {
 public:
  explicit FutureCheck(std::uint64_t generation) : _generation(generation) {}
  bool changed(ElementBase& source) override {
    return static_cast<AsyncElement<T>&>(source).futureGeneration() != _generation;
  }

 private:
  std::uint64_t _generation;
};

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
  S readFrom(ElementBase& element) const { return stateElement<S>(element).requireState(); }
  S watchFrom(ElementBase& element, Dependency&) const { return readFrom(element); }
  std::unique_ptr<StateSubscription<S>> subscribe(ElementBase&, ChangeListener<S> onChange,
                                                  ErrorListener onError) const {
    return std::make_unique<PlainSubscription<S>>(std::move(onChange), std::move(onError));
  }
  void fire(ElementBase& element, SubscriptionNode& node) const {
    static_cast<StateSubscription<S>&>(node).fireCurrent(stateElement<S>(element));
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
  R readFrom(ElementBase& element) const { return _select(stateElement<S>(element).requireState()); }
  R watchFrom(ElementBase& element, Dependency& dependency) const {
    auto check = std::make_unique<SelectCheck<S, R>>(_select);
    auto* raw = check.get();
    dependency.check = std::move(check);
    R value = readFrom(element);
    raw->last = value;
    return value;
  }
  std::unique_ptr<StateSubscription<S>> subscribe(ElementBase& element, ChangeListener<R> onChange,
                                                  ErrorListener onError) const {
    return std::make_unique<SelectSubscription<S, R>>(_select, stateElement<S>(element), std::move(onChange),
                                                      std::move(onError));
  }
  void fire(ElementBase& element, SubscriptionNode& node) const {
    static_cast<StateSubscription<S>&>(node).fireCurrent(stateElement<S>(element));
  }

 private:
  ProviderBase _source;
  std::function<R(const S&)> _select;
};

// `provider.notifier()`: read and watch give the notifier; watching it never rebuilds.
template <class Element, class N>
class NotifierListenable {
 public:
  using Value = std::shared_ptr<N>;
  static constexpr bool kPlainWatch = false;

  explicit NotifierListenable(const ProviderBase& source) : _source(source) {}
  const ProviderBase& source() const { return _source; }
  Value readFrom(ElementBase& element) const { return static_cast<Element&>(element).notifier(); }
  Value watchFrom(ElementBase& element, Dependency& dependency) const {
    dependency.check = std::make_unique<NeverChangedCheck>();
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
  Value readFrom(ElementBase& element) const { return static_cast<AsyncElement<T>&>(element).future(); }
  Value watchFrom(ElementBase& element, Dependency& dependency) const {
    auto& typed = static_cast<AsyncElement<T>&>(element);
    dependency.check = std::make_unique<FutureCheck<T>>(typed.futureGeneration());
    return typed.future();
  }

 private:
  ProviderBase _source;
};

// ---- elements ----

template <class T>
class FunctionalElement final : public StateElement<T> {
 public:
  using Build = std::function<T(Ref)>;
  FunctionalElement(ProviderContainer& container, std::shared_ptr<const ProviderMeta> meta,
                    std::shared_ptr<const Build> build)
      : StateElement<T>(container, std::move(meta)), _build(std::move(build)) {}

 protected:
  void performBuild(const Ref& ref) override {
    this->beginBuild();
    try {
      this->storeBuilt((*_build)(ref));
    } catch (...) {
      this->storeBuildError(std::current_exception());
    }
  }

 private:
  std::shared_ptr<const Build> _build;
};

template <class T>
class FutureElement final : public AsyncElement<T> {
 public:
  using Build = std::function<QCoro::Task<T>(Ref)>;
  FutureElement(ProviderContainer& container, std::shared_ptr<const ProviderMeta> meta,
                std::shared_ptr<const Build> build)
      : AsyncElement<T>(container, std::move(meta)), _build(std::move(build)) {}

 protected:
  void performBuild(const Ref& ref) override {
    this->beginAsyncBuild();
    try {
      this->runSource((*_build)(ref));
    } catch (...) {
      this->settleError(std::current_exception());
    }
  }

 private:
  std::shared_ptr<const Build> _build;
};

template <class T>
class StreamElement final : public AsyncElement<T> {
 public:
  using Build = std::function<Stream<T>(Ref)>;
  StreamElement(ProviderContainer& container, std::shared_ptr<const ProviderMeta> meta,
                std::shared_ptr<const Build> build)
      : AsyncElement<T>(container, std::move(meta)), _build(std::move(build)) {}

 protected:
  void performBuild(const Ref& ref) override {
    this->beginAsyncBuild();
    try {
      this->runSource((*_build)(ref));
    } catch (...) {
      this->settleError(std::current_exception());
    }
  }

 private:
  std::shared_ptr<const Build> _build;
};

template <class N>
void attachNotifier(N& notifier, ElementBase& element, const ProviderMeta& meta) {
  NotifierAccess::attach(notifier, element);
  if constexpr (requires { typename N::Arg; }) {
    NotifierAccess::setArgument(notifier, static_cast<const Argument<typename N::Arg>&>(*meta.argument()).value);
  }
}

template <class N>
class NotifierElement final : public StateElement<typename N::State> {
 public:
  using Build = std::function<typename N::BuildResult(Ref, N&)>;
  NotifierElement(ProviderContainer& container, std::shared_ptr<const ProviderMeta> meta,
                  std::shared_ptr<const Build> override)
      : StateElement<typename N::State>(container, meta), _override(std::move(override)),
        _notifier(std::make_shared<N>()) {
    attachNotifier(*_notifier, *this, *meta);
  }
  const std::shared_ptr<N>& notifier() const { return _notifier; }

 protected:
  void performBuild(const Ref& ref) override {
    this->beginBuild();
    try {
      if constexpr (std::is_void_v<typename N::BuildResult>) {
        run(ref);
        this->storeBuilt({});
      } else {
        this->storeBuilt(run(ref));
      }
    } catch (...) {
      this->storeBuildError(std::current_exception());
    }
  }
  void onDisposed() override { NotifierAccess::detach(*_notifier); }

 private:
  typename N::BuildResult run(const Ref& ref) {
    if (_override) return (*_override)(ref, *_notifier);
    return NotifierAccess::runBuild(*_notifier);
  }

  std::shared_ptr<const Build> _override;
  std::shared_ptr<N> _notifier;
};

template <class N>
class AsyncNotifierElement final : public AsyncElement<typename N::State::ValueType> {
 public:
  using Build = std::function<typename N::BuildResult(Ref, N&)>;
  AsyncNotifierElement(ProviderContainer& container, std::shared_ptr<const ProviderMeta> meta,
                       std::shared_ptr<const Build> override)
      : AsyncElement<typename N::State::ValueType>(container, meta), _override(std::move(override)),
        _notifier(std::make_shared<N>()) {
    attachNotifier(*_notifier, *this, *meta);
  }
  const std::shared_ptr<N>& notifier() const { return _notifier; }

 protected:
  void performBuild(const Ref& ref) override {
    this->beginAsyncBuild();
    try {
      this->runSource(_override ? (*_override)(ref, *_notifier) : NotifierAccess::runBuild(*_notifier));
    } catch (...) {
      this->settleError(std::current_exception());
    }
  }
  void onDisposed() override {
    AsyncElement<typename N::State::ValueType>::onDisposed();
    NotifierAccess::detach(*_notifier);
  }

 private:
  std::shared_ptr<const Build> _override;
  std::shared_ptr<N> _notifier;
};

// ---- declarations ----

template <class Element>
std::shared_ptr<ElementBase> createElementOf(ProviderContainer& container, std::shared_ptr<const ProviderMeta> meta,
                                             std::shared_ptr<const void> build) {
  return std::make_shared<Element>(container, std::move(meta),
                                   std::static_pointer_cast<const typename Element::Build>(std::move(build)));
}

template <class Element, class Build, class... MetaArgs>
std::shared_ptr<const ProviderMeta> makeMeta(Build build, MetaArgs&&... args) {
  std::shared_ptr<const void> stored;
  if (build) stored = std::make_shared<const Build>(std::move(build));
  return makeBuildMeta(&createElementOf<Element>, std::move(stored), std::forward<MetaArgs>(args)...);
}

template <class Build>
Override makeOverride(const ProviderBase& provider, Build build) {
  return Override(provider, std::make_shared<const Build>(std::move(build)));
}

}  // namespace detail

// A value computed from the Ref, recomputed when something it watches changes.
template <class T>
class Provider : public ProviderBase, public detail::StateListenable<Provider<T>, T> {
 public:
  using Build = std::function<T(Ref)>;
  using Element = detail::FunctionalElement<T>;

  Provider(std::string name, Build build, Lifetime lifetime = Lifetime::kept)
      : ProviderBase(detail::makeMeta<Element>(std::move(build), std::move(name), lifetime, RetryPolicy())) {}
  Provider(detail::FromMeta, std::shared_ptr<const detail::ProviderMeta> meta) : ProviderBase(std::move(meta)) {}

  // In a container made with this override, `build` replaces the declared one.
  Override overrideWithBuild(Build build) const { return detail::makeOverride(*this, std::move(build)); }
};

// An AsyncValue computed once per build by an asynchronous function.
template <class T>
class FutureProvider : public ProviderBase, public detail::StateListenable<FutureProvider<T>, AsyncValue<T>> {
 public:
  using Build = std::function<QCoro::Task<T>(Ref)>;
  using Element = detail::FutureElement<T>;

  FutureProvider(std::string name, Build build, Lifetime lifetime = Lifetime::kept, RetryPolicy retry = {})
      : ProviderBase(detail::makeMeta<Element>(std::move(build), std::move(name), lifetime, std::move(retry))) {}
  FutureProvider(detail::FromMeta, std::shared_ptr<const detail::ProviderMeta> meta) : ProviderBase(std::move(meta)) {}

  Override overrideWithBuild(Build build) const { return detail::makeOverride(*this, std::move(build)); }
  detail::FutureListenable<T> future() const { return detail::FutureListenable<T>(*this); }
};

// An AsyncValue fed by a stream: each event replaces the data, an error event keeps it.
template <class T>
class StreamProvider : public ProviderBase, public detail::StateListenable<StreamProvider<T>, AsyncValue<T>> {
 public:
  using Build = std::function<Stream<T>(Ref)>;
  using Element = detail::StreamElement<T>;

  StreamProvider(std::string name, Build build, Lifetime lifetime = Lifetime::kept, RetryPolicy retry = {})
      : ProviderBase(detail::makeMeta<Element>(std::move(build), std::move(name), lifetime, std::move(retry))) {}
  StreamProvider(detail::FromMeta, std::shared_ptr<const detail::ProviderMeta> meta) : ProviderBase(std::move(meta)) {}

  Override overrideWithBuild(Build build) const { return detail::makeOverride(*this, std::move(build)); }
  detail::FutureListenable<T> future() const { return detail::FutureListenable<T>(*this); }
};

// A provider served by a Notifier (or FamilyNotifier) class N. Its override replaces only
// N's build: the notifier and its methods stay.
template <class N>
class NotifierProvider : public ProviderBase, public detail::StateListenable<NotifierProvider<N>, typename N::State> {
 public:
  using Build = std::function<typename N::BuildResult(Ref, N&)>;
  using Element = detail::NotifierElement<N>;

  explicit NotifierProvider(std::string name, Lifetime lifetime = Lifetime::kept)
      : ProviderBase(detail::makeMeta<Element>(Build(), std::move(name), lifetime, RetryPolicy())) {}
  NotifierProvider(detail::FromMeta, std::shared_ptr<const detail::ProviderMeta> meta) : ProviderBase(std::move(meta)) {}

  Override overrideWithBuild(Build build) const { return detail::makeOverride(*this, std::move(build)); }
  detail::NotifierListenable<Element, N> notifier() const { return detail::NotifierListenable<Element, N>(*this); }
};

// A provider served by an AsyncNotifier or StreamNotifier class N (or their family forms).
template <class N>
class AsyncNotifierProvider : public ProviderBase,
                              public detail::StateListenable<AsyncNotifierProvider<N>, typename N::State> {
 public:
  using Build = std::function<typename N::BuildResult(Ref, N&)>;
  using Element = detail::AsyncNotifierElement<N>;
  using ValueType = typename N::State::ValueType;

  explicit AsyncNotifierProvider(std::string name, Lifetime lifetime = Lifetime::kept, RetryPolicy retry = {})
      : ProviderBase(detail::makeMeta<Element>(Build(), std::move(name), lifetime, std::move(retry))) {}
  AsyncNotifierProvider(detail::FromMeta, std::shared_ptr<const detail::ProviderMeta> meta)
      : ProviderBase(std::move(meta)) {}

  Override overrideWithBuild(Build build) const { return detail::makeOverride(*this, std::move(build)); }
  detail::NotifierListenable<Element, N> notifier() const { return detail::NotifierListenable<Element, N>(*this); }
  detail::FutureListenable<ValueType> future() const { return detail::FutureListenable<ValueType>(*this); }
};

template <class N>
using StreamNotifierProvider = AsyncNotifierProvider<N>;

// ---- families ----

namespace detail {

// A family carries a name, a lifetime and a retry policy; calling it with an argument gives
// the member provider of that argument. Members of == arguments share one state.
template <class Member, class A>
class FamilyBase {
 public:
  using Arg = A;
  const std::string& name() const { return _family->name; }
  const std::string& toString() const { return _family->name; }

 protected:
  FamilyBase(std::string name, Lifetime lifetime, RetryPolicy retry)
      : _family(std::make_shared<const FamilyMeta>(FamilyMeta{std::move(name), lifetime, std::move(retry)})) {
    KORVEL_SOFT_ASSERT(hasProviderName(_family->name));
  }

  Member member(A argument, typename Member::Build build) const {
    auto boxed = std::make_shared<const Argument<A>>(std::move(argument));
    std::string text = memberText(_family->name, boxed->value);
    return Member(FromMeta{}, makeMeta<typename Member::Element>(std::move(build), _family, boxed, std::move(text)));
  }

 private:
  std::shared_ptr<const FamilyMeta> _family;
};

}  // namespace detail

// Functional providers keyed by an argument: build(ref, argument).
template <class T, class A>
class ProviderFamily : public detail::FamilyBase<Provider<T>, A> {
 public:
  using Build = std::function<T(Ref, const A&)>;
  ProviderFamily(std::string name, Build build, Lifetime lifetime = Lifetime::kept)
      : detail::FamilyBase<Provider<T>, A>(std::move(name), lifetime, RetryPolicy()),
        _build(std::make_shared<const Build>(std::move(build))) {}

  Provider<T> operator()(A argument) const {
    return this->member(argument, [build = _build, argument](Ref ref) { return (*build)(std::move(ref), argument); });
  }

 private:
  std::shared_ptr<const Build> _build;
};

// Future providers keyed by an argument.
template <class T, class A>
class FutureProviderFamily : public detail::FamilyBase<FutureProvider<T>, A> {
 public:
  using Build = std::function<QCoro::Task<T>(Ref, const A&)>;
  FutureProviderFamily(std::string name, Build build, Lifetime lifetime = Lifetime::kept, RetryPolicy retry = {})
      : detail::FamilyBase<FutureProvider<T>, A>(std::move(name), lifetime, std::move(retry)),
        _build(std::make_shared<const Build>(std::move(build))) {}

  FutureProvider<T> operator()(A argument) const {
    return this->member(argument, [build = _build, argument](Ref ref) { return (*build)(std::move(ref), argument); });
  }

 private:
  std::shared_ptr<const Build> _build;
};

// Stream providers keyed by an argument.
template <class T, class A>
class StreamProviderFamily : public detail::FamilyBase<StreamProvider<T>, A> {
 public:
  using Build = std::function<Stream<T>(Ref, const A&)>;
  StreamProviderFamily(std::string name, Build build, Lifetime lifetime = Lifetime::kept, RetryPolicy retry = {})
      : detail::FamilyBase<StreamProvider<T>, A>(std::move(name), lifetime, std::move(retry)),
        _build(std::make_shared<const Build>(std::move(build))) {}

  StreamProvider<T> operator()(A argument) const {
    return this->member(argument, [build = _build, argument](Ref ref) { return (*build)(std::move(ref), argument); });
  }

 private:
  std::shared_ptr<const Build> _build;
};

// A family served by a FamilyNotifier class N (its Arg is the argument type).
template <class N>
class NotifierProviderFamily : public detail::FamilyBase<NotifierProvider<N>, typename N::Arg> {
 public:
  explicit NotifierProviderFamily(std::string name, Lifetime lifetime = Lifetime::kept)
      : detail::FamilyBase<NotifierProvider<N>, typename N::Arg>(std::move(name), lifetime, RetryPolicy()) {}

  NotifierProvider<N> operator()(typename N::Arg argument) const { return this->member(std::move(argument), {}); }
};

// A family served by a FamilyAsyncNotifier or FamilyStreamNotifier class N.
template <class N>
class AsyncNotifierProviderFamily : public detail::FamilyBase<AsyncNotifierProvider<N>, typename N::Arg> {
 public:
  explicit AsyncNotifierProviderFamily(std::string name, Lifetime lifetime = Lifetime::kept, RetryPolicy retry = {})
      : detail::FamilyBase<AsyncNotifierProvider<N>, typename N::Arg>(std::move(name), lifetime, std::move(retry)) {}

  AsyncNotifierProvider<N> operator()(typename N::Arg argument) const { return this->member(std::move(argument), {}); }
};

template <class N>
using StreamNotifierProviderFamily = AsyncNotifierProviderFamily<N>;

}  // namespace korvel::container
