#include "codeloom/controller.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "codeloom/document.h"
#include "codeloom/rope.h"
#include "codeloom/undo_redo.h"
#include "platform/async/background.h"

namespace korvel::codeloom {

std::int64_t charLength(QStringView text) {
  std::int64_t n = 0;
  for (const QChar c : text)
    if (!c.isLowSurrogate()) ++n;
  return n;
}

qsizetype utf16Index(QStringView text, std::int64_t chars) {
  qsizetype i = 0;
  for (std::int64_t seen = 0; i < text.size() && seen < chars; ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    ++seen;
  }
  return i;
}

DirtyLines DirtyLines::merged(const DirtyLines& later) const {
  const std::int64_t first = std::min(line, later.line);
  const std::int64_t e = std::max(line + inserted, later.line + later.removed);
  return {first, e + removed - inserted - first, e + later.inserted - later.removed - first};
}

namespace {

// Answers kept while typing: enough for the lines in view and the input method's window.
constexpr std::size_t kKeptLineStarts = 4096;
constexpr std::size_t kKeptSlices = 4;

}  // namespace

// What the rope answered while the line buffer holds typing.
struct CodeLoomController::RopeAnswers {
  std::map<std::int64_t, std::int64_t> lineStarts;    // line: its start
  std::map<std::int64_t, std::int64_t> linesByStart;  // start: its line, for lines of the text
  std::deque<std::pair<std::pair<std::int64_t, std::int64_t>, QString>> slices;
  std::optional<std::tuple<std::int64_t, std::int64_t, std::int64_t>> guidesAsked;
  std::vector<IndentBlock> guides;
};

CodeLoomController::CodeLoomController(async::Clock& clock) : _clock(&clock), _rope(Rope::fromText(QString())) {
  _completionScheduler = _listeners.add([this] { _scheduleCompletion(); });
  _suggestionIndexSync = suggestions.addListener([this] {
    selectedSuggestion.setValue(suggestions.value() ? std::optional<int>(0) : std::nullopt);
  });
}

CodeLoomController::~CodeLoomController() { dispose(); }

void CodeLoomController::dispose() {
  if (_disposed) return;
  _disposed = true;
  *_alive = false;
  _bufferFlushTimer.cancel();
  _completionTimer.cancel();
  _suggestionIndexSync.cancel();
  _listeners.clear();
  _editListeners.clear();
  setUndoController(nullptr);
  _inputConnection.reset();
  _compositionUndoHandle.reset();
  _rope->dispose();
  if (_savedRope) _savedRope->dispose();
}

bool CodeLoomController::_recording() const { return _undoController && !_undoController->applying(); }

// Queries.

std::int64_t CodeLoomController::charCount() const {
  std::int64_t n = _rope->charCount();
  if (_bufferIsDirty()) n += _bufferChars() - _bufferRopeLength;
  return n;
}

std::int64_t CodeLoomController::lineCount() const { return _rope->lineCount(); }

std::int64_t CodeLoomController::lineOf(std::int64_t offset) const {
  if (_bufferIsDirty()) {
    const std::int64_t b = _bufferChars();
    if (offset > _bufferStart + b) return _ropeLineOf(offset + _bufferRopeLength - b);
    if (offset >= _bufferStart) return *_bufferLine;
  }
  return _ropeLineOf(offset);
}

std::int64_t CodeLoomController::lineStart(std::int64_t line) const {
  if (_bufferIsDirty()) {
    if (line == *_bufferLine) return _bufferStart;
    if (line > *_bufferLine) return _ropeLineStart(line) + _bufferChars() - _bufferRopeLength;
  }
  return _ropeLineStart(line);
}

QString CodeLoomController::getLineText(std::int64_t line) const {
  if (_bufferIsDirty() && line == *_bufferLine) return _bufferText;
  return _rope->lineText(line);
}

QStringList CodeLoomController::lineTexts(std::int64_t first, std::int64_t end) const {
  QStringList lines = _rope->lineTexts(first, end);
  if (_bufferIsDirty() && *_bufferLine >= first && *_bufferLine < first + lines.size())
    lines[static_cast<qsizetype>(*_bufferLine - first)] = _bufferText;
  return lines;
}

QString CodeLoomController::displayLineText(std::int64_t line, bool clipLongLines) const {
  if (_bufferIsDirty() && line == *_bufferLine) {
    // The line as the rope will hold it once the buffer is written back.
    if (clipLongLines && _bufferChars() > kDisplayLineClip) return _bufferText.left(_bufferIndex(kDisplayLineClip));
    return _bufferText;
  }
  if (clipLongLines) {
    const std::int64_t start = _ropeLineStart(line);
    const std::int64_t end = line + 1 < _rope->lineCount() ? _ropeLineStart(line + 1) - 1 : _rope->charCount();
    if (end - start > kDisplayLineClip) return _rope->slice(start, start + kDisplayLineClip);
  }
  return getLineText(line);
}

std::vector<IndentBlock> CodeLoomController::guideBlocks(std::int64_t first, std::int64_t last,
                                                         std::int64_t indentWidth) const {
  if (!_bufferIsDirty()) return _rope->guideBlocks(first, last, indentWidth);
  RopeAnswers& answers = _typingAnswers();
  const std::tuple asked{first, last, indentWidth};
  if (answers.guidesAsked != asked) {
    answers.guides = _rope->guideBlocks(first, last, indentWidth);
    answers.guidesAsked = asked;
  }
  return answers.guides;
}

QString CodeLoomController::textRange(std::int64_t start, std::int64_t end) {
  if (start == 0 && end >= charCount() && _cachedText && _cachedTextVersion == _version) return *_cachedText;
  if (!_bufferIsDirty()) return _rope->slice(start, end);
  const std::int64_t b = _bufferChars();
  const std::int64_t bufferEnd = _bufferStart + b;
  QString out;
  if (start < _bufferStart) out += _ropeSlice(start, std::min(end, _bufferStart));
  if (end > _bufferStart && start < bufferEnd) {
    const qsizetype from = _bufferIndex(std::max(start, _bufferStart) - _bufferStart);
    const qsizetype to = _bufferIndex(std::min(end, bufferEnd) - _bufferStart);
    out += QStringView(_bufferText).mid(from, to - from);
  }
  if (end > bufferEnd) {
    const std::int64_t shift = _bufferRopeLength - b;
    out += _ropeSlice(std::max(start, bufferEnd) + shift, end + shift);
  }
  return out;
}

QString CodeLoomController::text() {
  if (_cachedText && _cachedTextVersion == _version) return *_cachedText;
  QString value;
  if (!_bufferIsDirty()) {
    value = _rope->text();
  } else {
    value = _rope->slice(0, _bufferStart) + _bufferText + _rope->slice(_bufferStart + _bufferRopeLength);
  }
  _cachedText = value;
  _cachedTextVersion = _version;
  return value;
}

bool CodeLoomController::isModified() {
  if (_composition) return true;
  if (_version == _savedVersion) return false;
  if (charCount() != _savedCharCount) return true;
  if (!_savedRope) return false;
  if (_modifiedCache && _modifiedCache->second == _version) return _modifiedCache->first;
  const bool same = _bufferIsDirty()
                        ? _rope->sameTextAs(*_savedRope, _bufferStart, _bufferRopeLength, _bufferText)
                        : _rope->sameTextAs(*_savedRope);
  _modifiedCache = std::make_pair(!same, _version);
  return !same;
}

QCoro::Task<QByteArray> CodeLoomController::toBytes() {
  if (charCount() < kLongTextThreshold) co_return text().toUtf8();
  flushLineBuffer();
  std::shared_ptr<Rope> copy = _rope->clone();
  // The clone is released when this frame ends, whether or not the export fails.
  auto call = copy->toUtf8();
  co_return co_await std::move(call);
}

QCoro::Task<QString> CodeLoomController::readText() {
  if (charCount() < kLongTextThreshold) co_return text();
  QByteArray bytes = co_await toBytes();
  co_return co_await async::runInBackground([](QByteArray b) { return QString::fromUtf8(b); }, std::move(bytes));
}

std::optional<DirtyLines> CodeLoomController::lineChangesSince(std::int64_t version) const {
  if (version < _oldestLoggedVersion) return std::nullopt;
  std::optional<DirtyLines> merged;
  for (const auto& entry : _lineChanges) {
    if (entry.version <= version) continue;
    const DirtyLines change{entry.line, entry.removed, entry.inserted};
    merged = merged ? merged->merged(change) : change;
  }
  return merged;
}

// The line buffer.

void CodeLoomController::_openBuffer(std::int64_t line) {
  _bufferLine = line;
  _bufferText = _rope->lineText(line);
  _bufferStart = _rope->lineToChar(line);
  _bufferCharCount = charLength(_bufferText);
  _bufferRopeLength = _bufferCharCount;
  _bufferDirty = false;
  _ropeAnswers.reset();
}

CodeLoomController::RopeAnswers& CodeLoomController::_typingAnswers() const {
  if (!_ropeAnswers) {
    _ropeAnswers = std::make_unique<RopeAnswers>();
    _ropeAnswers->lineStarts.emplace(*_bufferLine, _bufferStart);
    _ropeAnswers->linesByStart.emplace(_bufferStart, *_bufferLine);
  }
  return *_ropeAnswers;
}

std::int64_t CodeLoomController::_ropeLineStart(std::int64_t line) const {
  if (!_bufferIsDirty()) return _rope->lineToChar(line);
  RopeAnswers& answers = _typingAnswers();
  if (const auto it = answers.lineStarts.find(line); it != answers.lineStarts.end()) return it->second;
  const std::int64_t start = _rope->lineToChar(line);
  if (answers.lineStarts.size() >= kKeptLineStarts) {
    answers.lineStarts.clear();
    answers.linesByStart.clear();
  }
  answers.lineStarts.emplace(line, start);
  if (line >= 0 && line < _rope->lineCount()) answers.linesByStart.emplace(start, line);
  return start;
}

std::int64_t CodeLoomController::_ropeLineOf(std::int64_t offset) const {
  if (!_bufferIsDirty()) return _rope->charToLine(offset);
  const RopeAnswers& answers = _typingAnswers();
  const auto next = answers.linesByStart.upper_bound(offset);
  if (next != answers.linesByStart.begin()) {
    const std::int64_t line = std::prev(next)->second;
    // Known when the next line's start is, or for the last line, which takes every later offset.
    if (next != answers.linesByStart.end() ? next->second == line + 1 : line == _rope->lineCount() - 1) return line;
  }
  return _rope->charToLine(offset);
}

QString CodeLoomController::_ropeSlice(std::int64_t start, std::int64_t end) const {
  if (!_bufferIsDirty() || end - start > kReusedInputWindowChars) return _rope->slice(start, end);
  RopeAnswers& answers = _typingAnswers();
  const std::pair range{start, end};
  for (const auto& [kept, text] : answers.slices)
    if (kept == range) return text;
  QString text = _rope->slice(start, end);
  if (answers.slices.size() >= kKeptSlices) answers.slices.pop_front();
  answers.slices.emplace_back(range, text);
  return text;
}

qsizetype CodeLoomController::_bufferIndex(std::int64_t chars) const {
  if (_bufferText.size() == _bufferCharCount) return static_cast<qsizetype>(std::clamp<std::int64_t>(chars, 0, _bufferCharCount));
  return utf16Index(_bufferText, chars);
}

void CodeLoomController::_dropBuffer() {
  _bufferFlushTimer.cancel();
  _bufferLine.reset();
  _bufferText.clear();
  _bufferCharCount = 0;
  _bufferDirty = false;
  _ropeAnswers.reset();
}

void CodeLoomController::flushLineBuffer() {
  _bufferFlushTimer.cancel();
  if (!_bufferIsDirty()) return;
  const std::int64_t line = *_bufferLine;
  if (_bufferRopeLength > 0) _rope->remove(_bufferStart, _bufferStart + _bufferRopeLength);
  if (!_bufferText.isEmpty()) _rope->insert(_bufferStart, _bufferText);
  _dropBuffer();
  _mergeDirty({line, 0, 0});
  _markInputWindowDirty();
  notifyListeners();
}

// The edit pipeline.

void CodeLoomController::_routeEdit(std::int64_t start, std::int64_t end, QString text,
                                    std::optional<TextSelection> selection) {
  const qsizetype before = text.size();
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  if (text.size() != before) selection = TextSelection::collapsed(start + charLength(text));
  if (!text.contains(QLatin1Char('\n'))) {
    const bool insideBuffer =
        _bufferIsDirty() && _bufferStart <= start && end <= _bufferStart + _bufferChars();
    if (insideBuffer || lineOf(start) == lineOf(end)) {
      _bufferEdit(start, end, text, selection.value_or(TextSelection::collapsed(start + charLength(text))));
      return;
    }
  }
  _ropeEdit(start, end, text, selection, std::nullopt);
}

void CodeLoomController::_bufferEdit(std::int64_t start, std::int64_t end, const QString& text,
                                     TextSelection selection) {
  if (!(_bufferIsDirty() && _bufferStart <= start && end <= _bufferStart + _bufferChars())) {
    flushLineBuffer();
    _openBuffer(_rope->charToLine(start));
  }
  const qsizetype from = _bufferIndex(start - _bufferStart);
  const qsizetype to = _bufferIndex(end - _bufferStart);
  const QString removed = _bufferText.mid(from, to - from);
  _bufferText.replace(from, to - from, text);
  const std::int64_t removedLength = charLength(removed);
  const std::int64_t insertedLength = charLength(text);
  _bufferCharCount += insertedLength - removedLength;
  _bufferDirty = true;
  const TextSelection old = _selection;
  _selection = selection;
  ++_version;
  _logLineChange({*_bufferLine, 0, 0});
  _change.lineEdited = true;
  _reportEdit(start, removed, text, old, selection, insertedLength, removedLength);
  if (!removed.isEmpty()) _markCaretStale();
  _markInputWindowDirty();
  _bufferFlushTimer = _clock->startTimer(kBufferFlushDelay, [this, alive = std::weak_ptr<bool>(_alive)] {
    if (alive.lock() && !_disposed) flushLineBuffer();
  });
}

void CodeLoomController::_ropeEdit(std::int64_t start, std::int64_t end, const QString& text,
                                   std::optional<TextSelection> selection, std::optional<QString> deleted) {
  flushLineBuffer();
  const std::int64_t count = charCount();
  start = std::clamp<std::int64_t>(start, 0, count);
  end = std::clamp<std::int64_t>(end, start, count);
  QString removed;
  if (deleted) {
    removed = *deleted;
  } else if (_recording() && start < end) {
    removed = _rope->slice(start, end);
  }
  const std::int64_t first = _rope->charToLine(start);
  const std::int64_t last = _rope->charToLine(end);
  const std::int64_t linesBefore = _rope->lineCount();
  if (start < end) _rope->remove(start, end);
  if (!text.isEmpty()) _rope->insert(start, text);
  const std::int64_t linesAfter = _rope->lineCount();
  const DirtyLines change{first, last - first, last - first + linesAfter - linesBefore};
  ++_version;
  const std::int64_t insertedLength = charLength(text);
  const TextSelection old = _selection;
  _selection = selection.value_or(TextSelection::collapsed(start + insertedLength));
  _logLineChange(change);
  _mergeDirty(change);
  _reportEdit(start, removed, text, old, _selection, insertedLength, end - start);
  if (end > start) _markCaretStale();
  _markInputWindowDirty();
}

void CodeLoomController::_reportEdit(std::int64_t start, const QString& removed, const QString& inserted,
                                     TextSelection before, TextSelection after, std::int64_t insertedLength,
                                     std::int64_t removedLength) {
  _adjustStops(start, removedLength, insertedLength);
  if (insertedLength == 0 && removedLength == 0) return;
  _editListeners.call(start, removedLength, insertedLength);
  if (!_recording()) return;
  const auto now = _clock->now();
  if (removedLength == 0) {
    _undoController->push(std::make_unique<InsertOperation>(start, inserted, insertedLength, before, after, now));
  } else if (insertedLength == 0) {
    _undoController->push(std::make_unique<DeleteOperation>(start, removed, removedLength, before, after, now));
  } else {
    _undoController->push(std::make_unique<ReplaceOperation>(start, removed, inserted, removedLength,
                                                             insertedLength, before, after, now));
  }
}

void CodeLoomController::_logLineChange(DirtyLines change) {
  _lineChanges.push_back({change.inserted, change.line, change.removed, _version});
  if (_lineChanges.size() > kLineChangeLogSize) {
    _lineChanges.pop_front();
    _oldestLoggedVersion = _lineChanges.front().version;
  }
}

void CodeLoomController::_mergeDirty(DirtyLines change) {
  _change.dirtyLines = _change.dirtyLines ? _change.dirtyLines->merged(change) : change;
}

void CodeLoomController::replaceRange(std::int64_t start, std::int64_t end, const QString& text,
                                      std::optional<QString> deleted) {
  if (_undoController && _undoController->applying()) return;
  closeCompletion();
  // Offsets of commands count the composing text as typed; it goes in first.
  if (_composition) {
    const std::int64_t at = _composition->offset;
    const std::int64_t inserted = _insertComposition();
    if (start >= at) start += inserted;
    if (end >= at) end += inserted;
    _restartInput();
  }
  QString normalised = text;
  normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  _ropeEdit(start, end, normalised, std::nullopt, std::move(deleted));
  notifyListeners();
}

void CodeLoomController::setSelection(TextSelection selection) {
  if (selection == _selection) return;
  bool committed = false;
  if (_composition) {
    // The composing text goes in first; offsets after it move with it.
    const std::int64_t at = _composition->offset;
    const std::int64_t inserted = _insertComposition();
    if (selection.base > at) selection.base += inserted;
    if (selection.extent > at) selection.extent += inserted;
    committed = true;
  }
  flushLineBuffer();
  const std::int64_t count = charCount();
  selection.base = std::clamp<std::int64_t>(selection.base, 0, count);
  selection.extent = std::clamp<std::int64_t>(selection.extent, 0, count);
  _selection = selection;
  _change.selectionChanged = true;
  _disarmCompletion();
  if (committed) {
    _windowDirty = true;
    _restartInput();
  } else {
    _markInputWindowDirty();
  }
  notifyListeners();
}

void CodeLoomController::notifyListeners() {
  if (_disposed) return;
  _listeners.call();
}

CodeLoomChange CodeLoomController::takeChange() { return std::exchange(_change, CodeLoomChange{}); }

// Documents.

void CodeLoomController::openDocument(const CodeLoomDocument& document) {
  const std::int64_t oldCount = charCount();
  _completionTimer.cancel();
  suggestions.setValue(std::nullopt);
  _snippetStops.reset();
  _disarmCompletion();
  _dropBuffer();
  const bool composing = _composition.has_value();
  if (composing) _endComposition();
  _rope->dispose();
  _rope = document.rope().clone();
  ++_version;
  if (_savedRope) _savedRope->dispose();
  _savedRope = _rope->clone();
  _savedVersion = _version;
  _savedCharCount = _rope->charCount();
  _modifiedCache.reset();
  _lineChanges.clear();
  _oldestLoggedVersion = _version;
  _cachedText = document.text();
  _cachedTextVersion = document.text() ? _version : -1;
  _selection = TextSelection::collapsed(0);
  _foldStates.clear();
  _foldedRanges.clear();
  _change = CodeLoomChange{};
  _change.documentReplaced = true;
  _lastWindow.reset();
  _windowDirty = true;
  if (composing) {
    _restartInput();
  } else {
    _markInputWindowDirty();
  }
  _editListeners.call(0, oldCount, _rope->charCount());
  notifyListeners();
}

void CodeLoomController::_swapRope(std::unique_ptr<Rope> rope, TextSelection before, bool record) {
  flushLineBuffer();
  const std::int64_t oldCount = _rope->charCount();
  const std::int64_t oldLines = _rope->lineCount();
  std::unique_ptr<Rope> old = std::exchange(_rope, std::move(rope));
  _snippetStops.reset();
  ++_version;
  _selection = TextSelection::collapsed(std::min(before.extent, _rope->charCount()));
  _mergeDirty({0, oldLines - 1, _rope->lineCount() - 1});
  _markCaretStale();
  _markInputWindowDirty();
  _editListeners.call(0, oldCount, _rope->charCount());
  if (record && _recording()) {
    _undoController->push(std::make_unique<DocumentOperation>(std::shared_ptr<Rope>(std::move(old)),
                                                              std::shared_ptr<Rope>(_rope->clone()), before,
                                                              _selection, _clock->now()));
  } else {
    old->dispose();
  }
}

void CodeLoomController::replaceDocument(const CodeLoomDocument& document) {
  commitComposition();
  flushLineBuffer();
  if (document.rope().sameTextAs(*_rope)) return;
  closeCompletion();
  _swapRope(document.rope().clone(), _selection, true);
  notifyListeners();
}

// Undo and redo.

void CodeLoomController::setUndoController(UndoRedoController* undo) {
  if (undo == _undoController) return;
  if (_undoController) _undoController->detach(this);
  _undoController = undo;
  if (_undoController) {
    _undoController->attach(
        this, [this](const EditOperation& operation) { _applyUndoRedo(operation); },
        [this] { commitComposition(); });
  }
}

void CodeLoomController::_applyUndoRedo(const EditOperation& operation) {
  flushLineBuffer();
  closeCompletion();
  _snippetStops.reset();
  _change.selectionChanged = true;
  _applyOne(operation);
}

void CodeLoomController::_applyOne(const EditOperation& operation) {
  if (const auto* compound = dynamic_cast<const CompoundOperation*>(&operation)) {
    for (const auto& part : compound->operations) _applyOne(*part);
    return;
  }
  if (const auto* document = dynamic_cast<const DocumentOperation*>(&operation)) {
    _swapRope(document->ropeAfter->clone(), document->selectionAfter, false);
    notifyListeners();
    return;
  }
  if (const auto* replace = dynamic_cast<const ReplaceOperation*>(&operation)) {
    _ropeEdit(replace->offset, replace->offset + replace->deletedLength, replace->insertedText,
              replace->selectionAfter, replace->deletedText);
  } else if (const auto* remove = dynamic_cast<const DeleteOperation*>(&operation)) {
    _ropeEdit(remove->offset, remove->offset + remove->length, QString(), remove->selectionAfter, remove->text);
  } else if (const auto* insert = dynamic_cast<const InsertOperation*>(&operation)) {
    _ropeEdit(insert->offset, insert->offset, insert->text, insert->selectionAfter, QString());
  }
  notifyListeners();
}

std::optional<std::int64_t> MatchingBracketCache::lookup(const CodeLoomController& controller, std::int64_t offset) {
  if (auto it = _matches.find(offset); it != _matches.end()) return it->second;
  std::optional<std::int64_t> found;
  if (offset >= 0 && offset < controller._rope->charCount()) found = controller._rope->matchingBracket(offset);
  _matches.emplace(offset, found);
  return found;
}

// The view.

EditorView& CodeLoomController::mountedState() const {
  if (!_state) throw std::logic_error("No editor is mounted on this controller");
  return *_state;
}

void CodeLoomController::scrollToLine(std::int64_t line) {
  EditorView& view = mountedState();
  if (line < 0 || line >= lineCount()) {
    throw std::out_of_range("line: " + std::to_string(line) + " is not in the range 0 … " +
                            std::to_string(lineCount() - 1));
  }
  view.revealLine(line);
}

void CodeLoomController::attachView(EditorView& view, bool viewReadOnly) {
  _state = &view;
  readOnly = viewReadOnly;
  indentWidth = 2;
  insertSpaces = true;
}

void CodeLoomController::detachView(EditorView& view) {
  if (_state == &view) _state = nullptr;
}

void CodeLoomController::setSearchHighlights(PackedHighlights highlights) {
  _searchHighlights = std::move(highlights);
  _change.highlightsChanged = true;
}

// Folding.

void CodeLoomController::setFoldStates(std::map<std::int64_t, std::optional<FoldRange>> states) {
  _foldStates = std::move(states);
  _foldedRanges.clear();
  for (const auto& [line, range] : _foldStates)
    if (range && range->folded) _foldedRanges.emplace_back(range->startLine, range->endLine);
  std::sort(_foldedRanges.begin(), _foldedRanges.end());
}

std::optional<std::pair<std::int64_t, std::int64_t>> CodeLoomController::foldedRangeAt(std::int64_t line) const {
  constexpr std::int64_t kGiveUpDistance = 100000;
  auto it = std::lower_bound(_foldedRanges.begin(), _foldedRanges.end(), line,
                             [](const auto& range, std::int64_t l) { return range.first < l; });
  while (it != _foldedRanges.begin()) {
    --it;
    if (line - it->first > kGiveUpDistance) break;
    if (it->second >= line) return *it;
  }
  return std::nullopt;
}

QString CodeLoomController::indentUnit() const {
  return insertSpaces ? QString(static_cast<qsizetype>(indentWidth), QLatin1Char(' '))
                      : QString(static_cast<qsizetype>(indentWidth), QLatin1Char('\t'));
}

}  // namespace korvel::codeloom
