#pragma once

// The actions: notifiers without state, kept for the container's life, whose methods change
// the state and drive the core. Each provider is defined beside the class that serves it;
// including this header costs nothing but the names.

#include "platform/container/providers.h"

namespace korvel::providers {

class BackupAction;
class ClashProvidersAction;
class CommonAction;
class CoreAction;
class GeoResourceAction;
class IconSetsAction;
class MitmModulesAction;
class ProfilesAction;
class ProxiesAction;
class ResourcesAction;
class ScriptsAction;
class SetupAction;
class StoreAction;
class SystemAction;
class ThemeAction;

extern const container::NotifierProvider<BackupAction> backupActionProvider;
extern const container::NotifierProvider<ClashProvidersAction> clashProvidersActionProvider;
extern const container::NotifierProvider<CommonAction> commonActionProvider;
extern const container::NotifierProvider<CoreAction> coreActionProvider;
extern const container::NotifierProvider<GeoResourceAction> geoResourceActionProvider;
extern const container::NotifierProvider<IconSetsAction> iconSetsActionProvider;
extern const container::NotifierProvider<MitmModulesAction> mitmModulesActionProvider;
extern const container::NotifierProvider<ProfilesAction> profilesActionProvider;
extern const container::NotifierProvider<ProxiesAction> proxiesActionProvider;
extern const container::NotifierProvider<ResourcesAction> resourcesActionProvider;
extern const container::NotifierProvider<ScriptsAction> scriptsActionProvider;
extern const container::NotifierProvider<SetupAction> setupActionProvider;
extern const container::NotifierProvider<StoreAction> storeActionProvider;
extern const container::NotifierProvider<SystemAction> systemActionProvider;
extern const container::NotifierProvider<ThemeAction> themeActionProvider;
// updatingActionProvider is declared with its class in updating_action.h.

}  // namespace korvel::providers
