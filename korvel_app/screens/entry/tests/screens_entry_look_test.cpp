// Where a few pages put their texts, measured on the drawn page as a user sees it: the editors'
// first line clear of the header's fade, the consent page's statement fading out above its
// buttons, the title of a bar clear of its open search field, the settings' section titles as
// far above their cards in every language.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/tests/gallery/drawn_text.h"
#include "korvel_app/screens/components/scaffold/scaffold_parts.h"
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

// The largest difference of a channel between `color` and any pixel of the rows [top, bottom)
// of `image`.
int largestDifference(const QImage& image, int top, int bottom, QRgb color) {
  int largest = 0;
  for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(color)), std::abs(qGreen(p) - qGreen(color)),
                          std::abs(qBlue(p) - qBlue(color))});
    }
  return largest;
}

// Scrolled to any place, the consent page's statement fades out above Exit and Agree: no line is
// cut through at full strength right above them. Scrolled to its end, its last line shows whole.
TEST(EntryLook, TheConsentPagesStatementFadesOutAboveItsButtons) {
  for (const EntryPage page : {EntryPage::disclaimerConsent, EntryPage::disclaimerConsentMobile}) {
    SCOPED_TRACE(entryPageId(page).toStdString());
    ShownEntryPage shown(page, false);
    shown.render();
    brisel::BriselApp& root = shown.root();
    auto* exit = brisel::childOfType<brisel::OutlinedButton>(&root);
    ASSERT_NE(exit, nullptr);
    // Exit sits in its press slot, on the bar.
    QWidget* bar = exit->parentWidget()->parentWidget();
    const int barTop = bar->mapTo(&root, QPoint(0, 0)).y();
    QScrollArea* list = nullptr;
    for (QScrollArea* area : brisel::childrenOfType<QScrollArea>(&root))
      if (area->isVisibleTo(&root) && area->verticalScrollBar()->maximum() > 0) list = area;
    ASSERT_NE(list, nullptr);
    const QRgb ground = shown.render().pixel(2, barTop + 2);
    int worst = 0;
    int worstAt = 0;
    for (int offset = 0; offset < 48; offset += 2) {
      list->verticalScrollBar()->setValue(offset);
      QApplication::processEvents();
      const int difference = largestDifference(shown.render(), barTop - 3, barTop, ground);
      if (difference > worst) worstAt = offset;
      worst = std::max(worst, difference);
    }
    EXPECT_LT(worst, 24) << "the rows right above the bar, scrolled by " << worstAt;
    // At the end the last line lies above the fade.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const QImage end = shown.render();
    EXPECT_LT(largestDifference(end, barTop - 30, barTop, ground), 24) << "the fade lies over the bottom padding only";
  }
}

// In the wide layout the open search lies beside the bar's title, never over it.
TEST(EntryLook, TheOpenSearchKeepsClearOfTheBarsTitle) {
  ShownEntryPage shown(EntryPage::iconPickerSearch, false);
  shown.render();
  brisel::BriselApp& root = shown.root();
  detail::BarSearch* layer = nullptr;
  for (detail::BarSearch* candidate : brisel::childrenOfType<detail::BarSearch>(&root))
    if (candidate->isVisibleTo(&root)) layer = candidate;
  ASSERT_NE(layer, nullptr);
  const QRectF capsule = layer->shownCapsule().translated(QPointF(layer->mapTo(&root, QPoint(0, 0))));
  const std::vector<DrawnText> runs = shownRuns(shown);
  const auto title = std::find_if(runs.begin(), runs.end(), [](const DrawnText& t) { return t.text == QStringLiteral("Icon"); });
  ASSERT_NE(title, runs.end());
  EXPECT_LE(title->rect.right(), capsule.left()) << "the title ends at " << title->rect.right() << ", the field starts at "
                                                 << capsule.left();
  EXPECT_GE(capsule.width(), 160);
}

// A settings section's title sits as far above its card in Japanese and Korean as in English:
// the header is one line tall whatever face draws the title.
TEST(EntryLook, SectionTitlesSitAsFarAboveTheirCardsInEveryLanguage) {
  // From the top of the first header's title to the end of the header, where the card starts.
  const auto titleToCard = [](const std::string& locale) {
    useEntryLocale(locale);
    ShownEntryPage shown(EntryPage::general, false);
    shown.render();
    double distance = -1;
    for (brisel::ListHeader* header : brisel::childrenOfType<brisel::ListHeader>(&shown.root()))
      if (header->isVisibleTo(&shown.root()) && !header->title().isEmpty()) {
        distance = header->height() - header->titleRect().top();
        break;
      }
    useEntryLocale("en");
    return distance;
  };
  const double english = titleToCard("en");
  ASSERT_GT(english, 0);
  for (const std::string locale : {"ja", "ko", "ru", "fr", "es"}) {
    SCOPED_TRACE(locale);
    EXPECT_NEAR(titleToCard(locale), english, 3);
  }
}

}  // namespace
}  // namespace korvel::screens::entry
