#include "brisel_ui/overlays/popup_menu.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QPointer>
#include <algorithm>

#include "brisel_ui/overlays/popup_menu_private.h"

namespace brisel {

std::vector<PopupMenu::Private::AccessibleItem> PopupMenu::Private::accessibleItems() const {
  const std::vector<MenuLevel> all = state->levels();
  const MenuLevel& top = all.back();
  std::vector<AccessibleItem> items;
  if (top.parent) items.push_back({Piece::header, top.parent, -1});
  const bool compact = all.size() == 1 && state->isCompact();
  for (int i = 0; i < int(top.entries->size()); ++i) {
    const PopupMenuItem& entry = (*top.entries)[i];
    if (!compact && entry.section && entry.section->title) items.push_back({Piece::title, &entry, i});
    items.push_back({Piece::row, &entry, i});
  }
  return items;
}

void PopupMenu::Private::announce() {
  const std::size_t levels = state->levels().size();
  const std::optional<int> highlight = state->highlighted();
  if (!QAccessible::isActive()) {
    // Nobody listens: no per-frame work beyond remembering where the menu stands.
    announcedLevels = levels;
    announcedHighlight = highlight;
    announcedChecks.clear();
    return;
  }
  std::vector<bool> checks;
  const std::vector<AccessibleItem> items = accessibleItems();
  for (const AccessibleItem& item : items) checks.push_back(item.piece == Piece::row && state->isShownChecked(*item.entry));
  const bool reordered = levels != announcedLevels;
  const bool moved = reordered || highlight != announcedHighlight;
  const std::vector<bool> checksBefore = std::exchange(announcedChecks, checks);
  announcedLevels = levels;
  announcedHighlight = highlight;
  if (reordered) {
    QAccessibleEvent event(q, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
  } else if (checksBefore.size() == checks.size()) {
    for (int i = 0; i < int(checks.size()); ++i) {
      if (checks[i] == checksBefore[i]) continue;
      QAccessible::State changed;
      changed.checked = true;
      QAccessibleStateChangeEvent event(q, changed);
      event.setChild(i);
      QAccessible::updateAccessibility(&event);
    }
  }
  if (!moved || !highlight) return;
  const auto found = std::find_if(items.begin(), items.end(), [&](const AccessibleItem& i) {
    return *highlight < 0 ? i.piece == Piece::header : (i.piece == Piece::row && i.index == *highlight);
  });
  if (found == items.end()) return;
  QAccessibleEvent event(q, QAccessible::Focus);
  event.setChild(int(found - items.begin()));
  QAccessible::updateAccessibility(&event);
}

namespace detail {

// One row, submenu header or section title of the menu's top card. It finds itself again by
// what it shows, so it stays right while rows scroll and goes invalid once its card is gone.
class AccessibleMenuRow final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  AccessibleMenuRow(PopupMenu* menu, Piece piece, const PopupMenuItem* entry)
      : _menu(menu), _piece(piece), _entry(entry) {}

  bool isValid() const override { return item().has_value(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return _menu ? _menu->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return _menu ? QAccessible::queryAccessibleInterface(_menu) : nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}

  QAccessible::Role role() const override { return _piece == Piece::title ? QAccessible::Heading : QAccessible::MenuItem; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return _piece == Piece::title ? _entry->section->title.value_or(QString()) : _entry->label;
    if (t == QAccessible::Description && _piece != Piece::title) return _entry->subtitle.value_or(QString());
    return {};
  }

  QRect rect() const override {
    const auto at = item();
    if (!at || !_menu->_d->theme) return {};
    const auto& d = *_menu->_d;
    const auto f = d.frame();
    const auto r = d.pieceRect(f, int(f.levels.size()) - 1, _piece, at->index);
    if (!r) return {};
    return QRect(_menu->mapToGlobal(r->topLeft().toPoint()), r->size().toSize());
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    const auto at = item();
    if (!at) {
      s.invalid = true;
      return s;
    }
    auto& d = *_menu->_d;
    const auto f = d.frame();
    const int top = int(f.levels.size()) - 1;
    if (const auto r = d.pieceRect(f, top, _piece, at->index)) {
      const QRectF card = d.cardRect(f, top).adjusted(0, kMenuStyle.cardInset, 0, -kMenuStyle.cardInset);
      s.offscreen = !card.intersects(*r);
    }
    if (_piece == Piece::title) return s;
    const bool enabled = bool(d.state->row(top, at->index).action);
    const int highlightIndex = _piece == Piece::header ? PopupMenuState::kHeaderRow : at->index;
    s.disabled = !enabled;
    s.focusable = enabled;
    s.selectable = enabled;
    s.focused = s.selected = enabled && d.state->highlighted() == highlightIndex;
    if (_entry->checked && _piece == Piece::row) {
      s.checkable = true;
      s.checked = d.state->isShownChecked(*_entry);
    }
    if (!_entry->children.empty()) {
      s.hasPopup = true;
      s.expandable = true;
      s.expanded = _piece == Piece::header;
      s.collapsed = _piece == Piece::row;
    }
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface && _piece != Piece::title) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override {
    if (_piece == Piece::title || state().disabled || !isValid()) return {};
    return {pressAction()};
  }

  void doAction(const QString& name) override {
    if (name != pressAction() || !actionNames().contains(name)) return;
    const QPointer<PopupMenu> menu = _menu;
    const int index = _piece == Piece::header ? -1 : item()->index;
    menu->_d->state->activate(index);
    if (menu) menu->_d->revealHighlighted();
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  std::optional<PopupMenu::Private::AccessibleItem> item() const {
    if (!_menu) return std::nullopt;
    for (const auto& i : _menu->_d->accessibleItems())
      if (i.piece == _piece && i.entry == _entry) return i;
    return std::nullopt;
  }

  QPointer<PopupMenu> _menu;
  Piece _piece;
  const PopupMenuItem* _entry;
};

// The menu, whose children are the painted rows of its top card rather than its widgets.
class AccessiblePopupMenu final : public QAccessibleWidget {
 public:
  explicit AccessiblePopupMenu(PopupMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

  int childCount() const override { return int(d().accessibleItems().size()); }

  QAccessibleInterface* child(int index) const override {
    const auto items = d().accessibleItems();
    if (index < 0 || index >= int(items.size())) return nullptr;
    return d().accessibleRow(items[index]);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || child->parent() != this) return -1;
    const auto items = d().accessibleItems();
    for (int i = 0; i < int(items.size()); ++i)
      if (d().accessibleRow(items[i]) == child) return i;
    return -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* row = child(i);
      if (row && !row->state().offscreen && row->rect().contains(x, y)) return row;
    }
    return nullptr;
  }

  QAccessibleInterface* focusChild() const override {
    if (const std::optional<int> h = d().state->highlighted()) {
      for (const auto& item : d().accessibleItems()) {
        const bool match = *h < 0 ? item.piece == Piece::header : (item.piece == Piece::row && item.index == *h);
        if (match) return d().accessibleRow(item);
      }
    }
    return QAccessibleWidget::focusChild();
  }

 private:
  PopupMenu::Private& d() const { return *static_cast<PopupMenu*>(widget())->_d; }
};

QAccessibleInterface* popupMenuAccessibleFactory(const QString&, QObject* object) {
  if (auto* menu = dynamic_cast<PopupMenu*>(object)) return new detail::AccessiblePopupMenu(menu);
  return nullptr;
}

}  // namespace detail

QAccessibleInterface* PopupMenu::Private::accessibleRow(const AccessibleItem& item) {
  const auto key = std::pair(item.piece, item.entry);
  if (const auto found = accessibleRows.find(key); found != accessibleRows.end())
    return QAccessible::accessibleInterface(found->second);
  auto* row = new detail::AccessibleMenuRow(q, item.piece, item.entry);
  const QAccessible::Id id = QAccessible::registerAccessibleInterface(row);
  accessibleRows.emplace(key, id);
  return row;
}

}  // namespace brisel
