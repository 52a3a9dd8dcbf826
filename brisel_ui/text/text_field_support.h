#pragma once

// What the text field's sources share behind its class: Qt's editors as the field uses them,
// the field's layout, and the measures and durations that more than one of them reads.

#include <QContextMenuEvent>
#include <QFont>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRectF>
#include <QWheelEvent>
#include <chrono>

#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/text/text_field.h"

class QStyle;

namespace brisel::detail {

constexpr auto kBorderMotion = std::chrono::microseconds(167'000);
constexpr auto kHintFade = std::chrono::microseconds(20'000);
// Qt's line editor keeps 2 px beside its text; the multi-line editor keeps the same, and pads
// its lines so that one line stands where the line editor's does.
constexpr int kLineMargin = 2;

QFont fontOf(const TextStyle& style, double scale);

// The application's style with Qt's caret made zero wide; the editors draw the kit's.
QStyle* noCaretStyle();

// Qt puts a shown text's selection on the X11 selection clipboard, which clipboard managers
// keep; a secret leaves it only when the user copies it.
void keepSelectionOffClipboard(const QString& selected);

}  // namespace brisel::detail

namespace brisel {

// Qt's line editor with the kit's caret and the care a secret needs.
class TextField::Editor final : public QLineEdit {
 public:
  Editor(TextField* owner) : QLineEdit(owner), _owner(owner) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setStyle(detail::noCaretStyle());
  }
  bool sensitive = false;
  // What the input method composes now; Qt's editor lays it out with the text.
  QString preedit;
  QRect caretRect() const { return cursorRect(); }
  // Where Qt's editor lays its line out: inside the text margins, 2 px in from each side.
  QRect textArea() const { return contentsRect().marginsRemoved(textMargins()).adjusted(2, 0, -2, 0); }
  // Where the kit's caret stands: cursorRect() pads the caret by 5 px before it. The caret
  // starts at the insertion point, so it never covers the glyph before it.
  QRectF kitCaret() const {
    const QRect r = cursorRect();
    return QRectF(r.left() + 5, r.top(), 2, r.height() - 1);
  }

 protected:
  bool event(QEvent* event) override {
    const bool composing = event->type() == QEvent::InputMethod;
    if (composing) preedit = static_cast<QInputMethodEvent*>(event)->preeditString();
    const bool handled = QLineEdit::event(event);
    // A preedit changes no text, yet may need the font shaped.
    if (composing) _owner->updateEditorFont();
    if (sensitive && echoMode() == QLineEdit::Normal && hasSelectedText()) detail::keepSelectionOffClipboard(selectedText());
    return handled;
  }
  void paintEvent(QPaintEvent* event) override {
    const QString shown = _owner->shownText();
    if (shown != text()) {
      // Cut with "…": Qt's editor would only clip the line.
      QPainter painter(this);
      painter.setFont(font());
      painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, QPalette::Text));
      painter.drawText(textArea(), int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, shown);
      return;
    }
    QLineEdit::paintEvent(event);
    if (!_owner->caretShown()) return;
    QPainter painter(this);
    painter.fillRect(kitCaret(), _owner->caretColor().toQColor());
  }

 private:
  TextField* _owner;
};

// Qt's plain text editor for fields of more than one line: wraps within the field's width,
// submits on Return unless asked for line breaks, and draws the kit's caret.
class TextField::Lines final : public QPlainTextEdit {
 public:
  explicit Lines(TextField* owner) : QPlainTextEdit(owner), _owner(owner) {
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setCursorWidth(0);
    document()->setDocumentMargin(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
  }
  bool sensitive = false;
  // No bottom margin: the editor counts a line as shown only with a pixel to spare below it.
  void setMargins(int horizontal, int top) { setViewportMargins(horizontal, top, horizontal, 0); }
  // The caret in the field's editor coordinates.
  QRect caretRect() const { return cursorRect().translated(viewport()->pos()); }
  QRectF kitCaret() const {
    const QRect r = cursorRect();
    return QRectF(r.left(), r.top(), 2, r.height());
  }

 protected:
  bool event(QEvent* event) override {
    const bool handled = QPlainTextEdit::event(event);
    if (sensitive && textCursor().hasSelection()) detail::keepSelectionOffClipboard(textCursor().selectedText());
    return handled;
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (isContextMenuKey(*event)) {
      _owner->openContextMenu(mapToGlobal(caretRect().bottomLeft()));
      return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !_owner->_newlineOnReturn) {
      if (_owner->_onSubmitted) _owner->_onSubmitted(toPlainText());
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }
  void wheelEvent(QWheelEvent* event) override {
    // Read-only, Qt's editor zooms its font on Ctrl+wheel; the kit's text keeps its style, and
    // the wheel goes on to whatever scrolls around it.
    if (isReadOnly() && (event->modifiers() & Qt::ControlModifier)) return event->ignore();
    QPlainTextEdit::wheelEvent(event);
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    _owner->openContextMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                        : mapToGlobal(caretRect().bottomLeft()));
  }
  void paintEvent(QPaintEvent* event) override {
    QPlainTextEdit::paintEvent(event);
    if (!_owner->caretShown()) return;
    QPainter painter(viewport());
    painter.fillRect(kitCaret(), _owner->caretColor().toQColor());
  }

 private:
  TextField* _owner;
};


}  // namespace brisel
