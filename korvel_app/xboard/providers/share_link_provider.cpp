#include "korvel_app/xboard/providers/share_link_provider.h"

#include <chrono>
#include <memory>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/catalog_read_cache.h"
#include "korvel_app/xboard/providers/invite_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"

namespace korvel::xboard {

namespace {

constexpr std::chrono::seconds kShareLinkTtl{300};

QCoro::Task<XbShareLink> readShareLink(container::Ref ref) {
  ref.watch(commissionSessionProvider);
  const bool ready = ref.watch(bootstrapReadyProvider);
  if (!ready && !ref.read(xboardSdkProvider)) throw ShareServicePreparing();
  const CatalogReadCache::Key key{"public-share-addresses", ref.read(apiEndpointProvider)};
  const std::shared_ptr<CatalogReadCache> cache = ref.read(catalogReadCacheProvider);
  if (std::optional<XbShareLink> cached = cache->read<XbShareLink>(key, ref)) co_return *cached;
  const std::shared_ptr<XboardService> service = ref.watch(xboardServiceProvider);
  auto reading = service->getShareLink();
  const XbResult<XbShareLink> result = co_await std::move(reading);
  if (!result.isSuccess()) rethrowDomainError(result.error());
  co_return cache->store(key, result.value(), ref, kShareLinkTtl);
}

}  // namespace

const container::FutureProvider<XbShareLink> shareLinkProvider(
    "shareLinkProvider", [](container::Ref ref) { return readShareLink(std::move(ref)); },
    container::Lifetime::autoDispose, noAutomaticAccountRetry);

}  // namespace korvel::xboard
