#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>

class QWidget;

namespace brisel {

class ScopeWatcher;

// A layer over the page its host sits on (an open search, an edit mode): while it is there, a
// back request on that page closes the layer (`onExit`) instead of leaving the page; the newest
// layer goes first. It takes hold on the turn after it is made or moved, and lets go when it is
// destroyed (without calling `onExit`). When the page stops being the active one, the layer is
// closed through `onExit`.
class BackLayerScope final : public QObject {
 public:
  BackLayerScope(QWidget* host, std::function<void()> onExit);
  ~BackLayerScope() override;

  // Whether a back request would close this layer now.
  bool holds() const { return _entry; }

 private:
  friend bool closeInnermostBackLayer(QWidget* page);
  void sync();
  void removeEntry();
  // A back request took the layer off.
  void handleRemove();

  QWidget* _host;
  std::function<void()> _onExit;
  QPointer<ScopeWatcher> _watcher;
  QPointer<QWidget> _route;
  bool _synced = false;
  bool _active = true;
  bool _entry = false;
  std::uint64_t _order = 0;
  int _generation = 0;
};

// The page of the nearest navigator that `widget` sits on, or null.
QWidget* navigatorPageOf(QWidget* widget);

// Pops the page that `widget` sits on when it is still its navigator's current page (a page
// closed or covered meanwhile stays as it is); true when it popped.
bool popPageIfCurrent(QWidget* widget);

// Closes the newest back layer that holds on `page`; false when none does.
bool closeInnermostBackLayer(QWidget* page);

}  // namespace brisel
