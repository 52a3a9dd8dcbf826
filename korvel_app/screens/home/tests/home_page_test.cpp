// The home page in the kit root over fixture state, driven with real clicks and keys: pages
// built when first shown and kept alive, told when they are not shown, and the back request.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvel::screens
