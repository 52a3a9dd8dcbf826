#include "korvel_app/xboard/shell/xb_account_display.h"

#include <memory>

#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/widgets/xb_guards.h"

namespace korvel::xboard {

namespace {

std::shared_ptr<XboardService> serviceNow(const container::Ref& ref) {
  try {
    return ref.read(xboardServiceProvider);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

const container::Provider<std::optional<XbDomainSubscription>> staleAccountDisplayProvider(
    "staleAccountDisplayProvider", [](container::Ref ref) -> std::optional<XbDomainSubscription> {
      if (ref.watch(authStateProvider) != AuthState::authenticated) return std::nullopt;
      const container::AsyncValue<XbDomainSubscription> profile = ref.watch(userProfileProvider);
      // A refusal or a business error says the old account no longer speaks for the user.
      if (profile.hasError() && !isTransientPanelError(profile.error())) return std::nullopt;
      std::optional<AccountDisplay> entry = ref.watch(lastAccountDisplayProvider);
      if (!entry) {
        const container::AsyncValue<std::optional<AccountDisplay>> disk = ref.watch(diskDisplayProvider);
        if (disk.isData() && disk.hasValue()) entry = *disk.valueOrNull();
      }
      if (!entry) return std::nullopt;
      const int generation = ref.read(authStateProvider.notifier())->session()->sessionGeneration();
      if (entry->revision != generation || !entry->service || entry->service != serviceNow(ref)) return std::nullopt;
      return entry->data;
    });

}  // namespace korvel::xboard
