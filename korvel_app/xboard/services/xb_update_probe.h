#pragma once

// Which download mirrors of an update really serve a package: each is asked for its first
// 100 KiB within one 3 s window, two at a time, and those that answer with something other
// than a page or a JSON/XML error come first.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/http/http_client.h"

namespace korvel::xboard {

inline constexpr std::chrono::seconds kUpdateProbeWindow{3};
inline constexpr int kUpdateProbeWorkers = 2;
inline constexpr std::int64_t kUpdateProbeSampleBytes = 102'400;
inline constexpr const char* kUpdateProbeFinished = "update GET probe finished";
inline constexpr const char* kUpdateRoundFinished = "update GET round finished";

struct XbUpdateSourceProbeOptions {
  async::Clock* clock = &async::Clock::system();
  // How long the whole round may take.
  std::chrono::milliseconds budget = kUpdateProbeWindow;
  // Whether one address serves a package; none: the ranged GET. It ends when its token is
  // cancelled.
  std::function<QCoro::Task<bool>(std::string url, http::CancelToken token)> check;
};

// Single use; event-loop thread only. Dropping it ends the round.
class XbUpdateSourceProbe {
 public:
  explicit XbUpdateSourceProbe(async::Clock& clock = async::Clock::system());
  explicit XbUpdateSourceProbe(XbUpdateSourceProbeOptions options);
  ~XbUpdateSourceProbe();
  XbUpdateSourceProbe(const XbUpdateSourceProbe&) = delete;
  XbUpdateSourceProbe& operator=(const XbUpdateSourceProbe&) = delete;

  // Every URL once (first occurrence kept): those that answered, then the others, each group in
  // list order. Only the first call starts the round; later ones answer the same.
  QCoro::Task<std::vector<std::string>> start(std::vector<std::string> urls);
  // Ends the round at once: what answered so far comes first.
  void cancel();

  bool finished() const;
  // The workers the round started with.
  int workerCount() const;
  // How many addresses answered so far: the first of that many in the answer of start().
  std::size_t servedCount() const;

  struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace korvel::xboard
