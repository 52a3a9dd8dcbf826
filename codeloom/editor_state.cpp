// The editor view's ties to its controller: attach and detach, the code field, focus and the
// input method's connection, the caret blink and the top line number.

#include <algorithm>

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QScrollBar>

#include "codeloom/clipboard.h"
#include "codeloom/code_area.h"
#include "codeloom/undo_redo.h"

namespace korvel::codeloom {

void CodeLoom::_attach(CodeLoomController& controller) {
  controller.attachView(*this, _options.readOnly);
  controller.clipboard = systemClipboard();
  _controllerListener = controller.addListener([this] {
    _restartCaretBlink();
    _updateTopLineNumber();
  });
  _subscribeSuggestions();
  _bindUndo();
}

void CodeLoom::_detach(CodeLoomController& controller) {
  _controllerListener.cancel();
  _suggestionsListener.cancel();
  _selectedSuggestionListener.cancel();
  controller.closeInputConnection();
  _unbindUndo(controller, _options.undoController);
  controller.detachView(*this);
}

void CodeLoom::_bindUndo() {
  if (_options.undoController) _options.controller->setUndoController(_options.undoController);
}

void CodeLoom::_unbindUndo(CodeLoomController& controller, UndoRedoController* undo) {
  if (undo && controller.undoController() == undo) controller.setUndoController(nullptr);
}

GutterStyle CodeLoom::_buildGutterStyle() const {
  return {rootBackground(_options.syntaxTheme), rootColor(_options.syntaxTheme), _options.gutterTextStyle};
}

CodeFieldConfig CodeLoom::_fieldConfig() const {
  return {_options.syntaxTheme, _options.language, _options.textStyle, _options.textPadding, _options.readOnly,
          _options.lineWrap, _gutterStyle, _selectionStyle};
}

void CodeLoom::_buildField() {
  // A new controller gets a new field, so that no cache of the old document survives.
  _caretRect.reset();
  // The old field's drag ends with it.
  _magnifierInfo.setValue(std::nullopt);
  _field.reset();
  _field = std::make_unique<CodeFieldRenderer>(*_options.controller, *_options.scrollController, _hscrollController,
                                               _fieldConfig(), _stack);
  _field->setCaretBlink(_caretBlinkController.get());
  _field->setLineFlash(_lineHighlightController.get());
  CodeFieldHooks hooks;
  hooks.keyPress = [this](QKeyEvent& event) { return _handleKeyEvent(event); };
  hooks.inputMethodEvent = [this](QInputMethodEvent& event) {
    _options.controller->inputMethodEvent(event);
    event.accept();
  };
  hooks.inputMethodQuery = [this](Qt::InputMethodQuery query, const QVariant&) {
    return _options.controller->inputMethodQuery(query);
  };
  hooks.focusChanged = [this](bool focused) { _onFocusChanged(focused); };
  hooks.requestFocus = [this] {
    if (_field) _field->setFocus(Qt::MouseFocusReason);
  };
  hooks.hasFocus = [this] { return _focused(); };
  hooks.inputConnectionActive = [this] { return _focused() && _options.controller->hasInputConnection(); };
  hooks.contextMenu = [this](QPointF position) { _requestContextMenu(position); };
  hooks.selectionActiveChanged = [this](bool active) { _selectionActive = active; };
  hooks.caretRectChanged = [this](std::optional<QRectF> rect) {
    _caretRect = rect;
    _updateSuggestionLayer();
  };
  hooks.suggestionsShown = [this] {
    const auto& shown = _options.controller->suggestions.value();
    return shown && !shown->empty();
  };
  hooks.closeSuggestions = [this] { _options.controller->suggestions.setValue(std::nullopt); };
  hooks.magnifierInfoChanged = [this](std::optional<brisel::MagnifierInfo> info) {
    _magnifierInfo.setValue(std::move(info));
  };
  _field->setHooks(std::move(hooks));
  _field->installEventFilter(this);
  setFocusProxy(_field.get());
  _field->show();
  _layoutStack();
  _vbar->raise();
}

bool CodeLoom::_focused() const { return _field && _field->hasFocus(); }

// The input method's connection lives while the field has the focus and the text is editable.
void CodeLoom::_ensureInputConnection() {
  if (!_focused() || _options.readOnly) return;
  CodeLoomController& controller = *_options.controller;
  if (controller.hasInputConnection()) {
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    return;
  }
  QPointer<CodeLoom> self(this);
  controller.openInputConnection({
      [self] {
        if (self && self->_focused()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
      },
      [] { QGuiApplication::inputMethod()->reset(); },
  });
}

void CodeLoom::_closeInputConnection() { _options.controller->closeInputConnection(); }

// Qt tells no editor that the platform ended its input: an input panel that hides while the
// field is focused and connected is the platform closing the connection.
void CodeLoom::_onInputPanelVisibility() {
  if (QGuiApplication::inputMethod()->isVisible() || !_focused()) return;
  if (_options.controller->hasInputConnection()) _options.controller->connectionClosed();
}

void CodeLoom::requestEditorFocus() {
  if (_field && !_options.readOnly) _field->setFocus(Qt::OtherFocusReason);
}

void CodeLoom::releaseEditorFocus() {
  if (_field) _field->clearFocus();
}

void CodeLoom::_onFocusChanged(bool focused) {
  if (focused) {
    _ensureInputConnection();
  } else {
    _options.controller->suggestions.setValue(std::nullopt);
    // What was being composed stays, as typed so far.
    _options.controller->commitComposition();
    _closeInputConnection();
  }
  _restartCaretBlink();
}

void CodeLoom::_restartCaretBlink() {
  if (!_field) return;
  _blinking = false;
  _caretBlinkController->setValue(0);
  if (!_focused() || _options.readOnly) return;
  // Shown at once, then blinking.
  _caretBlinkController->setValue(1);
  _blinking = true;
  _caretBlinkController->reverse();
}

void CodeLoom::_updateTopLineNumber() {
  if (!_field) return;
  const CodeLoomController& controller = *_options.controller;
  std::int64_t number = 1;
  if (_options.scrollController->hasPosition() && controller.lineCount() > 0)
    number = std::clamp<std::int64_t>(_field->topLine(), 0, controller.lineCount() - 1) + 1;
  _topLineNumber.setValue(number);
}

}  // namespace korvel::codeloom
