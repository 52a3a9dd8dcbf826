// The sort sheet over the profiles page, as its "Sort profiles" action opens it.

#include <QCoreApplication>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/profiles/profiles_view.h"

namespace korvel::screens::entry {

void seedProfilesSort(ScreensFixture& fixture, EntryPage page) {
  if (page == EntryPage::profilesSort) seedProfiles(fixture, true);
}

void openProfilesSortOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page != EntryPage::profilesSort) return;
  auto* view = brisel::childOfType<ProfilesView>(&root);
  if (!view) return;
  // The page has laid out its grid and bar before the sheet comes over it.
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  view->openSortSheet();
}

}  // namespace korvel::screens::entry
