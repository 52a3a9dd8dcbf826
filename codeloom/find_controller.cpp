#include "codeloom/find_controller.h"

#include <algorithm>
#include <stdexcept>

#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "codeloom/find_matches.h"
#include "platform/async/background.h"
#include "platform/async/detach.h"

namespace korvel::codeloom {

namespace {

struct ByteSearch {
  QByteArray bytes;
  QString query;
  bool isRegex;
  bool caseSensitive;
  QString replacement;
};

std::vector<std::int32_t> searchBytes(ByteSearch job) {
  const QString text = QString::fromUtf8(job.bytes);
  job.bytes.clear();
  return findMatches(text, findExpression(job.query, job.isRegex, job.caseSensitive));
}

QByteArray replaceInBytes(ByteSearch job) {
  const QString text = QString::fromUtf8(job.bytes);
  job.bytes.clear();
  return replaceMatches(text, findExpression(job.query, job.isRegex, job.caseSensitive), job.replacement).toUtf8();
}

// The edit moves an offset: one inside the removed text lands after the inserted text.
std::int64_t throughEdit(std::int64_t offset, std::int64_t start, std::int64_t removed, std::int64_t inserted) {
  if (offset <= start) return offset;
  if (offset >= start + removed) return offset + inserted - removed;
  return start + inserted;
}

}  // namespace

FindController::FindController(CodeLoomController& controller, async::Clock& clock)
    : _controller(&controller), _controllerAlive(controller._alive), _clock(&clock), _matches(std::make_shared<const std::vector<std::int32_t>>()) {
  _editSubscription = controller.addEditListener(
      [this](std::int64_t start, std::int64_t removed, std::int64_t inserted) { _onEdit(start, removed, inserted); });
  _changeSubscription = controller.addListener([this] { _onCodeControllerChanged(); });
  controller._findController = this;
}

FindController::~FindController() { dispose(); }

void FindController::dispose() {
  if (_disposed) return;
  _disposed = true;
  *_alive = false;
  _refreshTimer.cancel();
  _focusTimer.cancel();
  _editSubscription.cancel();
  _changeSubscription.cancel();
  if (auto alive = _controllerAlive.lock(); alive && *alive && _controller->_findController == this)
    _controller->_findController = nullptr;
}

void FindController::search(const QString& text, bool scrollToMatch) {
  _query = text;
  _refreshTimer.cancel();
  _dirtyRange.reset();
  ++_generation;
  _pendingSearch.reset();
  if (text.isEmpty()) return _clearMatches();
  if (_controller->charCount() >= kLongTextThreshold) {
    _clearMatches();
    _pendingSearch = PendingSearch{scrollToMatch};
    if (!_searching) async::detach(_backgroundLoop());
    return;
  }
  _matches = std::make_shared<const std::vector<std::int32_t>>(
      findMatches(_controller->text(), findExpression(_query, _isRegex, _caseSensitive)));
  _chooseCurrent();
  if (scrollToMatch) _reveal();
  _publish();
}

QCoro::Task<> FindController::_backgroundLoop() {
  std::weak_ptr<bool> alive = _alive;
  _searching = true;
  struct Done {
    std::weak_ptr<bool> alive;
    FindController* self;
    ~Done() {
      if (auto a = alive.lock(); a && *a) self->_searching = false;
    }
  } done{alive, this};
  while (!_disposed && _pendingSearch) {
    const std::int64_t generation = _generation;
    const std::int64_t version = _controller->version();
    ByteSearch job{QByteArray(), _query, _isRegex, _caseSensitive, QString()};
    job.bytes = co_await _controller->toBytes();
    if (auto a = alive.lock(); !a || !*a) co_return;
    std::vector<std::int32_t> found = co_await async::runInBackground(searchBytes, std::move(job));
    if (auto a = alive.lock(); !a || !*a) co_return;
    if (_generation != generation || _controller->version() != version || !_pendingSearch) continue;
    const bool scroll = _pendingSearch->scrollToMatch;
    _pendingSearch.reset();
    _matches = std::make_shared<const std::vector<std::int32_t>>(std::move(found));
    _chooseCurrent();
    if (scroll) _reveal();
    _publish();
  }
}

void FindController::_clearMatches() {
  ++_generation;
  _pendingSearch.reset();
  _matches = std::make_shared<const std::vector<std::int32_t>>();
  _currentIndex = -1;
  _publish();
}

void FindController::_chooseCurrent() {
  const auto& m = *_matches;
  if (m.empty()) {
    _currentIndex = -1;
    return;
  }
  std::int64_t from = _controller->selection().start();
  if (_caretHint && from == *_caretHint) ++from;
  // Bisection over the starts.
  std::size_t low = 0;
  std::size_t high = m.size() / 2;
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (m[mid * 2] < from) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  _currentIndex = low < m.size() / 2 ? static_cast<std::int64_t>(low) : 0;
}

void FindController::_reveal() {
  if (_currentIndex < 0) return;
  const std::int64_t start = (*_matches)[static_cast<std::size_t>(_currentIndex) * 2];
  _controller->setSelection(TextSelection::collapsed(start));
  try {
    _controller->scrollToLine(_controller->lineOf(start));
  } catch (const std::logic_error&) {
    // No view is mounted: nothing to scroll.
  }
}

void FindController::_publish() {
  _controller->setSearchHighlights(PackedHighlights(_matches, _currentIndex));
  _controller->notifyListeners();
  _listeners.call();
}

void FindController::_onEdit(std::int64_t start, std::int64_t removed, std::int64_t inserted) {
  if (!_active || _query.isEmpty()) return;
  const std::int64_t delta = inserted - removed;
  auto moved = std::make_shared<std::vector<std::int32_t>>();
  moved->reserve(_matches->size());
  const auto& m = *_matches;
  for (std::size_t i = 0; i + 1 < m.size(); i += 2) {
    const std::int64_t s = m[i];
    const std::int64_t e = m[i + 1];
    if (e <= start) {
      moved->push_back(m[i]);
      moved->push_back(m[i + 1]);
    } else if (s < start + removed) {
      continue;  // the edit went into this match
    } else {
      moved->push_back(static_cast<std::int32_t>(s + delta));
      moved->push_back(static_cast<std::int32_t>(e + delta));
    }
  }
  _matches = std::move(moved);
  if (_currentIndex >= matchCount()) _currentIndex = matchCount() - 1;
  Range dirty{start, start + inserted};
  if (_dirtyRange) {
    dirty.start = std::min(dirty.start, throughEdit(_dirtyRange->start, start, removed, inserted));
    dirty.end = std::max(dirty.end, throughEdit(_dirtyRange->end, start, removed, inserted));
  }
  _dirtyRange = dirty;
}

void FindController::_onCodeControllerChanged() {
  if (!_dirtyRange) return;
  const Range dirty = *_dirtyRange;
  _dirtyRange.reset();
  if (!_active || _query.isEmpty()) return;
  const bool whole = _refreshDirtyLines(dirty);
  if (whole || !_isRegex) return;
  _refreshTimer = _clock->startTimer(kRefreshDelay, [this, alive = std::weak_ptr<bool>(_alive)] {
    auto a = alive.lock();
    if (!a || !*a) return;
    if (_active && !_query.isEmpty()) search(_query, false);
  });
}

bool FindController::_refreshDirtyLines(Range dirty) {
  const std::int64_t count = _controller->charCount();
  const std::int64_t first = _controller->lineOf(std::clamp<std::int64_t>(dirty.start, 0, count));
  const std::int64_t last = _controller->lineOf(std::clamp<std::int64_t>(dirty.end, 0, count));
  const std::int64_t lines = _controller->lineCount();
  if (last - first > kMaxRefreshLines) {
    search(_query, false);
    return true;
  }
  const QRegularExpression expression = findExpression(_query, _isRegex, _caseSensitive);
  if (!expression.isValid()) return false;
  const QString text = _controller->lineTexts(first, last + 1).join(QLatin1Char('\n'));
  const std::int64_t from = _controller->lineStart(first);
  const std::int64_t to = _controller->lineStart(last) + charLength(_controller->getLineText(last));
  std::vector<std::int32_t> found = findMatches(text, expression);
  const auto& m = *_matches;
  auto merged = std::make_shared<std::vector<std::int32_t>>();
  merged->reserve(m.size() + found.size());
  std::size_t i = 0;
  for (; i + 1 < m.size() && m[i] < from; i += 2) {
    merged->push_back(m[i]);
    merged->push_back(m[i + 1]);
  }
  while (i + 1 < m.size() && m[i] <= to) i += 2;  // replaced by the lines' fresh matches
  for (const std::int32_t v : found) merged->push_back(static_cast<std::int32_t>(v + from));
  for (; i + 1 < m.size(); i += 2) {
    merged->push_back(m[i]);
    merged->push_back(m[i + 1]);
  }
  _matches = std::move(merged);
  _chooseCurrent();
  _publish();
  return first == 0 && last == lines - 1;
}

void FindController::next() {
  if (matchCount() == 0) return;
  _currentIndex = (_currentIndex + 1) % matchCount();
  _reveal();
  _publish();
}

void FindController::previous() {
  if (matchCount() == 0) return;
  _currentIndex = (_currentIndex - 1 + matchCount()) % matchCount();
  _reveal();
  _publish();
}

void FindController::replace() {
  if (_currentIndex < 0 || _currentIndex >= matchCount()) return;
  QString replacement = replaceText;
  replacement.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const std::int64_t start = (*_matches)[static_cast<std::size_t>(_currentIndex) * 2];
  const std::int64_t end = (*_matches)[static_cast<std::size_t>(_currentIndex) * 2 + 1];
  if (start == end && replacement.isEmpty()) return next();
  _caretHint = start == end ? std::optional<std::int64_t>(start + charLength(replacement)) : std::nullopt;
  _controller->replaceRange(start, end, replacement);
}

QCoro::Task<> FindController::replaceAll() {
  if (matchCount() == 0) co_return;
  std::weak_ptr<bool> alive = _alive;
  if (_controller->charCount() >= kLongTextThreshold) {
    const std::int64_t version = _controller->version();
    ByteSearch job{QByteArray(), _query, _isRegex, _caseSensitive, replaceText};
    job.bytes = co_await _controller->toBytes();
    if (auto a = alive.lock(); !a || !*a) co_return;
    QByteArray replaced = co_await async::runInBackground(replaceInBytes, std::move(job));
    if (auto a = alive.lock(); !a || !*a) co_return;
    std::unique_ptr<CodeLoomDocument> document = co_await CodeLoomDocument::openNative(std::move(replaced));
    if (auto a = alive.lock(); !a || !*a) co_return;
    if (_controller->version() == version) {
      _controller->replaceDocument(*document);
      search(_query, false);
    }
    document->dispose();
    co_return;
  }
  const QString before = _controller->text();
  const QString after = replaceMatches(before, findExpression(_query, _isRegex, _caseSensitive), replaceText);
  // Only the differing middle is replaced, as one step.
  qsizetype prefix = 0;
  const qsizetype shorter = std::min(before.size(), after.size());
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  if (prefix > 0 && before[prefix - 1].isHighSurrogate()) --prefix;
  qsizetype suffix = 0;
  while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
  if (suffix > 0 && before[before.size() - suffix].isLowSurrogate()) --suffix;
  if (prefix == before.size() && prefix == after.size()) co_return;
  const std::int64_t start = charLength(QStringView(before).left(prefix));
  const std::int64_t end = charLength(QStringView(before).left(before.size() - suffix));
  _controller->replaceRange(start, end, after.mid(prefix, after.size() - suffix - prefix));
  search(_query, false);
}

void FindController::toggleRegex() {
  _isRegex = !_isRegex;
  if (!_query.isEmpty()) search(_query, false);
  _listeners.call();
}

void FindController::toggleCaseSensitive() {
  _caseSensitive = !_caseSensitive;
  if (!_query.isEmpty()) search(_query, false);
  _listeners.call();
}

void FindController::toggleReplaceMode() {
  _replaceMode = !_replaceMode;
  _listeners.call();
}

void FindController::show(bool replace) {
  if (_active) {
    if (focusFindField) focusFindField();
  } else {
    _active = true;
    if (focusFindField) {
      // After the current frame, once the bar is built.
      _focusTimer = _clock->startTimer(std::chrono::microseconds(0), [this, alive = std::weak_ptr<bool>(_alive)] {
        if (auto a = alive.lock(); a && *a && focusFindField) focusFindField();
      });
    }
    if (!_query.isEmpty()) search(_query, false);
  }
  if (_replaceMode != replace) {
    _replaceMode = replace;
    _listeners.call();
  }
  _listeners.call();
}

void FindController::hide() {
  if (_replaceMode) {
    _replaceMode = false;
    _listeners.call();
  }
  _active = false;
  _clearMatches();
  _listeners.call();
}

void FindController::setFindText(const QString& text) {
  _caretHint.reset();
  search(text, true);
}

}  // namespace korvel::codeloom
