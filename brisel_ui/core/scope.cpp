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

}  // namespace

ScopeBase::ScopeBase(QWidget* host, QObject* owner) : QObject(owner ? owner : host), _host(host) {
  registry()[host].push_back(this);
}

ScopeBase::~ScopeBase() {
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

void ScopeBase::notifyDependents(const std::function<bool(ScopeAspects)>& affected) {
  for (auto& [watcher, aspects] : _dependents)
    if (affected(aspects)) watcher->scheduleRefresh();
}

ScopeWatcher::ScopeWatcher(QWidget* widget, std::function<void()> refresh)
    : QObject(widget), _widget(widget), _refresh(std::move(refresh)) {
  widget->installEventFilter(this);
}

ScopeWatcher::~ScopeWatcher() { forgetAll(); }

void ScopeWatcher::follow(Finder find, ScopeBase* scope, ScopeAspects aspects) {
  _dependencies.push_back({find, scope});
  if (scope) scope->_dependents[this] |= aspects;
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
  return std::any_of(_dependencies.begin(), _dependencies.end(),
                     [this](const Dependency& d) { return d.find(_widget) != d.scope.data(); });
}

bool ScopeWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _widget) {
    if (event->type() == QEvent::ParentChange) scheduleRefresh();
    // An ancestor may have moved while the widget was hidden; its show tells.
    else if (event->type() == QEvent::Show && nearestScopesChanged()) scheduleRefresh();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace brisel
