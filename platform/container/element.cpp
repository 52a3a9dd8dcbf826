// The untyped parts of the elements of the synchronous kinds, of the notifiers, of the
// listeners and of the declarations: compiled once here rather than in every provider type.

#include "platform/container/element.h"

#include "platform/base/soft_assert.h"
#include "platform/container/async_element.h"
#include "platform/container/notifier.h"
#include "platform/container/providers.h"

namespace korvel::container::detail {

Builder::~Builder() = default;

std::shared_ptr<const Builder> shareBuilder(const Builder* builder) { return std::shared_ptr<const Builder>(builder); }

namespace {

class SeedBuild final : public Builder {
 public:
  explicit SeedBuild(std::unique_ptr<StateBox> seed) : _seed(std::move(seed)) {}
  void run(StateElement& element, const Ref&) const override { element.storeBuilt(_seed->copy()); }

 private:
  std::unique_ptr<StateBox> _seed;
};

}  // namespace

Override seedOverride(const ProviderBase& provider, std::unique_ptr<StateBox> seed) {
  return Override(provider, shareBuilder(new SeedBuild(std::move(seed))));
}

// ---- declarations ----

std::shared_ptr<ElementBase> ProviderMeta::createElement(ProviderContainer& container,
                                                         std::shared_ptr<const ProviderMeta> self,
                                                         std::shared_ptr<const Builder> override) const {
  const ElementRecipe& made = recipe();
  std::shared_ptr<const Builder> build = override ? std::move(override) : made.build;
  std::shared_ptr<NotifierCore> notifier;
  if (made.makeNotifier) notifier.reset(made.makeNotifier());
  if (made.async)
    return std::make_shared<AsyncElement>(container, std::move(self), std::move(build), std::move(notifier),
                                          *made.async);
  return std::make_shared<StateElement>(container, std::move(self), std::move(build), std::move(notifier));
}

FamilyCore::FamilyCore(std::string name, Lifetime lifetime, RetryPolicy retry, ElementRecipe recipe)
    : _family(std::make_shared<const FamilyMeta>(
          FamilyMeta{std::move(name), lifetime, std::move(retry), std::move(recipe)})) {
  KORVEL_SOFT_ASSERT(hasProviderName(_family->name));
}

std::shared_ptr<const ProviderMeta> FamilyCore::memberMeta(std::shared_ptr<const ArgumentBase> argument,
                                                           std::string text) const {
  return makeMemberMeta(_family, std::move(argument), std::move(text));
}

// ---- StateElement ----

StateElement::StateElement(ProviderContainer& container, std::shared_ptr<const ProviderMeta> meta,
                           std::shared_ptr<const Builder> build, std::shared_ptr<NotifierCore> notifier)
    : ElementBase(container, std::move(meta)), _build(std::move(build)), _notifier(std::move(notifier)) {
  if (_notifier) NotifierAccess::attach(*_notifier, *this);
}

StateElement::~StateElement() = default;

const StateBox& StateElement::requireStateBox() const {
  if (_state) return *_state;
  if (_building && _previous) return *_previous;
  if (_error) std::rethrow_exception(_error);
  if (_building && _previousError) std::rethrow_exception(_previousError);
  throw StateError(describe() + " has no state yet");
}

void StateElement::setState(std::unique_ptr<StateBox> next) {
  if (isDisposed()) return;
  if (_building) {
    _state = std::move(next);
    _error = nullptr;
    return;
  }
  if (_state && _state->equals(*next)) return;
  std::unique_ptr<StateBox> previous = std::exchange(_state, std::move(next));
  _error = nullptr;
  stateChanged();
  notifyChange(previous.get());
}

void StateElement::storeBuilt(std::unique_ptr<StateBox> value) {
  _state = std::move(value);
  _error = nullptr;
}

void StateElement::storeBuildError(std::exception_ptr error) {
  _state.reset();
  _error = std::move(error);
}

void StateElement::beginBuild() {
  _previous = std::move(_state);
  _state.reset();
  _previousError = std::exchange(_error, nullptr);
}

void StateElement::runBuild(const Ref& ref) {
  if (_build) _build->run(*this, ref);
  else NotifierAccess::runBuild(*_notifier, *this);
}

void StateElement::performBuild(const Ref& ref) {
  beginBuild();
  try {
    runBuild(ref);
  } catch (...) {
    storeBuildError(std::current_exception());
  }
}

void StateElement::publishBuild() {
  std::unique_ptr<StateBox> previous = std::move(_previous);
  std::exception_ptr previousError = std::exchange(_previousError, nullptr);
  bool changed;
  if (_state && previous) changed = !previous->equals(*_state);
  else if (_error && previousError) changed = _error != previousError;
  else changed = _state || _error || previous || previousError;
  if (!changed) return;
  stateChanged();
  if (_state) notifyChange(previous.get());
  else if (_error) notifyError();
}

void StateElement::onDisposed() {
  if (_notifier) NotifierAccess::detach(*_notifier);
}

void StateElement::notifyChange(const StateBox* previous) {
  struct Change {
    const StateElement* element;
    const StateBox* previous;
  };
  const Change change{this, previous};
  forEachSubscription(
      [](SubscriptionNode& node, const void* context) {
        const auto& c = *static_cast<const Change*>(context);
        node.changed(c.previous, *c.element->_state);
      },
      &change);
}

void StateElement::notifyError() {
  const std::exception_ptr error = _error;
  forEachSubscription(
      [](SubscriptionNode& node, const void* context) {
        node.failed(*static_cast<const std::exception_ptr*>(context));
      },
      &error);
}

// ---- notifiers ----

NotifierCore::~NotifierCore() = default;

ElementBase& NotifierCore::element() const {
  if (!mounted() || !_element) throw StateError("a notifier was used after its provider was disposed");
  return *_element;
}

const StateBox& NotifierCore::currentState() const {
  auto& state = stateElement(element());
  if (!state.isBuilding()) state.refresh();
  return state.requireStateBox();
}

void NotifierCore::storeState(std::unique_ptr<StateBox> next) {
  if (!mounted()) return;
  stateElement(element()).setState(std::move(next));
}

void NotifierAccess::attach(NotifierCore& notifier, ElementBase& element) {
  notifier._element = &element;
  notifier._life = element.lifeToken();
  notifier._argument = element.meta().sharedArgument();
}

// ---- listeners ----

ListenerNode::ListenerNode(ErrorListener onError) : _onError(std::move(onError)) {}

ListenerNode::~ListenerNode() = default;

void ListenerNode::failed(const std::exception_ptr& error) {
  if (_onError) _onError(error);
  else reportCallbackFailure(element() ? element()->describe() : std::string("provider"), error);
}

void ListenerNode::fireCurrent(ElementBase& element) {
  auto& state = stateElement(element);
  if (state.hasState()) changed(nullptr, state.requireStateBox());
  else if (state.error()) failed(state.error());
}

// ---- dependency checks ----

namespace {

class NeverChangedCheck final : public DependencyCheck {
 public:
  bool changed(ElementBase&) override { return false; }
};

class FutureCheck final : public DependencyCheck {
 public:
  explicit FutureCheck(std::uint64_t generation) : _generation(generation) {}
  bool changed(ElementBase& source) override {
    return static_cast<AsyncElement&>(source).futureGeneration() != _generation;
  }

 private:
  std::uint64_t _generation;
};

}  // namespace

std::unique_ptr<DependencyCheck> neverChangedCheck() { return std::make_unique<NeverChangedCheck>(); }

std::unique_ptr<DependencyCheck> futureCheck(ElementBase& source) {
  return std::make_unique<FutureCheck>(static_cast<AsyncElement&>(source).futureGeneration());
}

}  // namespace korvel::container::detail
