#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "brisel_ui/overlays/popup_menu_model.h"

class QKeyEvent;

namespace brisel {

class AnchoredPopup;
class ScopeWatcher;

// The context menu of a widget, kept by an object rather than a widget of its own: a right
// click on the host opens it at the pointer; the Menu key or Shift+F10 while focus is inside
// opens it at the host's centre, keeping the host itself uncovered. Without entries, or while
// the enclosing list sorts, it offers nothing and lets those keys pass. A widget shown many
// times over (a card of a grid) holds one on itself; the region below wraps a child in one.
class ContextMenuHook : public QObject {
 public:
  explicit ContextMenuHook(QWidget* host);
  ~ContextMenuHook() override;

  void setEntries(std::vector<PopupMenuItem> entries);
  const std::vector<PopupMenuItem>& entries() const { return _entries; }
  bool isMenuEnabled() const;
  // The menu shown now, if any.
  AnchoredPopup* menu() const;
  // `avoid`: the popup keeps clear of the host.
  void showMenu(QPoint globalPos, bool avoid = false);
  void hideMenu();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();

  QWidget* _host;
  std::vector<PopupMenuItem> _entries;
  QPointer<AnchoredPopup> _menu;
  ScopeWatcher* _watcher;
  bool _sorting = false;
};

// Gives its child a context menu, the kit's popup menu below the point (see ContextMenuHook).
class ContextMenuRegion : public QWidget {
 public:
  explicit ContextMenuRegion(QWidget* parent = nullptr);
  ~ContextMenuRegion() override;

  void setEntries(std::vector<PopupMenuItem> entries) { _hook->setEntries(std::move(entries)); }
  const std::vector<PopupMenuItem>& entries() const { return _hook->entries(); }
  // Takes ownership.
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }

  bool isMenuEnabled() const { return _hook->isMenuEnabled(); }
  AnchoredPopup* menu() const { return _hook->menu(); }
  void showMenu(QPoint globalPos, bool avoid = false) { _hook->showMenu(globalPos, avoid); }
  void hideMenu() { _hook->hideMenu(); }

  QSize sizeHint() const override;
  // A row that wraps its text is as tall inside the region as outside it.
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QPointer<QWidget> _child;
  ContextMenuHook* _hook;
};

// Whether a key event opens a context menu: the Menu key, or F10 with Shift.
bool isContextMenuKey(const QKeyEvent& event);

// Shows `entries` as the kit's popup menu below `globalPos`, keeping clear of `avoid` (global
// coordinates) when given; not `modal`, it leaves the keyboard focus where it is.
AnchoredPopup* showContextMenu(QWidget* host, QPoint globalPos, std::vector<PopupMenuItem> entries,
                               std::optional<QRectF> avoid = std::nullopt, bool modal = true);

}  // namespace brisel
