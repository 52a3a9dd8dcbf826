#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

bool isCustomGroupEditorPage(EntryPage page) { return page == EntryPage::customGroupEditor; }

void seedCustomGroupEditor(ScreensFixture&, EntryPage) {}

QWidget* makeCustomGroupEditorEntryPage(container::ProviderContainer&, EntryPage) { return new QWidget; }

void openCustomGroupEditorOverlay(EntryPage, brisel::BriselApp&) {}

}  // namespace korvel::screens::entry
