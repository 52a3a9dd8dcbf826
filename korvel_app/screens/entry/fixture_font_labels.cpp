// The font family list over the families that the set-up installs on every machine the tests
// run on, so that the picture is the same everywhere; each name is drawn in its own family.

#include <chrono>
#include <vector>

#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/look/font_label.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

QWidget* makeFontLabelsPage() {
  std::vector<InstalledFont> fonts;
  for (const char* family : {"DejaVu Math TeX Gyre", "DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif",
                             "JetBrains Mono", "WenQuanYi Micro Hei", "WenQuanYi Micro Hei Mono"})
    fonts.push_back({QString::fromLatin1(family)});
  auto* list = new FontLabelList;
  list->setFonts(std::move(fonts));
  return new BaseScaffold(l10n::currentAppLocalizations().fontFamily(), list);
}

void revealFontLabels(EntryPage page) {
  if (page != EntryPage::fontLabels) return;
  // One family a frame: the picture waits until the labels in view are all revealed.
  korvel::testing::processEventsUntil(
      [] { return detail::FontReveal::waitingCount() == 0 && !detail::FontReveal::isScheduled(); },
      std::chrono::seconds(5));
}

}  // namespace korvel::screens::entry
