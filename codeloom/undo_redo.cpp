#include "codeloom/undo_redo.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace korvel::codeloom {

namespace {

constexpr std::chrono::milliseconds kMergeWindow{500};

bool withinMergeWindow(EditOperation::TimePoint a, EditOperation::TimePoint b) {
  const auto apart = std::chrono::duration_cast<std::chrono::milliseconds>(a > b ? a - b : b - a);
  return apart <= kMergeWindow;
}

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

}  // namespace

bool EditOperation::canMergeWith(const EditOperation&) const { return false; }

std::unique_ptr<EditOperation> EditOperation::mergeWith(const EditOperation&) const {
  throw std::logic_error("this operation does not merge");
}

InsertOperation::InsertOperation(std::int64_t offset, QString text, std::int64_t length, TextSelection before,
                                 TextSelection after, TimePoint timestamp)
    : EditOperation(before, after, timestamp), offset(offset), text(std::move(text)), length(length) {}

std::unique_ptr<EditOperation> InsertOperation::inverse() const {
  return std::make_unique<DeleteOperation>(offset, text, length, selectionAfter, selectionBefore, timestamp);
}

bool InsertOperation::canMergeWith(const EditOperation& next) const {
  const auto* other = dynamic_cast<const InsertOperation*>(&next);
  if (!other || !withinMergeWindow(timestamp, other->timestamp)) return false;
  if (other->offset != offset + length) return false;
  if (text.contains(QLatin1Char('\n')) || other->text.contains(QLatin1Char('\n'))) return false;
  if (text.isEmpty() || other->text.isEmpty()) return true;
  // A word and the blanks after it are separate steps.
  return isBlank(text.back()) == isBlank(other->text.front());
}

std::unique_ptr<EditOperation> InsertOperation::mergeWith(const EditOperation& next) const {
  const auto& other = static_cast<const InsertOperation&>(next);
  return std::make_unique<InsertOperation>(offset, text + other.text, length + other.length, selectionBefore,
                                           other.selectionAfter, other.timestamp);
}

DeleteOperation::DeleteOperation(std::int64_t offset, QString text, std::int64_t length, TextSelection before,
                                 TextSelection after, TimePoint timestamp)
    : EditOperation(before, after, timestamp), offset(offset), text(std::move(text)), length(length) {}

std::unique_ptr<EditOperation> DeleteOperation::inverse() const {
  return std::make_unique<InsertOperation>(offset, text, length, selectionAfter, selectionBefore, timestamp);
}

bool DeleteOperation::canMergeWith(const EditOperation& next) const {
  const auto* other = dynamic_cast<const DeleteOperation*>(&next);
  if (!other || !withinMergeWindow(timestamp, other->timestamp)) return false;
  if (text.contains(QLatin1Char('\n')) || other->text.contains(QLatin1Char('\n'))) return false;
  return other->offset == offset - other->length || other->offset == offset;
}

std::unique_ptr<EditOperation> DeleteOperation::mergeWith(const EditOperation& next) const {
  const auto& other = static_cast<const DeleteOperation&>(next);
  const bool backspacing = other.offset == offset - other.length && other.length > 0;
  QString joined = backspacing ? other.text + text : text + other.text;
  return std::make_unique<DeleteOperation>(other.offset, std::move(joined), length + other.length, selectionBefore,
                                           other.selectionAfter, other.timestamp);
}

ReplaceOperation::ReplaceOperation(std::int64_t offset, QString deletedText, QString insertedText,
                                   std::int64_t deletedLength, std::int64_t insertedLength, TextSelection before,
                                   TextSelection after, TimePoint timestamp)
    : EditOperation(before, after, timestamp),
      offset(offset),
      deletedText(std::move(deletedText)),
      insertedText(std::move(insertedText)),
      deletedLength(deletedLength),
      insertedLength(insertedLength) {}

std::unique_ptr<EditOperation> ReplaceOperation::inverse() const {
  return std::make_unique<ReplaceOperation>(offset, insertedText, deletedText, insertedLength, deletedLength,
                                            selectionAfter, selectionBefore, timestamp);
}

CompoundOperation::CompoundOperation(std::vector<std::unique_ptr<EditOperation>> operations, TextSelection before,
                                     TextSelection after, TimePoint timestamp)
    : EditOperation(before, after, timestamp), operations(std::move(operations)) {}

std::unique_ptr<EditOperation> CompoundOperation::inverse() const {
  std::vector<std::unique_ptr<EditOperation>> inverses;
  inverses.reserve(operations.size());
  for (auto it = operations.rbegin(); it != operations.rend(); ++it) inverses.push_back((*it)->inverse());
  return std::make_unique<CompoundOperation>(std::move(inverses), selectionAfter, selectionBefore, timestamp);
}

DocumentOperation::DocumentOperation(std::shared_ptr<Rope> ropeBefore, std::shared_ptr<Rope> ropeAfter,
                                     TextSelection before, TextSelection after, TimePoint timestamp)
    : EditOperation(before, after, timestamp), ropeBefore(std::move(ropeBefore)), ropeAfter(std::move(ropeAfter)) {}

DocumentOperation::~DocumentOperation() = default;

std::unique_ptr<EditOperation> DocumentOperation::inverse() const {
  return std::make_unique<DocumentOperation>(ropeAfter, ropeBefore, selectionAfter, selectionBefore, timestamp);
}

void CompoundOperationHandle::close() {
  if (!_active) return;
  _active = false;
  if (_owner) _owner->_closeGroup(*this);
}

UndoRedoController::~UndoRedoController() = default;

void UndoRedoController::push(std::unique_ptr<EditOperation> operation) {
  if (_applying || !operation) return;
  _redoStack.clear();
  if (_undoStack.empty() || _breakMerge || !_undoStack.back()->canMergeWith(*operation)) {
    _undoStack.push_back(std::move(operation));
    _breakMerge = false;
    while (_undoStack.size() > kMaxEntries) {
      _undoStack.erase(_undoStack.begin());
      ++_droppedCount;
    }
  } else {
    _undoStack.back() = _undoStack.back()->mergeWith(*operation);
    _breakMerge = false;
  }
  _listeners.call();
}

CompoundOperationHandle UndoRedoController::beginGroup() {
  _breakMerge = true;
  return CompoundOperationHandle(this, static_cast<std::int64_t>(_undoStack.size()), _droppedCount);
}

CompoundOperationHandle UndoRedoController::joinLastGroup() {
  if (_undoStack.empty()) return {};
  _breakMerge = true;
  return CompoundOperationHandle(this, static_cast<std::int64_t>(_undoStack.size()) - 1, _droppedCount);
}

void UndoRedoController::_closeGroup(CompoundOperationHandle& handle) {
  const auto size = static_cast<std::int64_t>(_undoStack.size());
  // Entries dropped from the front since the group began moved its start down.
  const std::int64_t from = std::clamp(handle._startIndex + handle._droppedAtStart - _droppedCount,
                                       std::int64_t{0}, size);
  if (from >= size) return;
  std::vector<std::unique_ptr<EditOperation>> members;
  for (auto i = from; i < size; ++i) members.push_back(std::move(_undoStack[static_cast<std::size_t>(i)]));
  _undoStack.resize(static_cast<std::size_t>(from));
  const TextSelection before = members.front()->selectionBefore;
  const TextSelection after = members.back()->selectionAfter;
  const auto timestamp = members.back()->timestamp;
  _undoStack.push_back(std::make_unique<CompoundOperation>(std::move(members), before, after, timestamp));
  _listeners.call();
}

bool UndoRedoController::_step(std::vector<std::unique_ptr<EditOperation>>& from,
                               std::vector<std::unique_ptr<EditOperation>>& to, bool invert) {
  if (_commit) _commit();
  if (from.empty() || !_apply) return false;
  std::unique_ptr<EditOperation> entry = std::move(from.back());
  from.pop_back();
  _applying = true;
  try {
    if (invert) {
      _apply(*entry->inverse());
    } else {
      _apply(*entry);
    }
  } catch (...) {
    // The step is kept where it was, so that it is not lost and can be tried again.
    _applying = false;
    from.push_back(std::move(entry));
    throw;
  }
  _applying = false;
  to.push_back(std::move(entry));
  _listeners.call();
  return true;
}

bool UndoRedoController::undo() { return _step(_undoStack, _redoStack, true); }

bool UndoRedoController::redo() { return _step(_redoStack, _undoStack, false); }

void UndoRedoController::clear() {
  _undoStack.clear();
  _redoStack.clear();
  _listeners.call();
}

void UndoRedoController::attach(const void* owner, Apply apply, Commit commit) {
  _owner = owner;
  _apply = std::move(apply);
  _commit = std::move(commit);
}

void UndoRedoController::detach(const void* owner) {
  if (_owner != owner) return;
  _owner = nullptr;
  _apply = nullptr;
  _commit = nullptr;
}

}  // namespace korvel::codeloom
