#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tarn {

// A script that failed: its error text.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How long one evaluation may run. TARN_SCRIPT_TIME_LIMIT_MS may shorten it (for tests),
// never lengthen it.
std::chrono::milliseconds scriptTimeLimit();

// Runs `script`, which must define `main(config)`, with `config` (JSON text) parsed into an
// object, and answers main's result as JSON text ("null" when it returns nothing). Each
// evaluation gets a fresh engine without host access and is stopped when it runs longer than
// `limit`. Throws ScriptError. Call on a worker thread: it blocks for the evaluation.
// The evaluator itself lives in libtarn_script.so beside this library, loaded on the first call.
std::string evaluateScript(const std::string& script, const std::string& config, std::chrono::milliseconds limit);

// The evaluator's entry point: "tarn_script_evaluate" answers kScriptValue with the result or
// kScriptError with the error's text in `text`, which the caller frees with std::free.
inline constexpr int kScriptValue = 0;
inline constexpr int kScriptError = 1;
using ScriptEvaluate = int (*)(const char* script, std::size_t scriptLength, const char* config,
                               std::size_t configLength, std::int64_t limitMs, char** text, std::size_t* textLength);

}  // namespace tarn
