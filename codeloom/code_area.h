#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QMarginsF>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/text/text_loupe.h"
#include "codeloom/controller.h"
#include "codeloom/renderer.h"
#include "codeloom/scroll.h"
#include "codeloom/styling.h"
#include "platform/base/subscription.h"

class QKeyEvent;
class QInputMethodEvent;
class QScrollBar;
class QWheelEvent;

namespace korvel::codeloom {

class FindController;
class UndoRedoController;

// What a context menu of the editor is given: where it was asked for (global), the four
// clipboard actions, and getters that answer when called.
struct CodeLoomContextMenuRequest {
  QPoint position;
  bool readOnly = false;
  std::function<TextSelection()> selection;
  std::function<std::int64_t()> documentLength;
  // The selection's rectangle on screen (global), or none when it is out of view.
  std::function<std::optional<QRect>()> selectionRect;
  std::function<void()> copy;
  std::function<void()> cut;
  std::function<void()> paste;
  std::function<void()> selectAll;
};

// What the completion layer is given: the published suggestions, the highlighted one, the
// accept action and the caret's rectangle in the field.
struct CodeLoomSuggestionDetails {
  std::vector<CodeLoomSuggestion> suggestions;
  std::optional<int> selectedIndex;
  std::function<void(int index)> onSelect;
  QRectF caretRect;
};

// Builds the completion layer inside `layer` (the area over the text, whose size is the room
// there is): it returns the widget to show, `current` updated or a new one (the view then
// deletes `current`). Called again whenever the details or the area change.
using SuggestionBuilder =
    std::function<QWidget*(QWidget* layer, const CodeLoomSuggestionDetails& details, QWidget* current)>;

// Builds the loupe inside the magnifier's `overlay`, magnifying `context` (the view) and
// following `info`.
using LoupeBuilder = std::function<QWidget*(QWidget* overlay, QWidget* context, brisel::MagnifierController& controller,
                                            brisel::MagnifierInfoNotifier& info)>;

// What the page hands the editor view. The controllers and the vertical scroll controller
// stay the page's; the view never disposes them.
struct CodeLoomOptions {
  CodeLoomController* controller = nullptr;  // required
  FindController* findController = nullptr;
  UndoRedoController* undoController = nullptr;
  ScrollController* scrollController = nullptr;  // vertical; required
  SyntaxTheme syntaxTheme;
  QString language;
  TextStyle textStyle;
  QMarginsF textPadding;
  std::optional<CodeSelectionStyle> selectionStyle;
  bool readOnly = false;
  bool lineWrap = false;
  TextStyle gutterTextStyle;
  // The find bar shown above the text while the find controller is active; the view owns it.
  std::function<QWidget*(FindController&)> findBarBuilder;
  std::function<void(const CodeLoomContextMenuRequest&)> onContextMenu;
  SuggestionBuilder suggestionBuilder;
  // The loupe shown while a finger drags the selection.
  LoupeBuilder loupeBuilder;
};

// The editor view: the find bar slot above, the code field with its two scroll bars below. It
// owns focus, the input method's connection, the keys and their shortcut table, the caret blink
// and the line flash; every edit goes through the controller.
class CodeLoom final : public QWidget, public EditorView {
 public:
  static constexpr std::chrono::milliseconds kCaretBlinkPeriod{500};
  static constexpr std::chrono::milliseconds kLineFlashDuration{800};

  explicit CodeLoom(CodeLoomOptions options, QWidget* parent = nullptr);
  ~CodeLoom() override;

  // A page that changes what it passes gives the whole set again: a new controller brings a
  // new code field, a change of readOnly opens or closes the input connection.
  void setOptions(CodeLoomOptions options);
  const CodeLoomOptions& options() const { return _options; }

  CodeFieldRenderer* field() const { return _field.get(); }
  // The completion layer's widget while suggestions are shown.
  QWidget* suggestionLayer() const { return _suggestionLayer; }
  QWidget* findBar() const { return _findBar; }
  QScrollBar* verticalScrollBar() const { return _vbar; }
  QScrollBar* horizontalScrollBar() const { return _hbar; }
  ScrollController& horizontalScrollController() { return _hscrollController; }
  // The 1-based number of the line at the top of the viewport.
  const brisel::ValueNotifier<std::int64_t>& topLineNumber() const { return _topLineNumber; }
  const brisel::AnimationController& caretBlink() const { return *_caretBlinkController; }
  const brisel::AnimationController& lineHighlight() const { return *_lineHighlightController; }
  const brisel::MagnifierController& magnifierController() const { return _magnifierController; }

  // EditorView.
  void revealLine(std::int64_t line) override;
  void animateScrollBy(double pixels, std::chrono::milliseconds duration) override;
  bool editorFocused() const override { return _focused(); }
  void requestEditorFocus() override;
  void releaseEditorFocus() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool _scrollByWheel(QWheelEvent& event);
  void _subscribeVertical();
  void _subscribeFind();

  // editor_state.cpp
  void _attach(CodeLoomController& controller);
  void _detach(CodeLoomController& controller);
  void _bindUndo();
  void _unbindUndo(CodeLoomController& controller, UndoRedoController* undo);
  void _buildField();
  void _tintScrollBars();
  CodeFieldConfig _fieldConfig() const;
  GutterStyle _buildGutterStyle() const;
  void _ensureInputConnection();
  void _closeInputConnection();
  void _onFocusChanged(bool focused);
  void _onInputPanelVisibility();
  void _restartCaretBlink();
  void _updateTopLineNumber();
  void _layoutStack();
  void _syncScrollBars();
  bool _focused() const;

  // editor_state_keyboard.cpp
  bool _handleKeyEvent(QKeyEvent& event);

  // editor_state_overlays.cpp
  void _updateFindBar();
  void _subscribeSuggestions();
  void _updateSuggestionLayer();
  bool _handleCompletionKey(int key, Qt::KeyboardModifiers modifiers);
  void _requestContextMenu(QPointF fieldPosition);
  std::optional<QRect> _selectionRect() const;
  void _syncMagnifier();

  CodeLoomOptions _options;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _caretBlinkController;
  std::unique_ptr<brisel::AnimationController> _lineHighlightController;
  Subscription _caretBlinkStatus;
  bool _blinking = false;
  ScrollController _hscrollController;
  GutterStyle _gutterStyle;
  CodeSelectionStyle _selectionStyle;
  brisel::ValueNotifier<std::int64_t> _topLineNumber{1};
  bool _selectionActive = false;
  bool _mouseInside = false;

  QWidget* _stack = nullptr;
  QPointer<QWidget> _findBar;
  QPointer<QWidget> _suggestionLayer;
  std::optional<QRectF> _caretRect;
  Subscription _suggestionsListener;
  Subscription _selectedSuggestionListener;
  std::unique_ptr<CodeFieldRenderer> _field;
  QScrollBar* _vbar = nullptr;
  QScrollBar* _hbar = nullptr;
  bool _syncingBars = false;

  Subscription _controllerListener;
  Subscription _findListener;
  Subscription _scrollbarLineNumberListener;
  Subscription _vscrollBarListener;
  Subscription _hscrollBarListener;

  // What the field publishes while a finger drags; the last of it for the loupe.
  brisel::ValueNotifier<std::optional<brisel::MagnifierInfo>> _magnifierInfo;
  brisel::MagnifierInfoNotifier _loupeInfo;
  // After the notifiers: it takes the loupe with it first.
  brisel::MagnifierController _magnifierController;
  Subscription _magnifierListener;
};

}  // namespace korvel::codeloom
