#pragma once

#include <chrono>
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
std::string evaluateScript(const std::string& script, const std::string& config, std::chrono::milliseconds limit);

}  // namespace tarn
