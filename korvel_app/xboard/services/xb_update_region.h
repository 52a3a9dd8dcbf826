#pragma once

// The exit address: the public IP address and country that outside servers see for this
// application's traffic (the proxy's exit while the core runs). A probe asks several public
// IP-information services at once and takes the first usable answer; the region lookup of the
// update dialog is a short probe that needs the country.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"

namespace korvel::http {
class HttpClient;
}

namespace korvel::startup {
struct XboardConfig;
}

namespace korvel::xboard {

// One IP-information service: its address and the JSON keys of the address and of the
// two-letter country code in its answer.
struct XbExitIpSource {
  std::string url;
  std::string ipKey;
  std::string countryKey;
  bool operator==(const XbExitIpSource&) const = default;
};

struct XbExitIpResult {
  // Trimmed; an IPv4 or IPv6 literal.
  std::string ip;
  // Two upper-case ASCII letters, or none.
  std::optional<std::string> countryCode;
  bool operator==(const XbExitIpResult&) const = default;
};

// The browser user agent of every lookup: some of the services refuse unknown clients.
inline constexpr const char* kExitIpUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36";
// A larger answer is no IP-information answer.
inline constexpr std::int64_t kExitIpMaxBodyBytes = 65536;

// The JSON keys of the seven configured services, in the configuration's order.
struct ExitIpKeys {
  const char* ip;
  const char* country;
};
inline constexpr ExitIpKeys kExitIpSourceKeys[] = {
    {"ip", "country_code"}, {"ip", "cc"}, {"ip", "country_code"}, {"ip", "cc"},
    {"query", "countryCode"}, {"ip", "country_code"}, {"ip", "country"},
};

// The services of `config` paired with their keys. An empty address leaves its service out,
// and so does one that is neither https nor plain http to a loopback host.
std::vector<XbExitIpSource> exitIpSourcesOf(const startup::XboardConfig& config);
// Those of the current configuration.
std::vector<XbExitIpSource> defaultExitIpSources();

// The result in one answer body: a JSON object whose value under the address key is text that,
// trimmed, is an IP literal; the country is kept, upper-cased, only when it is text of exactly
// two ASCII letters.
std::optional<XbExitIpResult> exitIpResultOf(const std::string& body, const XbExitIpSource& source);

// The client of the lookups: the browser user agent, certificates verified, connections made
// as the application's HTTP overrides say (through the core while it runs).
std::shared_ptr<http::HttpClient> createExitIpClient();

struct XbExitIpProbeOptions {
  // None: a client of createExitIpClient.
  std::shared_ptr<http::HttpClient> client;
  // None: defaultExitIpSources().
  std::optional<std::vector<XbExitIpSource>> sources;
  std::chrono::milliseconds timeout{10000};
  bool requireCountry = false;
  async::Clock* clock = &async::Clock::system();
};

// One lookup; not reusable. Every source is asked at once; the first result that counts
// (any result, or one with a country when a country is required) ends the lookup and
// cancels the other requests. Failures of single sources only take them out of the race.
class XbExitIpProbe {
 public:
  explicit XbExitIpProbe(XbExitIpProbeOptions options = {});
  ~XbExitIpProbe();
  XbExitIpProbe(const XbExitIpProbe&) = delete;
  XbExitIpProbe& operator=(const XbExitIpProbe&) = delete;

  // The result, or none when no source gave one. Only the first call starts the requests;
  // every call answers the same outcome. Never fails.
  QCoro::Task<std::optional<XbExitIpResult>> start();
  // Ends the lookup: cancels every request, lets go of the client and answers none unless a
  // result came first. Idempotent.
  void finish();

  bool started() const;
  bool finished() const;

  struct Round;

 private:
  std::shared_ptr<Round> _round;
};

// The update dialog's country: a probe that needs a country, waited for at most 3 s.
class XbUpdateRegionLookup {
 public:
  // `base` gives the client, sources and clock; the time-out and the country rule are its own.
  explicit XbUpdateRegionLookup(XbExitIpProbeOptions base = {});
  virtual ~XbUpdateRegionLookup() = default;

  // The two-letter country, or none: after cancel, on any failure, or when no source named one
  // in time. The probe is finished in every case.
  virtual QCoro::Task<std::optional<std::string>> lookup();
  // Makes the lookup answer none, at once when it is waiting.
  virtual void cancel();

 private:
  // Shared with a running lookup, which may outlive this object.
  std::shared_ptr<bool> _cancelled = std::make_shared<bool>(false);
  async::Clock* _clock;
  std::shared_ptr<XbExitIpProbe> _probe;
};

inline constexpr std::chrono::milliseconds kUpdateRegionLimit{3000};

}  // namespace korvel::xboard
