#include "outside/tarn/script.h"

#include <QJSEngine>
#include <QJSValue>
#include <QString>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace tarn {

namespace {

constexpr std::chrono::milliseconds kDefaultLimit{10'000};

// Interrupts the engine when the limit passes before it is dismissed.
class Watchdog {
 public:
  Watchdog(QJSEngine& engine, std::chrono::milliseconds limit)
      : _thread([this, &engine, limit] {
          std::unique_lock lock(_mutex);
          if (!_done.wait_for(lock, limit, [this] { return _dismissed; })) {
            _fired = true;
            engine.setInterrupted(true);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(_mutex);
      _dismissed = true;
    }
    _done.notify_all();
    _thread.join();
  }
  bool fired() {
    std::lock_guard lock(_mutex);
    return _fired;
  }

 private:
  std::mutex _mutex;
  std::condition_variable _done;
  bool _dismissed = false;
  bool _fired = false;
  std::thread _thread;
};

// Loads the script into the global scope and runs main(config) inside one try, so that a
// thrown value of any kind comes back as text.
constexpr auto kDriver = R"js(
(function (source, config) {
  function describe(e) {
    if (e instanceof Error) {
      const line = e.lineNumber > 0 ? " (line " + e.lineNumber + ")" : "";
      return e.name + ": " + e.message + line;
    }
    return "uncaught " + String(e);
  }
  try {
    (0, eval)(source);
    if (typeof main !== "function") return { error: "the script does not define a function main(config)" };
    const text = JSON.stringify(main(JSON.parse(config)));
    return { value: text === undefined ? "null" : text };
  } catch (e) {
    return { error: describe(e) };
  }
})
)js";

}  // namespace

std::chrono::milliseconds scriptTimeLimit() {
  if (const char* value = std::getenv("TARN_SCRIPT_TIME_LIMIT_MS")) {
    char* end = nullptr;
    const long long ms = std::strtoll(value, &end, 10);
    if (end != value && *end == '\0' && ms > 0 && ms < kDefaultLimit.count()) return std::chrono::milliseconds(ms);
  }
  return kDefaultLimit;
}

std::string evaluateScript(const std::string& script, const std::string& config, std::chrono::milliseconds limit) {
  QJSEngine engine;
  QJSValue outcome;
  bool stopped = false;
  {
    Watchdog watchdog(engine, limit);
    QJSValue driver = engine.evaluate(QString::fromUtf8(kDriver));
    outcome = driver.call({QString::fromStdString(script), QString::fromStdString(config)});
    stopped = watchdog.fired() || engine.isInterrupted();
  }
  if (stopped) {
    throw ScriptError("the script ran longer than its time limit of " + std::to_string(limit.count()) +
                      " ms and was stopped");
  }
  if (outcome.isError()) throw ScriptError(outcome.toString().toStdString());
  const QJSValue error = outcome.property(QStringLiteral("error"));
  if (!error.isUndefined()) throw ScriptError(error.toString().toStdString());
  return outcome.property(QStringLiteral("value")).toString().toStdString();
}

}  // namespace tarn
