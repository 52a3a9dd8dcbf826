#pragma once

// Downloads the user's enciphered subscription from the subscription endpoints in a timed
// race, opens it and checks that it is a proxy configuration. The subscribe URL carries the
// user's subscription token: nothing here logs a URL.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "korvel_app/xboard/models/bootstrap_payload.h"
#include "korvel_app/xboard/services/bootstrap_decryptor.h"
#include "platform/async/clock.h"
#include "platform/http/http_client.h"

namespace korvel::xboard {

using models::EncryptedSubscriptionFailure;

inline constexpr std::chrono::seconds kEncryptedDownloadBudget{40};
inline constexpr std::chrono::seconds kEncryptedAttemptLimit{5};
inline constexpr std::chrono::seconds kEncryptedClientTimeout{15};
inline constexpr std::int64_t kEncryptedBodyLimit = 32 * 1024 * 1024;

// The failures that tell about the account or the server rather than the road to it.
bool isDefinitive(EncryptedSubscriptionFailure failure);

// A success has `content` and `url`; a failure only `failure`.
struct EncryptedSubscriptionResult {
  std::optional<EncryptedSubscriptionFailure> failure;
  std::optional<std::string> content;
  std::optional<std::string> url;
};

// The subscribe URL with "encrypted" before its last path segment, moved onto the endpoint
// (its scheme, host, port and leading path segments) when one is given; none when the URL has
// no host or no path.
std::optional<std::string> buildEncryptedUrl(std::string_view subscribeUrl,
                                             std::optional<std::string_view> endpointUrl);

// What an answer outside 2xx (or an HTTP error with a response) means, from its body code and
// then its status.
EncryptedSubscriptionFailure mapEncryptedResponse(int status, std::string_view body);

// A plaintext that is a proxy configuration: a YAML map whose "proxies" is a list or whose
// "proxy-providers" is a map. Only the top level is read.
bool isProxyConfiguration(std::string_view plaintext);

struct EncryptedSubscriptionSettings {
  // Empty: the release client with 15 s connect and receive time-outs.
  http::HttpClient* client = nullptr;
  async::Clock* clock = &async::Clock::system();
  // Encrypted URLs must be https; plain http only for a loopback host, and only with this
  // set (tests, the stand-in panel).
  bool allowLoopbackHttp = false;
};

class EncryptedSubscriptionService {
 public:
  EncryptedSubscriptionService(BootstrapDecryptor decryptor, EncryptedSubscriptionSettings settings = {});
  ~EncryptedSubscriptionService();
  EncryptedSubscriptionService(const EncryptedSubscriptionService&) = delete;
  EncryptedSubscriptionService& operator=(const EncryptedSubscriptionService&) = delete;

  // Races the endpoints (the overseas ones as a first group with half the budget when
  // `regionSplit` and there are others too; none: the subscribe URL's own host). Never throws.
  QCoro::Task<EncryptedSubscriptionResult> fetch(std::string subscribeUrl, http::CancelToken cancel,
                                                 std::vector<BootstrapEndpoint> endpoints, bool regionSplit);

 private:
  struct Group;
  QCoro::Task<EncryptedSubscriptionResult> _attempt(std::string url, http::CancelToken token);
  QCoro::Task<> _worker(std::shared_ptr<Group> group);

  BootstrapDecryptor _decryptor;
  EncryptedSubscriptionSettings _settings;
  std::unique_ptr<http::HttpClient> _ownClient;
};

}  // namespace korvel::xboard
