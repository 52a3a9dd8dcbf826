#include "brisel_ui/overlays/modal_focus.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

namespace brisel::detail {

namespace {

// The overlays holding focus, the newest last: only the newest one guards it.
std::vector<ModalFocus*>& holders() {
  static std::vector<ModalFocus*> list;
  return list;
}

bool inside(const QWidget* modal, const QWidget* widget) {
  return widget && (widget == modal || modal->isAncestorOf(widget));
}

// What Tab may land on, as Qt's own traversal decides it.
bool tabStop(QWidget* widget) {
  return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() &&
         widget->isVisibleTo(widget->window()) && widget->isEnabled();
}

}  // namespace

ModalFocus::ModalFocus(QWidget* modal) : QObject(modal), _modal(modal) {
  modal->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
  if (modal->isVisible()) hold();
}

ModalFocus::~ModalFocus() {
  auto& list = holders();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool ModalFocus::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _modal && event->type() == QEvent::Show) hold();
  // Before Qt moves focus off a hidden overlay, it goes back where it was.
  if (watched == _modal && event->type() == QEvent::Hide) release();
  return false;
}

void ModalFocus::hold() {
  if (_holding) return;
  _holding = true;
  holders().push_back(this);
  QWidget* focus = QApplication::focusWidget();
  if (inside(_modal, focus)) return;
  _saved = focus;
  _modal->setFocus(Qt::OtherFocusReason);
}

void ModalFocus::release() {
  if (!_holding) return;
  _holding = false;
  auto& list = holders();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  QPointer<QWidget> saved = std::exchange(_saved, nullptr);
  QWidget* focus = QApplication::focusWidget();
  if (saved && (!focus || inside(_modal, focus))) saved->setFocus(Qt::OtherFocusReason);
}

bool ModalFocus::cycle(bool next) {
  if (!_holding) return false;
  QWidget* start = QApplication::focusWidget();
  if (!inside(_modal, start)) start = _modal;
  // Qt's focus chain is a ring over the whole window; the overlay's controls are a part of it.
  QWidget* w = start;
  do {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (w && w != _modal && _modal->isAncestorOf(w) && tabStop(w)) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  } while (w && w != start);
  if (!inside(_modal, QApplication::focusWidget())) _modal->setFocus(Qt::OtherFocusReason);
  return true;
}

void ModalFocus::focusChanged(QWidget* now) {
  if (!_holding || holders().empty() || holders().back() != this || !now || !covers(now)) return;
  _modal->setFocus(Qt::OtherFocusReason);
}

bool ModalFocus::covers(QWidget* widget) const {
  QWidget* parent = _modal->parentWidget();
  if (!parent || inside(_modal, widget) || !parent->isAncestorOf(widget)) return false;
  QWidget* sibling = widget;
  while (sibling->parentWidget() != parent) sibling = sibling->parentWidget();
  const QObjectList& stacking = parent->children();
  return stacking.indexOf(sibling) < stacking.indexOf(_modal);
}

}  // namespace brisel::detail
