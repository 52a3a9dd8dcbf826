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

// Qt's event as deltas on the value the input method sees: the old preedit goes as a whole, a
// selection goes when input arrives (as Qt's own editors do), the commit replaces its range
// relative to the caret, and the new preedit is inserted at the caret as the composing range.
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
    if (!commit.isEmpty() && !replaces && preedit.isEmpty()) {
      push(Kind::replacement, from, to, commit, from + commit.size(), from + commit.size());
      committed = true;
    } else {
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
    qsizetype cursor = preedit.size();
    for (const auto& attribute : event.attributes())
      if (attribute.type == QInputMethodEvent::Cursor) cursor = std::clamp<qsizetype>(attribute.start, 0, preedit.size());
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
    cursor = anchor = std::clamp<qsizetype>(std::min(_platformValue.composingStart, _platformValue.composingEnd), 0,
                                            text.size());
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
  const PlatformValue before = _composition ? _platformValue : _windowValue();
  _applyDeltas(imeEventDeltas(before, event));
}

void CodeLoomController::insertKeyText(const QString& text) {
  if (text.isEmpty()) return;
  QInputMethodEvent event;
  event.setCommitString(text);
  inputMethodEvent(event);
}

// Deltas.

void CodeLoomController::_applyDeltas(const std::vector<TextDelta>& deltas) {
  if (readOnly || deltas.empty()) return;
  const bool composing =
      std::any_of(deltas.begin(), deltas.end(), [](const TextDelta& d) { return d.changesText() && d.composing(); });
  if (_composition || composing) {
    _applyCompositionDeltas(deltas);
  } else {
    _applyEditDeltas(deltas);
  }
}

bool CodeLoomController::_selectionBeyondWindow(std::int64_t windowStart, std::int64_t windowLength,
                                                std::int64_t from, std::int64_t to) const {
  if (_selection.isCollapsed()) return false;
  const std::int64_t windowEnd = windowStart + windowLength;
  const std::int64_t start = _selection.start();
  const std::int64_t end = _selection.end();
  if (start >= windowStart && end <= windowEnd) return false;
  return std::max(start, windowStart) == from && std::min(end, windowEnd) == to;
}

void CodeLoomController::_deleteSelectionOutsideWindow(std::int64_t& windowStart, std::int64_t windowLength) {
  const std::int64_t windowEnd = windowStart + windowLength;
  const std::int64_t start = _selection.start();
  const std::int64_t end = _selection.end();
  if (end > windowEnd) _ropeEdit(windowEnd, end, QString(), TextSelection{start, windowEnd}, std::nullopt);
  if (start < windowStart) {
    _ropeEdit(start, windowStart, QString(), TextSelection::collapsed(start), std::nullopt);
    windowStart = start;
  }
}

void CodeLoomController::_applyEditDeltas(const std::vector<TextDelta>& deltas) {
  using Kind = TextDelta::Kind;
  _computeInputWindow();
  std::int64_t windowStart = _window.start;
  CompoundOperationHandle group;
  _applyingPlatformEdit = true;
  PlatformValue value = _windowValue();
  bool arm = false;
  // Typing a word arms completion; anything else in the batch leaves it disarmed.
  auto arms = [](const QString& text) {
    return !text.isEmpty() && isWordStart(text[0].unicode()) && !text.contains(QLatin1Char('\n'));
  };
  for (const TextDelta& delta : deltas) {
    const qsizetype platformCaret = value.extent;
    std::int64_t from = imeDocumentOffset(delta.oldText, windowStart, delta.start, charCount());
    std::int64_t to = imeDocumentOffset(delta.oldText, windowStart, delta.end, charCount());
    if ((delta.kind == Kind::deletion || delta.kind == Kind::replacement) &&
        _selectionBeyondWindow(windowStart, charLength(delta.oldText), from, to)) {
      // The input method sees only the window's part of the selection; the edit means all of it.
      if (!group.active() && _undoController) group = _undoController->beginGroup();
      const std::int64_t oldStart = windowStart;
      _deleteSelectionOutsideWindow(windowStart, charLength(delta.oldText));
      from -= oldStart - windowStart;
      to -= oldStart - windowStart;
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
  _applyingPlatformEdit = false;
  _completionArmed = arm;
  _windowDirty = true;
  // Qt's input methods keep no copy of the text: they are told after every edit.
  _acceptPlatformValue(value, windowStart, true);
  notifyListeners();
}

void CodeLoomController::_applyCompositionDeltas(const std::vector<TextDelta>& deltas) {
  _applyingPlatformEdit = true;
  const bool starting = !_composition;
  if (starting) {
    flushLineBuffer();
    _platformValue = _windowValue();
    _compositionBaseStart = _window.start;
    _compositionBase = _window.text;
  }
  const bool carriesComposing =
      std::any_of(deltas.begin(), deltas.end(), [](const TextDelta& d) { return d.composing(); });
  if (carriesComposing && !_compositionUndoHandle && _undoController)
    _compositionUndoHandle = std::make_unique<CompoundOperationHandle>(_undoController->beginGroup());
  const TextDelta& first = deltas.front();
  if (starting && first.kind == TextDelta::Kind::deletion) {
    const std::int64_t from = imeDocumentOffset(first.oldText, _compositionBaseStart, first.start, charCount());
    const std::int64_t to = imeDocumentOffset(first.oldText, _compositionBaseStart, first.end, charCount());
    if (_selectionBeyondWindow(_compositionBaseStart, charLength(_compositionBase), from, to))
      _deleteSelectionOutsideWindow(_compositionBaseStart, charLength(_compositionBase));
  }
  PlatformValue last = _platformValue;
  for (const TextDelta& delta : deltas) {
    last = imeNormalised(delta.applied());
    QString text = last.text;
    if (last.composing()) {
      const qsizetype from = std::min(last.composingStart, last.composingEnd);
      text.remove(from, std::max(last.composingStart, last.composingEnd) - from);
    }
    if (text == _compositionBase) continue;
    const QString& base = _compositionBase;
    const qsizetype shorter = std::min(text.size(), base.size());
    qsizetype prefix = 0;
    while (prefix < shorter && text[prefix] == base[prefix]) ++prefix;
    if (prefix > 0 && text[prefix - 1].isHighSurrogate()) --prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && text[text.size() - 1 - suffix] == base[base.size() - 1 - suffix]) ++suffix;
    if (suffix > 0 && text[text.size() - suffix].isLowSurrogate()) --suffix;
    const std::int64_t from = _compositionBaseStart + charLength(QStringView(base).left(prefix));
    const std::int64_t to = _compositionBaseStart + charLength(QStringView(base).left(base.size() - suffix));
    if (!(_undoController && _undoController->applying()))
      _ropeEdit(from, to, text.mid(prefix, text.size() - suffix - prefix), std::nullopt, std::nullopt);
    _compositionBase = text;
  }
  _takeCompositionValue(last);
  _applyingPlatformEdit = false;
  if (!_composition) _acceptPlatformValue(last, _compositionBaseStart, true);
  notifyListeners();
}

void CodeLoomController::_takeCompositionValue(const PlatformValue& value) {
  _platformValue = value;
  _change.compositionChanged = true;
  if (!value.composing()) {
    const std::int64_t count = charCount();
    _selection = {imeDocumentOffset(value.text, _compositionBaseStart, value.base, count),
                  imeDocumentOffset(value.text, _compositionBaseStart, value.extent, count)};
    _change.selectionChanged = true;
    _endComposition();
    _windowDirty = true;
    return;
  }
  const qsizetype composingStart = std::min(value.composingStart, value.composingEnd);
  const QString composing = value.text.mid(composingStart, std::max(value.composingStart, value.composingEnd) -
                                                               composingStart);
  // Input methods that spell with separators ("ni'hao") show the letters as typed.
  const auto now = imeWithoutSeparators(composing).size();
  const auto before = imeWithoutSeparators(_lastComposing).size();
  if (now == before + 1) {
    const QString letters = imeWithoutSeparators(composing);
    _compositionDisplay += letters.back();
  } else if (now >= before + 2) {
    _compositionDisplay = composing;
  } else if (now < before) {
    imeDropChars(_compositionDisplay, before - now);
  } else if (composing.size() > _lastComposing.size()) {
    _compositionDisplay += QLatin1Char('\'');
  } else if (composing.size() < _lastComposing.size() &&
             (_compositionDisplay.endsWith(QLatin1Char('\'')) || _compositionDisplay.endsWith(QChar(0x2019)))) {
    _compositionDisplay.chop(1);
  }
  _lastComposing = composing;
  const std::int64_t offset =
      std::clamp<std::int64_t>(_compositionBaseStart + charLength(QStringView(value.text).left(composingStart)), 0,
                               charCount());
  const QString display =
      imeWithoutSeparators(_compositionDisplay) == imeWithoutSeparators(composing) ? _compositionDisplay : composing;
  _composition = ImeComposition{offset, composing,
                                std::clamp<std::int64_t>(value.extent - composingStart, 0, composing.size()), display};
  _selection = TextSelection::collapsed(offset);
  _change.selectionChanged = true;
}

void CodeLoomController::_endComposition() {
  _composition.reset();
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
