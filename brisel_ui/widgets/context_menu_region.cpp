#include "brisel_ui/widgets/context_menu_region.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "brisel_ui/widgets/kit_helpers.h"
#include "brisel_ui/widgets/kit_scopes.h"

namespace brisel {

bool isContextMenuKey(const QKeyEvent& event) {
  return event.key() == Qt::Key_Menu || (event.key() == Qt::Key_F10 && (event.modifiers() & Qt::ShiftModifier));
}

ContextMenuRegion::ContextMenuRegion(QWidget* parent)
    : QWidget(parent), _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
  setFocusPolicy(Qt::NoFocus);
  _watcher->refreshNow();
}

ContextMenuRegion::~ContextMenuRegion() { hideMenu(); }

void ContextMenuRegion::setEntries(std::vector<ContextMenuEntry> entries) {
  _entries = std::move(entries);
  if (!isMenuEnabled()) hideMenu();
}

void ContextMenuRegion::setChild(QWidget* child) {
  if (adoptChild(this, _child, child, rect())) updateGeometry();
}

QMenu* ContextMenuRegion::menu() const { return static_cast<QMenu*>(_menu.data()); }

bool ContextMenuRegion::isMenuEnabled() const { return !_entries.empty() && !_sorting; }

void ContextMenuRegion::refresh() {
  _sorting = SortModeScope::sortingOf(*_watcher);
  // A menu opened before sorting started closes as soon as it starts.
  if (!isMenuEnabled()) hideMenu();
}

void ContextMenuRegion::showMenu(QPoint globalPos) {
  if (!isMenuEnabled() || _menu || size().isEmpty()) return;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const ContextMenuEntry& entry : _entries) {
    QAction* action = menu->addAction(entry.label);
    connect(action, &QAction::triggered, this, [action = entry.action] {
      if (action) action();
    });
  }
  _menu = menu;
  menu->popup(globalPos);
}

void ContextMenuRegion::hideMenu() {
  if (_menu) _menu->close();
  _menu = nullptr;
}

void ContextMenuRegion::contextMenuEvent(QContextMenuEvent* event) {
  if (!isMenuEnabled()) return event->ignore();
  showMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : mapToGlobal(rect().center()));
  event->accept();
}

void ContextMenuRegion::keyPressEvent(QKeyEvent* event) {
  if (!isMenuEnabled() || !isContextMenuKey(*event)) return QWidget::keyPressEvent(event);
  if (!event->isAutoRepeat()) showMenu(mapToGlobal(rect().center()));
  event->accept();
}

void ContextMenuRegion::keyReleaseEvent(QKeyEvent* event) {
  if (!isMenuEnabled() || !isContextMenuKey(*event)) return QWidget::keyReleaseEvent(event);
  event->accept();
}

void ContextMenuRegion::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(rect());
}

QSize ContextMenuRegion::sizeHint() const { return _child ? _child->sizeHint() : QSize(); }

}  // namespace brisel
