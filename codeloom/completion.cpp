// Completion: scheduling after a pause in typing, document words, publishing and accepting.

#include "codeloom/completion.h"

#include <algorithm>

#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "codeloom/rope.h"
#include "codeloom/word_chars.h"
#include "platform/async/detach.h"

namespace korvel::codeloom {

QString wordBeforeCaret(const QString& lineText, qsizetype column) {
  column = std::clamp<qsizetype>(column, 0, lineText.size());
  qsizetype from = column;
  // UTF-16 units: every word range lies in the basic plane.
  while (from > 0 && isWordChar(lineText[from - 1].unicode())) --from;
  if (from == column || !isWordStart(lineText[from].unicode())) return {};
  return lineText.mid(from, column - from);
}

std::vector<CodeLoomSuggestion> matchingWords(const QStringList& words, const QString& prefix) {
  if (prefix.isEmpty()) return {};
  QStringList found;
  for (const QString& word : words)
    if (word.size() > prefix.size() && word.startsWith(prefix)) found.append(word);
  std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<CodeLoomSuggestion> out;
  out.reserve(static_cast<std::size_t>(found.size()));
  for (const QString& word : found) out.push_back({word, {}, std::nullopt});
  return out;
}

void CodeLoomController::_scheduleCompletion() {
  if (!wordCompletion && !completionSource) return;
  _completionTimer = _clock->startTimer(kCompletionDelay, [this, alive = std::weak_ptr<bool>(_alive)] {
    if (alive.lock() && !_disposed) async::detach(_runCompletion());
  });
}

QCoro::Task<> CodeLoomController::_runCompletion() {
  if (wordCompletion && _wordsVersion != _version) {
    // Taken before the call: a text changed meanwhile is collected again next time.
    _wordsVersion = _version;
    const std::weak_ptr<bool> alive = _alive;
    auto call = _rope->words();
    QStringList words;
    bool collected = true;
    try {
      words = co_await std::move(call);
    } catch (...) {
      collected = false;
    }
    if (!alive.lock() || _disposed) co_return;
    if (collected) _documentWords = std::move(words);
  }
  if (_disposed) co_return;
  const bool focused = !_state || _state->editorFocused();
  _publish(_completionArmed && focused ? _buildCompletion() : std::nullopt);
}

std::optional<CodeLoomCompletion> CodeLoomController::_buildCompletion() {
  if (!_selection.isCollapsed()) return std::nullopt;
  const std::int64_t caret = _selection.extent;
  const std::int64_t line = lineOf(caret);
  const QString lineText = getLineText(line);
  const qsizetype column = utf16Index(lineText, caret - lineStart(line));
  if (!completionSource) {
    const QString prefix = column == 0 ? QString() : wordBeforeCaret(lineText, column);
    if (!wordCompletion) return CodeLoomCompletion{prefix, {}};
    return CodeLoomCompletion{prefix, matchingWords(_documentWords, prefix)};
  }
  CodeLoomCompletionRequest request;
  request.lines = std::make_shared<DocumentLines>(*this);
  request.version = _version;
  request.changesSince = [this, alive = std::weak_ptr<bool>(_alive),
                          upTo = _version](std::int64_t older) -> std::optional<DirtyLines> {
    if (!alive.lock() || older < _oldestLoggedVersion || older >= upTo) return std::nullopt;
    std::optional<DirtyLines> merged;
    for (const LineChange& entry : _lineChanges) {
      if (entry.version <= older || entry.version > upTo) continue;
      const DirtyLines change{entry.line, entry.removed, entry.inserted};
      merged = merged ? merged->merged(change) : change;
    }
    return merged;
  };
  request.line = line;
  request.lineText = lineText;
  request.column = column;
  if (wordCompletion) request.words = _documentWords;
  return completionSource->call(request);
}

void CodeLoomController::_publish(std::optional<CodeLoomCompletion> completion) {
  if (!completion || completion->suggestions.empty()) {
    suggestions.setValue(std::nullopt);
    return;
  }
  _completionStart = _selection.extent - charLength(completion->prefix);
  suggestions.setValue(std::move(completion->suggestions));
  // A new list starts at its first entry, even when it equals the one shown.
  selectedSuggestion.setValue(0);
}

void CodeLoomController::acceptSuggestion(std::optional<int> index) {
  const auto& shown = suggestions.value();
  if (!shown || shown->empty()) return;
  const int last = static_cast<int>(shown->size()) - 1;
  const int chosen = std::clamp(index.value_or(selectedSuggestion.value().value_or(0)), 0, last);
  // Closing the list on the way must not take the suggestion with it.
  const CodeLoomSuggestion suggestion = (*shown)[static_cast<std::size_t>(chosen)];
  commitComposition();
  const std::int64_t caret = _selection.extent;
  const std::int64_t start = std::clamp(_completionStart, lineStart(lineOf(caret)), caret);
  if (suggestion.snippet) {
    insertSnippet(*suggestion.snippet, start);
  } else {
    replaceRange(start, caret, suggestion.label);
    _disarmCompletion();
  }
  suggestions.setValue(std::nullopt);
}

void CodeLoomController::closeCompletion() {
  _disarmCompletion();
  suggestions.setValue(std::nullopt);
}

}  // namespace korvel::codeloom
