#include "brisel_ui/core/focus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

#include "brisel_ui/core/focus_moved_by_key.h"
#include "brisel_ui/core/scope.h"

namespace brisel {

namespace {

// Whether remote-control navigation is on below an adapter. Readers are never refreshed by
// it: the flag is fixed for the adapter's life.
class RemoteScope final : public InheritedValue<RemoteScope, bool, NeverNotify> {
 public:
  using InheritedValue::InheritedValue;
};

// The object of type T among the widget's own children, if any.
template <class T>
T* directChild(const QWidget* widget) {
  for (QObject* child : widget->children())
    if (auto* t = dynamic_cast<T*>(child)) return t;
  return nullptr;
}

bool takesTabFocus(const QWidget* w) {
  return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled() && !w->isWindow();
}

// A scope that skips traversal lies between `node` (included) and `stop` (excluded).
bool passesSkippingScope(const QWidget* node, const QWidget* stop) {
  for (const QWidget* w = node; w && w != stop; w = w->parentWidget()) {
    const auto* scope = directChild<FocusScope>(w);
    if (scope && scope->options().skipTraversal) return true;
  }
  return false;
}

std::optional<TraversalDirection> arrowDirection(int key) {
  switch (key) {
    case Qt::Key_Up: return TraversalDirection::up;
    case Qt::Key_Right: return TraversalDirection::right;
    case Qt::Key_Down: return TraversalDirection::down;
    case Qt::Key_Left: return TraversalDirection::left;
    default: return std::nullopt;
  }
}

QWidget* pick(const QWidget* current, const std::vector<QWidget*>& candidates, TraversalDirection direction,
              std::optional<std::size_t> (*picker)(const QRectF&, TraversalDirection, std::span<const QRectF>)) {
  std::vector<QRectF> rects;
  rects.reserve(candidates.size());
  for (const QWidget* c : candidates) rects.push_back(DirectionalTraversalPolicy::rectOf(c));
  const auto index = picker(DirectionalTraversalPolicy::rectOf(current), direction, rects);
  return index ? candidates[*index] : nullptr;
}

}  // namespace

// ---- FocusScope ----

FocusScope::FocusScope(QWidget* host, Options options) : QObject(host), _host(host), _options(options) {}

FocusScope* FocusScope::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* scope = directChild<FocusScope>(w)) return scope;
  return nullptr;
}

FocusScope* FocusScope::enclosingScope() const { return of(_host->parentWidget()); }

bool FocusScope::isRoot() const { return _host->isWindow(); }

std::vector<QWidget*> FocusScope::traversalDescendants() const {
  std::vector<QWidget*> out;
  if (!_options.canRequestFocus) return out;
  for (QWidget* w : _host->findChildren<QWidget*>())
    if (takesTabFocus(w)) out.push_back(w);
  return out;
}

// ---- DirectionalTraversalPolicy ----

QRectF DirectionalTraversalPolicy::rectOf(const QWidget* widget) {
  return QRectF(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

void DirectionalTraversalPolicy::requestFocus(QWidget* node, TraversalDirection) {
  node->setFocus(Qt::OtherFocusReason);
  // Scrolling the least that shows the node keeps it at the start of the view when moving
  // up or left and at the end when moving down or right.
  for (QWidget* p = node->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(node))
      area->ensureWidgetVisible(node, 0, 0);
}

DirectionalTraversalPolicy::ScopeHistory& DirectionalTraversalPolicy::historyOf(FocusScope* scope) {
  std::erase_if(_histories, [](const ScopeHistory& h) { return !h.scope; });
  for (ScopeHistory& h : _histories)
    if (h.scope == scope) return h;
  _histories.push_back({scope, {}});
  return _histories.back();
}

void DirectionalTraversalPolicy::invalidateScopeData(const FocusScope* scope) {
  std::erase_if(_histories, [scope](const ScopeHistory& h) { return !h.scope || h.scope == scope; });
}

bool DirectionalTraversalPolicy::retrace(FocusScope* scope, TraversalDirection direction) {
  ScopeHistory& history = historyOf(scope);
  if (history.moves.empty() || history.moves.front().direction == direction) return false;
  if (isVertical(history.moves.front().direction) != isVertical(direction)) {
    // A turn onto the other axis starts a new run.
    invalidateScopeData(scope);
    return false;
  }
  QPointer<QWidget> back = history.moves.back().from;
  history.moves.pop_back();
  if (!back || !takesTabFocus(back) || FocusScope::of(back) != scope) {
    invalidateScopeData(scope);
    return false;
  }
  requestFocus(back, direction);
  return true;
}

bool DirectionalTraversalPolicy::inDirection(QWidget* current, TraversalDirection direction) {
  return moveInScope(current, direction);
}

bool DirectionalTraversalPolicy::moveInScope(QWidget* current, TraversalDirection direction) {
  if (!current) return false;
  FocusScope* scope = FocusScope::of(current);
  if (retrace(scope, direction)) return true;

  QWidget* container = scope ? scope->host() : current->window();
  std::vector<QWidget*> candidates;
  std::vector<QWidget*> inside;
  if (scope) inside = scope->traversalDescendants();
  else for (QWidget* w : container->findChildren<QWidget*>()) inside.push_back(w);
  for (QWidget* w : inside)
    if (w != current && takesTabFocus(w) && !passesSkippingScope(w, container)) candidates.push_back(w);

  QWidget* found = pick(current, candidates, direction, &pickInScope);
  if (!found) return false;
  historyOf(scope).moves.push_back({direction, current});
  requestFocus(found, direction);
  return true;
}

// ---- PageTraversalPolicy ----

QWidget* PageTraversalPolicy::searchPage(QWidget* current, const FocusScope* nearest, TraversalDirection direction) {
  const QWidget* inner = nearest->host();
  for (const FocusScope* scope = nearest->enclosingScope(); scope && !scope->isRoot();
       scope = scope->enclosingScope()) {
    std::vector<QWidget*> candidates;
    for (QWidget* c : scope->traversalDescendants()) {
      // Nothing inside the scope already searched, nor the path down to it.
      if (c == inner || inner->isAncestorOf(c) || c->isAncestorOf(inner)) continue;
      if (passesSkippingScope(c, scope->host())) continue;
      candidates.push_back(c);
    }
    if (QWidget* found = pick(current, candidates, direction, &pickOnPage)) return found;
  }
  return nullptr;
}

bool PageTraversalPolicy::inDirection(QWidget* current, TraversalDirection direction) {
  if (!current) return false;
  FocusScope* nearest = FocusScope::of(current);
  if (!nearest) return moveInScope(current, direction);
  if (moveInScope(current, direction)) return true;

  QWidget* found = searchPage(current, nearest, direction);
  if (!found) return false;
  invalidateScopeData(nearest);
  FocusScope* foundScope = FocusScope::of(found);
  if (FocusTraversalGroup* group = FocusTraversalGroup::of(found); group && foundScope)
    group->policy().invalidateScopeData(foundScope);
  requestFocus(found, direction);
  return true;
}

// ---- FocusTraversalGroup, PageFocusScope ----

FocusTraversalGroup::FocusTraversalGroup(QWidget* host, std::unique_ptr<DirectionalTraversalPolicy> policy)
    : QObject(host), _policy(std::move(policy)) {}

FocusTraversalGroup::~FocusTraversalGroup() = default;

FocusTraversalGroup* FocusTraversalGroup::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* group = directChild<FocusTraversalGroup>(w)) return group;
  return nullptr;
}

PageFocusScope::PageFocusScope(QWidget* page) : QObject(page), _scope(new FocusScope(page)) {
  new FocusTraversalGroup(page, std::make_unique<PageTraversalPolicy>());
}

// ---- RemoteFocusAdapter ----

RemoteFocusAdapter::RemoteFocusAdapter(QWidget* host, bool remote) : QObject(host) {
  FocusMovedByKey::instance().acquire();
  new RemoteScope(host, remote, this);
}

RemoteFocusAdapter::~RemoteFocusAdapter() { FocusMovedByKey::instance().release(); }

bool isRemoteOf(ScopeWatcher& watcher) {
  const bool* remote = RemoteScope::maybeOf(watcher);
  return remote && *remote;
}

// ---- DirectionalFocusKeys ----

DirectionalFocusKeys::DirectionalFocusKeys(QWidget* root) : QObject(root), _root(root) {
  QCoreApplication::instance()->installEventFilter(this);
}

DirectionalFocusKeys::~DirectionalFocusKeys() {
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool DirectionalFocusKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const auto direction = arrowDirection(key->key());
  QWidget* focus = QApplication::focusWidget();
  if (!direction || !focus || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
    return QObject::eventFilter(watched, event);
  auto* receiver = static_cast<QWidget*>(watched);
  // A key event reaches the focused control first and then, while unused, each parent.
  if (receiver == focus) {
    _declined = nullptr;
    return false;
  }
  if (event == _declined || !receiver->isAncestorOf(focus) || !(focus == _root || _root->isAncestorOf(focus)))
    return false;
  FocusTraversalGroup* group = FocusTraversalGroup::of(focus);
  DirectionalTraversalPolicy& policy = group ? group->policy() : _fallback;
  if (policy.inDirection(focus, *direction)) {
    event->accept();
    return true;
  }
  _declined = event;
  return false;
}

}  // namespace brisel
