// Where a few pages put their texts, measured on the drawn page as a user sees it: the editors'
// first line clear of the header's fade.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/tests/gallery/drawn_text.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {
namespace {

using brisel::test::DrawnText;

std::vector<DrawnText> shownRuns(ShownEntryPage& shown) {
  std::vector<DrawnText> runs;
  for (DrawnText& text : brisel::test::recordDrawnText(shown.root()))
    if (text.widget && text.widget->isVisible() && brisel::test::isShown(text)) runs.push_back(std::move(text));
  return runs;
}

// The bottom of the visible page bar, its fade included, in the window.
double pageBarBottom(brisel::BriselApp& root) {
  double bottom = 0;
  for (brisel::ScaffoldBar* bar : brisel::childrenOfType<brisel::ScaffoldBar>(&root))
    if (bar->isVisibleTo(&root)) bottom = std::max(bottom, double(bar->mapTo(&root, QPoint(0, bar->height())).y()));
  return bottom;
}

// Every full-page editor shows its first line whole and unfaded below the header.
TEST(EntryLook, TheEditorsFirstLineStartsBelowTheHeadersFade) {
  struct Case {
    EntryPage page;
    const char* firstLine;
  };
  for (const Case& c : {Case{EntryPage::editorPage, "mixed-port"}, Case{EntryPage::dnsQuickEdit, "enable"},
                        Case{EntryPage::customProxiesQuickEdit, "vless"}}) {
    SCOPED_TRACE(entryPageId(c.page).toStdString());
    ShownEntryPage shown(c.page, false);
    shown.render();
    const double barBottom = pageBarBottom(shown.root());
    ASSERT_GT(barBottom, 0);
    const std::vector<DrawnText> runs = shownRuns(shown);
    // The topmost run of the text below the bar's title row: the first line.
    double firstTop = 1e9;
    for (const DrawnText& run : runs) {
      if (run.rect.top() < 40 || run.text.trimmed().isEmpty()) continue;
      if (*c.firstLine && !run.text.startsWith(QString::fromUtf8(c.firstLine))) continue;
      firstTop = std::min(firstTop, run.rect.top());
    }
    ASSERT_LT(firstTop, 1e9);
    EXPECT_GE(firstTop + 1, barBottom) << "line 1 at " << firstTop << ", the header's fade ends at " << barBottom;
  }
}

}  // namespace
}  // namespace korvel::screens::entry
