#include "brisel_ui/gallery/gallery.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QAbstractScrollArea>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "brisel_ui/controls/overhang_layer.h"
#include "brisel_ui/controls/slider.h"
#include "brisel_ui/gallery/focus_page.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/tests/gallery/drawn_text.h"
#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

const QString kReference = QStringLiteral(BRISEL_UI_TEST_DATA "/gallery_springs.png");

TEST(GalleryScreenshot, TheSpringsPageMatchesItsReference) {
  const QImage page = gallery::renderGalleryPage(gallery::Page::springs, false);
  const screenshot::Verdict verdict = screenshot::checkAgainstReference(page, kReference);
  EXPECT_TRUE(verdict.matches) << verdict.message.toStdString()
                               << "\nregenerate with: brisel_gallery --render " << kReference.toStdString();
}

struct PageReference {
  gallery::Page page;
  bool dark;
  const char* file;
};

void PrintTo(const PageReference& c, std::ostream* os) { *os << c.file; }

class GalleryPages : public ::testing::TestWithParam<PageReference> {};

TEST_P(GalleryPages, MatchTheirReferences) {
  const PageReference& c = GetParam();
  const QString reference = QStringLiteral(BRISEL_UI_TEST_DATA "/") + QString::fromLatin1(c.file);
  const QImage page = gallery::renderGalleryPage(c.page, c.dark);
  const screenshot::Verdict verdict = screenshot::checkAgainstReference(page, reference);
  EXPECT_TRUE(verdict.matches) << verdict.message.toStdString() << "\nregenerate with: brisel_gallery --render "
                               << reference.toStdString() << " --page <page>" << (c.dark ? " --dark" : "");
}

INSTANTIATE_TEST_SUITE_P(Screenshots, GalleryPages,
                         ::testing::Values(PageReference{gallery::Page::dashboard, false, "gallery_dashboard_light.png"},
                                           PageReference{gallery::Page::dashboard, true, "gallery_dashboard_dark.png"},
                                           PageReference{gallery::Page::banners, false, "gallery_banners_light.png"},
                                           PageReference{gallery::Page::banners, true, "gallery_banners_dark.png"},
                                           PageReference{gallery::Page::goo, false, "gallery_goo_light.png"},
                                           PageReference{gallery::Page::goo, true, "gallery_goo_dark.png"},
                                           PageReference{gallery::Page::glyphs, false, "gallery_glyphs_light.png"},
                                           PageReference{gallery::Page::glyphs, true, "gallery_glyphs_dark.png"},
                                           PageReference{gallery::Page::chart, false, "gallery_chart_light.png"},
                                           PageReference{gallery::Page::chart, true, "gallery_chart_dark.png"},
                                           PageReference{gallery::Page::crossFade, false, "gallery_fade_light.png"},
                                           PageReference{gallery::Page::crossFade, true, "gallery_fade_dark.png"},
                                           PageReference{gallery::Page::glass, false, "gallery_glass_light.png"},
                                           PageReference{gallery::Page::glass, true, "gallery_glass_dark.png"},
                                           PageReference{gallery::Page::overlays, false, "gallery_overlays_light.png"},
                                           PageReference{gallery::Page::overlays, true, "gallery_overlays_dark.png"},
                                           PageReference{gallery::Page::loading, false, "gallery_loading_light.png"},
                                           PageReference{gallery::Page::loading, true, "gallery_loading_dark.png"},
                                           PageReference{gallery::Page::empty, false, "gallery_empty_light.png"},
                                           PageReference{gallery::Page::empty, true, "gallery_empty_dark.png"},
                                           PageReference{gallery::Page::entries, false, "gallery_entries_light.png"},
                                           PageReference{gallery::Page::entries, true, "gallery_entries_dark.png"},
                                           PageReference{gallery::Page::buttons, false, "gallery_buttons_light.png"},
                                           PageReference{gallery::Page::buttons, true, "gallery_buttons_dark.png"},
                                           PageReference{gallery::Page::surfaces, false, "gallery_surfaces_light.png"},
                                           PageReference{gallery::Page::surfaces, true, "gallery_surfaces_dark.png"},
                                           PageReference{gallery::Page::lists, false, "gallery_lists_light.png"},
                                           PageReference{gallery::Page::lists, true, "gallery_lists_dark.png"},
                                           PageReference{gallery::Page::navigator, false, "gallery_navigator_light.png"},
                                           PageReference{gallery::Page::navigator, true, "gallery_navigator_dark.png"},
                                           PageReference{gallery::Page::toggles, false, "gallery_toggles_light.png"},
                                           PageReference{gallery::Page::toggles, true, "gallery_toggles_dark.png"},
                                           PageReference{gallery::Page::cards, false, "gallery_cards_light.png"},
                                           PageReference{gallery::Page::cards, true, "gallery_cards_dark.png"},
                                           PageReference{gallery::Page::alerts, false, "gallery_alerts_light.png"},
                                           PageReference{gallery::Page::alerts, true, "gallery_alerts_dark.png"},
                                           PageReference{gallery::Page::fields, false, "gallery_fields_light.png"},
                                           PageReference{gallery::Page::fields, true, "gallery_fields_dark.png"},
                                           PageReference{gallery::Page::loupe, false, "gallery_loupe_light.png"},
                                           PageReference{gallery::Page::loupe, true, "gallery_loupe_dark.png"},
                                           PageReference{gallery::Page::selection, false, "gallery_selection_light.png"},
                                           PageReference{gallery::Page::selection, true, "gallery_selection_dark.png"},
                                           PageReference{gallery::Page::rows, false, "gallery_rows_light.png"},
                                           PageReference{gallery::Page::rows, true, "gallery_rows_dark.png"},
                                           PageReference{gallery::Page::sheets, false, "gallery_sheets_light.png"},
                                           PageReference{gallery::Page::sheets, true, "gallery_sheets_dark.png"}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

// The comparison tells a different picture from anti-aliasing noise.
TEST(GalleryScreenshot, TheComparisonNoticesWhatMatters) {
  const QImage light = gallery::renderGalleryPage(gallery::Page::springs, false);
  EXPECT_EQ(screenshot::compare(light, light).meanChannelDelta, 0);
  EXPECT_FALSE(screenshot::isWithin(screenshot::compare(light, gallery::renderGalleryPage(gallery::Page::springs, true)),
                                    {}));
  // The card moved a few pixels to the right.
  QImage moved = light.copy();
  const QRect card(gallery::kGallerySize.width() / 2 - 80, 395, 160, 105);
  const QImage cut = light.copy(card);
  for (int y = 0; y < cut.height(); ++y)
    for (int x = 0; x < cut.width(); ++x) moved.setPixel(card.x() + 6 + x, card.y() + y, cut.pixel(x, y));
  EXPECT_FALSE(screenshot::isWithin(screenshot::compare(moved, light), {}));
  EXPECT_TRUE(screenshot::compare(light.scaled(10, 10), light).sizeDiffers);
}

TEST(Gallery, ArrowKeysCrossFromOneFocusGroupToTheNearestRowOfTheNext) {
  auto app = gallery::makeGallery({.fontFamily = gallery::kScreenshotFontFamily, .page = gallery::Page::focus});
  test::showOffscreen(*app, gallery::kGallerySize);
  const gallery::FocusPage* page = nullptr;
  for (QWidget* w : app->findChildren<QWidget*>())
    if (auto* p = dynamic_cast<gallery::FocusPage*>(w)) page = p;
  ASSERT_NE(page, nullptr);
  gallery::FocusCell* g3 = page->cells(0)[2];
  g3->setFocus();
  QTest::keyClick(g3, Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), page->cells(1)[0]);
  // Down from the bottom of the side group: no tile lies in its column, so focus stays.
  gallery::FocusCell* s8 = page->cells(1)[7];
  s8->setFocus();
  QTest::keyClick(s8, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), s8);
}


QRect inWindow(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint()), w->size()); }

// The page chips stay in one row under the bar's height; a wheel over the row brings the last
// chip into view, and a click on it opens its page.
TEST(Gallery, PageChipsKeepToOneRowThatScrolls) {
  auto app = gallery::makeGallery({.fontFamily = gallery::kScreenshotFontFamily, .page = gallery::Page::focus});
  test::showOffscreen(*app, gallery::kGallerySize);
  // Every chip of the bar, the dark switch's too, and of those the page chips, which scroll.
  std::vector<gallery::Chip*> chips;
  std::vector<gallery::Chip*> pageChips;
  for (QWidget* w : app->findChildren<QWidget*>())
    if (auto* chip = dynamic_cast<gallery::Chip*>(w); chip && chip->isVisible() && inWindow(chip).top() < 56) {
      chips.push_back(chip);
      for (QWidget* up = chip->parentWidget(); up; up = up->parentWidget())
        if (up->inherits("QScrollArea")) {
          pageChips.push_back(chip);
          break;
        }
    }
  ASSERT_EQ(chips.size(), std::size_t(gallery::pageIds().size()) + 1);
  const int top = inWindow(chips.front()).top();
  for (gallery::Chip* chip : chips) EXPECT_EQ(inWindow(chip).top(), top) << "one row";
  ASSERT_EQ(pageChips.size(), std::size_t(gallery::pageIds().size()));
  gallery::Chip* last = pageChips.front();
  for (gallery::Chip* chip : pageChips)
    if (chip->x() > last->x()) last = chip;
  QAbstractScrollArea* strip = nullptr;
  for (QWidget* up = last->parentWidget(); up && !strip; up = up->parentWidget())
    strip = dynamic_cast<QAbstractScrollArea*>(up);
  ASSERT_NE(strip, nullptr);
  QWidget* bar = strip->viewport();
  for (int i = 0; i < 40 && !last->visibleRegion().boundingRect().contains(last->rect().center()); ++i) {
    const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
    QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
  }
  ASSERT_TRUE(last->visibleRegion().boundingRect().contains(last->rect().center())) << "the last chip scrolled into view";
  QTest::mouseClick(last, Qt::LeftButton, Qt::NoModifier, last->rect().center());
  test::settle();
  EXPECT_TRUE(last->isSelected());
}

// The page chips of the bar, left to right: the chips whose scroll area is the bar's strip.
std::vector<gallery::Chip*> pageChipsOf(QWidget& app) {
  std::vector<gallery::Chip*> chips;
  for (QWidget* w : app.findChildren<QWidget*>())
    if (auto* chip = dynamic_cast<gallery::Chip*>(w))
      for (QWidget* up = chip->parentWidget(); up; up = up->parentWidget())
        if (up->inherits("QScrollArea")) {
          if (inWindow(up).top() == 0 && up->height() < 56) chips.push_back(chip);
          break;
        }
  std::sort(chips.begin(), chips.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
  return chips;
}

// Scrolls the bar's strip with the wheel until `chip` is in view, and clicks it.
void clickPageChip(gallery::Chip* chip) {
  QAbstractScrollArea* strip = nullptr;
  for (QWidget* up = chip->parentWidget(); up && !strip; up = up->parentWidget()) strip = dynamic_cast<QAbstractScrollArea*>(up);
  ASSERT_NE(strip, nullptr);
  for (int i = 0; i < 40 && !chip->visibleRegion().boundingRect().contains(chip->rect().center()); ++i) {
    const QPointF at(strip->viewport()->width() / 2.0, strip->viewport()->height() / 2.0);
    const int dy = chip->mapTo(strip, QPoint()).x() < 0 ? 120 : -120;
    QWheelEvent wheel(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &wheel);
  }
  QTest::mouseClick(chip, Qt::LeftButton, Qt::NoModifier, chip->rect().center());
  test::settle();
}

// A picture of the gallery's window taken before it first shows, while it stands on the Lists
// page, makes the list's rows inside the picture, where Qt holds their updates off. The page
// left through the Springs chip, opened again through its own and scrolled by the wheel: every
// item that reaches into the view has its row, shown where the item lies and drawn in the
// window.
TEST(Gallery, TheListsPageOpenedThroughItsChipShowsEveryRowItScrollsTo) {
  auto app = gallery::makeGallery({.fontFamily = gallery::kScreenshotFontFamily, .page = gallery::Page::lists});
  app->resize(gallery::kGallerySize);
  app->grab();
  test::showOffscreen(*app, gallery::kGallerySize);
  const std::vector<gallery::Chip*> pageChips = pageChipsOf(*app);
  ASSERT_EQ(pageChips.size(), std::size_t(gallery::pageIds().size()));
  clickPageChip(pageChips[std::size_t(gallery::pageIds().indexOf(QStringLiteral("springs")))]);
  clickPageChip(pageChips[std::size_t(gallery::pageIds().indexOf(QStringLiteral("lists")))]);
  BriselListView* list = nullptr;
  for (QWidget* w : app->findChildren<QWidget*>())
    if (auto* candidate = dynamic_cast<BriselListView*>(w); candidate && candidate->isVisible() && candidate->itemCount() > 10'000)
      list = candidate;
  ASSERT_NE(list, nullptr) << "the Lists page shows its list";
  const auto expectRowsInView = [&](int step) {
    list->layoutNow();
    const double top = list->pixels();
    const double bottom = top + list->viewport()->height();
    // The window as it is drawn: a row whose updates stay off is left out of it.
    const QImage window = app->grab().toImage();
    const QRect viewport(list->viewport()->mapTo(app.get(), QPoint()), list->viewport()->size());
    std::size_t checked = 0;
    for (std::size_t i = 0; i < list->itemCount(); ++i) {
      const auto [offset, extent] = list->itemPlacement(i);
      if (offset + extent <= top) continue;
      if (offset >= bottom) break;
      QWidget* row = list->rowOf(i);
      ASSERT_TRUE(row) << "step " << step << ": item " << i;
      EXPECT_TRUE(row->isVisible()) << "step " << step << ": item " << i;
      EXPECT_NEAR(row->mapTo(list->viewport(), QPoint(0, 0)).y(), offset - top, 1.0) << "step " << step << ": item " << i;
      // And it is drawn: its part of the window is not one flat colour.
      const QRect area = QRect(row->mapTo(app.get(), QPoint()), row->size()) & viewport;
      bool drawn = false;
      for (int y = area.top(); y <= area.bottom() && !drawn; y += 2)
        for (int x = area.left(); x <= area.right() && !drawn; x += 2)
          drawn = window.pixel(x, y) != window.pixel(area.topLeft());
      EXPECT_TRUE(drawn) << "step " << step << ": item " << i << " is not drawn";
      ++checked;
    }
    EXPECT_GT(checked, 4u);
  };
  const QPoint over(list->viewport()->width() / 2, list->viewport()->height() / 2);
  for (int step = 0; step < 40; ++step) {
    const int dy = step < 20 ? -120 : 120;
    QWheelEvent wheel(over, list->viewport()->mapToGlobal(QPointF(over)), {}, QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    test::settle();
    expectRowsInView(step);
  }
}

// A page taller than the window scrolls: the wheel brings its lowest widget into view.
TEST(Gallery, PagesScrollToTheirBottomRows) {
  auto app = gallery::makeGallery({.fontFamily = gallery::kScreenshotFontFamily, .page = gallery::Page::cards});
  test::showOffscreen(*app, QSize(820, 360));
  QWidget* lowest = nullptr;
  for (QWidget* w : app->findChildren<QWidget*>())
    if (w->isVisible() && w->findChildren<QWidget*>().isEmpty() &&
        (!lowest || inWindow(w).bottom() > inWindow(lowest).bottom()))
      lowest = w;
  ASSERT_NE(lowest, nullptr);
  ASSERT_GT(inWindow(lowest).bottom(), app->height()) << "the page reaches past the window";
  QAbstractScrollArea* scroll = nullptr;
  for (QWidget* up = lowest->parentWidget(); up; up = up->parentWidget())
    if (auto* area = dynamic_cast<QAbstractScrollArea*>(up)) scroll = area;
  ASSERT_NE(scroll, nullptr) << "the page lies in a scroll area";
  for (int i = 0; i < 40 && inWindow(lowest).bottom() >= app->height(); ++i) {
    const QPointF at(20, 20);
    QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
  }
  EXPECT_LT(inWindow(lowest).bottom(), app->height());
}

// The keyboard focus on a page chip shows as a ring in the primary colour around the chip.
TEST(Gallery, APageChipFocusedByKeyboardShowsARing) {
  for (const bool dark : {false, true}) {
    auto app = gallery::makeGallery(
        {.fontFamily = gallery::kScreenshotFontFamily, .page = gallery::Page::focus, .dark = dark});
    test::showOffscreen(*app, gallery::kGallerySize);
    // The first two page chips of the bar: Tab moves from the first to the second.
    std::vector<gallery::Chip*> chips;
    for (QWidget* w : app->findChildren<QWidget*>())
      if (auto* c = dynamic_cast<gallery::Chip*>(w); c && c->isVisible() && inWindow(c).top() < 56 &&
                                                      inWindow(c).left() < 300)
        chips.push_back(c);
    std::sort(chips.begin(), chips.end(), [](QWidget* a, QWidget* b) { return inWindow(a).left() < inWindow(b).left(); });
    ASSERT_GE(chips.size(), 2u);
    gallery::Chip* chip = chips[1];
    const QImage before = screenshot::renderWidget(*app, gallery::kGallerySize);
    chips[0]->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(chips[0], Qt::Key_Tab);
    test::settle();
    ASSERT_EQ(QApplication::focusWidget(), chip);
    const QImage after = screenshot::renderWidget(*app, gallery::kGallerySize);
    const QRect r = inWindow(chip);
    const QColor ring = after.pixelColor(r.center().x(), r.top());
    const QColor plain = before.pixelColor(r.center().x(), r.top());
    const auto luminance = [](const QColor& c) {
      const auto ch = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
      return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double a = luminance(ring), b = luminance(plain);
    EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 3.0) << (dark ? "dark" : "light");
  }
}

// The chart cards stand apart from the page in both themes: they take the card surface level.
TEST(Gallery, ChartCardsStandOutFromThePage) {
  for (const bool dark : {false, true}) {
    auto app = gallery::makeGallery(
        {.fontFamily = gallery::kScreenshotFontFamily, .page = gallery::Page::chart, .dark = dark});
    const QImage picture = screenshot::renderWidget(*app, gallery::kGallerySize);
    QWidget* chart = nullptr;
    for (QWidget* w : app->findChildren<QWidget*>())
      if (w->isVisible() && QByteArray(typeid(*w).name()).contains("LineChart")) chart = w;
    ASSERT_NE(chart, nullptr);
    const QRect r = inWindow(chart);
    const QColor card = picture.pixelColor(r.left() - 4, r.center().y());
    const QColor page = picture.pixelColor(r.left() - 16, r.center().y());
    EXPECT_NE(card, page) << (dark ? "dark" : "light");
  }
}

// Pressing a slider of the toggles page raises its value bubble within the slider's own row:
// it covers no other control or label.
TEST(Gallery, ASliderBubbleStaysInItsRow) {
  FrameClock& clock = FrameClock::instance();
  const bool reduced = clock.reducedMotion();
  clock.setReducedMotion(true);
  auto app = gallery::makeGallery({.fontFamily = gallery::kScreenshotFontFamily, .page = gallery::Page::toggles});
  test::showOffscreen(*app, QSize(820, 900));
  gallery::settleFrames(1000);
  // The first slider of the rest column: the one with divisions, which shows a bubble.
  Slider* slider = nullptr;
  const auto before = [](QWidget* a, QWidget* b) {
    return std::pair(inWindow(a).left(), inWindow(a).top()) < std::pair(inWindow(b).left(), inWindow(b).top());
  };
  for (QWidget* w : app->findChildren<QWidget*>())
    if (auto* s = dynamic_cast<Slider*>(w); s && s->isVisible() && s->isEnabledSlider() && (!slider || before(s, slider)))
      slider = s;
  ASSERT_NE(slider, nullptr);
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, slider->rect().center());
  gallery::settleFrames(1000);
  ASSERT_TRUE(slider->bubbleRect()) << "the pressed slider shows its bubble";
  const QRect bubbleRect = slider->bubbleRect()->translated(slider->mapTo(app.get(), QPoint())).toAlignedRect();
  QWidget* bubble = nullptr;
  for (QWidget* w : app->findChildren<QWidget*>())
    if (dynamic_cast<OverhangLayer*>(w) && w->isVisible() && inWindow(w).contains(bubbleRect.center())) bubble = w;
  for (QWidget* w : app->findChildren<QWidget*>()) {
    if (!w->isVisible() || w == bubble || w->isAncestorOf(slider) || w == slider || dynamic_cast<OverhangLayer*>(w) ||
        !w->findChildren<QWidget*>().isEmpty())
      continue;
    EXPECT_FALSE(bubbleRect.intersects(inWindow(w))) << test::describeWidget(w).toStdString();
  }
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, slider->rect().center());
  clock.setReducedMotion(reduced);
}

}  // namespace
}  // namespace brisel
