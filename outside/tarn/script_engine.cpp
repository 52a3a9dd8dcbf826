// libtarn_script.so: the script evaluator, apart from libtarn_api.so so that the JavaScript
// engine is loaded with the first script rather than with the library (see script.cpp).

#include <QJSEngine>
#include <QJSValue>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "outside/tarn/script.h"

namespace tarn {

namespace {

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

std::string evaluate(const std::string& script, const std::string& config, std::chrono::milliseconds limit) {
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

char* copied(const std::string& text, std::size_t* length) {
  auto* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  *length = text.size();
  return out;
}

}  // namespace

}  // namespace tarn

extern "C" __attribute__((visibility("default"))) int tarn_script_evaluate(
    const char* script, std::size_t scriptLength, const char* config, std::size_t configLength,
    std::int64_t limitMs, char** text, std::size_t* textLength) {
  std::string answer;
  int code = tarn::kScriptValue;
  try {
    answer = tarn::evaluate(std::string(script, scriptLength), std::string(config, configLength),
                            std::chrono::milliseconds(limitMs));
  } catch (const std::exception& e) {
    answer = e.what();
    code = tarn::kScriptError;
  } catch (...) {
    answer = "the script evaluation failed";
    code = tarn::kScriptError;
  }
  *text = tarn::copied(answer, textLength);
  return *text ? code : tarn::kScriptError;
}
