// The home page in the kit root over fixture state, driven with real clicks and keys: pages
// built when first shown and kept alive, told when they are not shown, and the back request.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QLineEdit>
#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/navigation/navigation_sidebar.h"
#include "brisel_ui/routes/navigator.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/page_activity_scope.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/home/app_sidebar.h"
#include "korvel_app/screens/home/home_page.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/settings/tools/tools_view.h"
#include "brisel_ui/core/children_of_type.h"
#include "platform/base/memory_release.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using models::PageLabel;
using namespace std::chrono_literals;

class HomePageTest : public ::testing::Test {
 protected:
  HomePageTest() {
    root = std::make_unique<brisel::BriselApp>(nullptr, nullptr);
    fixture.container().read(providers::viewSizeProvider.notifier())->setState(providers::Size{.width = 1280, .height = 800});
    home = new HomePage(fixture.container(), [this](PageLabel label, QWidget* parent) -> QWidget* {
      ++built[label];
      auto* page = new QWidget(parent);
      page->setObjectName(QString::fromLatin1(records::enumName(label)));
      // A field in every page: focus must never reach one that is not shown.
      auto* field = new QLineEdit(page);
      field->setObjectName(QStringLiteral("field"));
      return page;
    });
    root->setHome(home);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(1280, 800);
    root->show();
    settle();
  }

  void settle() { korvel::testing::processEventsUntil([] { return false; }, 50ms); }
  void select(PageLabel label) {
    fixture.container().read(providers::currentPageLabelProvider.notifier())->setValue(label);
    settle();
  }
  bool isShownAndActive(PageLabel label) {
    QWidget* page = home->pageOf(label);
    return page && page->isVisible() && PageActivityScope::isActive(page->findChild<QWidget*>("field"));
  }
  // Clicks the sidebar's destination whose label is `text`.
  void clickDestination(const QString& text) {
    brisel::SidebarPane* pane = home->sidebarContainer()->sidebar()->pane();
    for (int i = 0; i < int(pane->destinations().size()); ++i) {
      if (pane->destinations()[std::size_t(i)].label != text) continue;
      brisel::PressRegion* region = pane->regionAt(i);
      QTest::mouseClick(region, Qt::LeftButton, {}, region->rect().center());
      settle();
      return;
    }
    ADD_FAILURE() << "no destination " << text.toStdString();
  }

  entry::ScreensFixture fixture;
  std::unique_ptr<brisel::BriselApp> root;
  HomePage* home = nullptr;
  std::map<PageLabel, int> built;
};

// A paint device that adds up the area its painters cover with opaque rectangles, as far as the
// system clip lets them reach: how often a frame fills each pixel with a background.
class FillCounter final : public QPaintDevice {
 public:
  explicit FillCounter(QSize size) : _size(size), _engine(this) {}
  QPaintEngine* paintEngine() const override { return &_engine; }
  // The area that opaque rectangles of at least a quarter of the device reached, over the
  // device's area.
  double backgroundFills() const { return _area / (double(_size.width()) * _size.height()); }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return _size.width();
      case PdmHeight: return _size.height();
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  class Engine final : public QPaintEngine {
   public:
    explicit Engine(FillCounter* owner) : QPaintEngine(QPaintEngine::PaintEngineFeatures(AllFeatures)), _owner(owner) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState& state) override {
      if (state.state() & DirtyBrush) _brush = state.brush();
      if (state.state() & DirtyTransform) _transform = state.transform();
    }
    void drawRects(const QRectF* rects, int count) override {
      if (_brush.style() != Qt::SolidPattern || _brush.color().alpha() != 255) return;
      const double quarter = double(_owner->_size.width()) * _owner->_size.height() / 4;
      for (int i = 0; i < count; ++i) {
        const QRect painted = _transform.mapRect(rects[i]).toAlignedRect();
        if (double(painted.width()) * painted.height() < quarter) continue;
        QRegion reached(painted);
        if (!systemClip().isEmpty()) reached &= systemClip();
        double area = 0;
        for (const QRect& rect : reached) area += double(rect.width()) * rect.height();
        _owner->_area += area;
      }
    }
    void drawRects(const QRect* rects, int count) override {
      for (int i = 0; i < count; ++i) {
        const QRectF rect(rects[i]);
        drawRects(&rect, 1);
      }
    }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

   private:
    FillCounter* _owner;
    QBrush _brush;
    QTransform _transform;
  };

  QSize _size;
  mutable Engine _engine;
  double _area = 0;
};

TEST(HomeFrame, AFrameOfTheHomeWindowFillsItsBackgroundOnce) {
  entry::ScreensFixture fixture;
  entry::seedEntryPage(fixture, entry::EntryPage::home);
  auto root = entry::makeEntryRoot(fixture, entry::EntryPage::home, false);
  root->resize(entry::kHomeSize);
  root->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
  korvel::testing::processEventsUntil([] { return false; }, 100ms);
  FillCounter counter(entry::kHomeSize);
  root->render(&counter);
  // The sidebar's strip and the page's surface side by side, each laid once.
  EXPECT_NEAR(counter.backgroundFills(), 1.0, 0.05);
}

TEST_F(HomePageTest, PagesAreBuiltWhenFirstShownAndKeepTheirStateOffScreen) {
  EXPECT_TRUE(isShownAndActive(PageLabel::dashboard));
  EXPECT_EQ(home->pageOf(PageLabel::profiles), nullptr) << "not built before it is shown";
  QWidget* dashboard = home->pageOf(PageLabel::dashboard);
  clickDestination(QStringLiteral("Profiles"));
  EXPECT_EQ(home->shownLabel(), PageLabel::profiles);
  EXPECT_TRUE(isShownAndActive(PageLabel::profiles));
  EXPECT_FALSE(PageActivityScope::isActive(dashboard->findChild<QWidget*>("field"))) << "off screen: inactive";
  EXPECT_FALSE(dashboard->isVisible());
  clickDestination(QStringLiteral("Dashboard"));
  EXPECT_EQ(home->pageOf(PageLabel::dashboard), dashboard) << "the same page, with its state";
  EXPECT_EQ(built[PageLabel::dashboard], 1);
  EXPECT_EQ(built[PageLabel::profiles], 1);
}

// A visit of a page builds and draws it and frees much of what that took: it asks for the
// delayed release, once after a burst of visits; the window draws the same after the release.
TEST_F(HomePageTest, AVisitOfAPageAsksForTheDelayedReleaseAndDrawsTheSameAfterIt) {
  const auto waitForRelease = [](int after) {
    QElapsedTimer waited;
    waited.start();
    while (delayedMemoryReleases() <= after && waited.elapsed() < 3 * kMemoryReleaseQuiet.count())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  // Past a release that something before asked for.
  waitForRelease(delayedMemoryReleases());
  const int releases = delayedMemoryReleases();
  select(PageLabel::dashboard);
  korvel::testing::processEventsUntil([] { return false; }, kMemoryReleaseQuiet + 300ms);
  EXPECT_EQ(delayedMemoryReleases(), releases) << "the page shown again is no visit";

  clickDestination(QStringLiteral("Profiles"));
  clickDestination(QStringLiteral("Dashboard"));
  waitForRelease(releases);
  korvel::testing::processEventsUntil([] { return false; }, kMemoryReleaseQuiet + 300ms);
  EXPECT_EQ(delayedMemoryReleases(), releases + 1);

  // No blinking text cursor in the pictures.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  settle();
  const QImage before = root->grab().toImage();
  releaseFreedMemorySoon();
  waitForRelease(releases + 1);
  ASSERT_EQ(delayedMemoryReleases(), releases + 2);
  EXPECT_EQ(root->grab().toImage(), before);
}

TEST_F(HomePageTest, TabNeverReachesAPageThatIsNotShown) {
  select(PageLabel::profiles);
  select(PageLabel::dashboard);
  QWidget* hiddenField = home->pageOf(PageLabel::profiles)->findChild<QWidget*>("field");
  home->pageOf(PageLabel::dashboard)->findChild<QWidget*>("field")->setFocus();
  for (int i = 0; i < 12; ++i) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : root.get(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), hiddenField);
  }
}

TEST_F(HomePageTest, ALabelThatIsNotListedShowsTheFirstPageAndAPageWhoseItemGoesIsDropped) {
  select(PageLabel::logs);  // not listed while logs are off
  EXPECT_EQ(home->shownLabel(), PageLabel::dashboard);
  select(PageLabel::profiles);
  EXPECT_NE(home->pageOf(PageLabel::profiles), nullptr);
  auto logs = [this](bool open) {
    fixture.container().read(providers::appSettingProvider.notifier())->updateState([open](models::AppSettingProps s) {
      s.openLogs = open;
      return s;
    });
    settle();
  };
  logs(true);
  select(PageLabel::logs);
  EXPECT_TRUE(isShownAndActive(PageLabel::logs));
  QWidget* profiles = home->pageOf(PageLabel::profiles);
  logs(false);
  EXPECT_EQ(home->pageOf(PageLabel::logs), nullptr) << "its item left the list";
  EXPECT_EQ(home->shownLabel(), PageLabel::dashboard);
  EXPECT_EQ(home->pageOf(PageLabel::profiles), profiles) << "the other pages keep their state";
}

TEST_F(HomePageTest, TheBackKeyLeavesOnlyTheSubPageOfTheShownPage) {
  select(PageLabel::profiles);
  brisel::Navigator* navigator = home->navigatorOf(PageLabel::profiles);
  ASSERT_NE(navigator, nullptr);
  auto* sub = new QWidget;
  navigator->push(sub);
  navigator->finishTransition();
  settle();
  EXPECT_EQ(navigator->depth(), 2);
  EXPECT_TRUE(home->isAncestorOf(sub)) << "a sub-page stays in the content area";
  QTest::keyClick(home->pageOf(PageLabel::profiles)->findChild<QWidget*>("field"), Qt::Key_Back);
  navigator->finishTransition();
  settle();
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_EQ(root->navigator().depth(), 1) << "the home route itself stays";
}

TEST_F(HomePageTest, TheSidebarFollowsTheSettingAndItsToggleFlipsIt) {
  brisel::NavigationSidebar* sidebar = home->sidebarContainer()->sidebar();
  EXPECT_GT(sidebar->progress(), 0.5) << "expanded by default in the desktop layout";
  QTest::mouseClick(sidebar->pane()->toggleRegion(), Qt::LeftButton, {}, sidebar->pane()->toggleRegion()->rect().center());
  settle();
  EXPECT_FALSE(fixture.container().read(providers::appSettingProvider).sidebarExpanded);
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return sidebar->progress() < 0.01; }, 5s));
  EXPECT_EQ(home->sidebarContainer()->page()->x(), sidebar->width()) << "the page keeps beside the sidebar";
}

// The sidebar rows that show a highlight: the selected one's fill, or a state's overlay
// (focus, hover, press) on any other.
std::vector<int> highlightedRows(brisel::SidebarPane* pane) {
  std::vector<int> rows;
  for (int i = 0; i < int(pane->destinations().size()); ++i)
    if (i == pane->selectedIndex() || pane->regionAt(i)->targetOverlayColor()) rows.push_back(i);
  return rows;
}

// The real home page in the entry's root, driven as a user drives it: Tools from the sidebar,
// then each of its settings pages pushed and left again by its back button, back and forth.
TEST(HomeSidebar, PagesPushedUnderToolsLeaveOneSidebarRowHighlighted) {
  entry::ScreensFixture fixture;
  entry::seedEntryPage(fixture, entry::EntryPage::home);
  auto root = entry::makeEntryRoot(fixture, entry::EntryPage::home, false);
  root->resize(entry::kHomeSize);
  root->show();
  root->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  const auto settle = [] { korvel::testing::processEventsUntil([] { return false; }, 400ms); };
  settle();
  auto* home = dynamic_cast<HomePage*>(root->home());
  ASSERT_NE(home, nullptr);
  brisel::SidebarPane* pane = home->sidebarContainer()->sidebar()->pane();
  const auto rowOf = [&](const QString& label) {
    for (int i = 0; i < int(pane->destinations().size()); ++i)
      if (pane->destinations()[std::size_t(i)].label == label) return i;
    return -1;
  };
  const int tools = rowOf(QStringLiteral("Tools"));
  ASSERT_GE(tools, 0);
  brisel::PressRegion* toolsRow = pane->regionAt(tools);
  QTest::mouseMove(toolsRow, toolsRow->rect().center());
  QTest::mouseClick(toolsRow, Qt::LeftButton, {}, toolsRow->rect().center());
  settle();
  ASSERT_EQ(home->shownLabel(), PageLabel::tools);
  QWidget* page = home->pageOf(PageLabel::tools);
  auto* view = dynamic_cast<ToolsView*>(page);
  if (!view) view = brisel::childOfType<ToolsView>(page);
  ASSERT_NE(view, nullptr);
  const auto rowTitled = [](QWidget* section, const QString& title) -> ListItem* {
    for (ListItem* row : brisel::childrenOfType<ListItem>(section))
      for (EmojiText* text : brisel::childrenOfType<EmojiText>(row))
        if (text->text() == title) return row;
    return nullptr;
  };
  brisel::Navigator* navigator = home->navigatorOf(PageLabel::tools);
  ASSERT_NE(navigator, nullptr);
  for (const char* title : {"Theme", "Hotkey management", "Theme", "General", "Backup and restore"}) {
    SCOPED_TRACE(title);
    ListItem* row = rowTitled(view->settingsSection(), QString::fromUtf8(title));
    ASSERT_NE(row, nullptr);
    QWidget* target = row;
    QPoint at = row->rect().center();
    while (QWidget* child = target->childAt(at)) {
      at = child->mapFrom(target, at);
      target = child;
    }
    QTest::mouseMove(target, at);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return navigator->depth() == 2; }, 3s));
    // On a real display the focused widget of the page goes with the push and focus falls to
    // the first sidebar row: no keyboard moved it, so it shows nothing.
    pane->regionAt(0)->setFocus(Qt::OtherFocusReason);
    settle();
    EXPECT_EQ(highlightedRows(pane), std::vector<int>{tools}) << "with the page pushed";
    QTest::keyClick(home, Qt::Key_Back);
    ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return navigator->depth() == 1; }, 3s));
    settle();
    EXPECT_EQ(highlightedRows(pane), std::vector<int>{tools}) << "back on Tools";
  }
}

}  // namespace
}  // namespace korvel::screens
