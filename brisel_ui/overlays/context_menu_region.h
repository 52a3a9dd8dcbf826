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

// Gives its child a context menu, the kit's popup menu below the point: a right click opens
// it at the pointer; the Menu key or Shift+F10 while focus is inside opens it at the region's
// centre, keeping the region itself uncovered. Without entries, or while the enclosing list
// sorts, the region offers nothing and lets those keys pass.
class ContextMenuRegion : public QWidget {
 public:
  explicit ContextMenuRegion(QWidget* parent = nullptr);
  ~ContextMenuRegion() override;

  void setEntries(std::vector<PopupMenuItem> entries);
  const std::vector<PopupMenuItem>& entries() const { return _entries; }
  // Takes ownership.
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }

  bool isMenuEnabled() const;
  // The menu shown now, if any.
  AnchoredPopup* menu() const;
  // `avoid`: the popup keeps clear of the region.
  void showMenu(QPoint globalPos, bool avoid = false);
  void hideMenu();

  QSize sizeHint() const override;
  // A row that wraps its text is as tall inside the region as outside it.
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();

  std::vector<PopupMenuItem> _entries;
  QPointer<QWidget> _child;
  QPointer<AnchoredPopup> _menu;
  ScopeWatcher* _watcher;
  bool _sorting = false;
};

// Whether a key event opens a context menu: the Menu key, or F10 with Shift.
bool isContextMenuKey(const QKeyEvent& event);

// Shows `entries` as the kit's popup menu below `globalPos`, keeping clear of `avoid` (global
// coordinates) when given; not `modal`, it leaves the keyboard focus where it is.
AnchoredPopup* showContextMenu(QWidget* host, QPoint globalPos, std::vector<PopupMenuItem> entries,
                               std::optional<QRectF> avoid = std::nullopt, bool modal = true);

}  // namespace brisel
