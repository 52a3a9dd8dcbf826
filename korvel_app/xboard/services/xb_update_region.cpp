#include "korvel_app/xboard/services/xb_update_region.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QHostAddress>
#include <QString>
#include <QUrl>

#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/services/bounded_response_reader.h"
#include "korvel_app/xboard/util/release_http_client.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/async/timeout.h"
#include "platform/http/http_client.h"
#include "platform/records/json.h"

namespace korvel::xboard {

namespace {

constexpr const char* kRoundFinished = "IP round finished";
constexpr const char* kSourceFinished = "IP source finished";
constexpr const char* kLookupDeadline = "IP lookup deadline";

bool isIpLiteral(const QString& text) {
  QHostAddress address;
  if (text.isEmpty() || !address.setAddress(text)) return false;
  if (address.protocol() == QAbstractSocket::IPv6Protocol) return text.contains(QLatin1Char(':'));
  // Qt also reads shortened forms such as "127.1"; an answer spells all four parts.
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  for (const QString& part : parts) {
    if (part.isEmpty() || part.size() > 3) return false;
    for (const QChar c : part) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
  }
  return true;
}

std::optional<std::string> countryOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string code = value.get<std::string>();
  if (code.size() != 2) return std::nullopt;
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return std::nullopt;
  }
  return code;
}

}  // namespace

std::vector<XbExitIpSource> exitIpSourcesOf(const startup::XboardConfig& config) {
  std::vector<XbExitIpSource> sources;
  const std::size_t count = std::min(config.exitIpSourceUrls.size(), std::size(kExitIpSourceKeys));
  for (std::size_t i = 0; i < count; ++i) {
    const QString text = QString::fromStdString(config.exitIpSourceUrls[i]).trimmed();
    // https for every service, the fifth one too: an answer read in the clear could be made up
    // on the way. Plain http reaches only a loopback stand-in.
    if (text.isEmpty() || !isUsableReleaseUrl(QUrl(text), true)) continue;
    sources.push_back({text.toStdString(), kExitIpSourceKeys[i].ip, kExitIpSourceKeys[i].country});
  }
  return sources;
}

std::vector<XbExitIpSource> defaultExitIpSources() { return exitIpSourcesOf(startup::XboardConfig::current()); }

std::optional<XbExitIpResult> exitIpResultOf(const std::string& body, const XbExitIpSource& source) {
  const Json json = records::parseJson(body, false);
  if (!json.is_object()) return std::nullopt;
  const auto ip = json.find(source.ipKey);
  if (ip == json.end() || !ip->is_string()) return std::nullopt;
  const QString address = QString::fromStdString(ip->get<std::string>()).trimmed();
  if (!isIpLiteral(address)) return std::nullopt;
  XbExitIpResult result{address.toStdString(), std::nullopt};
  const auto country = json.find(source.countryKey);
  if (country != json.end()) result.countryCode = countryOf(*country);
  return result;
}

std::shared_ptr<http::HttpClient> createExitIpClient() {
  http::HttpClientOptions options;
  options.defaultHeaders = {{"User-Agent", kExitIpUserAgent}};
  options.certificates = http::CertificatePolicy::verify;
  return std::make_shared<http::HttpClient>(std::move(options));
}

// Shared by the probe and its requests, which may outlive it.
struct XbExitIpProbe::Round {
  std::shared_ptr<http::HttpClient> client;
  std::vector<XbExitIpSource> sources;
  std::chrono::milliseconds timeout;
  bool requireCountry;
  async::Clock* clock;
  std::vector<http::CancelToken> tokens;
  async::Completer<std::optional<XbExitIpResult>> done;
  std::size_t pending = 0;
  bool started = false;
  bool finished = false;

  void finish() {
    if (finished) return;
    finished = true;
    for (http::CancelToken& token : tokens) token.cancel(kRoundFinished);
    client.reset();
    done.complete(std::nullopt);
  }
};

namespace {

QCoro::Task<> askSource(std::shared_ptr<XbExitIpProbe::Round> round, XbExitIpSource source, http::CancelToken token) {
  try {
    // Held for this request only: finishing the round lets go of the round's own reference.
    const std::shared_ptr<http::HttpClient> client = round->client;
    const Subscription deadline =
        round->clock->startTimer(round->timeout, [token]() mutable { token.cancel(kLookupDeadline); });
    const http::HttpResponse response =
        co_await readBounded(*client, QUrl(QString::fromStdString(source.url)), token, kExitIpMaxBodyBytes,
                             round->timeout, round->timeout);
    if (!round->finished && response.status == 200) {
      const auto result = exitIpResultOf(response.body.toStdString(), source);
      if (result && (!round->requireCountry || result->countryCode)) {
        round->done.complete(*result);
        round->finish();
      }
    }
  } catch (...) {
    // One source fewer in the race.
  }
  token.cancel(kSourceFinished);
  if (round->pending > 0 && --round->pending == 0) round->finish();
}

}  // namespace

XbExitIpProbe::XbExitIpProbe(XbExitIpProbeOptions options) : _round(std::make_shared<Round>()) {
  _round->client = options.client ? std::move(options.client) : createExitIpClient();
  _round->sources = options.sources ? std::move(*options.sources) : defaultExitIpSources();
  _round->timeout = options.timeout;
  _round->requireCountry = options.requireCountry;
  _round->clock = options.clock ? options.clock : &async::Clock::system();
}

XbExitIpProbe::~XbExitIpProbe() = default;

QCoro::Task<std::optional<XbExitIpResult>> XbExitIpProbe::start() {
  const std::shared_ptr<Round> round = _round;
  if (!round->started && !round->finished) {
    round->started = true;
    if (round->sources.empty()) {
      round->finish();
    } else {
      round->pending = round->sources.size();
      for (const XbExitIpSource& source : round->sources) {
        round->tokens.emplace_back();
        async::detach(askSource(round, source, round->tokens.back()));
        if (round->finished) break;
      }
    }
  }
  auto outcome = round->done.future();
  co_return co_await std::move(outcome);
}

void XbExitIpProbe::finish() { _round->finish(); }

bool XbExitIpProbe::started() const { return _round->started; }

bool XbExitIpProbe::finished() const { return _round->finished; }

XbUpdateRegionLookup::XbUpdateRegionLookup(XbExitIpProbeOptions base)
    : _clock(base.clock ? base.clock : &async::Clock::system()) {
  base.timeout = kUpdateRegionLimit;
  base.requireCountry = true;
  _probe = std::make_shared<XbExitIpProbe>(std::move(base));
}

QCoro::Task<std::optional<std::string>> XbUpdateRegionLookup::lookup() {
  const std::shared_ptr<XbExitIpProbe> probe = _probe;
  const std::shared_ptr<const bool> cancelled = _cancelled;
  std::optional<std::string> country;
  try {
    if (!*cancelled) {
      const auto result = co_await async::withTimeout(probe->start(), kUpdateRegionLimit, *_clock);
      if (result) country = result->countryCode;
    }
  } catch (...) {
    country.reset();
  }
  probe->finish();
  if (*cancelled) country.reset();
  co_return country;
}

void XbUpdateRegionLookup::cancel() {
  *_cancelled = true;
  _probe->finish();
}

}  // namespace korvel::xboard
