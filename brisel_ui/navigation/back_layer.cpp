#include "brisel_ui/navigation/back_layer.h"

#include <QMetaObject>
#include <QWidget>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/core/scope.h"

namespace brisel {

namespace {

std::uint64_t nextOrder = 0;

}  // namespace

QWidget* navigatorPageOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (dynamic_cast<Navigator*>(w->parentWidget())) return w;
  return nullptr;
}

bool popPageIfCurrent(QWidget* widget) {
  if (!widget) return false;
  Navigator* navigator = Navigator::of(widget);
  QWidget* shown = navigatorPageOf(widget);
  if (!navigator || !shown || navigator->currentPage() != shown) return false;
  navigator->pop();
  return true;
}

BackLayerScope::BackLayerScope(QWidget* host, std::function<void()> onExit)
    : QObject(host), _host(host), _onExit(std::move(onExit)), _watcher(new ScopeWatcher(host, [this] { sync(); })) {
  sync();
}

BackLayerScope::~BackLayerScope() {
  ++_generation;
  removeEntry();
  delete _watcher.data();
}

void BackLayerScope::sync() {
  // Without a page scope the page counts as active.
  const bool active = PageActivityScope::valueOr(*_watcher, true);
  QWidget* route = navigatorPageOf(_host);
  if (_synced && route == _route && active == _active) return;
  _synced = true;
  removeEntry();
  _route = route;
  _active = active;
  const int generation = ++_generation;
  QMetaObject::invokeMethod(
      this,
      [this, generation] {
        if (generation != _generation) return;
        if (!_active) {
          if (_onExit) _onExit();
          return;
        }
        if (!_route) return;
        _entry = true;
        _order = ++nextOrder;
      },
      Qt::QueuedConnection);
}

void BackLayerScope::removeEntry() { _entry = false; }

void BackLayerScope::handleRemove() {
  _entry = false;
  if (_onExit) _onExit();
}

bool closeInnermostBackLayer(QWidget* page) {
  if (!page) return false;
  BackLayerScope* newest = nullptr;
  for (BackLayerScope* layer : childrenOfType<BackLayerScope>(page))
    if (layer->_entry && layer->_route == page && (!newest || layer->_order > newest->_order)) newest = layer;
  if (!newest) return false;
  newest->handleRemove();
  return true;
}

}  // namespace brisel
