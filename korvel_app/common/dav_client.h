#pragma once

// The small WebDAV client of remote backups: OPTIONS to see that the server answers, MKCOL of
// the one backup folder, PUT and GET of the archive. Basic credentials go with every request
// until the server asks for Digest (MD5); redirects are followed here, and credentials never
// travel to another origin. Failures are DAVException (an unexpected status) or the HTTP
// client's own HttpClientException (no connection, a time-out).

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/config.h"
#include "platform/http/http_client.h"

namespace korvel::common {

// The remote folder every backup goes into.
inline constexpr std::string_view kDavFolder = "/Vornix";

namespace detail {

// A usable Digest challenge of a "www-authenticate" header.
struct DigestChallenge {
  // The empty text when the server named none.
  std::string realm;
  std::string nonce;
  // "auth" when the server offers it; auth-int alone is answered without qop.
  std::optional<std::string> qop;
  std::optional<std::string> opaque;
  // As the server sent it.
  std::optional<std::string> algorithm;

  bool operator==(const DigestChallenge&) const = default;

  // Nothing for a challenge that is not Digest, has no nonce, or names an algorithm other than MD5.
  static std::optional<DigestChallenge> parse(std::string_view headerValue);

  // The "authorization" value answering this challenge for `method` on `url` (its path and
  // query), with `nonceCount` as nc. `cnonce` is newCnonce() when none is given.
  std::string authorization(std::string_view method, const QUrl& url, int nonceCount, std::string_view user,
                            std::string_view password, std::optional<std::string> cnonce = std::nullopt) const;
};

// 8 bytes of the secure random generator as 16 lower-case hex digits.
std::string newCnonce();

// The explicit port, else 443 for "https" and 80 for every other scheme.
int effectivePort(const QUrl& url);
// Same scheme, same host (ignoring case) and same effective port.
bool isSameOrigin(const QUrl& a, const QUrl& b);

// Whether a 206 answer's "content-range" covers the whole file: "bytes 0-<last>/<last + 1>"
// with a total equal to the body's byte count.
bool isCompleteContentRange(const std::optional<std::string>& contentRange, qsizetype bodyBytes);

// The challenges of one "www-authenticate" value. Qt joins repeated headers with ", ", so a
// value may hold several; each starts with its scheme's name.
std::vector<std::string> splitChallenges(std::string_view headerValue);

}  // namespace detail

enum class DAVResponseType { text, bytes };

struct DAVRequestOptions {
  std::optional<QByteArray> body;
  // A collection's URI ends in "/".
  bool collection = false;
  http::Headers headers;
  DAVResponseType responseType = DAVResponseType::text;
  // Ends the request (and its follow-ups) when cancelled.
  std::optional<http::CancelToken> cancelToken;
};

// The requests of one set of WebDAV settings: the credentials, the base URI, the Digest
// challenge once the server sent one, and the nonce count that goes with it. Used on the event
// loop only; it must outlive the tasks it hands out.
class DAVTransport {
 public:
  // Only the scheme, host, explicit port and path of `baseUri` are used.
  DAVTransport(std::string user, std::string password, const QUrl& baseUri);
  ~DAVTransport();
  DAVTransport(const DAVTransport&) = delete;
  DAVTransport& operator=(const DAVTransport&) = delete;

  // The base URI's path segments, then those of `logicalPath`, each percent-encoded; a
  // trailing "/" for a collection. No user information, query or fragment.
  QUrl resolve(std::string_view logicalPath, bool collection) const;

  // One logical request: the exchange, the one Digest retry after a 401 and up to five
  // redirects (method and body kept). A status outside `accepted` fails with DAVException.
  QCoro::Task<http::HttpResponse> send(std::string method, std::string logicalPath, std::vector<int> accepted,
                                       DAVRequestOptions options = {});

  // One HTTP exchange to `current` (of the logical request for `uri`): every status handed
  // back, redirects not followed.
  QCoro::Task<http::HttpResponse> requestOnce(std::string method, QUrl current, QUrl uri,
                                              const DAVRequestOptions& options);

  // The "authorization" value for a request to `current`, or nothing: nothing for another
  // origin than `uri` and without credentials; Basic until a challenge is known, then Digest
  // with the next nonce count.
  std::optional<std::string> authorizationFor(std::string_view method, const QUrl& current, const QUrl& uri);

  // Takes the first usable Digest challenge of a 401 answer; false when there is none.
  bool acceptChallenge(const http::HttpResponse& response);

  QCoro::Task<> makeCollection();
  QCoro::Task<> putBytes(std::string path, QByteArray bytes);
  QCoro::Task<QByteArray> getBytes(std::string path);

  const std::optional<detail::DigestChallenge>& challenge() const { return _challenge; }
  int nonceCount() const { return _nonceCount; }

 private:
  std::string _user;
  std::string _password;
  QUrl _baseUri;
  std::unique_ptr<http::HttpClient> _http;
  std::optional<detail::DigestChallenge> _challenge;
  int _nonceCount = 0;
};

enum class DAVCheck { reachable, unreachable, unauthorized };

// The WebDAV client of one DAVProps. It must outlive the tasks it hands out (hold it by a
// shared_ptr while they run).
class DAVClient {
 public:
  explicit DAVClient(const models::DAVProps& props);
  ~DAVClient();

  // "/Vornix/" + the file name.
  std::string remoteFilePath() const;

  // Whether the server answers OPTIONS with 200 or 204. Never fails: a failure gives false and
  // one warning line "dav ping error " + its text; a check ended by `cancel` gives false alone.
  QCoro::Task<bool> ping(std::optional<http::CancelToken> cancel = std::nullopt);
  // The same check, telling a refused sign-in (401 after the one Digest retry) from a
  // server that does not answer.
  QCoro::Task<DAVCheck> check(std::optional<http::CancelToken> cancel = std::nullopt);
  // MKCOL of the folder (405, already there, is fine), then PUT of the whole file.
  QCoro::Task<> upload(QString localPath);
  // GET of the remote file, written over `localPath` only once it is complete.
  QCoro::Task<> download(QString localPath);

  DAVTransport& transport() { return *_transport; }

 private:
  std::unique_ptr<DAVTransport> _transport;
  std::string _fileName;
};

}  // namespace korvel::common
