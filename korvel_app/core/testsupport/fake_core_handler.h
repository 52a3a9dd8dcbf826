#pragma once

// A core handler for tests: records every call and answers from a queue of next answers,
// else by method, at once or when the test releases a held answer; else with a null result.

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "platform/async/completer.h"

namespace korvel::core::testing {

// A proxy list of one selector group over one proxy, for tests that apply a profile.
inline constexpr const char* kOneGroupProxies =
    R"({"proxies": {"G": {"name": "G", "type": "Selector", "all": ["hk"], "now": "hk"},
                    "hk": {"name": "hk", "type": "Shadowsocks"}}, "all": ["G", "hk"]})";

class FakeCoreHandler : public core::CoreHandlerInterface {
 public:
  using Answer = std::variant<core::CoreResult, std::exception_ptr>;

  struct Call {
    core::CoreMethod method;
    Json arguments;
    std::optional<Duration> timeout;
  };

  QCoro::Task<core::CoreResult> invoke(core::CoreMethod method, AnyValue arguments,
                                       std::optional<Duration> timeout = std::nullopt) override {
    calls.push_back({method, arguments.json(), timeout});
    if (!next.empty()) {
      Answer answer = std::move(next.front());
      next.pop_front();
      return settle(std::move(answer));
    }
    if (auto held = _held.find(method); held != _held.end() && held->second) {
      async::Completer<Answer> gate;
      _waiting[method].push_back(gate);
      return awaitAnswer(gate);
    }
    return settle(answerFor(method));
  }

  // The next call, whatever its method, answers with `json`.
  void answer(const char* json) { next.emplace_back(core::CoreResult(Json::parse(json))); }
  // Every call of `method` answers with `json`.
  void answer(core::CoreMethod method, const char* json) { _answers[method] = core::CoreResult(Json::parse(json)); }
  void fail(core::CoreMethod method, std::exception_ptr error) { _answers[method] = std::move(error); }

  // Calls of `method` wait until release() answers them, oldest first.
  void hold(core::CoreMethod method) { _held[method] = true; }
  void release(core::CoreMethod method) {
    _held[method] = false;
    auto waiting = std::exchange(_waiting[method], {});
    for (auto& gate : waiting) gate.complete(answerFor(method));
  }

  // Answers one held call of `method` with `answer`: the oldest, or the one at `position`
  // among those waiting; false when there is none. The method stays held.
  bool releaseOne(core::CoreMethod method, Answer answer, std::size_t position = 0) {
    auto& waiting = _waiting[method];
    if (position >= waiting.size()) return false;
    async::Completer<Answer> gate = std::move(waiting[position]);
    waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(position));
    gate.complete(std::move(answer));
    return true;
  }
  std::size_t waiting(core::CoreMethod method) const {
    auto it = _waiting.find(method);
    return it == _waiting.end() ? 0 : it->second.size();
  }

  std::size_t count(core::CoreMethod method) const {
    std::size_t n = 0;
    for (const auto& call : calls)
      if (call.method == method) ++n;
    return n;
  }
  const Call* last(core::CoreMethod method) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->method == method) return &*it;
    return nullptr;
  }

  std::vector<Call> calls;
  // Answers to the next calls, oldest first; they come before the answers by method.
  std::deque<Answer> next;

 private:
  Answer answerFor(core::CoreMethod method) const {
    auto it = _answers.find(method);
    return it == _answers.end() ? Answer(core::CoreResult()) : it->second;
  }
  static QCoro::Task<core::CoreResult> settle(Answer answer) {
    if (auto* error = std::get_if<std::exception_ptr>(&answer)) std::rethrow_exception(*error);
    co_return std::get<core::CoreResult>(answer);
  }
  static QCoro::Task<core::CoreResult> awaitAnswer(async::Completer<Answer> gate) {
    Answer answer = co_await gate;
    co_return co_await settle(std::move(answer));
  }

  std::map<core::CoreMethod, Answer> _answers;
  std::map<core::CoreMethod, bool> _held;
  std::map<core::CoreMethod, std::vector<async::Completer<Answer>>> _waiting;
};

}  // namespace korvel::core::testing
