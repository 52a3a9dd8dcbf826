#include "korvel_app/xboard/providers/xboard_service_providers.h"

#include <utility>

#include "korvel_app/common/preferences.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/services/xboard_service_impl.h"
#include "platform/container/state_error.h"

namespace korvel::xboard {

const container::Provider<std::shared_ptr<PrefsSubscriptionCache>> xbSubscriptionCacheProvider(
    "xbSubscriptionCacheProvider", [](container::Ref) -> std::shared_ptr<PrefsSubscriptionCache> {
      prefs::PrefsStore* store = common::preferences().store();
      return store ? std::make_shared<PrefsSubscriptionCache>(*store) : nullptr;
    });

const container::Provider<std::shared_ptr<XboardService>> xboardServiceProvider(
    "xboardServiceProvider", [](container::Ref ref) -> std::shared_ptr<XboardService> {
      const std::shared_ptr<panelkit::XBoardSDK> sdk = ref.watch(xboardSdkProvider);
      if (!sdk) throw container::StateError("XboardService 在 SDK initialize 前被访问 —— UI 应先 gate bootstrapReadyProvider");
      const std::shared_ptr<EndpointRaceController> controller = ref.watch(injectedRaceControllerProvider);
      XboardServiceOptions options;
      options.subscriptionCache = ref.watch(xbSubscriptionCacheProvider);
      if (controller)
        options.failOver = [weak = std::weak_ptr<EndpointRaceController>(controller)]() -> QCoro::Task<void> {
          if (auto live = weak.lock()) co_await live->failOverApi();
        };
      return std::make_shared<XboardServiceImpl>(*sdk, std::move(options));
    });

const container::NotifierProvider<SuffixLookupFailed> suffixLookupFailedProvider("suffixLookupFailedProvider");

const container::FutureProvider<List<std::string>> emailSuffixesProvider(
    "emailSuffixesProvider", [](container::Ref ref) -> QCoro::Task<List<std::string>> {
      const RecoveryFailureHook onFailure = retryOnNetworkRecovery(ref);
      const std::shared_ptr<XboardService> service = ref.watch(xboardServiceProvider);
      const XbResult<List<std::string>> result = co_await service->getEmailSuffixes();
      const bool current = ref.mounted();
      if (result.isSuccess()) {
        if (current) ref.read(suffixLookupFailedProvider.notifier())->set(false);
        co_return result.value();
      }
      onFailure(result.error());
      if (current) ref.read(suffixLookupFailedProvider.notifier())->set(true);
      co_return List<std::string>{};
    });

std::shared_ptr<XboardService> xbServiceOrNull(container::ProviderContainer& container) {
  try {
    return container.read(xboardServiceProvider);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace korvel::xboard
