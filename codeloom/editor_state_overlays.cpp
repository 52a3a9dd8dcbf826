// What the editor view shows around the text: the find bar slot, the completion layer and the
// context-menu request.

#include <QLayout>

#include "codeloom/code_area.h"
#include "codeloom/find_controller.h"
#include "platform/async/detach.h"

namespace korvel::codeloom {

void CodeLoom::_updateFindBar() {
  FindController* find = _options.findController;
  const bool wanted = find && find->active() && _options.findBarBuilder;
  if (!wanted) {
    if (_findBar) delete _findBar.data();
    return;
  }
  // The bar follows the find controller itself; it is built once per showing so that its
  // field keeps focus and text while the search runs.
  if (_findBar) return;
  _findBar = _options.findBarBuilder(*find);
  if (!_findBar) return;
  _findBar->setParent(this);
  static_cast<QBoxLayout*>(layout())->insertWidget(0, _findBar);
  _findBar->show();
}

void CodeLoom::_subscribeSuggestions() {
  CodeLoomController& controller = *_options.controller;
  _suggestionsListener = controller.suggestions.addListener([this] { _updateSuggestionLayer(); });
  _selectedSuggestionListener = controller.selectedSuggestion.addListener([this] { _updateSuggestionLayer(); });
}

void CodeLoom::_updateSuggestionLayer() {
  CodeLoomController* controller = _options.controller;
  const auto& shown = controller->suggestions.value();
  QWidget* current = _suggestionLayer;
  auto drop = [](QWidget* widget) {
    // It may be the popup whose row was just clicked: it goes once its event is done.
    widget->hide();
    widget->deleteLater();
  };
  if (!_options.suggestionBuilder || !_caretRect || !shown || shown->empty()) {
    if (current) drop(current);
    _suggestionLayer = nullptr;
    return;
  }
  CodeLoomSuggestionDetails details{*shown, controller->selectedSuggestion.value(),
                                    [controller](int index) { controller->acceptSuggestion(index); }, *_caretRect};
  QWidget* built = _options.suggestionBuilder(_stack, details, current);
  if (current && built != current) drop(current);
  _suggestionLayer = built;
  if (!built) return;
  if (built->parentWidget() != _stack) built->setParent(_stack);
  built->raise();
  built->show();
}

void CodeLoom::_requestContextMenu(QPointF fieldPosition) {
  if (!_options.onContextMenu || !_field) return;
  CodeLoomController* controller = _options.controller;
  QPointer<CodeLoom> self(this);
  CodeLoomContextMenuRequest request;
  request.position = _field->mapToGlobal(fieldPosition.toPoint());
  request.readOnly = _options.readOnly;
  request.selection = [controller] { return controller->selection(); };
  request.documentLength = [controller] { return controller->charCount(); };
  request.selectionRect = [self]() -> std::optional<QRect> {
    if (!self) return std::nullopt;
    return self->_selectionRect();
  };
  request.copy = [controller] { async::detach(controller->copy()); };
  request.cut = [controller] { async::detach(controller->cut()); };
  request.paste = [controller] { async::detach(controller->paste()); };
  request.selectAll = [controller] { controller->selectAll(); };
  _options.onContextMenu(request);
}

std::optional<QRect> CodeLoom::_selectionRect() const {
  if (!_field) return std::nullopt;
  const TextSelection selection = _options.controller->selection();
  const double gutter = _field->gutterWidth();
  const double width = _field->width();
  const double height = _field->height();
  auto global = [this](const QRectF& rect) {
    return QRect(_field->mapToGlobal(rect.topLeft().toPoint()), rect.size().toSize());
  };
  if (selection.isCollapsed()) {
    const QRectF caret = _field->offsetRect(selection.extent);
    if (caret.x() < gutter || caret.x() > width || caret.top() < 0 || caret.bottom() > height) return std::nullopt;
    return global(caret);
  }
  const QRectF start = _field->offsetRect(selection.start());
  const QRectF last = _field->offsetRect(std::max(selection.start(), selection.end() - 1));
  const QRectF end = _field->offsetRect(selection.end());
  QRectF rect(QPointF(gutter, start.top()), QPointF(width, last.bottom()));
  if (start.top() == end.top() && start.x() < end.x()) rect = QRectF(start.topLeft(), QPointF(end.x(), start.bottom()));
  rect = rect.intersected(QRectF(gutter, 0, width - gutter, height));
  if (rect.isEmpty()) return std::nullopt;
  return global(rect);
}

void CodeLoom::_syncMagnifier() {
  const std::optional<brisel::MagnifierInfo>& info = _magnifierInfo.value();
  if (!info) {
    _magnifierController.hide();
    return;
  }
  _loupeInfo.setValue(*info);
  // A loupe on its way out stays: the new information brings it back.
  if (_magnifierController.overlayEntry() || !_options.loupeBuilder) return;
  _magnifierController.show(this, [this](QWidget* overlay) {
    return _options.loupeBuilder(overlay, this, _magnifierController, _loupeInfo);
  });
}

}  // namespace korvel::codeloom
