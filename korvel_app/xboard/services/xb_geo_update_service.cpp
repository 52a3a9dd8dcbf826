#include "korvel_app/xboard/services/xb_geo_update_service.h"

#include <QDateTime>
#include <QString>
#include <exception>
#include <optional>
#include <set>
#include <utility>

#include "korvel_app/common/print.h"
#include "korvel_app/core/event.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/async/timeout.h"
#include "platform/base/describe_error.h"
#include "platform/base/subscription.h"
#include "platform/prefs/prefs_store.h"

namespace korvel::xboard {

namespace {

// One pending update of one kind: ends with the core's result for it, empty on success.
class GeoCompletion final : public core::CoreEventListener {
 public:
  explicit GeoCompletion(std::string kind) : kind(std::move(kind)) {}

  void onGeoUpdate(const std::string& type, bool updating, bool, const std::optional<std::string>& error) override {
    if (updating || QString::fromStdString(type).compare(QString::fromStdString(kind), Qt::CaseInsensitive) != 0) return;
    result.complete(error.value_or(""));
  }

  const std::string kind;
  async::Completer<std::string> result;
};

}  // namespace

struct XbGeoUpdateService::State {
  XbGeoUpdateSettings settings;
  Subscription timer;
  bool running = false;
  std::optional<async::Clock::TimePoint> lastRunStart;
  std::set<std::shared_ptr<GeoCompletion>> open;

  async::Clock& clock() const { return *settings.clock; }
  std::int64_t nowMs() const { return settings.nowMs ? settings.nowMs() : QDateTime::currentMSecsSinceEpoch(); }
  prefs::PrefsStore* preferences() const { return settings.openPreferences ? settings.openPreferences() : nullptr; }
  void print(const std::string& line) const {
    if (settings.print) {
      settings.print(line);
    } else {
      common::commonPrint().log(line, common::LogLevel::info);
    }
  }

  bool due(prefs::PrefsStore& store) const {
    const std::optional<std::int64_t> stamp = store.getInt(kGeoLastUpdateKey);
    if (!stamp) return true;
    const std::int64_t now = nowMs();
    // A stamp ahead of now is from a clock once set ahead: waiting for that date could take
    // years, so it counts as due.
    if (*stamp > now) return true;
    return now - *stamp >= std::chrono::duration_cast<std::chrono::milliseconds>(kGeoUpdateInterval).count();
  }
};

namespace {

using GeoState = XbGeoUpdateService::State;

QCoro::Task<std::string> requestAndWait(std::shared_ptr<GeoState> state, std::shared_ptr<GeoCompletion> completion) {
  co_await state->settings.updateGeoData(completion->kind);
  co_return co_await completion->result.future();
}

// The core's result for `kind`, "GEO update timed out" after 180 s; a failing core call is
// thrown.
QCoro::Task<std::string> updateKind(std::shared_ptr<GeoState> state, std::string kind) {
  auto completion = std::make_shared<GeoCompletion>(std::move(kind));
  core::CoreEventManager* events = state->settings.events;
  if (events) events->addListener(completion.get());
  state->open.insert(completion);
  std::string result;
  std::exception_ptr error;
  try {
    result = co_await async::withTimeout(requestAndWait(state, completion), kGeoKindLimit, state->clock());
  } catch (const async::TimeoutError& timeout) {
    if (timeout.limit() == kGeoKindLimit) {
      result = kGeoTimedOut;
    } else {
      error = std::current_exception();
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (events) events->removeListener(completion.get());
  state->open.erase(completion);
  completion->result.complete(kGeoCancelled);
  if (error) std::rethrow_exception(error);
  co_return result;
}

QCoro::Task<void> runIfDueOn(std::shared_ptr<GeoState> state) {
  if (state->running) co_return;
  if (state->lastRunStart && state->clock().now() - *state->lastRunStart < kGeoRunSpacing) co_return;
  prefs::PrefsStore* store = state->preferences();
  if (!store || !state->due(*store)) co_return;
  state->running = true;
  state->lastRunStart = state->clock().now();
  bool allUpdated = true;
  for (const char* kind : kGeoKinds) {
    try {
      const std::string result = co_await updateKind(state, kind);
      if (!result.empty()) {
        state->print(std::string("[XbGeoUpdate] ") + kind + " 更新失败: " + result);
        allUpdated = false;
      }
    } catch (...) {
      state->print(std::string("[XbGeoUpdate] ") + kind + " 更新异常: " + describeError(std::current_exception()));
      allUpdated = false;
    }
  }
  if (allUpdated) {
    if (prefs::PrefsStore* done = state->preferences()) {
      [[maybe_unused]] const Result<void> stored = done->setInt(kGeoLastUpdateKey, state->nowMs());
    }
    state->print("[XbGeoUpdate] 4 个 geo 库已更新");
  }
  state->running = false;
}

}  // namespace

XbGeoUpdateService::XbGeoUpdateService(XbGeoUpdateSettings settings) : _state(std::make_shared<GeoState>()) {
  _state->settings = std::move(settings);
}

XbGeoUpdateService::~XbGeoUpdateService() { _state->timer.cancel(); }

void XbGeoUpdateService::schedule(std::function<bool()> condition) {
  _state->timer.cancel();
  std::weak_ptr<GeoState> weak = _state;
  _state->timer = _state->clock().startTimer(kGeoScheduleDelay, [weak, condition = std::move(condition)] {
    const std::shared_ptr<GeoState> state = weak.lock();
    if (!state) return;
    // Forgotten before the run, so that the run may schedule again.
    Subscription fired = std::move(state->timer);
    if (condition && condition()) async::detach(runIfDueOn(state));
  });
}

void XbGeoUpdateService::cancelSchedule() { _state->timer.cancel(); }

bool XbGeoUpdateService::scheduled() const { return _state->timer.active(); }

QCoro::Task<void> XbGeoUpdateService::runIfDue() { return runIfDueOn(_state); }

bool XbGeoUpdateService::running() const { return _state->running; }

void XbGeoUpdateService::coreStopped() {
  for (const std::shared_ptr<GeoCompletion>& completion : std::set(_state->open))
    completion->result.complete(kGeoCoreStopped);
}

}  // namespace korvel::xboard
