#pragma once

// A small in-memory cache of panel reads with an expiry per entry. One instance lives while the
// sign-in, the API endpoint and the service stay the same; any change of them starts an empty one.

#include <any>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/clock.h"
#include "platform/container/providers.h"

namespace korvel::xboard {

class CatalogReadCache {
 public:
  // A record of texts, for example {"public-share-addresses", endpoint}.
  using Key = std::vector<std::string>;
  static constexpr std::chrono::seconds kDefaultTtl{86400};
  static constexpr std::size_t kMaxEntries = 64;

  explicit CatalogReadCache(const async::Clock& clock = async::Clock::system()) : _clock(clock) {}

  // The value while the clock is before its expiry; a stale entry is removed.
  template <class T>
  std::optional<T> read(const Key& key) {
    const std::any* value = find(key);
    if (!value) return std::nullopt;
    if (const T* typed = std::any_cast<T>(value)) return *typed;
    return std::nullopt;
  }

  // Keeps `value` for `ttl` unless the build that read it is gone; answers the value.
  template <class T>
  T store(const Key& key, T value, const container::Ref& ref, std::chrono::seconds ttl = kDefaultTtl) {
    if (ref.mounted()) put(key, std::any(value), ttl);
    return value;
  }

  std::size_t size() const { return _entries.size(); }

 private:
  struct Entry {
    Key key;
    async::Clock::Duration until;
    std::any value;
  };
  const std::any* find(const Key& key);
  void put(const Key& key, std::any value, std::chrono::seconds ttl);

  async::Stopwatch _clock;
  // Oldest first.
  std::vector<Entry> _entries;
};

// Kept alive; a new, empty cache whenever the sign-in state, the API endpoint or the service changes.
extern const container::Provider<std::shared_ptr<CatalogReadCache>> catalogReadCacheProvider;

}  // namespace korvel::xboard
