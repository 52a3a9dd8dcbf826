#include "korvel_app/xboard/shell/xb_shell_intent.h"

#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "platform/container/container.h"

namespace korvel::xboard {

XbShopNavigation::XbShopNavigation(QWidget* host, OpenShop openShop)
    : ScopeBase(host, brisel::scopeKeyOf<XbShopNavigation>()), _openShop(std::move(openShop)) {}

XbShopNavigation* XbShopNavigation::of(const QWidget* context) { return nearest<XbShopNavigation>(context); }

XbShopIntentPtr makeXbShopIntent(container::ProviderContainer& container) {
  auto intent = std::make_shared<XbShopIntent>();
  intent->authenticated = container.read(authStateProvider) == AuthState::authenticated;
  bool consulted = false;
  bool loading = false;
  if (intent->authenticated && container.read(bootstrapReadyProvider)) {
    consulted = true;
    const container::AsyncValue<XbDomainSubscription> profile = container.read(userProfileProvider);
    loading = profile.isLoading();
    if (profile.isData() && profile.valueOrNull()) intent->planId = profile.valueOrNull()->planId;
  }
  intent->sessionGeneration = container.read(authStateProvider.notifier())->session()->sessionGeneration();
  intent->useLivePlan = intent->authenticated && (!consulted || loading);
  return intent;
}

void openXbShop(QWidget* context, container::ProviderContainer& container) {
  XbShopNavigation* navigation = XbShopNavigation::of(context);
  if (!navigation || !navigation->openShop()) return;
  navigation->openShop()(makeXbShopIntent(container));
}

XbLoginNavigation::XbLoginNavigation(QWidget* host, std::function<void()> openLogin)
    : ScopeBase(host, brisel::scopeKeyOf<XbLoginNavigation>()), _openLogin(std::move(openLogin)) {}

XbLoginNavigation* XbLoginNavigation::of(const QWidget* context) { return nearest<XbLoginNavigation>(context); }

void openXbLogin(QWidget* context) {
  XbLoginNavigation* navigation = XbLoginNavigation::of(context);
  if (navigation && navigation->openLogin()) navigation->openLogin()();
}

}  // namespace korvel::xboard
