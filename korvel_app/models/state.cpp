// The bodies of the state records.

#include "korvel_app/models/state.h"

namespace korvel::models {

KORVEL_RECORD_IMPL(SelectedProxyState)
KORVEL_RECORD_IMPL(DelayState)
KORVEL_RECORD_IMPL(ComputeGroupsState)
KORVEL_RECORD_IMPL(ProfilesState)
KORVEL_RECORD_IMPL(UpdateDownloading)
KORVEL_RECORD_IMPL(UpdateReady)
KORVEL_RECORD_IMPL(MitmModuleSource)
KORVEL_RECORD_IMPL(SetupState)
KORVEL_RECORD_IMPL(MakeRealProfileState)
KORVEL_RECORD_IMPL(DisabledRule)
KORVEL_RECORD_IMPL(MigrationData)
KORVEL_RECORD_IMPL(NavigationItem)
KORVEL_RECORD_IMPL(NavigationItemsState)
KORVEL_RECORD_IMPL(MoreToolsSelectorState)
KORVEL_RECORD_IMPL(NavigationState)
KORVEL_RECORD_IMPL(GroupsState)
KORVEL_RECORD_IMPL(ProxiesListState)
KORVEL_RECORD_IMPL(ProxiesTabState)
KORVEL_RECORD_IMPL(ProxiesTabControllerState)
KORVEL_RECORD_IMPL(TrayState)
KORVEL_RECORD_IMPL(TrayTitleState)
KORVEL_RECORD_IMPL(ProxyState)
KORVEL_RECORD_IMPL(SystemProxySelectorState)
KORVEL_RECORD_IMPL(DashboardState)
KORVEL_RECORD_IMPL(ThemeColorsSelectorState)

}  // namespace korvel::models
