// The on-demand page: three excluded names (one long enough to wrap) with the permission the
// Linux host grants; no name yet, the permission still to be asked; and two names selected, so
// that the header offers Delete and Select all.

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/on_demand.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/on_demand/on_demand_view.h"

namespace korvel::screens::entry {

bool isOnDemandPage(EntryPage page) {
  return page == EntryPage::onDemand || page == EntryPage::onDemandEmpty || page == EntryPage::onDemandSelection;
}

void seedOnDemand(ScreensFixture& fixture, EntryPage page) {
  if (!isOnDemandPage(page)) return;
  container::ProviderContainer& container = fixture.container();
  if (page != EntryPage::onDemandEmpty) {
    container.read(providers::excludeSSIDsProvider.notifier())
        ->setValue(List<std::string>{"Cafe Corner", "Library Guest Network, Northern Reading Rooms, 2nd floor",
                                     "HomeNet-5G"});
    container.read(providers::locationPermissionsProvider.notifier())->setPermission(providers::WifiSsidPermission::granted);
  }
}

QWidget* makeOnDemandEntryPage(container::ProviderContainer& container, EntryPage page) {
  auto* view = new OnDemandView(container);
  if (page == EntryPage::onDemandSelection) {
    // The selection lives under the key the page made for itself.
    container.read(providers::itemsProvider(view->selectionKey()).notifier())
        ->setValue(Set<AnyValue>{AnyValue(Json("Cafe Corner")), AnyValue(Json("HomeNet-5G"))});
  }
  return view;
}

}  // namespace korvel::screens::entry
