// The traffic speed and outbound mode cards over the application's container with a fake
// core, driven with real input: what they show of the traffic buffer, the chart against its
// floor, the densities, and mode taps through the setup action.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QScrollArea>
#include <QTest>
#include <chrono>
#include <memory>
#include <vector>

#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/shapes/material_shapes.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "korvel_app/core/method.h"
#include "korvel_app/l10n/labels.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/dashboard/dashboard_grid.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_fade.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_segments.h"
#include "korvel_app/screens/dashboard/widgets/outbound_mode_card.h"
#include "korvel_app/screens/dashboard/widgets/traffic_speed_card.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "brisel_ui/controls/card.h"

namespace korvel::screens {
namespace dashboard_cards_test {

using models::Mode;
using models::Traffic;

class DashboardCardsTest : public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    entry::seedDashboard(fixture);
  }

  template <class W>
  W* place(W* widget, QSize size, DashboardDensityValue density = {DashboardDensity::standard, 1}) {
    auto* holder = new QWidget(root.home());
    holder->setGeometry(root.home()->rect());
    new DashboardDensityScope(holder, density);
    widget->setParent(holder);
    widget->setGeometry(QRect(QPoint(20, 20), size));
    holder->show();
    widget->show();
    settle();
    return widget;
  }
  static void settle() { korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(20)); }

  void addSamples(const std::vector<Traffic>& samples) {
    for (const Traffic& sample : samples) fixture.container().read(providers::trafficsProvider.notifier())->add(sample);
    settle();
  }
  void setTotal(Traffic total) {
    fixture.container().read(providers::totalTrafficProvider.notifier())->setValue(total);
    settle();
  }
  Mode mode() { return fixture.container().read(providers::patchClashConfigProvider).mode; }
  static void click(DashboardConnectedButton* segment) {
    QTest::mouseClick(segment->surface(), Qt::LeftButton, {}, segment->surface()->rect().center());
    settle();
  }

  entry::ScreensFixture fixture;
};

TEST_F(DashboardCardsTest, TheGridAndTheListShowTheseCardsInTheirCells) {
  using Cell = detail::DesktopDashboard::Cell;
  auto* grid = place(new detail::DesktopDashboard(fixture.container(), 4, 16), {1200, 800});
  auto* upload = dynamic_cast<SpeedCard*>(grid->cell(Cell::uploadSpeed));
  auto* download = dynamic_cast<SpeedCard*>(grid->cell(Cell::downloadSpeed));
  ASSERT_NE(upload, nullptr);
  ASSERT_NE(download, nullptr);
  EXPECT_EQ(upload->direction(), TrafficDirection::upload);
  EXPECT_EQ(download->direction(), TrafficDirection::download);
  EXPECT_NE(dynamic_cast<OutboundModeBar*>(grid->cell(Cell::outboundMode)), nullptr);
  std::unique_ptr<QWidget> speed(makeDashboardCard(models::DashboardWidget::networkSpeed, fixture.container()));
  std::unique_ptr<QWidget> mode(makeDashboardCard(models::DashboardWidget::outboundMode, fixture.container()));
  EXPECT_NE(dynamic_cast<NetworkSpeedCard*>(speed.get()), nullptr);
  EXPECT_NE(dynamic_cast<OutboundModeCard*>(mode.get()), nullptr);
}

TEST_F(DashboardCardsTest, ASpeedCardShowsTheNewestSampleThePeakOfItsDirectionAndTheTotal) {
  auto* download = place(new SpeedCard(fixture.container(), TrafficDirection::download), {300, 208});
  auto* upload = place(new SpeedCard(fixture.container(), TrafficDirection::upload), {300, 208});
  EXPECT_EQ(download->figure()->valueText(), "0");
  EXPECT_EQ(download->figure()->unitText(), "B/s");
  EXPECT_EQ(download->peakText(), "Peak 0 B/s");
  EXPECT_EQ(download->totalText(), "Total 0 B");

  addSamples({{.up = 0, .down = 0}, {.up = 300, .down = 2048}, {.up = 1536, .down = 0}});
  setTotal({.up = 5 * 1024 * 1024, .down = 1536});
  EXPECT_EQ(download->peakText(), "Peak 2 KB/s");
  EXPECT_EQ(download->figure()->valueText(), "0") << "the newest sample, not the peak";
  EXPECT_EQ(download->totalText(), "Total 1.5 KB");
  EXPECT_EQ(upload->figure()->valueText(), "1.5");
  EXPECT_EQ(upload->figure()->unitText(), "KB/s");
  EXPECT_EQ(upload->totalText(), "Total 5 MB");
  EXPECT_EQ(upload->chart()->series().raw().back(), 1536);

  // One more sample shifts the chart's window by one instead of rebuilding it.
  const std::vector<double> before = upload->chart()->series().raw();
  addSamples({{.up = 700, .down = 0}});
  const std::vector<double>& after = upload->chart()->series().raw();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin() + 1, before.end(), after.begin()));
  EXPECT_EQ(after.back(), 700);

  // Stopping empties the buffer and the totals.
  fixture.container().read(providers::trafficsProvider.notifier())->clear();
  setTotal({});
  EXPECT_EQ(upload->figure()->valueText(), "0");
  EXPECT_EQ(upload->peakText(), "Peak 0 B/s");
  EXPECT_EQ(upload->totalText(), "Total 0 B");
}

// The highest row the chart paints on, from the top; its height when it paints nothing.
int topOfChart(QWidget* chart) {
  QImage image(chart->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  chart->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  if (qEnvironmentVariableIsSet("KORVEL_DEBUG_CHART")) image.save("/tmp/chart.png");
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 40) return y;
  return image.height();
}

TEST_F(DashboardCardsTest, TheChartLiesAlongTheBottomAndAQuietLinkStaysLowAgainstItsFloor) {
  struct Case {
    DashboardDensity density;
    int chartHeight;
    brisel::AppTextStyle figure;
  };
  for (const Case& c : {Case{DashboardDensity::standard, 88, brisel::AppTextStyle::display},
                        Case{DashboardDensity::compact, 62, brisel::AppTextStyle::largeTitle}}) {
    auto* card = place(new SpeedCard(fixture.container(), TrafficDirection::download), {300, 200}, {c.density, 1});
    const QRect chart = card->chart()->geometry();
    EXPECT_EQ(chart.height(), c.chartHeight);
    EXPECT_EQ(chart.left(), -3);
    EXPECT_EQ(chart.width(), 306);
    EXPECT_EQ(chart.bottom() + 1, 203) << "3 beyond the bottom edge";
    EXPECT_EQ(card->figure()->valueStyle(), c.figure);
  }
  auto* card = place(new SpeedCard(fixture.container(), TrafficDirection::download), {300, 208});
  EXPECT_GE(topOfChart(card->chart()), 86) << "an empty buffer draws a flat line at the bottom";
  addSamples(std::vector<Traffic>(30, Traffic{.up = 0, .down = 1024}));
  const int quiet = topOfChart(card->chart());
  EXPECT_GT(quiet, 88 * 3 / 4) << "1 KB/s against 8 KB/s stays in the lowest quarter";
  addSamples(std::vector<Traffic>(30, Traffic{.up = 0, .down = 1024 * 1024}));
  EXPECT_LT(topOfChart(card->chart()), 10) << "a busy link fills the chart";

  // The area fills below the line, and the card's rounded corners cut it.
  QImage picture(card->chart()->size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  card->chart()->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  const QPoint inCard = card->chart()->mapFrom(card, QPoint(card->width() / 2, card->height() - 4));
  EXPECT_GT(qAlpha(picture.pixel(inCard)), 20);
  const QPoint corner = card->chart()->mapFrom(card, QPoint(2, card->height() - 2));
  EXPECT_EQ(qAlpha(picture.pixel(corner)), 0) << "outside the rounded corner";
  const QPoint belowCard = card->chart()->mapFrom(card, QPoint(card->width() / 2, card->height() + 1));
  EXPECT_EQ(qAlpha(picture.pixel(belowCard)), 0) << "the overhang below the card";
}

TEST_F(DashboardCardsTest, TheNetworkCardShowsBothDirectionsInTilesOfAtLeastTheirWidthOver145) {
  auto* card = place(new NetworkSpeedCard(fixture.container()), {440, 300}, {DashboardDensity::mobile, 1});
  addSamples({{.up = 2048, .down = 1536}});
  setTotal({.up = 1024, .down = 3 * 1024 * 1024});
  detail::SpeedTile* up = card->tile(TrafficDirection::upload);
  detail::SpeedTile* down = card->tile(TrafficDirection::download);
  EXPECT_EQ(up->figure()->valueText(), "2");
  EXPECT_EQ(down->figure()->valueText(), "1.5");
  EXPECT_EQ(up->total()->text(), "Total 1 KB");
  EXPECT_EQ(down->total()->text(), "Total 3 MB");
  EXPECT_LT(up->x(), down->x());
  EXPECT_EQ(down->x() - (up->x() + up->width()), 10);
  EXPECT_GE(up->heightForWidth(up->width()), int(up->width() / 1.45));
  const int h = card->heightForWidth(440);
  card->resize(440, h);
  settle();
  EXPECT_GE(up->height(), int(up->width() / 1.45));
  EXPECT_LE(up->geometry().bottom(), card->height() - 20) << "inside the card's padding";
}

TEST_F(DashboardCardsTest, ModeTapsChangeTheModeOnlyWhenItIsAnother) {
  auto* card = place(new OutboundModeCard(fixture.container()), {420, 140}, {DashboardDensity::mobile, 1});
  int writes = 0;
  const Subscription counting =
      fixture.container().listen(providers::patchClashConfigProvider, [&](const auto&) { ++writes; });
  ASSERT_EQ(mode(), Mode::rule);
  EXPECT_TRUE(card->segment(Mode::rule)->isSelected());

  click(card->segment(Mode::rule));
  EXPECT_EQ(writes, 0) << "the selected segment does nothing";

  click(card->segment(Mode::global));
  EXPECT_EQ(mode(), Mode::global);
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(card->segment(Mode::global)->isSelected());
  EXPECT_FALSE(card->segment(Mode::rule)->isSelected());

  click(card->segment(Mode::direct));
  EXPECT_EQ(mode(), Mode::direct);
  EXPECT_EQ(fixture.core().count(core::CoreMethod::configSetup), 0u) << "a mode change applies no profile";

  // A change from elsewhere moves the selection.
  fixture.container().read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig p) {
    p.mode = Mode::rule;
    return p;
  });
  settle();
  EXPECT_TRUE(card->segment(Mode::rule)->isSelected());
  EXPECT_FALSE(card->segment(Mode::direct)->isSelected());
}

// A panel build stores a direct mode as rule, so neither form offers the direct segment: the
// last offered segment takes the outer corners, and the two that remain work.
TEST_F(DashboardCardsTest, APanelBuildOffersNoDirectSegment) {
  struct PanelBuild {
    bool before = providers::setPanelModeBuild(true);
    ~PanelBuild() { providers::setPanelModeBuild(before); }
  } panel;
  auto* card = place(new OutboundModeCard(fixture.container()), {420, 140}, {DashboardDensity::mobile, 1});
  auto* bar = place(new OutboundModeBar(fixture.container()), {600, 56}, {DashboardDensity::compact, 1});
  EXPECT_EQ(card->segment(Mode::direct), nullptr);
  EXPECT_EQ(bar->segment(Mode::direct), nullptr);
  ASSERT_NE(card->segment(Mode::global), nullptr);
  EXPECT_EQ(bar->segment(Mode::global)->corners().topRight, 24) << "the last segment's outer corner";

  click(card->segment(Mode::global));
  EXPECT_EQ(mode(), Mode::global);
  EXPECT_TRUE(bar->segment(Mode::global)->isSelected());
  click(bar->segment(Mode::rule));
  EXPECT_EQ(mode(), Mode::rule);
  EXPECT_TRUE(card->segment(Mode::rule)->isSelected());
}

TEST_F(DashboardCardsTest, TheBarCapsItsLabelFollowsTheCardRadiusAndMirrorsInRightToLeft) {
  auto* bar = place(new OutboundModeBar(fixture.container()), {600, 56}, {DashboardDensity::compact, 1});
  EXPECT_LE(bar->label()->width(), (600 - 20 - 8) / 4 + 1);
  DashboardConnectedButton* rule = bar->segment(Mode::rule);
  DashboardConnectedButton* direct = bar->segment(Mode::direct);
  EXPECT_EQ(rule->height(), 56 - 16) << "the segments stand at full height inside 8 of inset";
  EXPECT_EQ(rule->corners().topLeft, 24) << "the card's 32 less 8";
  EXPECT_EQ(rule->corners().topRight, 24) << "selected: every corner at the outer radius";
  EXPECT_EQ(direct->corners().topLeft, 10);
  EXPECT_EQ(direct->corners().topRight, 24);
  EXPECT_LT(rule->mapTo(bar, QPoint()).x(), direct->mapTo(bar, QPoint()).x());

  auto* mobile = place(new OutboundModeBar(fixture.container()), {600, 56}, {DashboardDensity::mobile, 1});
  EXPECT_EQ(mobile->segment(Mode::rule)->corners().topLeft, 26);

  auto* rtl = place(new OutboundModeBar(fixture.container()), {600, 56}, {DashboardDensity::compact, 1});
  rtl->setLayoutDirection(Qt::RightToLeft);
  settle();
  fixture.container().read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig p) {
    p.mode = Mode::direct;
    return p;
  });
  settle();
  DashboardConnectedButton* first = rtl->segment(Mode::rule);
  EXPECT_GT(first->mapTo(rtl, QPoint()).x(), rtl->segment(Mode::direct)->mapTo(rtl, QPoint()).x());
  EXPECT_EQ(first->corners().topRight, 24) << "the first segment's outer corners are on the right";
  EXPECT_EQ(first->corners().topLeft, 10);
  EXPECT_GT(rtl->label()->mapTo(rtl, QPoint()).x(), first->mapTo(rtl, QPoint()).x()) << "the label starts at the right";
}

// Too narrow for its glyph and label, a segment reads its mode whole in a tooltip; wide enough, it has none.
TEST_F(DashboardCardsTest, ASegmentCutShortNamesItsModeInATooltip) {
  // Narrow enough that even with the bar's label stepped aside the segments cut their labels.
  auto* narrow = place(new OutboundModeBar(fixture.container()), {180, 56}, {DashboardDensity::compact, 1});
  auto* wide = place(new OutboundModeBar(fixture.container()), {900, 56}, {DashboardDensity::compact, 1});
  for (const Mode m : {Mode::rule, Mode::global, Mode::direct}) {
    EXPECT_EQ(narrow->segment(m)->toolTip(), l10n::outboundModeLabel(m));
    EXPECT_EQ(wide->segment(m)->toolTip(), QString());
  }
}

TEST_F(DashboardCardsTest, SegmentsAreKeyboardChoicesOfOneGroupForAssistiveTechnology) {
  auto* card = place(new OutboundModeCard(fixture.container()), {420, 140}, {DashboardDensity::mobile, 1});
  DashboardConnectedButton* global = card->segment(Mode::global);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(global);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::RadioButton);
  EXPECT_EQ(a->text(QAccessible::Name), "Global");
  EXPECT_EQ(a->childCount(), 0) << "the content's own semantics are left out";
  EXPECT_FALSE(a->state().checked);
  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(card->group());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->role(), QAccessible::Grouping);

  // Tab from the first segment reaches the second, which shows its ring; Space chooses it.
  card->segment(Mode::rule)->surface()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  settle();
  ASSERT_TRUE(global->surface()->hasFocus());
  EXPECT_TRUE(global->surface()->focusRingShown());
  QTest::keyClick(global->surface(), Qt::Key_Space);
  settle();
  EXPECT_EQ(mode(), Mode::global);
  EXPECT_TRUE(a->state().checked);

  // The pointer swells a segment while it is down.
  QTest::mousePress(global->surface(), Qt::LeftButton, {}, global->surface()->rect().center());
  EXPECT_TRUE(global->elasticPress()->isPressed());
  QTest::mouseRelease(global->surface(), Qt::LeftButton, {}, global->surface()->rect().center());
  settle();
  EXPECT_FALSE(global->elasticPress()->isPressed());
}

}  // namespace dashboard_cards_test
}  // namespace korvel::screens

namespace korvel::screens {
namespace dashboard_cards_test {

// On frames of a manual clock, reduced motion off unless a case turns it on.
class DashboardMotionTest : public KitRootTest {
 protected:
  DashboardMotionTest() : KitRootTest(false) {}
  void SetUp() override {
    previous = brisel::FrameClock::setInstance(&frames);
    KitRootTest::SetUp();
  }
  void TearDown() override {
    KitRootTest::TearDown();
    brisel::FrameClock::setInstance(previous);
  }
  void advance(std::chrono::milliseconds by) {
    for (auto left = by; left > std::chrono::milliseconds(0); left -= std::chrono::milliseconds(16)) {
      frameClock.advance(std::min(left, std::chrono::milliseconds(16)));
      QCoreApplication::sendPostedEvents();
    }
  }

  korvel::testing::ManualClock frameClock;
  brisel::FrameClock frames{frameClock, std::chrono::milliseconds(16)};
  brisel::FrameClock* previous = nullptr;
};

TEST_F(DashboardMotionTest, ASwitchBadgeCrossFadesOver300MillisecondsAndAtOnceUnderReducedMotion) {
  auto* row = new DashboardSwitchRow({.title = "TUN", .value = false, .onChanged = [](bool) {}}, root.home());
  row->setGeometry(10, 10, 360, 64);
  row->show();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(row->badge()->crossFade(), 1);
  row->setValue(true);
  advance(std::chrono::milliseconds(150));
  EXPECT_NEAR(row->badge()->crossFade(), 0.5, 0.08) << "the circle fades out under the cookie";
  EXPECT_EQ(row->badge()->props().polygon, &brisel::MaterialShapes::cookie6Sided());
  advance(std::chrono::milliseconds(170));
  EXPECT_EQ(row->badge()->crossFade(), 1);

  frames.setReducedMotion(true);
  row->setValue(false);
  advance(std::chrono::milliseconds(16));
  EXPECT_EQ(row->badge()->crossFade(), 1);
  EXPECT_EQ(row->badge()->props().polygon, &brisel::MaterialShapes::circle());
  frames.setReducedMotion(false);
}

TEST(DashboardFadeOut, FadesTheLast44PixelsOfWhatIsVisible) {
  const struct {
    double height;
    double stop;
  } cases[] = {{0, 1}, {20, 0}, {44, 0}, {88, 0.5}, {440, 0.9}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(DashboardFadeOut::fadeStop(c.height), c.stop) << c.height;

  auto* scroll = new QScrollArea;
  DashboardFadeOut fade(scroll);
  EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  fade.setAttribute(Qt::WA_DontShowOnScreen);
  fade.resize(200, 88);
  fade.show();
  QCoreApplication::sendPostedEvents();
  const QGradientStops stops = fade.mask()->opacityMask().gradient()->stops();
  ASSERT_GE(stops.size(), 3);
  EXPECT_DOUBLE_EQ(stops[1].first, 0.5);
  EXPECT_EQ(stops[1].second.alpha(), 255);
  EXPECT_EQ(stops.back().second.alpha(), 0);
}

}  // namespace dashboard_cards_test
}  // namespace korvel::screens
