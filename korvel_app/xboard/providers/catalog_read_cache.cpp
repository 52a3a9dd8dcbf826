#include "korvel_app/xboard/providers/catalog_read_cache.h"

#include <algorithm>

#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"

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

void CatalogReadCache::put(const Key& key, std::any value, std::chrono::seconds ttl) {
  const async::Clock::Duration now = _clock.elapsed();
  std::erase_if(_entries, [&](const Entry& e) { return e.until <= now || e.key == key; });
  if (_entries.size() >= kMaxEntries) _entries.erase(_entries.begin());
  _entries.push_back(Entry{key, now + std::chrono::duration_cast<async::Clock::Duration>(ttl), std::move(value)});
}

const container::Provider<std::shared_ptr<CatalogReadCache>> catalogReadCacheProvider(
    "catalogReadCacheProvider", [](container::Ref ref) {
      ref.watch(authStateProvider);
      ref.watch(apiEndpointProvider);
      try {
        ref.watch(xboardServiceProvider);
      } catch (...) {
        // Before the library is ready there is no service; the cache is made again once there is.
      }
      return std::make_shared<CatalogReadCache>(ref.container().clock());
    });

}  // namespace korvel::xboard
