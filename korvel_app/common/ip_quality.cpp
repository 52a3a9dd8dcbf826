#include "korvel_app/common/ip_quality.h"

#include <QHostAddress>
#include <QUrlQuery>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/async/timeout.h"
#include "platform/http/http_error.h"
#include "platform/records/any_value.h"
#include "platform/records/enums.h"

namespace korvel::common {

using models::IpQuality;
using models::IpQualitySource;
using models::IpQualitySourceStatus;
using models::IpType;

namespace {

// ---- reading an answer ----

const Json& emptyObject() {
  static const Json empty = Json::object();
  return empty;
}

const Json* memberIn(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A missing object, or a value of another kind, reads as an empty object.
const Json& objectIn(const Json& object, std::string_view key) {
  const Json* value = memberIn(object, key);
  return value && value->is_object() ? *value : emptyObject();
}

bool flagIn(const Json& object, std::string_view key) {
  const Json* value = memberIn(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

const std::string* textIn(const Json& object, std::string_view key) {
  const Json* value = memberIn(object, key);
  return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

bool textIs(const Json& object, std::string_view key, std::string_view expected) {
  const std::string* text = textIn(object, key);
  return text && *text == expected;
}

struct AnswerField {
  const Json& object;
  std::string_view key;
};

// The first of the fields that holds a non-empty text.
std::optional<std::string> organizationOf(std::initializer_list<AnswerField> fields) {
  for (const AnswerField& field : fields) {
    const std::string* text = textIn(field.object, field.key);
    if (text && !text->empty()) return *text;
  }
  return std::nullopt;
}

// An integer unchanged; in a text, its first run of decimal digits ("AS13335 Name" gives 13335).
std::optional<std::int64_t> asnAt(const Json& object, std::string_view key) {
  const Json* value = memberIn(object, key);
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (!value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const auto first = std::find_if(text.begin(), text.end(), isDigit);
  if (first == text.end()) return std::nullopt;
  const auto last = std::find_if_not(first, text.end(), isDigit);
  std::int64_t asn = 0;
  // A run too long for an integer is no number.
  const auto [end, error] = std::from_chars(&*first, &*first + (last - first), asn);
  if (error != std::errc() || end != &*first + (last - first)) return std::nullopt;
  return asn;
}

std::optional<IpType> typeWord(const std::string* word) {
  if (!word) return std::nullopt;
  if (*word == "isp") return IpType::residential;
  if (*word == "business" || *word == "education" || *word == "government" || *word == "banking")
    return IpType::business;
  if (*word == "hosting") return IpType::hosting;
  return std::nullopt;
}

// The type word of company "type", else of asn "type".
std::optional<IpType> companyType(const Json& company, const Json& asn) {
  if (auto type = typeWord(textIn(company, "type"))) return type;
  return typeWord(textIn(asn, "type"));
}

[[noreturn]] void failWith(IpQualitySourceStatus status) { throw detail::SourceFailure(status); }

bool sameAddress(const std::string& echoed, std::string_view ip) {
  if (echoed == ip) return true;
  // One address may be written in more than one way (IPv6 with and without zeros).
  const QHostAddress a(QString::fromStdString(echoed));
  const QHostAddress b(QString::fromUtf8(ip.data(), static_cast<qsizetype>(ip.size())));
  return !a.isNull() && !b.isNull() && a.isEqual(b);
}

// The quality a source read, before the type is known.
struct SourceReading {
  std::optional<IpType> type;
  bool inferred = false;
  IpQuality quality;
};

// The fields of each source, by its rules. The type stays empty when the rules give none.
void readSourceFields(IpQualitySource source, std::string_view ip, const Json& body, SourceReading& out) {
  IpQuality& q = out.quality;
  // Residential when nothing else applies, as the source did not say.
  const auto residentialUnlessSaid = [&out](bool hosting, bool mobile) {
    if (hosting) {
      out.type = IpType::hosting;
    } else if (mobile) {
      out.type = IpType::mobile;
    } else {
      out.type = IpType::residential;
      out.inferred = true;
    }
  };
  switch (source) {
    case IpQualitySource::identMe: {
      const std::string* echoed = textIn(body, "ip");
      if (!echoed || !sameAddress(*echoed, ip)) failWith(IpQualitySourceStatus::ipMismatch);
      out.type = typeWord(textIn(body, "type"));
      q.organization = organizationOf({{body, "aso"}});
      q.asn = asnAt(body, "asn");
      return;
    }
    case IpQualitySource::ipApiCom: {
      if (!textIs(body, "status", "success")) failWith(IpQualitySourceStatus::failed);
      residentialUnlessSaid(flagIn(body, "hosting"), flagIn(body, "mobile"));
      q.isProxy = flagIn(body, "proxy");
      q.organization = organizationOf({{body, "org"}, {body, "isp"}});
      q.asn = asnAt(body, "as");
      return;
    }
    case IpQualitySource::ipQuery: {
      const Json& risk = objectIn(body, "risk");
      const Json& isp = objectIn(body, "isp");
      residentialUnlessSaid(flagIn(risk, "is_datacenter"), flagIn(risk, "is_mobile"));
      q.isProxy = flagIn(risk, "is_proxy");
      q.isVpn = flagIn(risk, "is_vpn");
      q.isTor = flagIn(risk, "is_tor");
      q.organization = organizationOf({{isp, "org"}, {isp, "isp"}});
      q.asn = asnAt(isp, "asn");
      return;
    }
    case IpQualitySource::ipLocate: {
      const Json& privacy = objectIn(body, "privacy");
      const Json& company = objectIn(body, "company");
      const Json& asn = objectIn(body, "asn");
      out.type = companyType(company, asn);
      if (flagIn(privacy, "is_hosting")) out.type = IpType::hosting;
      q.isProxy = flagIn(privacy, "is_proxy");
      q.isVpn = flagIn(privacy, "is_vpn");
      q.isTor = flagIn(privacy, "is_tor");
      q.isAbuser = flagIn(privacy, "is_abuser");
      q.organization = organizationOf({{company, "name"}, {asn, "name"}});
      q.asn = asnAt(asn, "asn");
      return;
    }
    case IpQualitySource::proxyCheck: {
      if (textIs(body, "status", "denied")) failWith(IpQualitySourceStatus::rateLimited);
      if (!textIs(body, "status", "ok") && !textIs(body, "status", "warning")) failWith(IpQualitySourceStatus::failed);
      const Json& entry = objectIn(body, ip);
      const Json& network = objectIn(entry, "network");
      const Json& detections = objectIn(entry, "detections");
      if (flagIn(detections, "hosting") || textIs(network, "type", "Hosting")) {
        out.type = IpType::hosting;
      } else if (textIs(network, "type", "Wireless")) {
        out.type = IpType::mobile;
      } else if (textIs(network, "type", "Residential")) {
        out.type = IpType::residential;
      } else if (textIs(network, "type", "Business")) {
        out.type = IpType::business;
      }
      q.isProxy = flagIn(detections, "proxy");
      q.isVpn = flagIn(detections, "vpn");
      q.isTor = flagIn(detections, "tor");
      q.organization = organizationOf({{network, "organisation"}});
      q.asn = asnAt(network, "asn");
      return;
    }
    case IpQualitySource::ipApiIs: {
      const Json& company = objectIn(body, "company");
      const Json& asn = objectIn(body, "asn");
      const std::optional<IpType> word = companyType(company, asn);
      if (flagIn(body, "is_datacenter") || word == IpType::hosting) {
        out.type = IpType::hosting;
      } else if (flagIn(body, "is_mobile")) {
        out.type = IpType::mobile;
      } else {
        out.type = word;
      }
      q.isProxy = flagIn(body, "is_proxy");
      q.isVpn = flagIn(body, "is_vpn");
      q.isTor = flagIn(body, "is_tor");
      q.isAbuser = flagIn(body, "is_abuser");
      q.organization = organizationOf({{company, "name"}, {asn, "org"}});
      q.asn = asnAt(asn, "asn");
      return;
    }
  }
  failWith(IpQualitySourceStatus::failed);
}

// ---- asking ----

bool everyStatus(int) { return true; }

// The four waves, in the order they start.
struct Wave {
  std::array<IpQualitySource, 3> sources;
  std::size_t count;
};
constexpr std::array<Wave, 4> kWaves{{
    {{IpQualitySource::identMe, IpQualitySource::ipApiCom, IpQualitySource::ipQuery}, 3},
    {{IpQualitySource::ipLocate}, 1},
    {{IpQualitySource::ipApiIs}, 1},
    {{IpQualitySource::proxyCheck}, 1},
}};

// A JSON answer is small; a larger body is no answer.
constexpr std::int64_t kMaxAnswerBytes = 1 << 20;

}  // namespace

std::string_view ipQualitySourceLabel(IpQualitySource source) {
  switch (source) {
    case IpQualitySource::identMe:
      return "ident.me";
    case IpQualitySource::ipApiCom:
      return "ip-api.com";
    case IpQualitySource::ipQuery:
      return "IPQuery";
    case IpQualitySource::ipLocate:
      return "IPLocate";
    case IpQualitySource::proxyCheck:
      return "proxycheck.io";
    case IpQualitySource::ipApiIs:
      return "ipapi.is";
  }
  return records::enumName(source);
}

QUrl ipQualityRequestUrl(IpQualitySource source, std::string_view ip, const IpQualityEndpoints& endpoints) {
  // Escaped, so that the address can end neither its path segment nor its query value.
  const QString escaped = QString::fromLatin1(
      QUrl::toPercentEncoding(QString::fromUtf8(ip.data(), static_cast<qsizetype>(ip.size())), ":"));
  const auto withAddress = [&escaped](const std::string& base) {
    QUrl url(QString::fromStdString(base));
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/')) path += u'/';
    url.setPath(path + escaped, QUrl::TolerantMode);
    return url;
  };
  const auto withQuery = [](QUrl url, const QString& key, const QString& value) {
    QUrlQuery query(url);
    query.addQueryItem(key, value);
    url.setQuery(query);
    return url;
  };
  switch (source) {
    case IpQualitySource::identMe:
      return QUrl(QString::fromStdString(endpoints.ipEcho));
    case IpQualitySource::ipApiCom:
      return withQuery(withAddress(endpoints.geoFlags), QStringLiteral("fields"),
                       QStringLiteral("status,isp,org,as,mobile,proxy,hosting"));
    case IpQualitySource::ipQuery:
      return withQuery(withAddress(endpoints.riskQuery), QStringLiteral("format"), QStringLiteral("json"));
    case IpQualitySource::ipLocate:
      return withAddress(endpoints.privacyLookup);
    case IpQualitySource::proxyCheck:
      return withAddress(endpoints.proxyDetect);
    case IpQualitySource::ipApiIs:
      return withQuery(QUrl(QString::fromStdString(endpoints.companyLookup)), QStringLiteral("q"), escaped);
  }
  return {};
}

std::string ipQualityAttemptsText(const std::vector<IpQualityAttempt>& attempts) {
  std::string text;
  for (const auto& attempt : attempts) {
    if (!text.empty()) text += ", ";
    text += ipQualitySourceLabel(attempt.source);
    text += ' ';
    text += records::enumName(attempt.status);
  }
  return text;
}

IpQualityLookupException::IpQualityLookupException(std::vector<IpQualityAttempt> attempts)
    : std::runtime_error("no IP-quality source answered: " + ipQualityAttemptsText(attempts)),
      _attempts(std::move(attempts)) {}

namespace detail {

SourceFailure::SourceFailure(IpQualitySourceStatus status)
    : std::runtime_error("IP-quality source: " + std::string(records::enumName(status))), _status(status) {}

IpQualityAnswer readIpQualityAnswer(IpQualitySource source, std::string_view ip, const QByteArray& body) {
  const Json json = Json::parse(body.begin(), body.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) failWith(IpQualitySourceStatus::failed);
  SourceReading reading;
  reading.quality.ip = std::string(ip);
  reading.quality.source = source;
  readSourceFields(source, ip, json, reading);
  if (!reading.type) failWith(IpQualitySourceStatus::noType);
  reading.quality.type = *reading.type;
  return {.inferred = reading.inferred, .quality = std::move(reading.quality)};
}

}  // namespace detail

IpQualitySourceStatus ipQualityFailureStatus(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const detail::SourceFailure& failure) {
    return failure.status();
  } catch (const async::TimeoutError&) {
    return IpQualitySourceStatus::timeout;
  } catch (const http::HttpClientException& failure) {
    switch (failure.type()) {
      case http::HttpClientErrorType::connectionTimeout:
      case http::HttpClientErrorType::sendTimeout:
      case http::HttpClientErrorType::receiveTimeout:
        return IpQualitySourceStatus::timeout;
      default:
        return IpQualitySourceStatus::failed;
    }
  } catch (...) {
    return IpQualitySourceStatus::failed;
  }
}

QCoro::Task<IpQualityAnswer> askIpQualitySource(http::HttpClient& client, IpQualitySource source, std::string ip,
                                                http::CancelToken cancel, IpQualityLookupOptions options) {
  // A token of this request alone, so that running out of time aborts it and nothing else.
  http::CancelToken own;
  const Subscription linked = cancel.onCancel([own]() mutable { own.cancel(); });
  http::HttpRequestOptions request{.maxBodyBytes = kMaxAnswerBytes, .cancelToken = own, .validateStatus = &everyStatus};
  std::optional<http::HttpResponse> response;
  try {
    auto get = async::withTimeout(client.get(ipQualityRequestUrl(source, ip, options.endpoints), std::move(request)),
                                  kIpQualitySourceLimit, *options.clock);
    response = co_await std::move(get);
  } catch (const async::TimeoutError&) {
    own.cancel();
    throw;
  }
  if (response->status == 429) failWith(IpQualitySourceStatus::rateLimited);
  if (response->status != 200) failWith(IpQualitySourceStatus::failed);
  co_return detail::readIpQualityAnswer(source, ip, response->body);
}

namespace detail {

// One lookup's race. Shared by the requests under way, so that a late one never lands in
// state that is gone.
class Lookup : public std::enable_shared_from_this<Lookup> {
 public:
  Lookup(http::HttpClient& client, std::string ip, const http::CancelToken& cancel, IpQualityLookupOptions options)
      : _client(client), _ip(std::move(ip)), _options(std::move(options)) {
    _cancelled = cancel.onCancel([token = _cancel]() mutable { token.cancel(); });
  }

  QCoro::Task<IpQuality> run() {
    _launch();
    auto done = _done.future();
    co_await std::move(done);
    if (_result) co_return std::move(*_result);
    if (_fallback) co_return std::move(*_fallback);
    std::sort(_failures.begin(), _failures.end(),
              [](const IpQualityAttempt& a, const IpQualityAttempt& b) { return a.source < b.source; });
    throw IpQualityLookupException(std::move(_failures));
  }

 private:
  void _launch() {
    _waveTimer.cancel();
    if (_finished) return;
    if (_nextWave == kWaves.size()) {
      _finish();
      return;
    }
    const Wave& wave = kWaves[_nextWave++];
    // Timer and count first: a request that fails at once may launch the next wave itself.
    if (_nextWave < kWaves.size()) {
      _waveTimer = _options.clock->startTimer(kIpQualityWaveInterval, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->_launch();
      });
    }
    _open += static_cast<int>(wave.count);
    for (std::size_t i = 0; i < wave.count; ++i) async::detach(_ask(shared_from_this(), wave.sources[i]));
  }

  static QCoro::Task<> _ask(std::shared_ptr<Lookup> self, IpQualitySource source) {
    std::optional<IpQualityAnswer> answer;
    IpQualitySourceStatus status = IpQualitySourceStatus::failed;
    try {
      auto asking = askIpQualitySource(self->_client, source, self->_ip, self->_cancel, self->_options);
      answer = co_await std::move(asking);
    } catch (...) {
      status = ipQualityFailureStatus(std::current_exception());
    }
    if (answer) {
      self->_onAnswer(std::move(*answer));
    } else {
      self->_onFailure(source, status);
    }
  }

  void _onAnswer(IpQualityAnswer answer) {
    --_open;
    if (_finished) {
      _settleWhenIdle();
      return;
    }
    if (!answer.inferred) {
      _result = std::move(answer.quality);
      _finish();
      // The other requests end as cancelled; the lookup answers once they have.
      _cancel.cancel();
      return;
    }
    if (!_fallback) _fallback = std::move(answer.quality);
    if (_open == 0) _launch();
  }

  void _onFailure(IpQualitySource source, IpQualitySourceStatus status) {
    --_open;
    if (_finished) {
      _settleWhenIdle();
      return;
    }
    _failures.push_back({source, status});
    if (_open == 0) _launch();
  }

  void _finish() {
    _finished = true;
    _waveTimer.cancel();
    _settleWhenIdle();
  }

  void _settleWhenIdle() {
    if (_open == 0) _done.complete();
  }

  http::HttpClient& _client;
  const std::string _ip;
  const IpQualityLookupOptions _options;
  http::CancelToken _cancel;
  Subscription _cancelled;
  Subscription _waveTimer;
  std::size_t _nextWave = 0;
  int _open = 0;
  bool _finished = false;
  std::optional<IpQuality> _result;
  std::optional<IpQuality> _fallback;
  std::vector<IpQualityAttempt> _failures;
  async::Completer<void> _done;
};

}  // namespace detail

QCoro::Task<IpQuality> lookUpIpQuality(http::HttpClient& client, std::string ip, http::CancelToken cancel,
                                       IpQualityLookupOptions options) {
  const auto lookup = std::make_shared<detail::Lookup>(client, std::move(ip), cancel, std::move(options));
  auto running = lookup->run();
  co_return co_await std::move(running);
}

}  // namespace korvel::common
