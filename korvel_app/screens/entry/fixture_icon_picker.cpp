#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

bool isIconPickerPage(EntryPage page) { return page == EntryPage::iconPicker || page == EntryPage::iconPickerSearch; }

void seedIconPicker(ScreensFixture&, EntryPage) {}

QWidget* makeIconPickerEntryPage(container::ProviderContainer&, EntryPage) { return new QWidget; }

void openIconPickerOverlay(EntryPage, brisel::BriselApp&) {}

}  // namespace korvel::screens::entry
