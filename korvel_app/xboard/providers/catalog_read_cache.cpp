#include "korvel_app/xboard/providers/catalog_read_cache.h"

#include <algorithm>

#include "korvel_app/models/digest.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/display_snapshot.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "platform/records/json.h"

namespace korvel::xboard {

const std::any* CatalogReadCache::find(const Key& key) {
  const auto at = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.key == key; });
  if (at == _entries.end()) return nullptr;
  if (at->until <= _clock.elapsed()) {
    _entries.erase(at);
    return nullptr;
  }
  return &at->value;
}

bool CatalogReadCache::isFresh(const Key& key) const {
  const auto at = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.key == key; });
  return at != _entries.end() && _clock.elapsed() < at->until;
}

void CatalogReadCache::forget(const Key& key) {
  std::erase_if(_entries, [&](const Entry& e) { return e.key == key; });
}

void CatalogReadCache::put(const Key& key, std::any value, async::Clock::Duration ttl) {
  const async::Clock::Duration now = _clock.elapsed();
  const async::Clock::Duration until = now + ttl;
  std::erase_if(_entries, [&](const Entry& e) { return e.until <= now; });
  if (_entries.size() >= kMaxEntries) _entries.erase(_entries.begin());
  // A key still present keeps its place in the order.
  const auto at = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.key == key; });
  if (at != _entries.end()) {
    at->until = until;
    at->value = std::move(value);
    return;
  }
  _entries.push_back(Entry{key, until, std::move(value)});
}

std::shared_ptr<CatalogReadCache> newReadCacheFollowingService(const container::Ref& ref) {
  try {
    ref.watch(xboardServiceProvider);
  } catch (...) {
    // Before the library is ready there is no service; the cache is made again once there is.
  }
  return std::make_shared<CatalogReadCache>(ref.container().clock());
}

const container::Provider<std::shared_ptr<CatalogReadCache>> catalogReadCacheProvider(
    "catalogReadCacheProvider", [](container::Ref ref) {
      ref.watch(authStateProvider);
      ref.watch(apiEndpointProvider);
      return newReadCacheFollowingService(ref);
    });

namespace detail {

namespace {

constexpr std::chrono::hours kSnapshotLifetime{24};

}  // namespace

CatalogSnapshotDisk::CatalogSnapshotDisk(const container::Ref& ref, const std::string& kind) : _ref(ref) {
  const std::optional<std::string> display = ref.watch(displaySnapshotKeyProvider);
  if (!display) return;
  const std::string endpoint = kind == "plans" ? std::string() : models::sha256Hex(ref.read(apiEndpointProvider));
  _key = *display + "_" + endpoint + "_" + kind;
  try {
    std::shared_ptr<DisplaySnapshotStore> store = ref.read(displaySnapshotStoreProvider);
    if (store && store->open()) _store = std::move(store);
  } catch (...) {
    // No store this time: the copy is neither read nor written.
  }
}

std::optional<CatalogSnapshotDisk::Found> CatalogSnapshotDisk::find() const {
  if (!_store || !_ref.mounted() || (!_ref.isFirstBuild() && !_ref.isReload())) return std::nullopt;
  try {
    const std::optional<std::string> text = _store->read(_key);
    if (!text) return std::nullopt;
    Json stored = records::parseJson(*text);
    if (!stored.is_array() || stored.size() != 2 || !stored[0].is_number_integer()) return std::nullopt;
    const DateTime saved = DateTime::fromMillisecondsSinceEpoch(stored[0].get<std::int64_t>());
    const async::Clock::Duration age = _store->now().difference(saved);
    Found found{std::move(stored[1])};
    found.stale = age < async::Clock::Duration::zero() || age >= kSnapshotLifetime;
    if (!found.stale) found.remaining = kSnapshotLifetime - age;
    return found;
  } catch (...) {
    return std::nullopt;
  }
}

void CatalogSnapshotDisk::refreshAfterFrame() const {
  providers::runAfterNextFrame([ref = _ref] {
    if (ref.mounted()) ref.invalidateSelf();
  });
}

void CatalogSnapshotDisk::failed(const std::exception_ptr& error) const {
  if (!_store || !_ref.mounted() || isRecoverableNetworkFailure(error)) return;
  try {
    _store->remove(_key);
  } catch (...) {
    // The copy goes with the next write.
  }
}

void CatalogSnapshotDisk::keep(const Json& encoded) const {
  if (!_store || !_ref.mounted()) return;
  const std::string text = Json::array({_store->now().millisecondsSinceEpoch(), encoded}).dump();
  if (text.size() > kDisplaySnapshotMaxBytes) {
    _store->remove(_key);
    return;
  }
  const std::vector<std::string> keys = _store->keys(kDisplaySnapshotPrefix);
  if (std::find(keys.begin(), keys.end(), _key) == keys.end() && keys.size() >= kDisplaySnapshotMaxKeys) {
    _store->remove(keys.front());
  }
  if (_ref.mounted()) _store->write(_key, text);
}

}  // namespace detail

}  // namespace korvel::xboard
