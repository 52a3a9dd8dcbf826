#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include <qcoro/qcorotask.h>

#include "codeloom/listeners.h"
#include "platform/async/clock.h"
#include "platform/base/subscription.h"

namespace korvel::codeloom {

class CodeLoomController;

// The model of the find bar: the query and its options, the matches packed as (start, end)
// pairs in characters, and the current match. Matches follow edits at once (shifted, the
// edited lines searched again; regular expressions searched again 300 ms after the last edit);
// documents of 131072 characters or more are searched on their bytes in the background.
class FindController {
 public:
  static constexpr std::chrono::milliseconds kRefreshDelay{300};
  // An edit touching more lines than this searches the whole document instead.
  static constexpr std::int64_t kMaxRefreshLines = 2000;

  explicit FindController(CodeLoomController& controller, async::Clock& clock = async::Clock::system());
  ~FindController();
  FindController(const FindController&) = delete;
  FindController& operator=(const FindController&) = delete;

  void search(const QString& text, bool scrollToMatch = true);
  void show(bool replace = false);
  void hide();
  void next();
  void previous();
  void replace();
  QCoro::Task<> replaceAll();
  void toggleRegex();
  void toggleCaseSensitive();
  void toggleReplaceMode();
  void dispose();

  // The bar's find field changed.
  void setFindText(const QString& text);
  // The bar's replace field.
  QString replaceText;
  // Moves the keyboard focus to the find field; the bar sets it.
  std::function<void()> focusFindField;

  CodeLoomController& codeController() const { return *_controller; }
  const QString& query() const { return _query; }
  bool isRegex() const { return _isRegex; }
  bool caseSensitive() const { return _caseSensitive; }
  bool replaceMode() const { return _replaceMode; }
  bool active() const { return _active; }
  bool searching() const { return _searching; }
  std::int64_t matchCount() const { return static_cast<std::int64_t>(_matches->size() / 2); }
  std::int64_t currentIndex() const { return _currentIndex; }
  const std::vector<std::int32_t>& matches() const { return *_matches; }

  Subscription addListener(std::function<void()> listener) { return _listeners.add(std::move(listener)); }

 private:
  struct Range {
    std::int64_t start;
    std::int64_t end;
  };
  struct PendingSearch {
    bool scrollToMatch;
  };

  void _onEdit(std::int64_t start, std::int64_t removed, std::int64_t inserted);
  void _onCodeControllerChanged();
  // True when the refresh covered the whole document.
  bool _refreshDirtyLines(Range dirty);
  void _clearMatches();
  void _chooseCurrent();
  void _reveal();
  void _publish();
  QCoro::Task<> _backgroundLoop();

  CodeLoomController* _controller;
  std::weak_ptr<bool> _controllerAlive;  // so that disposing after the controller is harmless
  async::Clock* _clock;
  std::shared_ptr<const std::vector<std::int32_t>> _matches;
  std::int64_t _currentIndex = -1;
  bool _isRegex = false;
  bool _caseSensitive = false;
  bool _replaceMode = false;
  bool _active = false;
  QString _query;
  std::optional<Range> _dirtyRange;
  Subscription _refreshTimer;
  Subscription _focusTimer;
  std::int64_t _generation = 0;
  std::optional<PendingSearch> _pendingSearch;
  bool _searching = false;
  bool _disposed = false;
  std::optional<std::int64_t> _caretHint;
  Subscription _editSubscription;
  Subscription _changeSubscription;
  Listeners<> _listeners;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::codeloom
