#include "korvel_app/screens/components/polling/active_polling.h"

#include <QEvent>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "brisel_ui/core/scope.h"
#include "korvel_app/common/print.h"
#include "korvel_app/screens/components/page_activity_scope.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"

namespace korvel::screens {

namespace {

class PlatformLifecycle final : public AppLifecycleSource {
 public:
  std::optional<Qt::ApplicationState> state() const override {
    if (!qGuiApp) return std::nullopt;
    return qGuiApp->applicationState();
  }
  Subscription listen(std::function<void(Qt::ApplicationState)> onChange) override {
    if (!qGuiApp) return {};
    auto* context = new QObject;
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, context, std::move(onChange));
    return Subscription([context = QPointer<QObject>(context)] { delete context.data(); });
  }
};

}  // namespace

AppLifecycleSource& AppLifecycleSource::platform() {
  static PlatformLifecycle source;
  return source;
}

ActivePollingMixin::ActivePollingMixin(QWidget* host, Options options, Poll poll)
    : _host(host), _options(std::move(options)), _poll(std::move(poll)), _shown(host && host->isVisible()) {
  AppLifecycleSource& lifecycle = _options.lifecycle ? *_options.lifecycle : AppLifecycleSource::platform();
  _lifecycleListening = lifecycle.listen([this](Qt::ApplicationState state) { didChangeAppLifecycleState(state); });
  const std::optional<Qt::ApplicationState> state = lifecycle.state();
  _appResumed = !state || *state == Qt::ApplicationActive;
  if (host) {
    host->installEventFilter(this);
    _watcher = new brisel::ScopeWatcher(host, [this] { didChangeDependencies(); });
    _watcher->refreshNow();
  }
  // On the next turn, after the frame that first shows the host.
  _firstFrame = clock().startTimer(Duration::zero(), [this] {
    if (_mounted) syncPolling();
  });
}

ActivePollingMixin::~ActivePollingMixin() {
  _mounted = false;
  _lifecycleListening.cancel();
  _firstFrame.cancel();
  _appResumed = false;
  stopPolling();
  if (_host) _host->removeEventFilter(this);
  delete _watcher.data();
}

async::Clock& ActivePollingMixin::clock() const { return _options.clock ? *_options.clock : async::Clock::system(); }

bool ActivePollingMixin::canPoll() const {
  return _mounted && _host && _appResumed && _pageVisible && (!_options.hostAllows || _options.hostAllows());
}

void ActivePollingMixin::syncPolling() {
  if (canPoll()) startPolling();
  else stopPolling();
}

void ActivePollingMixin::startPolling() {
  if (!canPoll() || _polling) return;
  _polling = true;
  const std::uint64_t generation = ++_pollGeneration;
  if (_options.firstPollAfterInterval) scheduleNextPoll(generation);
  else async::detach(runPoll(generation));
}

void ActivePollingMixin::stopPolling() {
  _polling = false;
  ++_pollGeneration;
  _pollTimer.cancel();
}

bool ActivePollingMixin::isCurrentPoll(std::uint64_t generation) const {
  return canPoll() && _polling && generation == _pollGeneration;
}

void ActivePollingMixin::didChangeDependencies() {
  // Read first, so that the watcher keeps following the page's flag whatever the host shows.
  const bool active = PageActivityScope::isActiveOf(*_watcher);
  const bool visible = active && _shown;
  if (visible == _pageVisible) return;
  _pageVisible = visible;
  syncPolling();
}

void ActivePollingMixin::didChangeAppLifecycleState(Qt::ApplicationState state) {
  const bool resumed = state == Qt::ApplicationActive;
  if (resumed == _appResumed) return;
  const bool couldPoll = canPoll();
  _appResumed = resumed;
  syncPolling();
  if (!couldPoll && canPoll() && _options.onResumed) _options.onResumed();
}

bool ActivePollingMixin::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _host && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    _shown = event->type() == QEvent::Show;
    if (_watcher) _watcher->refreshNow();
  }
  return QObject::eventFilter(watched, event);
}

QCoro::Task<> ActivePollingMixin::runPoll(std::uint64_t generation) {
  const std::weak_ptr<bool> alive = _alive;
  const Poll poll = _poll;
  const std::string hostName = _options.hostName;
  std::exception_ptr failure;
  try {
    // Built before the await: GCC mishandles a temporary function argument inside an awaited
    // expression, and the frame crashes when it resumes.
    IsCurrent isCurrent = [this, alive, generation] { return !alive.expired() && isCurrentPoll(generation); };
    QCoro::Task<> cycle = poll(std::move(isCurrent));
    co_await std::move(cycle);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) common::commonPrint().log(hostName + " poll error: " + describeError(failure), common::LogLevel::warning);
  if (alive.expired()) co_return;
  if (isCurrentPoll(generation)) scheduleNextPoll(generation);
}

void ActivePollingMixin::scheduleNextPoll(std::uint64_t generation) {
  _pollTimer = clock().startTimer(_options.interval, [this, generation] {
    _pollTimer = {};
    if (isCurrentPoll(generation)) async::detach(runPoll(generation));
  });
}

TickBuilder::TickBuilder(ActivePollingMixin::Duration interval, Builder builder, QWidget* parent, async::Clock* clock,
                         AppLifecycleSource* lifecycle)
    : QWidget(parent), _builder(std::move(builder)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (_builder) {
    _content = _builder(_ticks);
    if (_content) layout->addWidget(_content);
  }
  _polling = std::make_unique<ActivePollingMixin>(
      this,
      ActivePollingMixin::Options{.hostName = "TickBuilder",
                                  .interval = interval,
                                  .clock = clock,
                                  .lifecycle = lifecycle,
                                  .firstPollAfterInterval = true,
                                  .onResumed = [this] { tick(); }},
      [this](ActivePollingMixin::IsCurrent isCurrent) -> QCoro::Task<> {
        if (isCurrent()) tick();
        co_return;
      });
}

TickBuilder::~TickBuilder() { _polling.reset(); }

void TickBuilder::tick() {
  ++_ticks;
  if (!_builder) return;
  QPointer<QWidget> previous = _content;
  _content = _builder(_ticks);
  if (_content) layout()->addWidget(_content);
  if (previous != _content) delete previous.data();
}

}  // namespace korvel::screens
