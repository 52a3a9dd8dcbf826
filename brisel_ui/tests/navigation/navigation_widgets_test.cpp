#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/navigation/navigation_bar.h"
#include "brisel_ui/navigation/navigation_sidebar.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/controls/segmented_control.h"
#include "brisel_ui/navigation/bar_item_presence_view.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/overlays/sheets.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

class NavigationWidgetsTest : public ::testing::Test {
 protected:
  void run(milliseconds ms) {
    for (milliseconds t{0}; t < ms; t += milliseconds(16)) manual.clock.advance(milliseconds(16));
  }
  test::ManualFrames manual;
  QWidget window;
};

TEST_F(NavigationWidgetsTest, PlainBarIndicatorsGrowInAndOutAndTapsAlwaysReport) {
  auto* bar = new NavigationBar(&window);
  bar->setDestinations({{glyphs::search(), QStringLiteral("A")}, {glyphs::edit(), QStringLiteral("B")}});
  bar->setSelectedIndex(0);
  bar->setBottomPadding(20);
  std::vector<int> taps;
  bar->setOnSelected([&](int i) { taps.push_back(i); });
  bar->setGeometry(0, 0, 400, bar->sizeHint().height());
  test::showOffscreen(window);
  EXPECT_EQ(bar->sizeHint().height(), 100) << "the safe area adds below the 80-high row";
  EXPECT_EQ(bar->indicatorAt(0), 1) << "the first build shows the state without animating";
  bar->setSelectedIndex(1);
  run(milliseconds(250));
  EXPECT_GT(bar->indicatorAt(1), 0);
  EXPECT_LT(bar->indicatorAt(1), 1);
  EXPECT_NEAR(bar->indicatorAt(0) + bar->indicatorAt(1), 1, 1e-9);
  run(milliseconds(300));
  EXPECT_EQ(bar->indicatorAt(1), 1);
  EXPECT_EQ(bar->indicatorAt(0), 0);
  bar->regionAt(1)->activate();
  bar->regionAt(0)->activate();
  EXPECT_EQ(taps, (std::vector<int>{1, 0}));
  bar->setSelectedIndex(7);  // outside the list: nothing selected
  run(milliseconds(600));
  EXPECT_EQ(bar->indicatorAt(0) + bar->indicatorAt(1), 0);
}

TEST_F(NavigationWidgetsTest, PlainBarChangesAtOnceUnderReducedMotion) {
  auto* bar = new NavigationBar(&window);
  bar->setDestinations({{glyphs::search(), QStringLiteral("A")}, {glyphs::edit(), QStringLiteral("B")}});
  bar->setSelectedIndex(0);
  test::showOffscreen(window);
  manual.frames.setReducedMotion(true);
  bar->setSelectedIndex(1);
  run(milliseconds(32));
  EXPECT_EQ(bar->indicatorAt(1), 1);
  EXPECT_EQ(bar->indicatorAt(0), 0);
}

TEST_F(NavigationWidgetsTest, SegmentedThumbSlidesAndTheSelectedSegmentDoesNothing) {
  auto* control = new SegmentedControl(&window);
  control->setSegments({{"a", "A"}, {"b", "B"}, {"c", "C"}});
  control->setGeometry(0, 0, 308, 44);
  std::vector<QString> changes;
  control->setOnChanged([&](const QString& v) { changes.push_back(v); });
  test::showOffscreen(window);
  EXPECT_TRUE(control->thumbRect().isEmpty()) << "no matching value: no thumb";
  EXPECT_TRUE(control->regionAt(0)->hasAction());
  control->setValue("a");
  run(milliseconds(300));
  EXPECT_EQ(control->thumbRect(), QRectF(4, 4, 100, 36));
  control->setValue("c");
  run(milliseconds(100));
  EXPECT_GT(control->thumbAlignment(), -1);
  EXPECT_LT(control->thumbAlignment(), 1);
  run(milliseconds(200));
  EXPECT_EQ(control->thumbRect(), QRectF(204, 4, 100, 36));
  EXPECT_FALSE(control->regionAt(2)->hasAction());
  control->regionAt(0)->activate();
  EXPECT_EQ(changes, std::vector<QString>{"a"});
  control->setSegments({{"only", "Only"}});
  control->setValue("only");
  EXPECT_EQ(control->thumbRect(), QRectF(4, 4, 300, 36)) << "one segment fills the track";
}

TEST_F(NavigationWidgetsTest, SidebarWidthsPillAndTooltips) {
  auto* sidebar = new NavigationSidebar(&window);
  sidebar->setDestinations({{glyphs::search(), QStringLiteral("Home")},
                            {glyphs::edit(), QStringLiteral("A label far too long to fit in the extended rail")},
                            {glyphs::check(), QStringLiteral("C")},
                            {glyphs::alert(), QStringLiteral("D")}});
  sidebar->setSelectedIndex(0);
  sidebar->setWindowControlsClearance({78, 32});
  bool toggled = false;
  sidebar->setOnToggle([&] { toggled = true; });
  test::showOffscreen(window);
  sidebar->setGeometry(0, 0, sidebar->sizeHint().width(), 500);
  EXPECT_EQ(sidebar->sizeHint().width(), 78);
  EXPECT_EQ(sidebar->pane()->toggleRegion()->geometry().top(), 36 + 2);
  EXPECT_FALSE(sidebar->pane()->tooltipAt(0).isEmpty()) << "collapsed rows always have a tooltip";
  const QRectF rest = sidebar->pane()->pillRect();
  EXPECT_EQ(rest.height(), 16);
  sidebar->setSelectedIndex(3);
  run(milliseconds(100));
  const QRectF moving = sidebar->pane()->pillRect();
  EXPECT_EQ(moving.top(), rest.top()) << "the trailing end waits";
  EXPECT_GT(moving.height(), 16) << "the leading end runs ahead";
  run(milliseconds(300));
  EXPECT_NEAR(sidebar->pane()->pillRect().top(), rest.top() + 3 * (40 + 4), 1e-6);
  sidebar->pane()->toggleRegion()->activate();
  EXPECT_TRUE(toggled);
  sidebar->setExtended(true);
  run(milliseconds(300));
  EXPECT_EQ(sidebar->progress(), 1);
  EXPECT_EQ(sidebar->sizeHint().width(), 220);
  EXPECT_TRUE(sidebar->pane()->tooltipAt(0).isEmpty()) << "a label that fits needs none";
  EXPECT_FALSE(sidebar->pane()->tooltipAt(1).isEmpty());
  sidebar->setSelectedIndex(9);
  EXPECT_TRUE(sidebar->pane()->pillRect().isEmpty());
}

// A window that learns its width after its first frame gives the shown sidebar its extension
// before the sidebar was ever drawn: it takes it at once, as nobody saw it narrower. Once
// drawn, a change slides.
TEST_F(NavigationWidgetsTest, TheExtensionGivenBeforeTheSidebarIsDrawnIsTakenAtOnce) {
  auto* sidebar = new NavigationSidebar(&window);
  sidebar->setDestinations({{glyphs::search(), QStringLiteral("Home")}, {glyphs::edit(), QStringLiteral("B")}});
  sidebar->setOnToggle([] {});
  sidebar->hide();
  test::showOffscreen(window);
  // Shown with the window's content once its width is known, and told its extension at once.
  sidebar->show();
  ASSERT_TRUE(sidebar->isVisible());
  sidebar->setExtended(true);
  EXPECT_EQ(sidebar->progress(), 1);
  EXPECT_EQ(sidebar->width(), 220);

  test::settle();
  sidebar->setExtended(false);
  run(milliseconds(100));
  EXPECT_GT(sidebar->progress(), 0);
  EXPECT_LT(sidebar->progress(), 1) << "a drawn sidebar slides";
  run(milliseconds(300));
  EXPECT_EQ(sidebar->progress(), 0);
  EXPECT_EQ(sidebar->width(), 48) << "the collapsed rail";
}

TEST_F(NavigationWidgetsTest, SidebarRowsFollowTheTextScale) {
  auto* measure = new MeasureScope(&window, std::make_shared<Measure>(1.0));
  auto* sidebar = new NavigationSidebar(&window);
  sidebar->setDestinations({{glyphs::search(), QStringLiteral("Home")}, {glyphs::edit(), QStringLiteral("Tools")}});
  sidebar->setSelectedIndex(1);
  test::showOffscreen(window);
  sidebar->setGeometry(0, 0, sidebar->sizeHint().width(), 500);
  test::settle();
  const int atOne = sidebar->pane()->regionAt(1)->height();
  const double pillAtOne = sidebar->pane()->pillRect().top();
  measure->setValue(std::make_shared<Measure>(1.25));
  test::settle();
  EXPECT_GT(sidebar->pane()->regionAt(0)->height(), atOne) << "taller rows for larger text";
  const QRect first = sidebar->pane()->regionAt(0)->geometry();
  EXPECT_NEAR(sidebar->pane()->regionAt(1)->geometry().top() - first.top(), first.height() + 4, 1)
      << "the second row moves down with the first";
  EXPECT_GT(sidebar->pane()->pillRect().top(), pillAtOne) << "the pill stays on the selected row";
}

// A tap that sets the destinations again (the page it shows changes what the rail lists) makes
// new rows under a pointer that stays put: only a row the pointer is over may show its hover.
// How wide the label's ink is in a row's picture: the dark columns after the glyph.
int labelInkWidth(PressRegion* row) {
  const QImage image = row->grab().toImage();
  const int from = int(std::ceil(12 + 24 + 6 * image.devicePixelRatio()));
  int first = -1;
  int last = -1;
  for (int x = from; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (qGray(image.pixel(x, y)) < 128 && qAlpha(image.pixel(x, y)) > 128) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return first < 0 ? 0 : last - first + 1;
}

// The extended rail's labels grow with the text, as its rows do.
TEST_F(NavigationWidgetsTest, ExtendedSidebarLabelsFollowTheTextScale) {
  auto* measure = new MeasureScope(&window, std::make_shared<Measure>(1.0));
  auto* sidebar = new NavigationSidebar(&window);
  sidebar->setDestinations({{glyphs::search(), QStringLiteral("Home")}, {glyphs::edit(), QStringLiteral("Tools")}});
  sidebar->setExtended(true);
  test::showOffscreen(window);
  sidebar->setGeometry(0, 0, sidebar->sizeHint().width(), 500);
  test::settle();
  const int atOne = labelInkWidth(sidebar->pane()->regionAt(1));
  ASSERT_GT(atOne, 10) << "the label is drawn";
  measure->setValue(std::make_shared<Measure>(1.25));
  test::settle();
  EXPECT_GT(labelInkWidth(sidebar->pane()->regionAt(1)), atOne * 1.15) << "a label 25 % larger";
}

TEST_F(NavigationWidgetsTest, RowsMadeAgainUnderThePointerShowNoHoverWhereItIsNot) {
  QWidget top;
  auto* sidebar = new NavigationSidebar(&top);
  const std::vector<SidebarDestination> rows{{glyphs::search(), QStringLiteral("Home")},
                                             {glyphs::edit(), QStringLiteral("Profiles")},
                                             {glyphs::check(), QStringLiteral("Tools")}};
  sidebar->setDestinations(rows);
  sidebar->setOnDestinationSelected([&](int index) {
    sidebar->setDestinations(rows);
    sidebar->setSelectedIndex(index);
  });
  top.resize(400, 400);
  top.show();
  QApplication::setActiveWindow(&top);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
  sidebar->setGeometry(0, 0, sidebar->sizeHint().width(), 400);
  test::settle();
  PressRegion* home = sidebar->pane()->regionAt(0);
  const QPoint at = home->rect().center();
  QCursor::setPos(home->mapToGlobal(at));
  QTest::mouseMove(home, at);
  QTest::mouseClick(home, Qt::LeftButton, {}, at);
  test::settle();
  ASSERT_EQ(sidebar->pane()->selectedIndex(), 0);
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    PressRegion* row = sidebar->pane()->regionAt(i);
    EXPECT_FALSE(row->states().hovered) << "the pointer is over the first row";
    EXPECT_FALSE(row->targetOverlayColor());
  }
}

TEST_F(NavigationWidgetsTest, SidebarDestinationsScrollUnderTheToggle) {
  auto* sidebar = new NavigationSidebar(&window);
  std::vector<SidebarDestination> many;
  for (int i = 0; i < 30; ++i) many.push_back({glyphs::search(), QStringLiteral("Row %1").arg(i)});
  sidebar->setDestinations(std::move(many));
  sidebar->setSelectedIndex(0);
  test::showOffscreen(window);
  sidebar->setGeometry(0, 0, sidebar->sizeHint().width(), 400);
  QScrollArea* view = sidebar->pane()->destinationsView();
  QScrollBar* bar = view->verticalScrollBar();
  EXPECT_EQ(view->geometry().top(), 4 + 44 + 8) << "below the toggle row and its gap";
  EXPECT_EQ(view->geometry().bottom() + 1, 400 - 4);
  EXPECT_EQ(bar->maximum(), 30 * 44 - view->viewport()->height());
  EXPECT_FALSE(bar->isVisible()) << "the rail shows no scrollbar";
  const QRectF pillBefore = sidebar->pane()->pillRect();
  const QPoint over = view->viewport()->rect().center();
  QWheelEvent wheel(QPointF(over), QPointF(view->viewport()->mapToGlobal(over)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &wheel);
  EXPECT_GT(bar->value(), 0) << "the wheel scrolls the destinations";
  EXPECT_NEAR(sidebar->pane()->pillRect().top(), pillBefore.top() - bar->value(), 1e-6) << "the pill moves with its row";
  EXPECT_EQ(sidebar->pane()->toggleRegion()->geometry().top(), 4 + 2) << "the toggle stays";
  bar->setValue(bar->maximum());
  const QRect last = sidebar->pane()->regionAt(29)->geometry().translated(
      sidebar->pane()->regionAt(29)->parentWidget()->mapTo(view->viewport(), QPoint(0, 0)));
  EXPECT_TRUE(view->viewport()->rect().contains(last)) << "the last destination can be reached";
}

TEST_F(NavigationWidgetsTest, SidebarOverlayCopyOpensReportsAndCloses) {
  window.resize(800, 600);
  auto* sidebar = new NavigationSidebar(&window);
  sidebar->setDestinations({{glyphs::search(), QStringLiteral("A")}, {glyphs::edit(), QStringLiteral("B")}});
  std::vector<int> chosen;
  sidebar->setOnDestinationSelected([&](int i) { chosen.push_back(i); });
  test::showOffscreen(window);
  sidebar->setGeometry(0, 0, 48, 600);
  sidebar->toggle();
  run(milliseconds(300));
  EXPECT_EQ(sidebar->overlayProgress(), 1);
  EXPECT_EQ(sidebar->progress(), 0) << "the inline pane stays collapsed";
  sidebar->overlayPane()->regionAt(1)->activate();
  EXPECT_EQ(chosen, std::vector<int>{1});
  run(milliseconds(300));
  test::settle();
  EXPECT_EQ(sidebar->overlayProgress(), std::nullopt);
  sidebar->toggle();
  run(milliseconds(100));
  sidebar->setOnToggle([] {});  // the owner takes over: the copy goes at once
  EXPECT_EQ(sidebar->overlayProgress(), std::nullopt);
}

// A box of a fixed preferred height.
class Block final : public QWidget {
 public:
  explicit Block(int height) : _height(height) {}
  QSize sizeHint() const override { return {200, _height}; }

 private:
  int _height;
};

TEST_F(NavigationWidgetsTest, InAModalSheetTheScaffoldIsAToolBarOverItsBodyAndFitsItsContent) {
  auto* host = new QWidget(&window);
  host->setGeometry(0, 0, 500, 600);
  auto* sheet = new SheetProvider(host, {SheetType::formSheet});
  auto* scaffold = new BriselScaffold(host);
  scaffold->setBar(new ScaffoldBar(false));
  scaffold->setHeader(new Block(40));
  scaffold->setBody(new Block(200));
  scaffold->setSheetFooter(new Block(50));
  scaffold->setFloatingBar(new Block(56));
  test::showOffscreen(window);
  scaffold->setGeometry(0, 0, 500, 600);
  test::settle();

  EXPECT_TRUE(scaffold->fitsContent());
  EXPECT_TRUE(scaffold->hasHeightForWidth());
  EXPECT_EQ(scaffold->heightForWidth(500), 68 + 40 + 200 + 50) << "tool bar, header, body and footer";
  auto* bar = childOfType<ScaffoldBar>(scaffold);
  EXPECT_TRUE(bar->isSheetToolBar());
  EXPECT_EQ(bar->geometry(), QRect(0, 0, 500, 68)) << "68 high whatever the view's padding";
  EXPECT_EQ(scaffold->bodyHost()->geometry().top(), 68 + 40) << "the header sits right under the tool bar";
  EXPECT_EQ(scaffold->bodyHost()->geometry().bottom() + 1, 600 - 50) << "the footer goes under the body";
  EXPECT_TRUE(
              dynamic_cast<SheetOverhangLift*>(scaffold->floatingBarPresence()->parentWidget()))
      << "the foot rides on the sheet's overhang lift";
  EXPECT_EQ(scaffold->floatingBarPresence()->state().kind(), PresenceKind::foot);

  // Without a header the body runs under the tool bar and starts its content below it.
  scaffold->setHeader(nullptr);
  double seenBar = -1;
  auto* reader = new test::Reader(nullptr, [&](ScopeWatcher& w) { seenBar = FloatingBarScope::of(w); });
  scaffold->setBody(reader);
  test::settle();
  EXPECT_EQ(scaffold->bodyHost()->geometry().top(), 0);
  EXPECT_EQ(seenBar, 68);

  // A sheet that does not fit its content: the page fills it.
  new SheetOverhangScope(host, SheetOverhang{std::make_shared<OverhangNotifier>(0.0), false});
  EXPECT_FALSE(scaffold->fitsContent());

  // Out of the sheet: a page again, its bar floating over the top and its foot on the page.
  sheet->setValue({SheetType::page});
  test::settle();
  EXPECT_FALSE(bar->isSheetToolBar());
  EXPECT_EQ(scaffold->floatingBarPresence()->parentWidget(), scaffold);
  EXPECT_EQ(scaffold->sizeHint(), scaffold->QWidget::sizeHint());
}

// Content scrolled under a page's bar or a sheet's tool bar: the band where the title and the
// actions lie paints the bar's colour alone, and the content shows only where the bar fades.
TEST_F(NavigationWidgetsTest, ContentScrolledUnderTheBarNeverShowsThroughItsTitleAndActions) {
  for (const bool inSheet : {false, true}) {
    QWidget page;
    auto* host = new QWidget(&page);
    host->setGeometry(0, 0, 500, 600);
    if (inSheet) new SheetProvider(host, {SheetType::formSheet});
    auto* scaffold = new BriselScaffold(host);
    auto* bar = new ScaffoldBar(false);
    scaffold->setBar(bar);
    auto* scroll = new QScrollArea;
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::red);
    content->setPalette(palette);
    content->setFixedSize(480, 3000);
    scroll->setWidget(content);
    scaffold->setBody(scroll);
    test::showOffscreen(page, {500, 600});
    scaffold->setGeometry(0, 0, 500, 600);
    test::settle();
    const QPoint inside = scroll->viewport()->rect().center();
    QWheelEvent wheel(inside, scroll->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    test::settle();
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0) << "the wheel scrolled the content under the bar";

    const QImage shown = scaffold->grab().toImage();
    const int band = bar->geometry().bottom() + 1 - 16;
    int showingThrough = 0;
    for (int y = 0; y < band; ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (const QRgb px = shown.pixel(x, y); qRed(px) - qGreen(px) > 24) ++showingThrough;
    EXPECT_EQ(showingThrough, 0) << (inSheet ? "sheet" : "page") << ": pixels of the content in the bar's band";
    const QRgb belowBand = shown.pixel(shown.width() / 2, bar->geometry().bottom() + 24);
    EXPECT_GT(qRed(belowBand) - qGreen(belowBand), 24) << "the content shows again below the bar";
  }
}

TEST_F(NavigationWidgetsTest, AFormSheetCardTakesTheHeightOfTheScaffoldInIt) {
  auto* sheet = new FormSheetRoute(&window);
  auto* scaffold = new BriselScaffold;
  scaffold->setBar(new ScaffoldBar(false));
  scaffold->setBody(new Block(180));
  sheet->setContent(scaffold);
  test::showOffscreen(window, {900, 800});
  sheet->setGeometry(window.rect());
  sheet->holdAt(1);
  test::settle();
  EXPECT_NEAR(sheet->cardRect().height(), 180, 1) << "sized to its content, not to the window";
}

TEST_F(NavigationWidgetsTest, ScaffoldPublishesItsInsets) {
  auto* scaffold = new BriselScaffold(&window);
  scaffold->setViewPadding({.top = 28});
  scaffold->setBar(new ScaffoldBar(false));
  std::optional<double> seenTop;
  double seenBar = -1, seenBottom = -1;
  auto* reader = new test::Reader(nullptr, [&](ScopeWatcher& w) {
    seenBar = FloatingBarScope::of(w);
    seenTop = TopInsetScope::of(w);
    seenBottom = BottomInsetScope::of(w);
  });
  scaffold->setBody(reader);
  scaffold->setGeometry(0, 0, 600, 500);
  test::showOffscreen(window);
  test::settle();
  EXPECT_EQ(seenBar, 100);
  EXPECT_EQ(seenTop, std::nullopt);
  EXPECT_EQ(seenBottom, 0);
  auto* floating = new QWidget;
  scaffold->setFloatingBar(floating);
  scaffold->setFloatingBarHidden(true);
  test::settle();
  EXPECT_EQ(seenBottom, 64) << "room is kept even while the floating bar is hidden";
  EXPECT_FALSE(floating->isVisible());
  auto* header = new QWidget;
  header->setFixedHeight(40);
  scaffold->setHeader(header);
  test::settle();
  EXPECT_EQ(seenBar, 0);
  EXPECT_EQ(seenTop, 0);
  EXPECT_EQ(header->geometry().top(), 100) << "the header sits directly under the bar";
}

TEST_F(NavigationWidgetsTest, AppBarLeadingBoxAndEdgeGap) {
  auto* bar = new AppBar(&window);
  bar->setLeading(new QWidget);
  bar->setTitle(QStringLiteral("Title"));
  auto* gap = new ActionEdgeGap;
  bar->setActions({gap});
  bar->setTopPadding(28);
  test::showOffscreen(window);
  EXPECT_EQ(bar->sizeHint().height(), 72 + 28) << "an empty bar still takes the toolbar and the inset";
  EXPECT_EQ(bar->leadingWidth(), tonalExtentOf(TonalButtonSize::bar) + 40);
  EXPECT_EQ(gap->gap(), 8);
}

// An action whose size hint grows (a button that gains a label) is laid out again at its new
// width, still ending at the bar's edge.
TEST_F(NavigationWidgetsTest, AppBarGivesAGrowingActionItsRoom) {
  struct Growing final : QWidget {
    QSize hint{40, 40};
    QSize sizeHint() const override { return hint; }
  };
  auto* bar = new AppBar(&window);
  auto* action = new Growing;
  bar->setActions({action});
  bar->setGeometry(0, 0, 600, 72);
  test::showOffscreen(window);
  EXPECT_EQ(action->geometry(), QRect(560, 16, 40, 40));
  action->hint = QSize(120, 40);
  action->updateGeometry();
  test::settle();
  EXPECT_EQ(action->geometry(), QRect(480, 16, 120, 40));
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

TEST_F(NavigationWidgetsTest, AnActionButtonIgnoresPressesWhileLoading) {
  int presses = 0;
  auto* action = new AppBarActionButton({.glyph = glyphs::search(), .onPressed = std::make_shared<const std::function<void()>>([&] { ++presses; })}, &window);
  test::showOffscreen(window);
  action->button()->activate();
  EXPECT_EQ(presses, 1);
  IconButtonData loading = action->data();
  loading.isLoading = true;
  action->setData(loading);
  EXPECT_TRUE(action->showsSpinner());
  action->button()->activate();
  EXPECT_EQ(presses, 1);
  loading.isLoading = false;
  action->setData(loading);
  EXPECT_FALSE(action->showsSpinner());
  action->button()->activate();
  EXPECT_EQ(presses, 2);
}

}  // namespace
}  // namespace brisel

#include <QScrollArea>
#include <QScrollBar>

namespace brisel {
namespace {

TEST_F(NavigationWidgetsTest, KeyboardFocusUnderTheBarScrollsClearOfIt) {
  auto* before = new QWidget(&window);
  before->setFocusPolicy(Qt::StrongFocus);
  before->setGeometry(0, 0, 10, 10);
  auto* scaffold = new BriselScaffold(&window);
  scaffold->setBar(new ScaffoldBar(false));
  auto* area = new QScrollArea;
  auto* content = new QWidget;
  content->resize(380, 1000);
  auto* target = new QWidget(content);
  target->setFocusPolicy(Qt::StrongFocus);
  target->setGeometry(0, 500, 100, 40);
  area->setWidget(content);
  area->setFrameShape(QFrame::NoFrame);
  area->setFocusPolicy(Qt::NoFocus);
  scaffold->setBody(area);
  scaffold->setGeometry(0, 0, 400, 300);
  test::showOffscreen(window, {400, 300});
  area->verticalScrollBar()->setValue(470);  // the target's top 30 below the window's, under the bar
  before->setFocus();
  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), target);
  test::settle();
  QCoreApplication::processEvents();
  EXPECT_EQ(target->mapTo(&window, QPoint(0, 0)).y(), 72) << "its top meets the bar's bottom edge";
  // Focus by pointer never scrolls.
  area->verticalScrollBar()->setValue(470);
  before->setFocus();
  QTest::mouseClick(before, Qt::LeftButton);
  target->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
  EXPECT_EQ(area->verticalScrollBar()->value(), 470);
}

}  // namespace
}  // namespace brisel

#include "brisel_ui/core/view_scope.h"

namespace brisel {
namespace {

TEST_F(NavigationWidgetsTest, PushedPagesKeepTheBarClearOfTheWindowControls) {
  new ViewScope(&window, ViewFacts{.size = {800, 600}, .isMobile = false, .windowControls = {78, 32}});
  auto* bar = new ScaffoldBar(false, &window);
  bar->setContent(new QWidget);
  bar->setGeometry(0, 0, 400, 88);
  test::showOffscreen(window);
  test::settle();
  EXPECT_EQ(bar->content()->geometry().left(), 0) << "the home route is not shifted";
  bar->setRoute(true, false, true);
  EXPECT_EQ(bar->content()->geometry().left(), 78);
  bar->setRoute(false, false, true);
  EXPECT_EQ(bar->content()->geometry().left(), 0) << "a translucent route is not shifted";
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

TEST_F(NavigationWidgetsTest, ReplacingDestinationsFromATapIsSafe) {
  auto* bar = new NavigationBar(&window);
  const std::vector<NavigationDestination> two{{glyphs::search(), QStringLiteral("A")},
                                               {glyphs::edit(), QStringLiteral("B")}};
  bar->setDestinations(two);
  int taps = 0;
  bar->setOnSelected([&](int) {
    ++taps;
    bar->setDestinations(two);
  });
  test::showOffscreen(window);
  bar->regionAt(0)->activate();
  test::settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(bar->count(), 2);
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

TEST_F(NavigationWidgetsTest, AppBarClearanceStartsContentBelowTheBar) {
  auto* scaffold = new BriselScaffold(&window);
  scaffold->setViewPadding({.top = 28});
  scaffold->setBar(new ScaffoldBar(false));
  auto* clearance = new AppBarClearance;
  double seen = -1;
  clearance->setChild(new test::Reader(nullptr, [&](ScopeWatcher& w) { seen = FloatingBarScope::of(w); }));
  scaffold->setBody(clearance);
  scaffold->setGeometry(0, 0, 400, 300);
  test::showOffscreen(window);
  test::settle();
  EXPECT_EQ(clearance->topPadding(), 100);
  EXPECT_EQ(seen, 0) << "nothing scrolls under the bar";
}

}  // namespace
}  // namespace brisel
