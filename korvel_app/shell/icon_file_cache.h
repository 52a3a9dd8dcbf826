#pragma once

// The file cache of remote icons: downloaded files kept in one folder under the address they
// came from, each fresh for as long as its response allowed (max-age, none for no-cache, a
// week otherwise), removed when unused for the stale period and, past the file limit, least
// recently used first. Downloads go through the application's HTTP client, a few at a time;
// the rest wait in a queue. Only http and https addresses are fetched. It logs nothing.

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "platform/async/stream.h"

namespace korvel::http {
class HttpClient;
}

namespace korvel::shell {

class IconFileCache {
 public:
  using WallClock = std::chrono::system_clock;
  struct Options {
    // The store; created when first written.
    QString directory;
    std::chrono::seconds stalePeriod{30LL * 24 * 3600};
    int maxFiles = 200;
    int maxDownloads = 8;
    std::int64_t maxBodyBytes = 4LL << 20;
    std::optional<std::chrono::milliseconds> timeout = std::chrono::milliseconds(20'000);
    std::shared_ptr<http::HttpClient> client;
    // The wall clock that freshness and staleness are measured on.
    std::function<WallClock::time_point()> now;
  };

  explicit IconFileCache(Options options);
  ~IconFileCache();
  IconFileCache(const IconFileCache&) = delete;
  IconFileCache& operator=(const IconFileCache&) = delete;

  // The path of the stored file of `url`, first when one exists; then, when there is none or
  // it is no longer fresh, the freshly downloaded one (a failed download adds nothing); then
  // the end. Listening marks the stored file used.
  async::Stream<QString> fileStream(QString url);

  // Downloads `url` into the store (sharing a download of the same address already running);
  // its path, or nothing when the download failed or the address is not http or https.
  QCoro::Task<std::optional<QString>> download(QString url);

  int runningDownloads() const;
  int waitingDownloads() const;
  int storedFileCount() const;
  // Writes the index now (it is otherwise written on the next turn after a change).
  void flush();

  // The shared state that running downloads keep alive.
  struct State;

 private:
  std::shared_ptr<State> _state;
};

// How long a response stays fresh by its "cache-control" header: the seconds after
// "max-age=" when positive, nothing for "no-cache" (the later directive wins), else 7 days.
std::chrono::seconds iconFreshnessOf(const std::optional<std::string>& cacheControl);

}  // namespace korvel::shell
