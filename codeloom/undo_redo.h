#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "codeloom/listeners.h"
#include "codeloom/text_selection.h"
#include "platform/async/clock.h"

namespace korvel::codeloom {

class Rope;

// One step of the editor's history. Offsets and lengths are in characters.
class EditOperation {
 public:
  using TimePoint = async::Clock::TimePoint;

  EditOperation(TextSelection before, TextSelection after, TimePoint timestamp)
      : selectionBefore(before), selectionAfter(after), timestamp(timestamp) {}
  virtual ~EditOperation() = default;
  EditOperation(const EditOperation&) = delete;
  EditOperation& operator=(const EditOperation&) = delete;

  // The operation that undoes this one, with the two selections swapped.
  virtual std::unique_ptr<EditOperation> inverse() const = 0;
  virtual bool canMergeWith(const EditOperation& next) const;
  // Only called when canMergeWith(next) holds.
  virtual std::unique_ptr<EditOperation> mergeWith(const EditOperation& next) const;

  TextSelection selectionBefore;
  TextSelection selectionAfter;
  TimePoint timestamp;
};

class InsertOperation final : public EditOperation {
 public:
  InsertOperation(std::int64_t offset, QString text, std::int64_t length, TextSelection before, TextSelection after,
                  TimePoint timestamp);
  std::unique_ptr<EditOperation> inverse() const override;
  bool canMergeWith(const EditOperation& next) const override;
  std::unique_ptr<EditOperation> mergeWith(const EditOperation& next) const override;

  std::int64_t offset;
  QString text;
  std::int64_t length;
};

class DeleteOperation final : public EditOperation {
 public:
  DeleteOperation(std::int64_t offset, QString text, std::int64_t length, TextSelection before, TextSelection after,
                  TimePoint timestamp);
  std::unique_ptr<EditOperation> inverse() const override;
  bool canMergeWith(const EditOperation& next) const override;
  std::unique_ptr<EditOperation> mergeWith(const EditOperation& next) const override;

  std::int64_t offset;
  QString text;  // what was removed
  std::int64_t length;
};

class ReplaceOperation final : public EditOperation {
 public:
  ReplaceOperation(std::int64_t offset, QString deletedText, QString insertedText, std::int64_t deletedLength,
                   std::int64_t insertedLength, TextSelection before, TextSelection after, TimePoint timestamp);
  std::unique_ptr<EditOperation> inverse() const override;

  std::int64_t offset;
  QString deletedText;
  QString insertedText;
  std::int64_t deletedLength;
  std::int64_t insertedLength;
};

class CompoundOperation final : public EditOperation {
 public:
  CompoundOperation(std::vector<std::unique_ptr<EditOperation>> operations, TextSelection before, TextSelection after,
                    TimePoint timestamp);
  std::unique_ptr<EditOperation> inverse() const override;

  std::vector<std::unique_ptr<EditOperation>> operations;
};

// A whole-document replacement. The ropes are shared with its inverse, which exists only
// while it is applied; they are released with the last of the two.
class DocumentOperation final : public EditOperation {
 public:
  DocumentOperation(std::shared_ptr<Rope> ropeBefore, std::shared_ptr<Rope> ropeAfter, TextSelection before,
                    TextSelection after, TimePoint timestamp);
  ~DocumentOperation() override;
  std::unique_ptr<EditOperation> inverse() const override;

  std::shared_ptr<Rope> ropeBefore;
  std::shared_ptr<Rope> ropeAfter;
};

class UndoRedoController;

// An open group of history entries: closing it folds what was pushed since it began into one
// compound step.
class CompoundOperationHandle {
 public:
  CompoundOperationHandle() = default;
  void close();
  bool active() const { return _active; }

 private:
  friend class UndoRedoController;
  CompoundOperationHandle(UndoRedoController* owner, std::int64_t startIndex, std::int64_t droppedAtStart)
      : _owner(owner), _startIndex(startIndex), _droppedAtStart(droppedAtStart), _active(true) {}

  UndoRedoController* _owner = nullptr;
  std::int64_t _startIndex = 0;
  std::int64_t _droppedAtStart = 0;
  bool _active = false;
};

// The editor's history: an undo and a redo stack of operations. Typing and deleting merge by
// time and position; groups collapse into one step. Listeners are told after every push,
// grouping, undo, redo and clear.
class UndoRedoController {
 public:
  static constexpr std::size_t kMaxEntries = 1000;

  using Apply = std::function<void(const EditOperation&)>;
  using Commit = std::function<void()>;

  UndoRedoController() = default;
  ~UndoRedoController();
  UndoRedoController(const UndoRedoController&) = delete;
  UndoRedoController& operator=(const UndoRedoController&) = delete;

  bool canUndo() const { return !_undoStack.empty(); }
  bool canRedo() const { return !_redoStack.empty(); }
  std::size_t undoCount() const { return _undoStack.size(); }
  std::size_t redoCount() const { return _redoStack.size(); }
  bool applying() const { return _applying; }
  const EditOperation* lastUndo() const { return _undoStack.empty() ? nullptr : _undoStack.back().get(); }

  void push(std::unique_ptr<EditOperation> operation);
  CompoundOperationHandle beginGroup();
  // A group that takes in the last entry, or an inactive handle when the history is empty.
  CompoundOperationHandle joinLastGroup();

  // True when a step was applied. When applying fails the step stays where it was, on its
  // stack, and the failure is passed on.
  bool undo();
  bool redo();
  void clear();

  // `owner` identifies the editor: detach(owner) only unbinds the editor that is bound.
  void attach(const void* owner, Apply apply, Commit commit);
  void detach(const void* owner);
  bool isAttachedTo(const void* owner) const { return _owner == owner && _owner != nullptr; }

  Subscription addListener(std::function<void()> listener) { return _listeners.add(std::move(listener)); }

 private:
  friend class CompoundOperationHandle;
  void _closeGroup(CompoundOperationHandle& handle);
  bool _step(std::vector<std::unique_ptr<EditOperation>>& from, std::vector<std::unique_ptr<EditOperation>>& to,
             bool invert);

  std::vector<std::unique_ptr<EditOperation>> _undoStack;
  std::vector<std::unique_ptr<EditOperation>> _redoStack;
  std::int64_t _droppedCount = 0;
  const void* _owner = nullptr;
  Apply _apply;
  Commit _commit;
  bool _applying = false;
  bool _breakMerge = false;
  Listeners<> _listeners;
};

}  // namespace korvel::codeloom
