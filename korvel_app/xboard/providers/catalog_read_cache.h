#pragma once

// A small in-memory cache of panel reads with an expiry per entry. One instance lives while the
// sign-in, the API endpoint and the service stay the same; any change of them starts an empty one.
// Catalog reads go through it, then through their copy on disk, then to the panel.

#include <any>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/container/providers.h"
#include "platform/container/state_error.h"
#include "platform/records/any_value.h"

namespace korvel::xboard {

class CatalogReadCache {
 public:
  // A record of texts, for example {"public-share-addresses", endpoint}.
  using Key = std::vector<std::string>;
  static constexpr std::chrono::seconds kDefaultTtl{86400};
  static constexpr std::size_t kMaxEntries = 64;

  explicit CatalogReadCache(const async::Clock& clock = async::Clock::system()) : _clock(clock) {}

  // The value while the clock is before its expiry; a stale entry is removed. A rebuild that is
  // neither the provider's first build nor a reload always goes to the source: it drops the entry.
  template <class T>
  std::optional<T> read(const Key& key, const container::Ref& ref) {
    if (!ref.isFirstBuild() && !ref.isReload()) {
      forget(key);
      return std::nullopt;
    }
    const std::any* value = find(key);
    if (!value) return std::nullopt;
    if (const T* typed = std::any_cast<T>(value)) return *typed;
    return std::nullopt;
  }

  // Keeps `value` for `ttl` unless the build that read it is gone; answers the value.
  template <class T>
  T store(const Key& key, T value, const container::Ref& ref, async::Clock::Duration ttl = kDefaultTtl) {
    if (ref.mounted()) put(key, std::any(value), ttl);
    return value;
  }

  std::size_t size() const { return _entries.size(); }
  // An entry of `key` that has not expired by the clock.
  bool isFresh(const Key& key) const;
  void forget(const Key& key);

 private:
  struct Entry {
    Key key;
    async::Clock::Duration until;
    std::any value;
  };
  const std::any* find(const Key& key);
  void put(const Key& key, std::any value, async::Clock::Duration ttl);

  async::Stopwatch _clock;
  // Oldest first.
  std::vector<Entry> _entries;
};

// A new, empty cache for a provider's build, which it also makes follow the panel service (none
// yet is no failure).
std::shared_ptr<CatalogReadCache> newReadCacheFollowingService(const container::Ref& ref);

// Kept alive; a new, empty cache whenever the sign-in state, the API endpoint or the service changes.
extern const container::Provider<std::shared_ptr<CatalogReadCache>> catalogReadCacheProvider;

inline constexpr const char* kDisplayReadInactive = "Display read no longer active";

// How a catalog value is kept on disk: as a list of plain values. Decode throws when the stored
// form is not one it wrote.
template <class T>
struct SnapshotCodec {
  std::function<T(const Json&)> decode;
  std::function<Json(const T&)> encode;
};

class DisplaySnapshotStore;

namespace detail {

// The disk side of one catalog read: its copy under the display key, what the build may read of
// it, and what the read leaves behind. Errors of the disk never reach the read.
class CatalogSnapshotDisk {
 public:
  // Watches the display key; opens the store only when there is a key.
  CatalogSnapshotDisk(const container::Ref& ref, const std::string& kind);

  struct Found {
    Json value;
    // Saved a day ago or more, or in the future: shown once, then read again.
    bool stale = false;
    async::Clock::Duration remaining{0};
  };
  // The copy, for a first build or a reload only.
  std::optional<Found> find() const;
  // After the next frame the provider reads again, when this build still stands.
  void refreshAfterFrame() const;
  // A failure that is not the network's takes the copy away.
  void failed(const std::exception_ptr& error) const;
  void keep(const Json& encoded) const;

 private:
  container::Ref _ref;
  std::shared_ptr<DisplaySnapshotStore> _store;
  std::string _key;
};

}  // namespace detail

// Reads a catalog value inside a provider's build: the memory cache, else the copy on disk (a
// day at most), else `load`, whose answer goes to both. A stale copy is the answer at once and
// the provider reads again after the next frame.
template <class T>
QCoro::Task<T> readCatalogSnapshot(std::function<QCoro::Task<T>()> load, SnapshotCodec<T> codec, std::string kind,
                                   CatalogReadCache::Key memoryKey, std::shared_ptr<CatalogReadCache> cache,
                                   container::Ref ref) {
  const detail::CatalogSnapshotDisk disk(ref, kind);
  if (std::optional<T> cached = cache->read<T>(memoryKey, ref)) co_return std::move(*cached);
  if (std::optional<detail::CatalogSnapshotDisk::Found> found = disk.find()) {
    std::optional<T> shown;
    try {
      shown.emplace(codec.decode(found->value));
    } catch (...) {
      // Not a copy this build can read: the panel answers instead.
    }
    if (shown && found->stale) {
      disk.refreshAfterFrame();
      co_return std::move(*shown);
    }
    if (shown) co_return cache->store(memoryKey, std::move(*shown), ref, found->remaining);
  }
  if (!ref.mounted()) throw container::StateError(kDisplayReadInactive);
  std::optional<T> loaded;
  try {
    auto loading = load();
    loaded.emplace(co_await std::move(loading));
  } catch (...) {
    disk.failed(std::current_exception());
    throw;
  }
  try {
    disk.keep(codec.encode(*loaded));
  } catch (...) {
    // The disk copy is only a convenience.
  }
  co_return cache->store(memoryKey, std::move(*loaded), ref);
}

}  // namespace korvel::xboard
