#include "platform/container/container.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "platform/async/microtask.h"
#include "platform/base/describe_error.h"
#include "platform/base/log.h"
#include "platform/base/soft_assert.h"

namespace korvel::container {

RetryPolicy defaultRetryPolicy() {
  return [](int retries, const std::exception_ptr& error) -> std::optional<std::chrono::milliseconds> {
    constexpr int kMaxRetries = 10;
    if (retries >= kMaxRetries) return std::nullopt;
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::logic_error&) {
      return std::nullopt;
    } catch (...) {
    }
    const auto delay = std::chrono::milliseconds(200) * (1 << std::min(retries, 5));
    return delay;
  };
}

void throwMustBeOverridden(const Ref& ref) {
  throw StateError(ref.providerName() + " must be overridden before it is read");
}

detail::ElementBase& Ref::element() const {
  if (!_state || !_state->alive || !_state->element) throw StateError("a Ref was used after its build ended");
  return *_state->element;
}

detail::Dependency& Ref::watchSource(const ProviderBase& provider, bool plain) const {
  detail::ElementBase& self = element();
  detail::ElementBase& source = self.container().elementFor(provider);
  if (&source == &self) throw StateError(self.describe() + " cannot watch itself");
  source.refresh();
  return self.addDependency(source, plain);
}

void Ref::keepAliveFor(std::chrono::milliseconds duration) const {
  detail::ElementBase& self = element();
  KeepAliveLink link = self.keepAlive();
  auto timer = std::make_shared<Subscription>(
      self.container().clock().startTimer(duration, [link]() mutable { link.close(); }));
  self.onDispose([timer] { timer->cancel(); });
}

namespace detail {

void reportCallbackFailure(const std::string& where, std::exception_ptr error) {
  platformLog(LogSeverity::warning, where + " failed: " + describeError(error));
}

// ---- ProviderMeta ----

bool hasProviderName(const std::string& name) {
  constexpr std::string_view kSuffix = "Provider";
  return name.size() > kSuffix.size() && name.ends_with(kSuffix);
}

std::shared_ptr<const ArgumentBase> shareArgument(const ArgumentBase* argument) {
  return std::shared_ptr<const ArgumentBase>(argument);
}

ProviderMeta::ProviderMeta(std::string name, Lifetime lifetime, RetryPolicy retry, ElementRecipe recipe)
    : _name(std::move(name)), _text(_name), _lifetime(lifetime), _retry(std::move(retry)), _recipe(std::move(recipe)),
      _hash(std::hash<const void*>{}(this)) {
  KORVEL_SOFT_ASSERT(hasProviderName(_name));
}

ProviderMeta::ProviderMeta(std::shared_ptr<const FamilyMeta> family, std::shared_ptr<const ArgumentBase> argument,
                           std::string text)
    : _name(family->name), _text(std::move(text)), _lifetime(family->lifetime), _retry(family->retry),
      _family(std::move(family)), _argument(std::move(argument)) {
  _hash = std::hash<const void*>{}(_family.get()) * 31 + _argument->hash();
}

ProviderMeta::~ProviderMeta() = default;

bool ProviderMeta::sameProvider(const ProviderMeta& other) const {
  if (this == &other) return true;
  if (identity() != other.identity()) return false;
  if (!_argument || !other._argument) return false;
  return _argument->equals(*other._argument);
}

std::shared_ptr<const ProviderMeta> makeProviderMeta(std::string name, Lifetime lifetime, RetryPolicy retry,
                                                     ElementRecipe recipe) {
  return std::make_shared<const ProviderMeta>(std::move(name), lifetime, std::move(retry), std::move(recipe));
}

std::shared_ptr<const ProviderMeta> makeNotifierMeta(std::string&& name, Lifetime lifetime,
                                                     NotifierCore* (*makeNotifier)()) {
  return makeProviderMeta(std::move(name), lifetime, RetryPolicy(), ElementRecipe{nullptr, makeNotifier});
}

std::shared_ptr<const ProviderMeta> makeMemberMeta(std::shared_ptr<const FamilyMeta> family,
                                                   std::shared_ptr<const ArgumentBase> argument, std::string text) {
  return std::make_shared<const ProviderMeta>(std::move(family), std::move(argument), std::move(text));
}

// ---- KeepAliveState ----

void KeepAliveState::close() {
  ElementBase* owner = std::exchange(element, nullptr);
  if (!owner) return;
  auto& links = owner->_links;
  links.erase(std::remove_if(links.begin(), links.end(), [this](const auto& link) { return link.get() == this; }),
              links.end());
  if (!owner->isUsed()) owner->scheduleDisposeCheck();
}

// ---- ElementBase ----

ElementBase::ElementBase(ProviderContainer& container, std::shared_ptr<const ProviderMeta> meta)
    : _container(&container), _meta(std::move(meta)) {}

ElementBase::~ElementBase() {
  // Normally disposed by the container first; this only guards external handles.
  for (SubscriptionNode* node : _subscriptions)
    if (node) node->_element = nullptr;
}

bool ElementBase::isUsed() const {
  return _meta->lifetime() == Lifetime::kept || !_dependents.empty() || _liveSubscriptions > 0 || !_links.empty();
}

void ElementBase::refresh() {
  if (_status == Status::clean || _disposed) return;
  if (_building) throw StateError(describe() + " depends on itself");
  if (_status == Status::check) {
    for (std::size_t i = 0; i < _dependencies.size(); ++i) {
      Dependency* dependency = _dependencies[i].get();
      ElementBase* source = dependency->source;
      if (!source) {
        _status = Status::dirty;
        break;
      }
      const auto builds = _buildCount;
      source->refresh();
      // A listener may have rebuilt or invalidated this element meanwhile.
      if (_buildCount != builds) {
        refresh();
        return;
      }
      if (_status != Status::check) break;
      const bool changed =
          dependency->check ? dependency->check->changed(*source) : source->_version != dependency->seenVersion;
      if (changed) {
        _status = Status::dirty;
        break;
      }
    }
    if (_status == Status::check) _status = Status::clean;
    if (_status == Status::clean) return;
  }
  rebuild();
}

void ElementBase::rebuild() {
  endBuildScope();
  ++_buildCount;
  _status = Status::clean;
  // Nobody kept the previous build's Ref (or a flag of it): reuse it instead of allocating.
  if (_ref && _ref.use_count() == 1) _ref->alive = true;
  else _ref = std::make_shared<RefState>();
  _ref->element = this;
  _ref->firstBuild = _buildCount == 1;
  _ref->reload = std::exchange(_reloadRequested, false);
  Ref ref(_ref);
  _building = true;
  try {
    performBuild(ref);
  } catch (...) {
    // performBuild stores build failures itself; this only keeps the flag honest.
    _building = false;
    throw;
  }
  _building = false;
  publishBuild();
  if (_status != Status::clean && hasSubscriptions()) _container->scheduleRefresh(*this);
  // The previous build's keep-alive links are gone; without a new one it may be unused now.
  if (!isUsed()) scheduleDisposeCheck();
}

void ElementBase::invalidate(bool asReload) {
  if (_disposed) return;
  if (asReload) _reloadRequested = true;
  if (_building) {
    _status = Status::dirty;
    return;
  }
  markStale(Status::dirty);
}

void ElementBase::markStale(Status status) {
  if (_disposed || _status >= status) return;
  const bool wasClean = _status == Status::clean;
  _status = status;
  if (wasClean)
    for (std::size_t i = 0; i < _dependents.size(); ++i) _dependents[i]->dependent->markStale(Status::check);
  if (hasSubscriptions()) _container->scheduleRefresh(*this);
}

void ElementBase::stateChanged() {
  ++_version;
  for (std::size_t i = 0; i < _dependents.size(); ++i) _dependents[i]->dependent->markStale(Status::check);
}

Dependency& ElementBase::addDependency(ElementBase& source, bool plain) {
  if (plain) {
    for (auto& existing : _dependencies)
      if (existing->plain && existing->source == &source) return *existing;
  }
  auto dependency = std::make_unique<Dependency>();
  dependency->source = &source;
  dependency->dependent = this;
  dependency->seenVersion = source._version;
  dependency->plain = plain;
  dependency->slot = source._dependents.size();
  source._dependents.push_back(dependency.get());
  _dependencies.push_back(std::move(dependency));
  return *_dependencies.back();
}

void ElementBase::removeDependent(Dependency& dependency) {
  const std::size_t slot = dependency.slot;
  Dependency* last = _dependents.back();
  _dependents[slot] = last;
  last->slot = slot;
  _dependents.pop_back();
  if (!isUsed()) scheduleDisposeCheck();
}

void ElementBase::detachDependencies() {
  auto dependencies = std::move(_dependencies);
  _dependencies.clear();
  for (auto& dependency : dependencies)
    if (dependency->source) dependency->source->removeDependent(*dependency);
}

void ElementBase::addSubscription(SubscriptionNode& node) {
  node._element = this;
  node._slot = _subscriptions.size();
  _subscriptions.push_back(&node);
  ++_liveSubscriptions;
  // A stale element (invalidated during its own build, say) is brought up to date for it.
  if (_status != Status::clean && !_building) _container->scheduleRefresh(*this);
}

void ElementBase::removeSubscription(SubscriptionNode& node) {
  ElementBase* element = std::exchange(node._element, nullptr);
  if (!element) return;
  element->_subscriptions[node._slot] = nullptr;
  --element->_liveSubscriptions;
  ++element->_holes;
  element->compactSubscriptions();
  if (!element->isUsed()) element->scheduleDisposeCheck();
}

void ElementBase::closeSubscription(std::unique_ptr<SubscriptionNode> node) {
  ElementBase* element = node->_element;
  removeSubscription(*node);
  if (element && element->_notifyDepth > 0) element->_retired.push_back(std::move(node));
}

void ElementBase::compactSubscriptions() {
  // Closed listeners leave holes so that a notification in progress keeps its positions;
  // the list is compacted once no notification runs and holes make up half of it.
  if (_notifyDepth > 0 || _holes == 0 || _holes * 2 < _subscriptions.size()) return;
  std::size_t out = 0;
  for (SubscriptionNode* node : _subscriptions) {
    if (!node) continue;
    node->_slot = out;
    _subscriptions[out++] = node;
  }
  _subscriptions.resize(out);
  _holes = 0;
}

Ref ElementBase::currentRef() { return Ref(_ref); }

Subscription attachListener(ElementBase& element, std::unique_ptr<SubscriptionNode> node, bool fireImmediately) {
  SubscriptionNode* raw = node.get();
  element.addSubscription(*raw);
  Subscription subscription(ListenCancel{std::move(node)});
  if (fireImmediately) raw->fireCurrent(element);
  return subscription;
}

void ElementBase::forEachSubscription(void (*fn)(SubscriptionNode& node, const void* context),
                                      const void* context) {
  const auto version = _version;
  ++_notifyDepth;
  const std::size_t count = _subscriptions.size();
  for (std::size_t i = 0; i < count && _version == version && !_disposed; ++i) {
    if (SubscriptionNode* node = _subscriptions[i]) {
      try {
        fn(*node, context);
      } catch (...) {
        reportCallbackFailure("listener of " + describe(), std::current_exception());
      }
    }
  }
  --_notifyDepth;
  compactSubscriptions();
  if (_notifyDepth == 0) _retired.clear();
}

void ElementBase::onDispose(std::function<void()> fn) { _disposers.push_back(std::move(fn)); }

void ElementBase::ownSubscription(Subscription subscription) { _ownedSubscriptions.push_back(std::move(subscription)); }

KeepAliveLink ElementBase::keepAlive() {
  auto state = std::make_shared<KeepAliveState>();
  state->element = this;
  _links.push_back(state);
  return KeepAliveLink(std::move(state));
}

void ElementBase::endBuildScope() {
  if (_ref) {
    _ref->alive = false;
    _ref->element = nullptr;
  }
  for (auto& link : std::exchange(_links, {})) link->element = nullptr;
  for (auto& fn : std::exchange(_disposers, {})) {
    try {
      fn();
    } catch (...) {
      reportCallbackFailure("onDispose of " + describe(), std::current_exception());
    }
  }
  std::exchange(_ownedSubscriptions, {}).clear();
  detachDependencies();
}

void ElementBase::scheduleDisposeCheck() {
  if (_disposed || _disposeCheckScheduled || _meta->lifetime() == Lifetime::kept) return;
  _disposeCheckScheduled = true;
  std::weak_ptr<ElementBase> weak = weak_from_this();
  async::scheduleMicrotask([weak] {
    if (auto element = weak.lock()) element->checkDispose();
  });
}

void ElementBase::checkDispose() {
  _disposeCheckScheduled = false;
  if (_disposed || _building || isUsed()) return;
  auto keep = shared_from_this();
  dispose();
  _container->_elements.erase(metaKey());
}

void ElementBase::dispose() {
  if (_disposed) return;
  _disposed = true;
  _life->alive = false;
  endBuildScope();
  onDisposed();
  for (SubscriptionNode* node : _subscriptions)
    if (node) node->_element = nullptr;
  _subscriptions.clear();
  _liveSubscriptions = 0;
  _holes = 0;
  // Only a container teardown disposes an element that others still watch.
  for (Dependency* dependency : _dependents) dependency->source = nullptr;
  _dependents.clear();
}

}  // namespace detail

// ---- ProviderContainer ----

ProviderContainer::ProviderContainer(std::vector<Override> overrides, ProviderContainer* parent, async::Clock* clock)
    : _parent(parent), _clock(clock ? clock : parent ? parent->_clock : &async::Clock::system()) {
  for (auto& override : overrides) {
    const detail::ProviderMeta* key = override.meta().get();
    if (!_overrides.emplace(key, std::move(override)).second)
      throw std::invalid_argument(key->text() + " is overridden twice");
  }
  if (_parent) ++_parent->_children;
}

ProviderContainer::~ProviderContainer() {
  *_alive = false;
  KORVEL_SOFT_ASSERT(_children == 0);
  _tearingDown = true;
  // Dispose everything first (elements may watch one another), then free it. onDispose
  // callbacks may still read existing providers but create none.
  while (!_elements.empty()) {
    std::vector<std::shared_ptr<detail::ElementBase>> all;
    all.reserve(_elements.size());
    for (auto& [key, element] : _elements) all.push_back(element);
    for (auto& element : all) element->dispose();
    _elements.clear();
  }
  if (_parent) --_parent->_children;
}

detail::ElementBase* ProviderContainer::existing(const detail::ProviderMeta& meta) const {
  if (auto it = _elements.find(&meta); it != _elements.end()) return it->second.get();
  if (_parent && !_overrides.contains(&meta)) return _parent->existing(meta);
  return nullptr;
}

detail::ElementBase& ProviderContainer::elementFor(const ProviderBase& provider) {
  const auto& meta = provider.meta();
  if (auto it = _elements.find(meta.get()); it != _elements.end()) return *it->second;
  auto overridden = _overrides.find(meta.get());
  if (overridden == _overrides.end() && _parent) return _parent->elementFor(provider);
  if (_tearingDown) throw StateError(provider.toString() + " was read while its container is being destroyed");
  std::shared_ptr<const detail::Builder> build =
      overridden != _overrides.end() ? overridden->second.build() : nullptr;
  auto element = meta->createElement(*this, meta, std::move(build));
  auto* raw = element.get();
  _elements.emplace(raw->metaKey(), std::move(element));
  raw->scheduleDisposeCheck();
  return *raw;
}

detail::ElementBase& ProviderContainer::refreshed(const ProviderBase& provider) {
  detail::ElementBase& element = elementFor(provider);
  element.refresh();
  return element;
}

void ProviderContainer::invalidate(const ProviderBase& provider, bool asReload) {
  if (detail::ElementBase* element = existing(*provider.meta())) element->invalidate(asReload);
}

bool ProviderContainer::exists(const ProviderBase& provider) const { return existing(*provider.meta()) != nullptr; }

void ProviderContainer::scheduleRefresh(detail::ElementBase& element) {
  if (element.refreshQueued) return;
  element.refreshQueued = true;
  _refreshQueue.push_back(element.weak_from_this());
  if (_flushScheduled) return;
  _flushScheduled = true;
  std::weak_ptr<bool> alive = _alive;
  async::scheduleMicrotask([alive, this] {
    if (alive.lock()) flush();
  });
}

void ProviderContainer::flush() {
  // Elements queued while flushing are picked up by the same loop.
  for (std::size_t i = 0; i < _refreshQueue.size(); ++i) {
    auto element = _refreshQueue[i].lock();
    if (!element) continue;
    element->refreshQueued = false;
    if (element->isDisposed() || !element->hasSubscriptions()) continue;
    try {
      element->refresh();
    } catch (...) {
      detail::reportCallbackFailure("refresh of " + element->describe(), std::current_exception());
    }
  }
  _refreshQueue.clear();
  _flushScheduled = false;
}

}  // namespace korvel::container

namespace korvel::container::detail {

const RetryPolicy& fallbackRetryPolicy() {
  static const RetryPolicy policy = defaultRetryPolicy();
  return policy;
}

}  // namespace korvel::container::detail
