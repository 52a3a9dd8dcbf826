#pragma once
// Polling of figures the core does not push, by the views that show them: only while the view
// lives, the application is in the foreground and the view's page is the shown one; one cycle
// at a time, the next one interval after the last ended; and a cycle started before a stop or
// a restart delivers nothing.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/base/subscription.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::screens {

// Where views hear of the application's lifecycle: the platform's application state unless a
// test hands in its own. Only Qt::ApplicationActive counts as resumed.
class AppLifecycleSource {
 public:
  virtual ~AppLifecycleSource() = default;
  // None before the platform told any.
  virtual std::optional<Qt::ApplicationState> state() const = 0;
  virtual Subscription listen(std::function<void(Qt::ApplicationState)> onChange) = 0;

  static AppLifecycleSource& platform();
};

// The polling discipline a view owns. The view gives its type name (for the log), its interval
// and its cycle: a task handed a function that tells whether the cycle is still the current
// one, false from the mixin's end on. The cycle asks it after every wait and before every
// effect; its closure is kept alive while it runs.
class ActivePollingMixin final : public QObject {
 public:
  using Duration = async::Clock::Duration;
  using IsCurrent = std::function<bool()>;
  using Poll = std::function<QCoro::Task<>(IsCurrent isCurrent)>;

  struct Options {
    // The host's type name, as the log names it.
    std::string hostName;
    Duration interval{};
    // None: the system clock, and the platform's lifecycle.
    async::Clock* clock = nullptr;
    AppLifecycleSource* lifecycle = nullptr;
    // The first cycle comes one interval after polling starts, not at once.
    bool firstPollAfterInterval = false;
    // A further condition of the host (none: always); the host calls syncPolling when it changes.
    std::function<bool()> hostAllows;
    // Runs when a lifecycle change makes the host able to poll again.
    std::function<void()> onResumed;
  };

  ActivePollingMixin(QWidget* host, Options options, Poll poll);
  // Stops following the lifecycle and stops polling: a cycle in flight delivers nothing.
  ~ActivePollingMixin() override;

  bool canPoll() const;
  void syncPolling();
  void startPolling();
  void stopPolling();
  bool isCurrentPoll(std::uint64_t generation) const;

  // From the next cycle on.
  void setInterval(Duration interval) { _options.interval = interval; }
  Duration interval() const { return _options.interval; }

  bool polling() const { return _polling; }
  std::uint64_t pollGeneration() const { return _pollGeneration; }
  bool pageVisible() const { return _pageVisible; }
  bool appResumed() const { return _appResumed; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void didChangeDependencies();
  void didChangeAppLifecycleState(Qt::ApplicationState state);
  QCoro::Task<> runPoll(std::uint64_t generation);
  void scheduleNextPoll(std::uint64_t generation);
  async::Clock& clock() const;

  QPointer<QWidget> _host;
  Options _options;
  Poll _poll;
  QPointer<brisel::ScopeWatcher> _watcher;
  Subscription _lifecycleListening;
  Subscription _firstFrame;
  // Show and hide reach the host when its window is minimised or a page is kept off screen.
  bool _shown = false;
  bool _mounted = true;

  Subscription _pollTimer;
  bool _appResumed = false;
  bool _pageVisible = true;
  bool _polling = false;
  std::uint64_t _pollGeneration = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Rebuilds its content, made by `builder` from the number of ticks so far, on its interval
// while it can be seen, for texts that age. The first tick comes one interval after it can be
// seen; coming back to the foreground ticks at once, so an aged text is fresh at once.
class TickBuilder final : public QWidget {
 public:
  using Builder = std::function<QWidget*(int ticks)>;

  TickBuilder(ActivePollingMixin::Duration interval, Builder builder, QWidget* parent = nullptr,
              async::Clock* clock = nullptr, AppLifecycleSource* lifecycle = nullptr);
  ~TickBuilder() override;

  int ticks() const { return _ticks; }
  QWidget* content() const { return _content; }

 private:
  void tick();

  Builder _builder;
  int _ticks = 0;
  QPointer<QWidget> _content;
  std::unique_ptr<ActivePollingMixin> _polling;
};

}  // namespace korvel::screens
