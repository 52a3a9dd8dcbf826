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

// ---- ContextMenuHook ----

ContextMenuHook::ContextMenuHook(QWidget* host)
    : QObject(host), _host(host), _watcher(new ScopeWatcher(host, [this] { refresh(); })) {
  host->installEventFilter(this);
  _watcher->refreshNow();
}

ContextMenuHook::~ContextMenuHook() { hideMenu(); }

void ContextMenuHook::setEntries(std::vector<PopupMenuItem> entries) {
  _entries = std::move(entries);
  if (!isMenuEnabled()) hideMenu();
}

AnchoredPopup* ContextMenuHook::menu() const { return _menu.data(); }

bool ContextMenuHook::isMenuEnabled() const { return !_entries.empty() && !_sorting; }

void ContextMenuHook::refresh() {
  _sorting = SortModeScope::sortingOf(*_watcher);
  // A menu opened before sorting started closes as soon as it starts.
  if (!isMenuEnabled()) hideMenu();
}

void ContextMenuHook::showMenu(QPoint globalPos, bool avoid) {
  if (!isMenuEnabled() || (_menu && !_menu->isClosing()) || _host->size().isEmpty()) return;
  const std::optional<QRectF> bounds =
      avoid ? std::optional(QRectF(QRect(_host->mapToGlobal(QPoint(0, 0)), _host->size()))) : std::nullopt;
  _menu = showContextMenu(_host, globalPos, _entries, bounds);
}

void ContextMenuHook::hideMenu() {
  if (_menu && !_menu->isClosing()) _menu->dismiss();
  _menu = nullptr;
}

bool ContextMenuHook::eventFilter(QObject* watched, QEvent* event) {
  // Keys come here too when a widget inside the host let them pass.
  if (watched != _host || !isMenuEnabled()) return false;
  switch (event->type()) {
    case QEvent::ContextMenu: {
      auto* menuEvent = static_cast<QContextMenuEvent*>(event);
      if (menuEvent->reason() == QContextMenuEvent::Mouse) showMenu(menuEvent->globalPos());
      else showMenu(_host->mapToGlobal(_host->rect().center()), true);
      event->accept();
      return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (!isContextMenuKey(*key)) return false;
      if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
        showMenu(_host->mapToGlobal(_host->rect().center()), true);
      event->accept();
      return true;
    }
    default: return false;
  }
}

// ---- ContextMenuRegion ----

ContextMenuRegion::ContextMenuRegion(QWidget* parent) : QWidget(parent), _hook(new ContextMenuHook(this)) {
  setFocusPolicy(Qt::NoFocus);
}

ContextMenuRegion::~ContextMenuRegion() { _hook->hideMenu(); }

void ContextMenuRegion::setChild(QWidget* child) {
  if (adoptChild(this, _child, child, rect())) updateGeometry();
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
