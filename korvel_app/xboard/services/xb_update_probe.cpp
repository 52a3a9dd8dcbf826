#include "korvel_app/xboard/services/xb_update_probe.h"

#include <QUrl>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "korvel_app/xboard/util/release_http_client.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/http/http_client.h"

namespace korvel::xboard {

struct XbUpdateSourceProbe::State {
  explicit State(XbUpdateSourceProbeOptions options)
      : clock(options.clock), budget(options.budget), check(std::move(options.check)),
        release(createReleaseHttpClient(budget)), stopwatch(*clock) {}

  async::Clock* clock;
  std::chrono::milliseconds budget;
  std::function<QCoro::Task<bool>(std::string, http::CancelToken)> check;
  ReleaseHttpClient release;
  async::Stopwatch stopwatch;
  async::Completer<std::vector<std::string>> result;
  std::vector<http::CancelToken> tokens;
  std::vector<std::string> urls;
  std::set<std::size_t> answered;
  Subscription deadline;
  std::size_t next = 0;
  int workers = 0;
  int running = 0;
  bool started = false;
  bool finished = false;

  bool active() const { return !finished && stopwatch.elapsed() < budget; }
};

namespace {

using State = XbUpdateSourceProbe::State;

std::vector<std::string> unique(std::vector<std::string> urls) {
  std::vector<std::string> kept;
  for (std::string& url : urls)
    if (std::find(kept.begin(), kept.end(), url) == kept.end()) kept.push_back(std::move(url));
  return kept;
}

bool looksLikePage(const QByteArray& sample) {
  const QByteArray start = QString::fromUtf8(sample).trimmed().toLower().toUtf8();
  return start.startsWith("<!doctype html") || start.startsWith("<html");
}

bool servesPackage(const http::HttpResponse& response) {
  if (response.status != 200 && response.status != 206) return false;
  const QString type = QString::fromStdString(response.header("content-type").value_or("")).toLower();
  if (type.startsWith(QLatin1String("text/")) || type.contains(QLatin1String("json")) ||
      type.contains(QLatin1String("xml")))
    return false;
  return !response.body.isEmpty() && !looksLikePage(response.body);
}

void finish(const std::shared_ptr<State>& s) {
  if (s->finished) return;
  s->finished = true;
  s->deadline = {};
  // Ends every request still under way: the client goes with them.
  for (http::CancelToken& token : std::exchange(s->tokens, {})) token.cancel(kUpdateRoundFinished);
  std::vector<std::string> ordered;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < s->urls.size(); ++i) (s->answered.count(i) ? ordered : rest).push_back(s->urls[i]);
  ordered.insert(ordered.end(), rest.begin(), rest.end());
  s->result.complete(std::move(ordered));
}

QCoro::Task<bool> askRanged(std::shared_ptr<State> s, std::size_t index, http::CancelToken token) {
  http::HttpRequestOptions options = s->release.requestOptions();
  options.headers = {{"Range", "bytes=0-" + std::to_string(kUpdateProbeSampleBytes - 1)},
                     {"Accept-Encoding", "identity"}};
  options.sendTimeout = s->budget;
  // What has not come within the window comes too late.
  options.timeout = std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                               s->budget - s->stopwatch.elapsed()));
  options.cancelToken = token;
  auto sampling = s->release.client->sample(QUrl(QString::fromStdString(s->urls[index])), kUpdateProbeSampleBytes,
                                            std::move(options));
  const http::HttpResponse response = co_await std::move(sampling);
  co_return s->active() && servesPackage(response);
}

QCoro::Task<bool> answers(std::shared_ptr<State> s, std::size_t index) {
  http::CancelToken token;
  s->tokens.push_back(token);
  bool served = false;
  try {
    if (s->check) {
      auto checking = s->check(s->urls[index], token);
      const bool answered = co_await std::move(checking);
      served = s->active() && answered;
    } else {
      served = co_await askRanged(s, index, token);
    }
  } catch (...) {
    served = false;
  }
  token.cancel(kUpdateProbeFinished);
  std::erase_if(s->tokens, [&](const http::CancelToken& t) { return t.isCancelled(); });
  co_return served;
}

QCoro::Task<void> work(std::shared_ptr<State> s) {
  try {
    while (s->active() && s->next < s->urls.size()) {
      const std::size_t index = s->next++;
      auto testing = answers(s, index);
      const bool served = co_await std::move(testing);
      if (served && s->active()) s->answered.insert(index);
    }
  } catch (...) {
    // The last worker ends the round all the same.
  }
  if (--s->running == 0) finish(s);
}

}  // namespace

XbUpdateSourceProbe::XbUpdateSourceProbe(async::Clock& clock)
    : XbUpdateSourceProbe(XbUpdateSourceProbeOptions{.clock = &clock}) {}

XbUpdateSourceProbe::XbUpdateSourceProbe(XbUpdateSourceProbeOptions options)
    : _state(std::make_shared<State>(std::move(options))) {}

XbUpdateSourceProbe::~XbUpdateSourceProbe() { finish(_state); }

QCoro::Task<std::vector<std::string>> XbUpdateSourceProbe::start(std::vector<std::string> urls) {
  const std::shared_ptr<State> s = _state;
  if (!s->started && !s->finished) {
    s->started = true;
    s->urls = unique(std::move(urls));
    s->stopwatch.restart();
    if (s->urls.empty()) {
      finish(s);
    } else {
      s->workers = s->urls.size() >= 2 ? kUpdateProbeWorkers : 1;
      s->running = s->workers;
      std::weak_ptr<State> weak = s;
      s->deadline = s->clock->startTimer(s->budget, [weak] {
        if (auto state = weak.lock()) finish(state);
      });
      for (int i = 0; i < s->workers; ++i) async::detach(work(s));
    }
  }
  // The future holds the state alone; the round's end completes it.
  co_return co_await s->result;
}

void XbUpdateSourceProbe::cancel() { finish(_state); }

bool XbUpdateSourceProbe::finished() const { return _state->finished; }

int XbUpdateSourceProbe::workerCount() const { return _state->workers; }

std::size_t XbUpdateSourceProbe::servedCount() const { return _state->answered.size(); }

}  // namespace korvel::xboard
