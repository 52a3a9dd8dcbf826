#include <gtest/gtest.h>

#include <QTest>

#include "brisel_ui/gallery/gallery.h"
#include "brisel_ui/gallery/navigation_page.h"
#include "brisel_ui/navigation/navigation_sidebar.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

struct NavigationPicture {
  gallery::Page page;
  int width;
  bool dark;
  const char* file;
};

void PrintTo(const NavigationPicture& c, std::ostream* os) { *os << c.file; }

class NavigationPictures : public ::testing::TestWithParam<NavigationPicture> {};

TEST_P(NavigationPictures, MatchTheirReferences) {
  const NavigationPicture& c = GetParam();
  const QString reference = QStringLiteral(BRISEL_UI_TEST_DATA "/") + QString::fromLatin1(c.file);
  const QImage page = gallery::renderGalleryPage(c.page, c.dark, QSize(c.width, gallery::kGallerySize.height()));
  const screenshot::Verdict verdict = screenshot::checkAgainstReference(page, reference);
  EXPECT_TRUE(verdict.matches) << verdict.message.toStdString() << "\nregenerate with: brisel_gallery --render "
                               << reference.toStdString() << " --page "
                               << (c.page == gallery::Page::dock ? "dock" : "navigation") << " --width " << c.width
                               << (c.dark ? " --dark" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Screenshots, NavigationPictures,
    ::testing::Values(NavigationPicture{gallery::Page::navigation, 600, false, "gallery_navigation_600_light.png"},
                      NavigationPicture{gallery::Page::navigation, 600, true, "gallery_navigation_600_dark.png"},
                      NavigationPicture{gallery::Page::navigation, 840, false, "gallery_navigation_840_light.png"},
                      NavigationPicture{gallery::Page::navigation, 840, true, "gallery_navigation_840_dark.png"},
                      NavigationPicture{gallery::Page::navigation, 1280, false, "gallery_navigation_1280_light.png"},
                      NavigationPicture{gallery::Page::navigation, 1280, true, "gallery_navigation_1280_dark.png"},
                      NavigationPicture{gallery::Page::dock, 820, false, "gallery_dock_light.png"},
                      NavigationPicture{gallery::Page::dock, 820, true, "gallery_dock_dark.png"}),
    [](const auto& info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

// Clicking the toggle of the page's collapsed sidebar extends it to its full width, and the
// scaffold moves aside for it instead of covering all but its collapsed rail.
TEST(NavigationGalleryPage, TheToggledSidebarExtendsAndTheScaffoldMovesAside) {
  test::ManualFrames frames;
  gallery::NavigationPage page;
  test::showOffscreen(page, {800, 640});
  auto* sidebar = page.findChild<NavigationSidebar*>();
  auto* scaffold = page.findChild<BriselScaffold*>();
  ASSERT_TRUE(sidebar && scaffold);
  ASSERT_EQ(sidebar->width(), 48);
  ASSERT_EQ(scaffold->x(), 48);
  PressRegion* toggle = sidebar->findChild<SidebarPane*>()->toggleRegion();
  QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
  for (int frame = 0; frame < 40; ++frame) frames.clock.advance(std::chrono::milliseconds(16));
  EXPECT_EQ(sidebar->width(), 220);
  EXPECT_EQ(scaffold->x(), 220) << "the scaffold no longer covers the extended sidebar";
  EXPECT_EQ(scaffold->width(), 800 - 220);
}

}  // namespace
}  // namespace brisel
