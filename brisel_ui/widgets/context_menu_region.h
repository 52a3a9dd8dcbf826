#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "brisel_ui/icons/glyph.h"

class QKeyEvent;
class QMenu;

namespace brisel {

class ScopeWatcher;

struct ContextMenuEntry {
  QString label;
  std::function<void()> action;
  GlyphPtr glyph;
};

// Gives its child a context menu: a right click opens it at the pointer; the Menu key or
// Shift+F10 while focus is inside opens it at the region's centre. Without entries, or while
// the enclosing list sorts, the region offers nothing and lets those keys pass.
class ContextMenuRegion : public QWidget {
 public:
  explicit ContextMenuRegion(QWidget* parent = nullptr);
  ~ContextMenuRegion() override;

  void setEntries(std::vector<ContextMenuEntry> entries);
  // Takes ownership.
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }

  bool isMenuEnabled() const;
  // The menu shown now, if any.
  QMenu* menu() const;
  void showMenu(QPoint globalPos);
  void hideMenu();

  QSize sizeHint() const override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  std::vector<ContextMenuEntry> _entries;
  QPointer<QWidget> _child;
  QPointer<QWidget> _menu;
  ScopeWatcher* _watcher;
  bool _sorting = false;
};

// Whether a key event opens a context menu: the Menu key, or F10 with Shift.
bool isContextMenuKey(const QKeyEvent& event);

}  // namespace brisel
