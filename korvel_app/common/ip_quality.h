#pragma once

// The network lookup of an address's IP quality: six public IP-information services, asked in
// waves, the first definite answer winning. Each service's answer is read by its own rules
// into an IpQuality; a source that cannot say fails with a status.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QUrl>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/ip_quality.h"
#include "platform/async/clock.h"
#include "platform/http/http_client.h"

namespace korvel::common {

// Where each service is asked: the base addresses the request URLs are built on. The defaults
// are the public services; tests point them at loopback stand-ins.
struct IpQualityEndpoints {
  // Echoes the caller's own address: asked as it stands, without the address.
  std::string ipEcho = "https://ident.me/json";
  // The free tier of this service answers plain HTTP only.
  std::string geoFlags = "http://ip-api.com/json";
  std::string riskQuery = "https://api.ipquery.io";
  std::string privacyLookup = "https://iplocate.io/api/lookup";
  std::string proxyDetect = "https://proxycheck.io/v3";
  // Takes the address as the query parameter "q".
  std::string companyLookup = "https://api.ipapi.is";
};

struct IpQualityLookupOptions {
  IpQualityEndpoints endpoints;
  // Drives the wave timer and the limit of each source.
  async::Clock* clock = &async::Clock::system();
};

// How long one source may take.
inline constexpr std::chrono::seconds kIpQualitySourceLimit{8};
// How long a wave waits before the next one starts regardless.
inline constexpr std::chrono::seconds kIpQualityWaveInterval{1};

// The display name of a source's service, shown in the sheet and written in logs.
std::string_view ipQualitySourceLabel(models::IpQualitySource source);

// The GET that asks `source` about `ip`. The address goes in percent-encoded, so that no text
// can change the rest of the request.
QUrl ipQualityRequestUrl(models::IpQualitySource source, std::string_view ip, const IpQualityEndpoints& endpoints);

// One source that gave no answer, and why.
struct IpQualityAttempt {
  models::IpQualitySource source = models::IpQualitySource::identMe;
  models::IpQualitySourceStatus status = models::IpQualitySourceStatus::failed;
  bool operator==(const IpQualityAttempt&) const = default;
};

// The attempts as the log writes them: each source's label, a blank and the status name,
// joined by ", ".
std::string ipQualityAttemptsText(const std::vector<IpQualityAttempt>& attempts);

// A network lookup in which no source answered; the attempts in source order.
class IpQualityLookupException : public std::runtime_error {
 public:
  explicit IpQualityLookupException(std::vector<IpQualityAttempt> attempts);
  const std::vector<IpQualityAttempt>& attempts() const { return _attempts; }

 private:
  std::vector<IpQualityAttempt> _attempts;
};

// What one source said. `inferred`: the source did not state the type and residential was assumed.
struct IpQualityAnswer {
  bool inferred = false;
  models::IpQuality quality;
  bool operator==(const IpQualityAnswer&) const = default;
};

// Asks one source with a GET through `client`, bound to `cancel` and limited to
// kIpQualitySourceLimit on `clock`. Fails with the reason as its status (see
// ipQualityFailureStatus).
QCoro::Task<IpQualityAnswer> askIpQualitySource(http::HttpClient& client, models::IpQualitySource source,
                                                std::string ip, http::CancelToken cancel,
                                                IpQualityLookupOptions options = {});

// The status a failure of askIpQualitySource stands for: its own for a source's verdict,
// timeout for the source limit and the client's connection, send and receive limits, failed
// for anything else.
models::IpQualitySourceStatus ipQualityFailureStatus(const std::exception_ptr& error);

// Races the sources for `ip` in four waves and answers the first definite result, else the
// first inferred one; fails with IpQualityLookupException when no source answered. A
// definite answer aborts the other requests; cancelling `cancel` aborts all of them.
QCoro::Task<models::IpQuality> lookUpIpQuality(http::HttpClient& client, std::string ip, http::CancelToken cancel,
                                               IpQualityLookupOptions options = {});

namespace detail {

// A source's verdict that it has no answer.
class SourceFailure : public std::runtime_error {
 public:
  explicit SourceFailure(models::IpQualitySourceStatus status);
  models::IpQualitySourceStatus status() const { return _status; }

 private:
  models::IpQualitySourceStatus _status;
};

// Reads a source's response body for `ip` by that source's rules; SourceFailure when the body
// is not a JSON object (failed) or the source's rules give no answer.
IpQualityAnswer readIpQualityAnswer(models::IpQualitySource source, std::string_view ip, const QByteArray& body);

}  // namespace detail

}  // namespace korvel::common
