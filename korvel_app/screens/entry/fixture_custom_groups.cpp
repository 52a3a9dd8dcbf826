#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

bool isCustomGroupsPage(EntryPage page) { return page == EntryPage::customGroups; }

void seedCustomGroups(ScreensFixture&, EntryPage) {}

QWidget* makeCustomGroupsEntryPage(container::ProviderContainer&, EntryPage) { return new QWidget; }

void openCustomGroupsOverlay(EntryPage, brisel::BriselApp&) {}

}  // namespace korvel::screens::entry
