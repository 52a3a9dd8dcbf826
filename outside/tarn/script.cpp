#include "outside/tarn/script.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace tarn {

namespace {

constexpr std::chrono::milliseconds kDefaultLimit{10'000};
constexpr const char* kEvaluatorName = "libtarn_script.so";

struct Evaluator {
  ScriptEvaluate evaluate = nullptr;
  std::string failure;
};

// The JavaScript engine pulls in a large toolkit library that most runs never use: it is
// opened with the first script, from the folder of this library.
const Evaluator& evaluator() {
  static const Evaluator loaded = [] {
    Evaluator out;
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&evaluateScript), &self) == 0 || !self.dli_fname) {
      out.failure = "the script evaluator cannot be found: this library's own path is unknown";
      return out;
    }
    const std::string path = (std::filesystem::path(self.dli_fname).parent_path() / kEvaluatorName).string();
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      out.failure = "the script evaluator cannot be loaded: " + std::string(::dlerror());
      return out;
    }
    out.evaluate = reinterpret_cast<ScriptEvaluate>(::dlsym(library, "tarn_script_evaluate"));
    if (!out.evaluate) out.failure = "the script evaluator " + path + " has no entry point";
    return out;
  }();
  return loaded;
}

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
  const Evaluator& loaded = evaluator();
  if (!loaded.evaluate) throw ScriptError(loaded.failure);
  char* text = nullptr;
  std::size_t length = 0;
  const int code =
      loaded.evaluate(script.data(), script.size(), config.data(), config.size(), limit.count(), &text, &length);
  if (!text) throw ScriptError("the script evaluator answered nothing");
  const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
  std::string answer(text, length);
  if (code != kScriptValue) throw ScriptError(answer);
  return answer;
}

}  // namespace tarn
