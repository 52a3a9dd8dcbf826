#pragma once

// Recognising the bootstrap document in what a mirror answered, and opening it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/http/http_client.h"

#include "korvel_app/xboard/models/bootstrap_envelope.h"
#include "korvel_app/xboard/services/bootstrap_decryptor.h"

namespace korvel::prefs {
class PrefsStore;
}

namespace korvel::xboard {


// The crash-report tags the fetch and the loader set ("bootstrap.stage" and the like).
using BootstrapTagSink = std::function<void(std::string_view key, std::string_view value)>;

// What one fetch found: all absent when its 30 s passed or its caller cancelled it; only
// `failure` when every mirror was tried and the last document that opened failed.
struct BootstrapFetchResult {
  std::optional<BootstrapPayload> payload;
  std::optional<std::string> sourceUrl;
  std::optional<BootstrapEnvelope> envelope;
  std::optional<std::string> parsePath;
  std::optional<BootstrapDecryptFailure> failure;
};

inline constexpr std::chrono::seconds kBootstrapFetchBudget{30};
inline constexpr std::chrono::seconds kBootstrapAttemptLimit{5};
inline constexpr std::int64_t kBootstrapBodyLimit = 10 * 1024 * 1024;
// Every ciphertext a fetched body can hold is one an envelope may hold.
static_assert(kMaxBootstrapCiphertextBytes >= std::size_t{kBootstrapBodyLimit});

struct BootstrapFetchSettings {
  // Null: the fetcher's own createBootstrapHttpClient (certificates always verified, five
  // redirects, the browser user agent).
  http::HttpClient* client = nullptr;
  async::Clock* clock = &async::Clock::system();
  BootstrapTagSink setTag;
  // Mirrors must be https; plain http is read only from a loopback host, and only when this
  // is set (tests, the stand-in).
  bool allowLoopbackHttp = false;
};

class BootstrapFetcher {
 public:
  BootstrapFetcher(BootstrapDecryptor decryptor, BootstrapFetchSettings settings);

  // The mirrors in order, each GET at most twice (a second time only after a time-out or a
  // connection failure), within 30 s in all and 5 s an attempt, until one serves a document
  // that opens to a usable payload.
  QCoro::Task<BootstrapFetchResult> fetch(std::vector<std::string> mirrorUrls, http::CancelToken caller = {});

  // The envelope in `body` and the wrapping it was found in, trying in turn: a JSON object, a
  // JSONP call around one, an HTML page around base64, bare base64, quoted base64. None when
  // nothing matches; never throws.
  static std::optional<BootstrapParseResult> parseBody(std::string_view body);

  // The envelope opened with the bootstrap label and its payload read, normalised and judged
  // usable. Never throws.
  static QCoro::Task<BootstrapDecryptResult> decryptEnvelope(const BootstrapDecryptor& decryptor,
                                                             BootstrapEnvelope envelope);
  static BootstrapDecryptResult decryptEnvelopeNow(const BootstrapDecryptor& decryptor,
                                                   const BootstrapEnvelope& envelope);

 private:
  struct Fetch;
  QCoro::Task<std::optional<QByteArray>> _getMirror(std::shared_ptr<Fetch> fetch, QUrl url);

  BootstrapDecryptor _decryptor;
  BootstrapFetchSettings _settings;
  std::unique_ptr<http::HttpClient> _ownClient;
};

// The document kept from the last successful fetch, else the build's fallback asset.
class BootstrapLocalLoader {
 public:
  // `assetsDir`: the folder the asset "flavors/<flavorId>/assets/fallback.bin" is under.
  BootstrapLocalLoader(prefs::PrefsStore& preferences, BootstrapDecryptor decryptor, QString assetsDir,
                       std::string flavorId, BootstrapTagSink setTag = {});

  // The cached document (removed when it fails in any way), else the asset, else nothing.
  QCoro::Task<std::optional<BootstrapPayload>> load();
  // Write failures are swallowed: a document not kept is fetched again next time.
  void saveEnvelope(const BootstrapEnvelope& envelope);
  // Trimmed, https only; none left removes the record.
  void saveNextUrls(const List<std::string>& urls);
  // https entries only; a missing or unreadable record reads as none.
  std::vector<std::string> readNextUrls() const;

 private:
  std::optional<BootstrapPayload> _open(const std::string& text) const;

  prefs::PrefsStore& _preferences;
  BootstrapDecryptor _decryptor;
  QString _assetsDir;
  std::string _flavorId;
  BootstrapTagSink _setTag;
  std::optional<std::optional<std::string>> _assetText;
};

// The order the mirrors are tried in: the remembered next mirrors, then the build's; each
// trimmed, empty ones left out, a repeat dropped where the first occurrence stands.
std::vector<std::string> mergeBootstrapUrls(const std::vector<std::string>& nextUrls,
                                            const std::vector<std::string>& builtInUrls);

inline constexpr const char* kBootstrapCacheKey = "xb_bootstrap_cache_v1";
inline constexpr const char* kNextBootstrapUrlsKey = "xb_next_bootstrap_urls_v1";

}  // namespace korvel::xboard
