#include "brisel_ui/core/scope.h"

#include <QEvent>
#include <QHash>
#include <QMetaObject>
#include <QWidget>
#include <algorithm>

namespace brisel {

namespace {

// Scopes by host widget. Lookups walk the parent chain and ask this at each step.
QHash<const QWidget*, std::vector<ScopeBase*>>& registry() {
  static QHash<const QWidget*, std::vector<ScopeBase*>> scopes;
  return scopes;
}

// Counts every scope made or gone: while it stands, the same chain of parents finds the same scopes.
std::uint64_t registryGeneration = 0;

}  // namespace

ScopeBase::ScopeBase(QWidget* host, ScopeKey key, QObject* owner)
    : QObject(owner ? owner : host), _host(host), _key(key) {
  registry()[host].push_back(this);
  ++registryGeneration;
}

ScopeBase::~ScopeBase() {
  ++registryGeneration;
  auto it = registry().find(_host);
  if (it != registry().end()) {
    std::erase(it.value(), this);
    if (it.value().empty()) registry().erase(it);
  }
  // Readers fall back to whatever lies above, on their next refresh.
  auto dependents = std::exchange(_dependents, {});
  for (auto& [watcher, aspects] : dependents) watcher->scopeGone(this);
}

const QWidget* ScopeBase::parentOf(const QWidget* widget) { return widget ? widget->parentWidget() : nullptr; }

const std::vector<ScopeBase*>& ScopeBase::hostedBy(const QWidget* widget) {
  static const std::vector<ScopeBase*> kNone;
  auto it = registry().constFind(widget);
  return it == registry().constEnd() ? kNone : it.value();
}

ScopeBase* ScopeBase::nearestOf(const QWidget* widget, ScopeKey key) {
  for (const QWidget* p = parentOf(widget); p; p = parentOf(p))
    for (ScopeBase* scope : hostedBy(p))
      if (scope->_key == key) return scope;
  return nullptr;
}

void ScopeBase::notifyDependents(const std::function<bool(ScopeAspects)>& affected) {
  for (auto& [watcher, aspects] : _dependents)
    if (affected(aspects)) watcher->scheduleRefresh();
}

ScopeWatcher::ScopeWatcher(QWidget* widget, std::function<void()> refresh)
    : QObject(widget), _widget(widget), _refresh(std::move(refresh)) {
  widget->installEventFilter(this);
}

ScopeWatcher::~ScopeWatcher() { forgetAll(); }

void ScopeWatcher::follow(ScopeKey key, ScopeBase* scope, ScopeAspects aspects) {
  // A refresh that reads one kind of scope many times keeps it once.
  if (std::none_of(_dependencies.begin(), _dependencies.end(),
                   [key, scope](const Dependency& d) { return d.key == key && d.scope == scope; }))
    _dependencies.push_back({key, scope});
  if (scope) scope->_dependents[this] |= aspects;
  // Read under whatever parents stand now; the refresh it belongs to remembers them.
  _chainGeneration = ~std::uint64_t(0);
}

void ScopeWatcher::forgetAll() {
  for (const Dependency& d : _dependencies)
    if (d.scope) d.scope->_dependents.erase(this);
  _dependencies.clear();
}

void ScopeWatcher::scopeGone(ScopeBase* scope) {
  for (Dependency& d : _dependencies)
    if (d.scope == scope) d.scope = nullptr;
  scheduleRefresh();
}

void ScopeWatcher::refreshNow() {
  _scheduled = false;
  forgetAll();
  ++_refreshCount;
  if (_refresh) _refresh();
  rememberChain();
}

void ScopeWatcher::rememberChain() const {
  _chain.clear();
  for (const QWidget* p = ScopeBase::parentOf(_widget); p; p = ScopeBase::parentOf(p)) _chain.push_back(p);
  _chainGeneration = registryGeneration;
}

bool ScopeWatcher::chainUnchanged() const {
  if (_chainGeneration != registryGeneration) return false;
  std::size_t i = 0;
  for (const QWidget* p = ScopeBase::parentOf(_widget); p; p = ScopeBase::parentOf(p), ++i)
    if (i >= _chain.size() || _chain[i] != p) return false;
  return i == _chain.size();
}

void ScopeWatcher::scheduleRefresh() {
  if (_scheduled) return;
  _scheduled = true;
  // Dropped with the watcher if the widget goes first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (_scheduled) refreshNow();
      },
      Qt::QueuedConnection);
}

bool ScopeWatcher::nearestScopesChanged() const {
  // The same parents and no scope made or gone since the last look: the same scopes. Pointer
  // steps only, where the full look asks the registry at every step.
  if (chainUnchanged()) return false;
  const bool changed = nearestScopesDiffer();
  if (!changed) rememberChain();
  return changed;
}

bool ScopeWatcher::nearestScopesDiffer() const {
  const std::size_t count = _dependencies.size();
  if (count > 64)
    return std::any_of(_dependencies.begin(), _dependencies.end(),
                       [this](const Dependency& d) { return ScopeBase::nearestOf(_widget, d.key) != d.scope.data(); });
  // One walk up for all of them; a bit stays set until its dependency meets a scope of its kind.
  std::uint64_t open = count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
  for (const QWidget* p = ScopeBase::parentOf(_widget); p && open; p = ScopeBase::parentOf(p))
    for (ScopeBase* scope : ScopeBase::hostedBy(p))
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t bit = std::uint64_t(1) << i;
        if (!(open & bit) || _dependencies[i].key != scope->_key) continue;
        if (_dependencies[i].scope.data() != scope) return true;
        open &= ~bit;
      }
  // Those still open found nothing above: a change if they had read a scope.
  for (std::size_t i = 0; i < count; ++i)
    if ((open >> i & 1) && _dependencies[i].scope) return true;
  return false;
}

bool ScopeWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _widget) {
    if (event->type() == QEvent::ParentChange) scheduleRefresh();
    // An ancestor may have moved while the widget was hidden; its show tells.
    else if (event->type() == QEvent::Show && nearestScopesChanged())
      scheduleRefresh();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace brisel
