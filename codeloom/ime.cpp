// Platform text input: the window of text offered to the input method, the translation of its
// events into text deltas, and the composition held outside the document until committed.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QInputMethodEvent>

#include "codeloom/controller.h"
#include "codeloom/word_chars.h"
#include "codeloom/undo_redo.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"

namespace korvel::codeloom {

namespace detail {

// One edit of the input method's value: a range of `oldText` replaced by `text`, and the
// selection and composing range the value has afterwards.
struct TextDelta {
  enum class Kind { insertion, deletion, replacement, nonText };
  Kind kind = Kind::nonText;
  QString oldText;
  qsizetype start = 0;
  qsizetype end = 0;
  QString text;
  qsizetype base = 0;
  qsizetype extent = 0;
  qsizetype composingStart = -1;
  qsizetype composingEnd = -1;

  bool changesText() const {
    switch (kind) {
      case Kind::nonText: return false;
      case Kind::replacement: return QStringView(oldText).mid(start, end - start) != text;
      default: return true;
    }
  }
  bool composing() const { return composingStart >= 0 && composingEnd >= 0 && composingStart != composingEnd; }
  PlatformValue applied() const {
    QString value = oldText;
    value.replace(start, end - start, text);
    return {value, base, extent, composingStart, composingEnd};
  }
};

}  // namespace detail

namespace {

using detail::PlatformValue;
using detail::TextDelta;

constexpr std::int64_t kImeContextLines = 2;
constexpr std::int64_t kImeReuseMargin = 256;
constexpr std::int64_t kImeHalfWindow = 2048;

// A position of a value whose window starts at `windowStart`, as a document offset.
std::int64_t imeDocumentOffset(QStringView text, std::int64_t windowStart, qsizetype position, std::int64_t count) {
  position = std::clamp<qsizetype>(position, 0, text.size());
  const QStringView before = text.left(position);
  std::int64_t pairs = 0;
  for (qsizetype i = 0; i + 1 < text.size() && i < position; ++i)
    if (text[i] == QLatin1Char('\r') && text[i + 1] == QLatin1Char('\n')) ++pairs;
  return std::clamp<std::int64_t>(windowStart + charLength(before) - pairs, 0, count);
}

// "\r\n" becomes "\n"; positions after a pair move back by one.
PlatformValue imeNormalised(PlatformValue value) {
  if (!value.text.contains(QLatin1Char('\r'))) return value;
  auto moved = [&](qsizetype position) {
    if (position < 0) return position;
    qsizetype pairs = 0;
    for (qsizetype i = 0; i + 1 < value.text.size() && i < position; ++i)
      if (value.text[i] == QLatin1Char('\r') && value.text[i + 1] == QLatin1Char('\n')) ++pairs;
    return position - pairs;
  };
  PlatformValue out{QString(), moved(value.base), moved(value.extent), moved(value.composingStart),
                    moved(value.composingEnd)};
  out.text = value.text;
  out.text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return out;
}

QString imeWithoutSeparators(const QString& text) {
  QString out = text;
  out.remove(QLatin1Char('\'')).remove(QChar(0x2019));
  return out;
}

// The last `count` characters of `text` gone, a surrogate pair counting once.
void imeDropChars(QString& text, std::int64_t count) {
  for (; count > 0 && !text.isEmpty(); --count) {
    const bool pair = text.size() >= 2 && text.back().isLowSurrogate() && text[text.size() - 2].isHighSurrogate();
    text.chop(pair ? 2 : 1);
  }
}

// The shortest change from `before` to `after`: the UTF-16 lengths of their common prefix and
// suffix, never splitting a surrogate pair.
std::pair<qsizetype, qsizetype> imeCommonEnds(QStringView before, QStringView after) {
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype prefix = 0;
  while (prefix < shorter && after[prefix] == before[prefix]) ++prefix;
  if (prefix > 0 && after[prefix - 1].isHighSurrogate()) --prefix;
  qsizetype suffix = 0;
  while (suffix < shorter - prefix && after[after.size() - 1 - suffix] == before[before.size() - 1 - suffix]) ++suffix;
  if (suffix > 0 && after[after.size() - suffix].isLowSurrogate()) --suffix;
  return {prefix, suffix};
}

qsizetype imePreeditCursor(const QInputMethodEvent& event) {
  const qsizetype size = event.preeditString().size();
  qsizetype cursor = size;
  for (const auto& attribute : event.attributes())
    if (attribute.type == QInputMethodEvent::Cursor) cursor = std::clamp<qsizetype>(attribute.start, 0, size);
  return cursor;
}

// Qt's event as deltas on the value the input method sees: the old preedit goes as a whole, a
// selection goes when input arrives (as Qt's own editors do), the commit replaces its range
// relative to the caret, and the new preedit is inserted at the caret as the composing range.
// A replacement range that is exactly the selection names the selection, so it goes once; a
// preedit alone over a selection leaves it in the text, for the composition to replace.
std::vector<TextDelta> imeEventDeltas(const PlatformValue& start, const QInputMethodEvent& event) {
  std::vector<TextDelta> deltas;
  PlatformValue value = start;
  auto push = [&](TextDelta::Kind kind, qsizetype from, qsizetype to, const QString& text, qsizetype base,
                  qsizetype extent, qsizetype composingStart = -1, qsizetype composingEnd = -1) {
    TextDelta delta{kind, value.text, from, to, text, base, extent, composingStart, composingEnd};
    value = delta.applied();
    deltas.push_back(std::move(delta));
  };
  using Kind = TextDelta::Kind;
  if (value.composing()) {
    const qsizetype from = std::min(value.composingStart, value.composingEnd);
    const qsizetype to = std::max(value.composingStart, value.composingEnd);
    push(Kind::deletion, from, to, QString(), from, from);
  }
  const QString& commit = event.commitString();
  const QString& preedit = event.preeditString();
  const bool replaces = event.replacementLength() > 0 || event.replacementStart() != 0;
  const bool input = !commit.isEmpty() || event.replacementLength() > 0 || !preedit.isEmpty();
  bool committed = false;
  if (input && value.base != value.extent) {
    const qsizetype from = std::min(value.base, value.extent);
    const qsizetype to = std::max(value.base, value.extent);
    const bool namesSelection =
        replaces && value.extent + event.replacementStart() == from && event.replacementLength() == to - from;
    if ((!replaces || namesSelection) && !commit.isEmpty()) {
      push(Kind::replacement, from, to, commit, from + commit.size(), from + commit.size());
      committed = true;
    } else if (namesSelection) {
      push(Kind::deletion, from, to, QString(), from, from);
      committed = true;
    } else if (replaces || !commit.isEmpty() || preedit.isEmpty()) {
      push(Kind::deletion, from, to, QString(), from, from);
    }
  }
  if (!committed && (!commit.isEmpty() || event.replacementLength() > 0)) {
    const qsizetype size = value.text.size();
    const qsizetype from = std::clamp<qsizetype>(value.extent + event.replacementStart(), 0, size);
    const qsizetype to = std::clamp<qsizetype>(from + std::max(event.replacementLength(), 0), from, size);
    const qsizetype after = from + commit.size();
    if (from == to) {
      push(Kind::insertion, from, from, commit, after, after);
    } else if (commit.isEmpty()) {
      // The caret keeps its place in the text, as in Qt's own editors.
      const qsizetype caret =
          event.replacementStart() <= 0 ? value.extent - std::min<qsizetype>(-event.replacementStart(), to - from)
                                        : value.extent;
      push(Kind::deletion, from, to, QString(), caret, caret);
    } else {
      push(Kind::replacement, from, to, commit, after, after);
    }
  }
  if (!preedit.isEmpty()) {
    const qsizetype cursor = imePreeditCursor(event);
    const qsizetype at = value.extent;
    push(Kind::insertion, at, at, preedit, at + cursor, at + cursor, at, at + preedit.size());
  } else {
    for (const auto& attribute : event.attributes()) {
      if (attribute.type != QInputMethodEvent::Selection) continue;
      const qsizetype size = value.text.size();
      const qsizetype anchor = std::clamp<qsizetype>(attribute.start, 0, size);
      const qsizetype caret = std::clamp<qsizetype>(attribute.start + attribute.length, 0, size);
      push(Kind::nonText, 0, 0, QString(), anchor, caret);
    }
  }
  return deltas;
}

// An event whose replacement range takes in the whole text the input method was given hands
// over a whole new value rather than an edit of it.
std::optional<PlatformValue> imeWholeValue(const PlatformValue& start, const QInputMethodEvent& event) {
  if (event.replacementLength() <= 0 || start.text.isEmpty()) return std::nullopt;
  const qsizetype from = start.extent + event.replacementStart();
  if (from > 0 || from + event.replacementLength() < start.text.size()) return std::nullopt;
  const QString& commit = event.commitString();
  const QString& preedit = event.preeditString();
  PlatformValue value{commit + preedit, commit.size(), commit.size()};
  if (!preedit.isEmpty()) {
    value.base = value.extent = commit.size() + imePreeditCursor(event);
    value.composingStart = commit.size();
    value.composingEnd = value.text.size();
    return value;
  }
  for (const auto& attribute : event.attributes()) {
    if (attribute.type != QInputMethodEvent::Selection) continue;
    value.base = std::clamp<qsizetype>(attribute.start, 0, value.text.size());
    value.extent = std::clamp<qsizetype>(attribute.start + attribute.length, 0, value.text.size());
  }
  return value;
}

// Text typed while composing: the composition as it stands, then the text after it.
std::vector<TextDelta> imeTypedAfterComposition(const PlatformValue& composing, const QString& text) {
  const qsizetype end = std::max(composing.composingStart, composing.composingEnd);
  TextDelta stands{TextDelta::Kind::nonText, composing.text, 0, 0, QString(), end, end,
                   composing.composingStart, composing.composingEnd};
  TextDelta typed{TextDelta::Kind::insertion, composing.text, end, end, text, end + text.size(), end + text.size()};
  return {std::move(stands), std::move(typed)};
}

bool imeWithin(qsizetype position, const TextDelta& delta) { return delta.start <= position && position <= delta.end; }

}  // namespace

// The window.

const InputWindow& CodeLoomController::inputWindow() {
  _computeInputWindow();
  return _window;
}

void CodeLoomController::_computeInputWindow() {
  if (!_windowDirty) return;
  _windowDirty = false;
  const std::int64_t count = charCount();
  if (count == 0) {
    _window = InputWindow{};
    return;
  }
  const std::int64_t start = std::clamp<std::int64_t>(_selection.start(), 0, count);
  const std::int64_t end = std::clamp<std::int64_t>(_selection.end(), 0, count);
  const std::int64_t extent = std::clamp<std::int64_t>(_selection.extent, 0, count);
  const std::int64_t lines = lineCount();
  const std::int64_t startLine = lineOf(start);
  const std::int64_t endLine = lineOf(end);
  const std::int64_t extentLine = lineOf(extent);
  const std::int64_t firstLine = std::max<std::int64_t>(0, std::min(startLine, extentLine) - kImeContextLines);
  const std::int64_t lastLine = std::min(lines - 1, std::max(endLine, extentLine) + kImeContextLines);
  const std::int64_t candidateFrom = lineStart(firstLine);
  const std::int64_t candidateTo = lastLine + 1 < lines ? lineStart(lastLine + 1) - 1 : count;

  std::optional<std::pair<std::int64_t, std::int64_t>> range;
  std::optional<QString> text;
  if (candidateTo - candidateFrom <= kInputWindowChars) {
    QString candidate = textRange(candidateFrom, candidateTo);
    if (candidate.size() <= kInputWindowChars) {
      range = std::make_pair(candidateFrom, candidateTo);
      text = std::move(candidate);
    }
  }
  if (!range && _lastWindow) {
    const auto [length, from] = *_lastWindow;
    const std::int64_t to = std::min(from + length, count);
    if (length <= kReusedInputWindowChars && from <= start && (from == 0 || from <= start - kImeReuseMargin) &&
        (to == count || to >= end + kImeReuseMargin)) {
      range = std::make_pair(from, to);
    }
  }
  if (!range) {
    std::int64_t from = std::min(std::max<std::int64_t>(extent - kImeHalfWindow, 0), start);
    if (std::min(from + kInputWindowChars, count) < end + kImeHalfWindow)
      from = std::clamp<std::int64_t>(end - kImeHalfWindow, 0, count);
    range = std::make_pair(from, std::min(from + kInputWindowChars, count));
  }
  if (!text) text = textRange(range->first, range->second);
  const std::int64_t length = range->second - range->first;
  _window.start = range->first;
  _window.text = std::move(*text);
  _window.selection = {std::clamp<std::int64_t>(_selection.base - range->first, 0, length),
                       std::clamp<std::int64_t>(_selection.extent - range->first, 0, length)};
}

CodeLoomController::PlatformValue CodeLoomController::_windowValue() {
  _computeInputWindow();
  return {_window.text, utf16Index(_window.text, _window.selection.base),
          utf16Index(_window.text, _window.selection.extent)};
}

void CodeLoomController::_markInputWindowDirty() {
  _windowDirty = true;
  _sendInputState();
}

void CodeLoomController::_sendInputState() {
  if (_applyingPlatformEdit || _composition || !_inputConnection) return;
  const PlatformValue value = _windowValue();
  _lastSentSelection = std::make_pair(value.base, value.extent);
  _lastWindow = std::make_pair(charLength(_window.text), _window.start);
  if (_inputConnection->update) _inputConnection->update();
}

void CodeLoomController::_acceptPlatformValue(const PlatformValue& value, std::int64_t windowStart, bool always) {
  _lastWindow = std::make_pair(imeDocumentOffset(value.text, windowStart, value.text.size(), charCount()) - windowStart,
                               windowStart);
  _computeInputWindow();
  const bool textDiffers = value.text != _window.text;
  const bool startDiffers = windowStart != _window.start;
  // The same text further on: positions the input method computes from it still count from
  // the start it had.
  if (!textDiffers && startDiffers) {
    _pendingCaret = std::make_pair(value.extent, windowStart);
  } else {
    _pendingCaret.reset();
  }
  if (always || textDiffers || startDiffers) _sendInputState();
}

void CodeLoomController::_restartInput() {
  if (_inputConnection && _inputConnection->reset) _inputConnection->reset();
  _sendInputState();
}

// The connection.

void CodeLoomController::openInputConnection(InputConnection connection) {
  _inputConnection = std::move(connection);
  _sendInputState();
}

void CodeLoomController::closeInputConnection() {
  if (!_inputConnection) return;
  _inputConnection.reset();
  _commitComposition(true);
}

void CodeLoomController::connectionClosed() {
  if (!_inputConnection) return;
  _inputConnection.reset();
  if (_state) _state->releaseEditorFocus();
  _commitComposition(false);
}

QVariant CodeLoomController::inputMethodQuery(Qt::InputMethodQuery query) {
  switch (query) {
    case Qt::ImEnabled: return !readOnly;
    case Qt::ImReadOnly: return readOnly;
    case Qt::ImHints:
      // Auto-correction stays off in code.
      return static_cast<int>(Qt::ImhMultiLine | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    case Qt::ImEnterKeyType: return static_cast<int>(Qt::EnterKeyReturn);
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor: break;
    default: return {};
  }
  // During a composition the input method sees the text around it without the preedit.
  QString text;
  qsizetype cursor = 0;
  qsizetype anchor = 0;
  if (_composition) {
    text = _compositionBase;
    qsizetype at = std::min(_platformValue.composingStart, _platformValue.composingEnd);
    // Selected text composed over is gone from the base.
    if (_platformOnlyText && _platformOnlyText->first < at) at -= _platformOnlyText->second.size();
    cursor = anchor = std::clamp<qsizetype>(at, 0, text.size());
  } else {
    const PlatformValue value = _windowValue();
    text = value.text;
    cursor = value.extent;
    anchor = value.base;
  }
  switch (query) {
    case Qt::ImSurroundingText: return text;
    case Qt::ImCursorPosition: return static_cast<int>(cursor);
    case Qt::ImAnchorPosition: return static_cast<int>(anchor);
    case Qt::ImCurrentSelection: return text.mid(std::min(cursor, anchor), std::abs(cursor - anchor));
    case Qt::ImTextBeforeCursor: return text.left(cursor);
    case Qt::ImTextAfterCursor: return text.mid(cursor);
    default: return {};
  }
}

void CodeLoomController::inputMethodEvent(const QInputMethodEvent& event) {
  if (readOnly || _disposed) return;
  if (_composition) {
    _applyDeltas(imeEventDeltas(_platformValue, event));
    return;
  }
  const PlatformValue before = _windowValue();
  if (const auto whole = imeWholeValue(before, event)) {
    _applyWholeValue(*whole);
    return;
  }
  if (_pendingCaret) {
    // The input method may still count from the window it had, where its caret was elsewhere
    // in the same text: its edit there, and not at the window's caret, says so.
    PlatformValue theirs = before;
    theirs.base = theirs.extent = std::clamp<qsizetype>(_pendingCaret->first, 0, before.text.size());
    const std::vector<TextDelta> deltas = imeEventDeltas(theirs, event);
    const auto first = std::find_if(deltas.begin(), deltas.end(), [](const TextDelta& d) { return d.changesText(); });
    const bool composing = std::any_of(deltas.begin(), deltas.end(), [](const TextDelta& d) { return d.composing(); });
    if (!composing && first != deltas.end() && first->oldText == before.text && imeWithin(theirs.extent, *first) &&
        !imeWithin(before.extent, *first)) {
      _applyDeltas(deltas, std::make_pair(theirs, _pendingCaret->second));
      return;
    }
  }
  _applyDeltas(imeEventDeltas(before, event));
}

void CodeLoomController::insertKeyText(const QString& text) {
  if (text.isEmpty()) return;
  if (_composition && !readOnly && !_disposed) {
    _applyDeltas(imeTypedAfterComposition(_platformValue, text));
    return;
  }
  QInputMethodEvent event;
  event.setCommitString(text);
  inputMethodEvent(event);
}

// Deltas.

std::optional<TextSelection> CodeLoomController::_inputSelection() const {
  if (!_selection.isCollapsed()) return _selection;
  return _preservedSelection;
}

bool CodeLoomController::_groupMarkerAllows() const {
  return _groupMarker && _groupMarker->second == _version && _clock->now() - _groupMarker->first < kInputGroupWindow;
}

// The input method sees only the window's part of the selection (the current one, or the one
// it collapsed a moment ago); an edit of that part means all of it.
bool CodeLoomController::_meansWholeSelection(std::int64_t windowStart, std::int64_t windowLength, std::int64_t from,
                                              std::int64_t to) const {
  const std::optional<TextSelection> held = _inputSelection();
  const std::int64_t windowEnd = windowStart + windowLength;
  if (!held || (held->start() >= windowStart && held->end() <= windowEnd)) return false;
  return (std::max(held->start(), windowStart) == from && std::min(held->end(), windowEnd) == to) ||
         !_selection.isCollapsed();
}

// The platform left the caret where it was, or at an end of the preserved selection.
bool CodeLoomController::_keepsPreservedSelection(std::int64_t windowStart, std::int64_t windowLength) const {
  if (!_preservedSelection || !_selection.isCollapsed()) return false;
  const std::int64_t caret = _selection.extent;
  const std::int64_t windowEnd = windowStart + windowLength;
  return caret == _preservedSelection->extent ||
         caret == std::clamp(_preservedSelection->start(), windowStart, windowEnd) ||
         caret == std::clamp(_preservedSelection->end(), windowStart, windowEnd);
}

void CodeLoomController::_requestFocusForInput() {
  if (_state && !_state->editorFocused()) _state->requestEditorFocus();
}

QCoro::Task<> CodeLoomController::_putWholeCutOnClipboard(QString visible, QString whole) {
  auto reading = _readClipboardWhileAlive();
  const std::optional<QString> held = co_await std::move(reading);
  if (held != visible) co_return;
  co_await writeClipboard(std::move(whole), false);
}

void CodeLoomController::_applyDeltas(const std::vector<TextDelta>& deltas,
                                      std::optional<std::pair<PlatformValue, std::int64_t>> platform) {
  if (readOnly || deltas.empty()) return;
  if (!_composition && !_selection.isCollapsed()) _preservedSelection = _selection;
  const bool composing =
      std::any_of(deltas.begin(), deltas.end(), [](const TextDelta& d) { return d.changesText() && d.composing(); });
  if (!_composition && !composing) {
    _applyEditDeltas(deltas, std::move(platform));
    return;
  }
  auto valuesOf = [](auto from, auto to) {
    std::vector<PlatformValue> values;
    for (auto it = from; it != to; ++it) values.push_back(it->applied());
    return values;
  };
  auto carries = [](auto from, auto to) { return std::any_of(from, to, [](const TextDelta& d) { return d.composing(); }); };
  const std::optional<TextSelection> held = _inputSelection();
  const bool overSelection =
      !_composition && held && held->start() <= _selection.extent && _selection.extent <= held->end();
  const auto last = std::find_if(deltas.rbegin(), deltas.rend(), [](const TextDelta& d) { return d.composing(); });
  if (!_platformOnlyText && !overSelection && last != deltas.rend() && last != deltas.rbegin()) {
    const auto rest = last.base();
    const bool typedAfter =
        std::all_of(rest, deltas.end(), [](const TextDelta& d) { return d.kind == TextDelta::Kind::insertion ||
                                                                        d.kind == TextDelta::Kind::nonText; }) &&
        std::any_of(rest, deltas.end(), [](const TextDelta& d) { return d.kind == TextDelta::Kind::insertion; });
    if (typedAfter) {
      // Text typed after the composing text: the composition takes its last value, goes into
      // the document as typed, and the rest is typed after it.
      _applyComposition(valuesOf(deltas.begin(), rest), carries(deltas.begin(), rest), true);
      const PlatformValue continued = _platformValue;
      const std::int64_t start = _compositionBaseStart;
      if (_composition) {
        _insertComposition();
        if (_inputConnection && _inputConnection->reset) _inputConnection->reset();
      }
      _applyEditDeltas(std::vector<TextDelta>(rest, deltas.end()), std::make_pair(continued, start));
      return;
    }
  }
  _applyComposition(valuesOf(deltas.begin(), deltas.end()), carries(deltas.begin(), deltas.end()));
}

void CodeLoomController::_deleteOutsideWindow(TextSelection selection, std::int64_t& windowStart,
                                              std::int64_t windowLength) {
  const std::int64_t windowEnd = windowStart + windowLength;
  const std::int64_t start = selection.start();
  const std::int64_t end = selection.end();
  if (end > windowEnd) _ropeEdit(windowEnd, end, QString(), TextSelection{start, windowEnd}, std::nullopt);
  if (start < windowStart) {
    _ropeEdit(start, windowStart, QString(), TextSelection::collapsed(start), std::nullopt);
    windowStart = start;
  }
}

void CodeLoomController::_applyEditDeltas(const std::vector<TextDelta>& deltas,
                                          std::optional<std::pair<PlatformValue, std::int64_t>> platform) {
  using Kind = TextDelta::Kind;
  _computeInputWindow();
  PlatformValue value = platform ? platform->first : _windowValue();
  std::int64_t windowStart = platform ? platform->second : _window.start;
  CompoundOperationHandle group;
  const bool changes = std::any_of(deltas.begin(), deltas.end(), [](const TextDelta& d) { return d.changesText(); });
  if (changes && _undoController && _groupMarkerAllows()) group = _undoController->joinLastGroup();
  _applyingPlatformEdit = true;
  bool arm = false;
  bool restored = false;
  bool typedAfterRestore = false;
  // Typing a word arms completion; anything else in the batch leaves it disarmed.
  auto arms = [](const QString& text) {
    return !text.isEmpty() && isWordStart(text[0].unicode()) && !text.contains(QLatin1Char('\n'));
  };
  for (const TextDelta& delta : deltas) {
    const qsizetype platformCaret = value.extent;
    std::int64_t from = imeDocumentOffset(delta.oldText, windowStart, delta.start, charCount());
    std::int64_t to = imeDocumentOffset(delta.oldText, windowStart, delta.end, charCount());
    if (delta.kind == Kind::deletion || delta.kind == Kind::replacement) {
      const std::int64_t windowLength = charLength(delta.oldText);
      const bool collapsed = _selection.isCollapsed();
      const bool whole = _meansWholeSelection(windowStart, windowLength, from, to);
      // The input method collapsed the selection a moment ago and now removes it.
      const bool restores = collapsed && _preservedSelection &&
                            (whole || (from == _preservedSelection->start() && to == _preservedSelection->end()));
      if (restores) {
        _selection = *_preservedSelection;
        _change.selectionChanged = true;
        restored = true;
        typedAfterRestore = false;
      }
      if (whole) {
        if (!group.active() && _undoController) group = _undoController->beginGroup();
        // An input method that cut what it showed put only that part on the clipboard.
        if (delta.kind == Kind::deletion && !restores && !collapsed)
          async::detach(_putWholeCutOnClipboard(textRange(from, to), textRange(_selection.start(), _selection.end())));
        const std::int64_t oldStart = windowStart;
        _deleteOutsideWindow(_selection, windowStart, windowLength);
        from -= oldStart - windowStart;
        to -= oldStart - windowStart;
      }
      if (whole || restores) _preservedSelection.reset();
    }
    value = delta.applied();
    const std::int64_t count = charCount();
    const TextSelection mapped{imeDocumentOffset(value.text, windowStart, value.base, count),
                               imeDocumentOffset(value.text, windowStart, value.extent, count)};
    if (!delta.changesText()) {
      if (!(_lastSentSelection && *_lastSentSelection == std::make_pair(value.base, value.extent))) {
        if (mapped != _selection) {
          _selection = mapped;
          _change.selectionChanged = true;
        }
        _lastSentSelection.reset();
      }
      _staleCaret = false;
      continue;
    }
    _lastSentSelection.reset();
    const bool undoApplying = _undoController && _undoController->applying();
    switch (delta.kind) {
      case Kind::insertion: {
        typedAfterRestore = restored;
        if (delta.text == QLatin1String("\n") && suggestions.value() && !suggestions.value()->empty() &&
            selectedSuggestion.value()) {
          acceptSuggestion();
          break;
        }
        arm = arm || arms(delta.text);
        std::int64_t at = from;
        // A position the input method computed from an older text: the caret knows better.
        if (at < _selection.extent || _staleCaret || platformCaret != delta.start || _bufferIsDirty())
          at = _selection.extent;
        _staleCaret = false;
        insertTyped(at, delta.text, TextSelection::collapsed(at + charLength(delta.text)));
        break;
      }
      case Kind::deletion:
        if (!undoApplying && from < to && to <= charCount()) _routeEdit(from, to, QString(), mapped);
        break;
      case Kind::replacement:
        arm = arm || arms(delta.text);
        if (!undoApplying) _routeEdit(from, to, delta.text, mapped);
        break;
      case Kind::nonText: break;
    }
  }
  if (group.active()) group.close();
  if (restored && !typedAfterRestore) {
    _groupMarker = std::make_pair(_clock->now(), _version);
  } else {
    _groupMarker.reset();
  }
  _applyingPlatformEdit = false;
  _completionArmed = arm;
  _windowDirty = true;
  if (!_composition) _requestFocusForInput();
  if (!_keepsPreservedSelection(windowStart, charLength(value.text))) _preservedSelection.reset();
  // Qt's input methods keep no copy of the text: they are told after every edit.
  _acceptPlatformValue(value, windowStart, true);
  notifyListeners();
}

void CodeLoomController::_applyWholeValue(const PlatformValue& whole) {
  if (readOnly) return;
  if (!_composition && !_selection.isCollapsed()) _preservedSelection = _selection;
  _computeInputWindow();
  const PlatformValue value = imeNormalised(whole);
  if (_composition || (value.composing() && value.text != _window.text)) {
    _applyComposition({value}, value.composing());
    return;
  }
  const QString old = _window.text;
  std::int64_t windowStart = _window.start;
  const std::int64_t windowLength = charLength(old);
  const auto [prefix, suffix] = imeCommonEnds(old, value.text);
  std::int64_t from = windowStart + charLength(QStringView(old).left(prefix));
  std::int64_t to = windowStart + charLength(QStringView(old).left(old.size() - suffix));
  const QString middle = value.text.mid(prefix, value.text.size() - suffix - prefix);
  _applyingPlatformEdit = true;
  CompoundOperationHandle group;
  if (from != to || !middle.isEmpty()) {
    if (_meansWholeSelection(windowStart, windowLength, from, to)) {
      if (_selection.isCollapsed()) _selection = *_preservedSelection;
      if (_undoController) group = _undoController->beginGroup();
      const std::int64_t oldStart = windowStart;
      _deleteOutsideWindow(_selection, windowStart, windowLength);
      from -= oldStart - windowStart;
      to -= oldStart - windowStart;
      _preservedSelection.reset();
    }
    if (!(_undoController && _undoController->applying())) _routeEdit(from, to, middle, std::nullopt);
  }
  if (group.active()) group.close();
  const std::int64_t count = charCount();
  const TextSelection mapped{imeDocumentOffset(value.text, windowStart, value.base, count),
                             imeDocumentOffset(value.text, windowStart, value.extent, count)};
  if (mapped != _selection) {
    _selection = mapped;
    _change.selectionChanged = true;
  }
  _applyingPlatformEdit = false;
  if (!_keepsPreservedSelection(windowStart, charLength(value.text))) _preservedSelection.reset();
  _windowDirty = true;
  _acceptPlatformValue(value, windowStart, true);
  _requestFocusForInput();
  notifyListeners();
}

void CodeLoomController::_applyComposition(const std::vector<PlatformValue>& values, bool carriesComposing,
                                           bool platformContinues, bool resends) {
  _applyingPlatformEdit = true;
  const bool starting = !_composition;
  // The selection composed over, clipped to the window: its UTF-16 position there and its text.
  std::optional<TextSelection> over;
  std::optional<std::pair<qsizetype, QString>> overText;
  if (starting) {
    const std::optional<TextSelection> held = _inputSelection();
    if (held && held->start() <= _selection.extent && _selection.extent <= held->end()) over = held;
    flushLineBuffer();
    _platformValue = _windowValue();
    _compositionBaseStart = _window.start;
    _compositionBase = _window.text;
    if (over) {
      const std::int64_t baseEnd = _compositionBaseStart + charLength(_compositionBase);
      const std::int64_t from = std::clamp(over->start(), _compositionBaseStart, baseEnd);
      const std::int64_t to = std::clamp(over->end(), from, baseEnd);
      const qsizetype at = utf16Index(_compositionBase, from - _compositionBaseStart);
      overText = std::make_pair(at, _compositionBase.mid(at, utf16Index(_compositionBase, to - _compositionBaseStart) - at));
    }
  }
  if (carriesComposing && !_compositionUndoHandle && _undoController) {
    CompoundOperationHandle handle = _groupMarkerAllows() ? _undoController->joinLastGroup() : CompoundOperationHandle();
    if (!handle.active()) handle = _undoController->beginGroup();
    _compositionUndoHandle = std::make_unique<CompoundOperationHandle>(handle);
  }
  if (over) _deleteOutsideWindow(*over, _compositionBaseStart, charLength(_compositionBase));
  const bool undoApplying = _undoController && _undoController->applying();
  bool baseChanged = false;
  PlatformValue last = _platformValue;
  for (const PlatformValue& next : values) {
    last = imeNormalised(next);
    QString text = last.text;
    if (last.composing()) {
      const qsizetype from = std::min(last.composingStart, last.composingEnd);
      text.remove(from, std::max(last.composingStart, last.composingEnd) - from);
    }
    if (_platformOnlyText) {
      // The input method still shows the text composed over: find it beside the base around
      // it and leave it out.
      auto& [at, only] = *_platformOnlyText;
      const QStringView after = QStringView(_compositionBase).mid(std::min(at, _compositionBase.size()));
      qsizetype found = -1;
      if (text.size() >= only.size() + after.size() && QStringView(text).right(after.size()) == after &&
          QStringView(text).right(after.size() + only.size()).left(only.size()) == only) {
        found = text.size() - after.size() - only.size();
      } else if (QStringView(text).mid(at, only.size()) == only) {
        found = at;
      }
      if (found >= 0) {
        text.remove(found, only.size());
        at = found;
      } else {
        _platformOnlyText.reset();
      }
    }
    if (text == _compositionBase) continue;
    baseChanged = true;
    const QString& base = _compositionBase;
    const auto [prefix, suffix] = imeCommonEnds(base, text);
    const std::int64_t from = _compositionBaseStart + charLength(QStringView(base).left(prefix));
    const std::int64_t to = _compositionBaseStart + charLength(QStringView(base).left(base.size() - suffix));
    if (!undoApplying) _ropeEdit(from, to, text.mid(prefix, text.size() - suffix - prefix), std::nullopt, std::nullopt);
    _compositionBase = text;
  }
  if (!baseChanged && overText && !overText->second.isEmpty() &&
      QStringView(_compositionBase).mid(overText->first, overText->second.size()) == overText->second) {
    // Composing over a selection replaces it, though the input method still shows it.
    const std::int64_t from = _compositionBaseStart + charLength(QStringView(_compositionBase).left(overText->first));
    if (!undoApplying)
      _ropeEdit(from, from + charLength(overText->second), QString(), TextSelection::collapsed(from), std::nullopt);
    _compositionBase.remove(overText->first, overText->second.size());
    _platformOnlyText = overText;
    baseChanged = true;
  }
  _takeCompositionValue(last);
  _applyingPlatformEdit = false;
  if (platformContinues) return;
  if (!_composition) {
    _acceptPlatformValue(last, _compositionBaseStart, resends);
  } else if (baseChanged && _inputConnection && _inputConnection->update) {
    // The text around the composition changed under the input method.
    _inputConnection->update();
  }
  notifyListeners();
}

void CodeLoomController::_takeCompositionValue(const PlatformValue& value) {
  _platformValue = value;
  _change.compositionChanged = true;
  _requestFocusForInput();
  // Positions of the input method's text without the text it still shows of a selection
  // composed over.
  const bool composing = value.composing();
  const qsizetype composingStart = composing ? std::min(value.composingStart, value.composingEnd) : 0;
  const qsizetype composingEnd = composing ? std::max(value.composingStart, value.composingEnd) : 0;
  QString visible = value.text;
  qsizetype onlyAt = 0;
  qsizetype onlySize = 0;
  if (_platformOnlyText) {
    onlyAt = _platformOnlyText->first;
    if (composing && onlyAt >= composingStart) onlyAt += composingEnd - composingStart;
    onlySize = std::min(_platformOnlyText->second.size(), std::max<qsizetype>(visible.size() - onlyAt, 0));
    visible.remove(onlyAt, onlySize);
  }
  auto mappedPosition = [&](qsizetype position) {
    if (position <= onlyAt) return position;
    return std::max(onlyAt, position - onlySize);
  };
  if (!composing) {
    const std::int64_t count = charCount();
    _selection = {imeDocumentOffset(visible, _compositionBaseStart, mappedPosition(value.base), count),
                  imeDocumentOffset(visible, _compositionBaseStart, mappedPosition(value.extent), count)};
    _change.selectionChanged = true;
    _endComposition();
    _windowDirty = true;
    return;
  }
  const QString composingText = value.text.mid(composingStart, composingEnd - composingStart);
  // Input methods that spell with separators ("ni'hao") show the letters as typed.
  const auto now = imeWithoutSeparators(composingText).size();
  const auto before = imeWithoutSeparators(_lastComposing).size();
  if (now == before + 1) {
    const QString letters = imeWithoutSeparators(composingText);
    _compositionDisplay += letters.back();
  } else if (now >= before + 2) {
    _compositionDisplay = composingText;
  } else if (now < before) {
    imeDropChars(_compositionDisplay, before - now);
  } else if (composingText.size() > _lastComposing.size()) {
    _compositionDisplay += QLatin1Char('\'');
  } else if (composingText.size() < _lastComposing.size() &&
             (_compositionDisplay.endsWith(QLatin1Char('\'')) || _compositionDisplay.endsWith(QChar(0x2019)))) {
    _compositionDisplay.chop(1);
  }
  _lastComposing = composingText;
  const std::int64_t offset = std::clamp<std::int64_t>(
      _compositionBaseStart + charLength(QStringView(visible).left(mappedPosition(composingStart))), 0, charCount());
  const QString display = imeWithoutSeparators(_compositionDisplay) == imeWithoutSeparators(composingText)
                              ? _compositionDisplay
                              : composingText;
  _composition = ImeComposition{offset, composingText,
                                std::clamp<std::int64_t>(value.extent - composingStart, 0, composingText.size()),
                                display};
  _selection = TextSelection::collapsed(offset);
  _change.selectionChanged = true;
}

void CodeLoomController::_endComposition() {
  _composition.reset();
  _preservedSelection.reset();
  _platformOnlyText.reset();
  _compositionDisplay.clear();
  _lastComposing.clear();
  _change.compositionChanged = true;
  // Closing the group folds the composition's edits into one undo step.
  if (auto handle = std::move(_compositionUndoHandle)) handle->close();
}

std::int64_t CodeLoomController::_insertComposition() {
  if (!_composition) return 0;
  const ImeComposition composition = *_composition;
  std::int64_t inserted = 0;
  if (!composition.text.isEmpty() && !(_undoController && _undoController->applying())) {
    _applyingPlatformEdit = true;
    const std::int64_t offset = std::clamp<std::int64_t>(composition.offset, 0, charCount());
    inserted = charLength(composition.text);
    _routeEdit(offset, offset, composition.text, TextSelection::collapsed(offset + inserted));
    _applyingPlatformEdit = false;
  }
  _endComposition();
  _windowDirty = true;
  return inserted;
}

void CodeLoomController::commitComposition() { _commitComposition(false); }

void CodeLoomController::_commitComposition(bool notifyLater) {
  if (!_composition) return;
  _insertComposition();
  _restartInput();
  if (!notifyLater) {
    notifyListeners();
    return;
  }
  async::scheduleMicrotask([this, alive = std::weak_ptr<bool>(_alive)] {
    if (const auto owner = alive.lock(); owner && *owner) notifyListeners();
  });
}

}  // namespace korvel::codeloom
