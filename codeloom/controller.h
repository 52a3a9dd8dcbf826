#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <Qt>

#include <qcoro/qcorotask.h>

#include "brisel_ui/motion/change_notifier.h"
#include "codeloom/completion.h"
#include "codeloom/ime_composition.h"
#include "codeloom/listeners.h"
#include "codeloom/text_selection.h"
#include "platform/async/clock.h"
#include "platform/base/subscription.h"

class QInputMethodEvent;

namespace korvel::codeloom {

class CodeLoomController;
class CodeLoomDocument;
class FindController;
class Rope;
class UndoRedoController;
class EditOperation;
class CompoundOperationHandle;
struct IndentBlock;

// What a range of rope edits touched: the first line, and how many line breaks the range held
// before (`removed`) and holds after (`inserted`).
struct DirtyLines {
  std::int64_t line = 0;
  std::int64_t removed = 0;
  std::int64_t inserted = 0;
  bool operator==(const DirtyLines&) const = default;

  // The union of this range and a later change.
  DirtyLines merged(const DirtyLines& later) const;
};

struct LineChange {
  std::int64_t inserted = 0;
  std::int64_t line = 0;
  std::int64_t removed = 0;
  std::int64_t version = 0;
};

// What changed since the renderer last looked (takeChange).
struct CodeLoomChange {
  bool documentReplaced = false;
  bool selectionChanged = false;
  bool compositionChanged = false;
  bool highlightsChanged = false;
  bool lineEdited = false;
  std::optional<DirtyLines> dirtyLines;
};

struct FoldRange {
  std::int64_t startLine = 0;
  std::int64_t endLine = 0;  // inclusive
  bool folded = false;
  std::vector<FoldRange> children;
  bool operator==(const FoldRange&) const = default;
};

struct SearchHighlight {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool isCurrent = false;
  bool operator==(const SearchHighlight&) const = default;
};

// The find matches as the painter reads them: highlight objects are made on access only.
class PackedHighlights {
 public:
  PackedHighlights() = default;
  PackedHighlights(std::shared_ptr<const std::vector<std::int32_t>> matches, std::int64_t currentIndex)
      : _matches(std::move(matches)), _currentIndex(currentIndex) {}

  std::int64_t size() const { return _matches ? static_cast<std::int64_t>(_matches->size() / 2) : 0; }
  SearchHighlight at(std::int64_t i) const {
    const auto k = static_cast<std::size_t>(i) * 2;
    return {(*_matches)[k], (*_matches)[k + 1], i == _currentIndex};
  }

 private:
  std::shared_ptr<const std::vector<std::int32_t>> _matches;
  std::int64_t _currentIndex = -1;
};

// The renderer's memory of bracket matches in the document rope, offset by offset; a miss,
// and an offset outside the text, are remembered too. The renderer decides when to clear it.
class MatchingBracketCache {
 public:
  std::optional<std::int64_t> lookup(const CodeLoomController& controller, std::int64_t offset);
  void clear() { _matches.clear(); }
  std::size_t size() const { return _matches.size(); }

 private:
  std::map<std::int64_t, std::optional<std::int64_t>> _matches;
};

// What the controller asks of the view that shows it.
class EditorView {
 public:
  virtual ~EditorView() = default;
  virtual void revealLine(std::int64_t line) = 0;
  // Page Up and Page Down: the vertical scroll position moves by `pixels`, animated.
  virtual void animateScrollBy(double pixels, std::chrono::milliseconds duration) = 0;
  // Whether the view holds the keyboard focus; completion is offered only then.
  virtual bool editorFocused() const { return true; }
  // Input that reached a view without the focus brings the focus to it.
  virtual void requestEditorFocus() {}
  // The platform closed the input connection: the view gives up the focus.
  virtual void releaseEditorFocus() {}
};

// The system clipboard as the editor reaches it; the view supplies it. A write answers
// whether it succeeded; a read answers nothing when it failed.
struct ClipboardAccess {
  std::function<QCoro::Task<bool>(QString)> write;
  std::function<QCoro::Task<std::optional<QString>>()> read;
};

// The input method's side of an open text-input connection, as the view supplies it while it
// has focus and is editable. `update` tells the input method that the text around the caret
// changed (it queries again); `reset` makes it drop a composition the editor finished itself.
struct InputConnection {
  std::function<void()> update;
  std::function<void()> reset;
};

// The text offered to the input method: a few lines around the selection, at most
// kInputWindowChars characters (kReusedInputWindowChars while an earlier window is kept),
// whatever the document's size. `selection` is in characters relative to `start`.
struct InputWindow {
  std::int64_t start = 0;
  QString text;
  TextSelection selection;
};

namespace detail {
// A text value as the input method edits it: UTF-16 positions, the composing range -1 when
// there is none.
struct PlatformValue {
  QString text;
  qsizetype base = 0;
  qsizetype extent = 0;
  qsizetype composingStart = -1;
  qsizetype composingEnd = -1;
  bool composing() const { return composingStart >= 0 && composingEnd >= 0 && composingStart != composingEnd; }
};
struct TextDelta;
}  // namespace detail

// The model of one editor: the document rope, the selection, the edit pipeline every change
// goes through, change reporting (listeners, edit listeners, the change record and the
// line-change log) and the saved baseline. Offsets are characters (code points). Typing in one
// line goes to a line buffer that reaches the rope 100 ms after the last keystroke or before
// anything that needs the rope exact; every query answers as if it were there already.
class CodeLoomController {
 public:
  static constexpr std::chrono::milliseconds kBufferFlushDelay{100};
  static constexpr std::size_t kLineChangeLogSize = 256;
  static constexpr std::int64_t kDisplayLineClip = 10000;

  explicit CodeLoomController(async::Clock& clock = async::Clock::system());
  ~CodeLoomController();
  CodeLoomController(const CodeLoomController&) = delete;
  CodeLoomController& operator=(const CodeLoomController&) = delete;

  // Documents.
  void openDocument(const CodeLoomDocument& document);
  // One undoable step; nothing when the texts are the same.
  void replaceDocument(const CodeLoomDocument& document);
  void dispose();
  bool disposed() const { return _disposed; }

  // Queries; each accounts for an unflushed line buffer.
  QString text();
  std::int64_t charCount() const;
  std::int64_t lineCount() const;
  std::int64_t lineOf(std::int64_t offset) const;
  std::int64_t lineStart(std::int64_t line) const;
  QString getLineText(std::int64_t line) const;
  QStringList lineTexts(std::int64_t first, std::int64_t end) const;
  QString textRange(std::int64_t start, std::int64_t end);
  bool isModified();
  QCoro::Task<QByteArray> toBytes();
  QCoro::Task<QString> readText();
  // A line as the renderer shows it: with `clipLongLines`, a line of more than 10000
  // characters in the rope gives only its first 10000.
  QString displayLineText(std::int64_t line, bool clipLongLines) const;
  std::int64_t version() const { return _version; }
  // The document's rope, without the line buffer's typing (hasUnflushedEdits).
  const Rope& rope() const { return *_rope; }
  // The rope's indentation blocks of lines first … last, without the line buffer's typing.
  std::vector<IndentBlock> guideBlocks(std::int64_t first, std::int64_t last, std::int64_t indentWidth) const;
  bool hasUnflushedEdits() const { return _bufferIsDirty(); }
  const TextSelection& selection() const { return _selection; }
  // The input method's composition while one is in progress.
  const std::optional<ImeComposition>& composition() const { return _composition; }

  // Platform text input (ime.cpp). The view opens the connection on focus and closes it on
  // focus loss; closing commits a composition, its notification deferred to a microtask.
  static constexpr std::int64_t kInputWindowChars = 4096;
  static constexpr std::int64_t kReusedInputWindowChars = 6144;
  // Input within this time of a deletion that restored a collapsed selection joins its undo step.
  static constexpr std::chrono::milliseconds kInputGroupWindow{150};
  void openInputConnection(InputConnection connection);
  void closeInputConnection();
  // The platform ended the connection itself: the view loses the focus and a composition is
  // committed, its notification at once.
  void connectionClosed();
  bool hasInputConnection() const { return _inputConnection.has_value(); }
  // Preedit, commit and replacement range of one input-method event.
  void inputMethodEvent(const QInputMethodEvent& event);
  // The text side of an input-method query (surrounding text, cursor, anchor, hints); a null
  // variant for geometry, which the view answers.
  QVariant inputMethodQuery(Qt::InputMethodQuery query);
  // Text of a key press that no shortcut took, typed as the input method would commit it.
  void insertKeyText(const QString& text);
  // Puts the composing text into the document as one undo step with the composition.
  void commitComposition();
  const InputWindow& inputWindow();
  // The line changes logged after `version`, merged; none when the log no longer reaches it.
  std::optional<DirtyLines> lineChangesSince(std::int64_t version) const;

  // Changes.
  void replaceRange(std::int64_t start, std::int64_t end, const QString& text,
                    std::optional<QString> deleted = std::nullopt);
  void setSelection(TextSelection selection);
  void flushLineBuffer();
  void notifyListeners();
  CodeLoomChange takeChange();

  // The view.
  EditorView& mountedState() const;  // std::logic_error when no view is mounted
  void scrollToLine(std::int64_t line);
  void attachView(EditorView& view, bool readOnly);
  void detachView(EditorView& view);
  EditorView* state() const { return _state; }

  void setUndoController(UndoRedoController* undo);
  UndoRedoController* undoController() const { return _undoController; }
  FindController* findController() const { return _findController; }

  // Folding, as the renderer detects it.
  void setFoldStates(std::map<std::int64_t, std::optional<FoldRange>> states);
  std::optional<std::pair<std::int64_t, std::int64_t>> foldedRangeAt(std::int64_t line) const;
  const std::map<std::int64_t, std::optional<FoldRange>>& foldStates() const { return _foldStates; }

  const PackedHighlights& searchHighlights() const { return _searchHighlights; }
  void setSearchHighlights(PackedHighlights highlights);

  Subscription addListener(std::function<void()> listener) { return _listeners.add(std::move(listener)); }
  // (start, removed length, inserted length), in characters.
  Subscription addEditListener(std::function<void(std::int64_t, std::int64_t, std::int64_t)> listener) {
    return _editListeners.add(std::move(listener));
  }

  // Caret and selection.
  void moveTo(std::int64_t offset, bool extend);
  void moveLeft(bool extend = false);
  void moveRight(bool extend = false);
  void moveUp(bool extend = false);
  void moveDown(bool extend = false);
  void moveLineStart(bool extend = false);
  void moveLineEnd(bool extend = false);
  void moveDocumentStart(bool extend = false);
  void moveDocumentEnd(bool extend = false);
  void moveWordLeft(bool extend = false);
  void moveWordRight(bool extend = false);
  void selectAll();

  // Edits; none of them does anything while readOnly.
  void insertTyped(std::int64_t offset, const QString& text, TextSelection selection);
  void deleteRange(std::int64_t start, std::int64_t end);
  void backspace();
  void deleteForward();
  void deleteWordLeft();
  void deleteWordRight();
  void deleteToLineStart();
  void insertIndent();
  void indentSelection();
  void outdentSelection();
  void moveLinesUp();
  void moveLinesDown();
  void duplicate();

  // Clipboard.
  QCoro::Task<bool> writeClipboard(QString text, bool wholeLine);
  QCoro::Task<> copy();
  QCoro::Task<> cut();
  QCoro::Task<> paste();

  // Keys the shortcut table did not take; true when handled. `key` is a Qt::Key.
  bool handleKey(int key, bool alt, bool controlOrCommand, bool shift);

  // Completion (completion.cpp). 200 ms after the last change, while typing has armed it, the
  // controller asks completionSource (or, without one, its document words) for suggestions
  // at the caret and publishes them in `suggestions`; none while no popup is shown.
  static constexpr std::chrono::milliseconds kCompletionDelay{200};
  bool wordCompletion = false;
  std::shared_ptr<CompletionSource> completionSource;
  brisel::ValueNotifier<std::optional<std::vector<CodeLoomSuggestion>>> suggestions;
  // 0 whenever a list is published, none when it is cleared.
  brisel::ValueNotifier<std::optional<int>> selectedSuggestion;
  bool completionArmed() const { return _completionArmed; }
  // Replaces the typed prefix by the suggestion at `index` (default: the highlighted one, else
  // the first), or expands its snippet.
  void acceptSuggestion(std::optional<int> index = std::nullopt);
  // Disarms completion and clears the suggestions.
  void closeCompletion();

  // Snippets (snippet.cpp). insertSnippet expands in place of start … the selection end and
  // selects the first stop; nextStop and previousStop (Tab, Shift+Tab) answer whether they
  // moved to a stop.
  void insertSnippet(const CodeLoomSnippet& snippet, std::int64_t start);
  bool nextStop() { return _walkStops(1); }
  bool previousStop() { return _walkStops(-1); }
  // The stops of the snippet being walked, in document offsets.
  const std::optional<std::vector<SnippetRange>>& snippetStops() const { return _snippetStops; }

  QString indentUnit() const;

  bool readOnly = false;
  bool insertSpaces = false;
  std::int64_t indentWidth = 1;
  std::optional<QString> lastWholeLineCopy;
  std::function<void()> onClipboardWriteFailed;
  ClipboardAccess clipboard;

 private:
  friend class FindController;
  friend class MatchingBracketCache;

  struct RopeAnswers;

  bool _bufferIsDirty() const { return _bufferLine.has_value() && _bufferDirty; }
  std::int64_t _bufferChars() const { return _bufferCharCount; }
  // The UTF-16 position of a character of the buffered line; without surrogate pairs in the
  // line it is the same number, and a long line is not walked for every keystroke.
  qsizetype _bufferIndex(std::int64_t chars) const;
  bool _recording() const;
  void _openBuffer(std::int64_t line);
  // The rope's line starts, lines and slices. While the line buffer holds typing the rope
  // cannot change, so typing asks it each of them once.
  RopeAnswers& _typingAnswers() const;
  std::int64_t _ropeLineStart(std::int64_t line) const;
  std::int64_t _ropeLineOf(std::int64_t offset) const;
  QString _ropeSlice(std::int64_t start, std::int64_t end) const;
  void _dropBuffer();
  void _routeEdit(std::int64_t start, std::int64_t end, QString text, std::optional<TextSelection> selection);
  void _bufferEdit(std::int64_t start, std::int64_t end, const QString& text, TextSelection selection);
  void _ropeEdit(std::int64_t start, std::int64_t end, const QString& text, std::optional<TextSelection> selection,
                 std::optional<QString> deleted);
  void _reportEdit(std::int64_t start, const QString& removed, const QString& inserted, TextSelection before,
                   TextSelection after, std::int64_t insertedLength, std::int64_t removedLength);
  void _logLineChange(DirtyLines change);
  void _mergeDirty(DirtyLines change);
  void _swapRope(std::unique_ptr<Rope> rope, TextSelection before, bool record);
  void _applyUndoRedo(const EditOperation& operation);
  void _applyOne(const EditOperation& operation);
  void _deleteSelectionOr(std::int64_t start, std::int64_t end);
  void _replaceLines(std::int64_t firstLine, std::int64_t lastLine, const QStringList& lines,
                     TextSelection selection);

  // Completion and snippets.
  void _scheduleCompletion();
  QCoro::Task<> _runCompletion();
  std::optional<CodeLoomCompletion> _buildCompletion();
  void _publish(std::optional<CodeLoomCompletion> completion);
  void _disarmCompletion() { _completionArmed = false; }
  bool _walkStops(int step);
  void _adjustStops(std::int64_t start, std::int64_t removedLength, std::int64_t insertedLength);

  // Platform text input (ime.cpp).
  using PlatformValue = detail::PlatformValue;
  using TextDelta = detail::TextDelta;
  void _markInputWindowDirty();
  void _markCaretStale() { _staleCaret = true; }
  void _computeInputWindow();
  void _sendInputState();
  void _acceptPlatformValue(const PlatformValue& value, std::int64_t windowStart, bool always);
  PlatformValue _windowValue();
  // `platform`: the value the deltas start from and its window start, when not the window's.
  void _applyDeltas(const std::vector<TextDelta>& deltas,
                    std::optional<std::pair<PlatformValue, std::int64_t>> platform = std::nullopt);
  void _applyEditDeltas(const std::vector<TextDelta>& deltas,
                        std::optional<std::pair<PlatformValue, std::int64_t>> platform);
  void _applyWholeValue(const PlatformValue& value);
  // Values the platform reached while composing, each after the one before; `platformContinues`
  // when edits of the same batch follow, `resends` whether the window goes back to the platform.
  void _applyComposition(const std::vector<PlatformValue>& values, bool carriesComposing,
                         bool platformContinues = false, bool resends = true);
  void _takeCompositionValue(const PlatformValue& value);
  bool _groupMarkerAllows() const;
  // The non-empty selection, the current one or the preserved one.
  std::optional<TextSelection> _inputSelection() const;
  bool _keepsPreservedSelection(std::int64_t windowStart, std::int64_t windowLength) const;
  bool _meansWholeSelection(std::int64_t windowStart, std::int64_t windowLength, std::int64_t from,
                            std::int64_t to) const;
  void _requestFocusForInput();
  QCoro::Task<> _putWholeCutOnClipboard(QString visible, QString whole);
  // The clipboard's text; none when it cannot be read, or when the controller went while it was.
  QCoro::Task<std::optional<QString>> _readClipboardWhileAlive();
  void _endComposition();
  // Inserts the composing text and ends the composition; the inserted length in characters.
  std::int64_t _insertComposition();
  void _commitComposition(bool notifyLater);
  void _restartInput();
  // Deletes the parts of `selection` outside the window; the window start moves with them.
  void _deleteOutsideWindow(TextSelection selection, std::int64_t& windowStart, std::int64_t windowLength);

  async::Clock* _clock;
  std::unique_ptr<Rope> _rope;
  std::int64_t _version = 0;
  std::optional<QString> _cachedText;
  std::int64_t _cachedTextVersion = -1;
  std::unique_ptr<Rope> _savedRope;
  std::int64_t _savedVersion = 0;
  std::int64_t _savedCharCount = 0;
  std::optional<std::pair<bool, std::int64_t>> _modifiedCache;

  std::optional<std::int64_t> _bufferLine;
  QString _bufferText;
  std::int64_t _bufferCharCount = 0;
  std::int64_t _bufferStart = 0;
  std::int64_t _bufferRopeLength = 0;
  bool _bufferDirty = false;
  Subscription _bufferFlushTimer;
  mutable std::unique_ptr<RopeAnswers> _ropeAnswers;

  TextSelection _selection;

  Listeners<> _listeners;
  Listeners<std::int64_t, std::int64_t, std::int64_t> _editListeners;
  CodeLoomChange _change;
  std::deque<LineChange> _lineChanges;
  std::int64_t _oldestLoggedVersion = 0;

  EditorView* _state = nullptr;
  UndoRedoController* _undoController = nullptr;
  FindController* _findController = nullptr;
  bool _disposed = false;

  std::optional<ImeComposition> _composition;
  std::optional<InputConnection> _inputConnection;
  InputWindow _window;
  bool _windowDirty = true;
  // (length, start) of the window last offered to or accepted from the input method.
  std::optional<std::pair<std::int64_t, std::int64_t>> _lastWindow;
  std::optional<std::pair<qsizetype, qsizetype>> _lastSentSelection;
  bool _applyingPlatformEdit = false;
  bool _staleCaret = false;
  // A non-empty selection kept while the input method has collapsed it for a moment.
  std::optional<TextSelection> _preservedSelection;
  // (caret in the input method's text, the window start that text was given with), kept when
  // the window moved but its text stayed the same.
  std::optional<std::pair<qsizetype, std::int64_t>> _pendingCaret;
  // (time, version) of a batch that restored a selection; the next batch may join its step.
  std::optional<std::pair<async::Clock::TimePoint, std::int64_t>> _groupMarker;
  // Selected text composed over: gone from the document, still in the input method's text at
  // this UTF-16 position (with the composing text left out).
  std::optional<std::pair<qsizetype, QString>> _platformOnlyText;
  PlatformValue _platformValue;
  QString _compositionBase;
  std::int64_t _compositionBaseStart = 0;
  QString _compositionDisplay;
  QString _lastComposing;
  std::unique_ptr<CompoundOperationHandle> _compositionUndoHandle;

  bool _completionArmed = false;
  Subscription _completionTimer;
  Subscription _completionScheduler;
  Subscription _suggestionIndexSync;
  QStringList _documentWords;
  std::int64_t _wordsVersion = -1;
  std::int64_t _completionStart = 0;
  std::optional<std::vector<SnippetRange>> _snippetStops;
  std::size_t _snippetIndex = 0;

  PackedHighlights _searchHighlights;
  std::map<std::int64_t, std::optional<FoldRange>> _foldStates;
  std::vector<std::pair<std::int64_t, std::int64_t>> _foldedRanges;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Characters of a string, counting a surrogate pair once.
std::int64_t charLength(QStringView text);
// The UTF-16 position of character `chars` of `text` (its size when beyond the end).
qsizetype utf16Index(QStringView text, std::int64_t chars);

}  // namespace korvel::codeloom
