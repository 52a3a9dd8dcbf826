#include "brisel_ui/gallery/gallery.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "brisel_ui/gallery/focus_page.h"
#include "brisel_ui/gallery/gallery_widgets.h"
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

}  // namespace
}  // namespace brisel
