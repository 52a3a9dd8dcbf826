#include "brisel_ui/overlays/context_menu_region.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

#include "brisel_ui/overlays/popup_layout.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/overlays/popup_menu.h"

namespace brisel {

bool isContextMenuKey(const QKeyEvent& event) {
  return event.key() == Qt::Key_Menu || (event.key() == Qt::Key_F10 && (event.modifiers() & Qt::ShiftModifier));
}

AnchoredPopup* showContextMenu(QWidget* host, QPoint globalPos, std::vector<PopupMenuItem> entries,
                               std::optional<QRectF> avoid, bool modal) {
  return showPopupMenu(
      host, [globalPos] { return std::optional(QRect(globalPos, QSize(0, 0))); }, std::move(entries),
      PopupPlacement::belowPoint, {.avoid = avoid, .modal = modal});
}

ContextMenuRegion::ContextMenuRegion(QWidget* parent)
    : QWidget(parent), _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
  setFocusPolicy(Qt::NoFocus);
  _watcher->refreshNow();
}

ContextMenuRegion::~ContextMenuRegion() { hideMenu(); }

void ContextMenuRegion::setEntries(std::vector<PopupMenuItem> entries) {
  _entries = std::move(entries);
  if (!isMenuEnabled()) hideMenu();
}

void ContextMenuRegion::setChild(QWidget* child) {
  if (adoptChild(this, _child, child, rect())) updateGeometry();
}

AnchoredPopup* ContextMenuRegion::menu() const { return _menu.data(); }

bool ContextMenuRegion::isMenuEnabled() const { return !_entries.empty() && !_sorting; }

void ContextMenuRegion::refresh() {
  _sorting = SortModeScope::sortingOf(*_watcher);
  // A menu opened before sorting started closes as soon as it starts.
  if (!isMenuEnabled()) hideMenu();
}

void ContextMenuRegion::showMenu(QPoint globalPos, bool avoid) {
  if (!isMenuEnabled() || (_menu && !_menu->isClosing()) || size().isEmpty()) return;
  const std::optional<QRectF> bounds =
      avoid ? std::optional(QRectF(QRect(mapToGlobal(QPoint(0, 0)), size()))) : std::nullopt;
  _menu = showContextMenu(this, globalPos, _entries, bounds);
}

void ContextMenuRegion::hideMenu() {
  if (_menu && !_menu->isClosing()) _menu->dismiss();
  _menu = nullptr;
}

void ContextMenuRegion::contextMenuEvent(QContextMenuEvent* event) {
  if (!isMenuEnabled()) return event->ignore();
  if (event->reason() == QContextMenuEvent::Mouse) showMenu(event->globalPos());
  else showMenu(mapToGlobal(rect().center()), true);
  event->accept();
}

void ContextMenuRegion::keyPressEvent(QKeyEvent* event) {
  if (!isMenuEnabled() || !isContextMenuKey(*event)) return QWidget::keyPressEvent(event);
  if (!event->isAutoRepeat()) showMenu(mapToGlobal(rect().center()), true);
  event->accept();
}

void ContextMenuRegion::keyReleaseEvent(QKeyEvent* event) {
  if (!isMenuEnabled() || !isContextMenuKey(*event)) return QWidget::keyReleaseEvent(event);
  event->accept();
}

bool ContextMenuRegion::event(QEvent* event) {
  // The child's new size reaches whoever lays the region out.
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

void ContextMenuRegion::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(rect());
}

QSize ContextMenuRegion::sizeHint() const { return _child ? _child->sizeHint() : QSize(); }

bool ContextMenuRegion::hasHeightForWidth() const { return _child && _child->hasHeightForWidth(); }

int ContextMenuRegion::heightForWidth(int width) const {
  return _child ? heightForWidthOf(_child, width) : -1;
}

}  // namespace brisel
