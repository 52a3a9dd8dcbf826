// The dashboard page over fixture state: the start toggle's morph and taps, and the core
// status button's hold and restart, driven with real input on a manual clock.

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/shapes/morph.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/actions/core.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/dashboard/core_status_button.h"
#include "korvel_app/screens/dashboard/dashboard_grid.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/dashboard_view.h"
#include "korvel_app/screens/dashboard/start_toggle.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "korvel_app/screens/dashboard/widgets/takeover_cards.h"
#include "korvel_app/screens/settings/disclaimer/disclaimer_view.h"
#include "korvel_app/screens/settings/disclaimer/restate_dialog.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/text_field.h"
#include <typeinfo>
#include <QPointer>
#include "platform/testsupport/event_loop.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/manual_clock.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"

namespace korvel::screens {
// Named, not anonymous: the tests of the screens compile as one batch.
namespace dashboard_view_test {

using namespace std::chrono_literals;
using detail::MorphPainter;
using detail::StartToggle;
using models::CoreStatus;

// ---- the morph, painted ----

constexpr double kSide = 200;

QImage paintedMorph(double t) {
  QImage image{int(kSide), int(kSide), QImage::Format_ARGB32_Premultiplied};
  image.fill(Qt::transparent);
  QPainter painter(&image);
  MorphPainter{.progress = t, .fill = brisel::Color(0xFF000000), .glow = brisel::Color(), .border = std::nullopt}
      .paint(painter, QRectF(0, 0, kSide, kSide));
  return image;
}

// The morph's own outline at t, scaled to the image but not turned.
QImage paintedUnturned(double t) {
  QImage image{int(kSide), int(kSide), QImage::Format_ARGB32_Premultiplied};
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(kSide, kSide);
  painter.fillPath(detail::startMorph().pathAt(t), Qt::black);
  return image;
}

bool filledAt(const QImage& image, double radius, double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  const QPoint p(int(std::lround(kSide / 2 + radius * std::cos(a))), int(std::lround(kSide / 2 + radius * std::sin(a))));
  return qAlpha(image.pixel(p)) > 128;
}

// How far the shape reaches from the centre in each whole degree.
std::vector<double> reachByDegree(const QImage& image) {
  std::vector<double> reach(360);
  for (int d = 0; d < 360; ++d) {
    double r = 0;
    while (r < kSide / 2 - 1 && filledAt(image, r + 0.5, d)) r += 0.5;
    reach[std::size_t(d)] = r;
  }
  return reach;
}

// The middle degree of each run of degrees that reach beyond halfway between the shortest
// and the longest reach, in order from the first run that starts after 0°.
std::vector<int> lobesOf(const std::vector<double>& reach) {
  const auto [low, high] = std::minmax_element(reach.begin(), reach.end());
  const double middle = (*low + *high) / 2;
  const auto out = [&](int d) { return reach[std::size_t((d % 360 + 360) % 360)] > middle; };
  std::vector<int> lobes;
  for (int d = 0; d < 360; ++d) {
    if (!out(d) || out(d - 1)) continue;
    int end = d;
    while (out(end + 1) && end < d + 359) ++end;
    lobes.push_back((d + end) / 2);
  }
  return lobes;
}

// 0 is a circle, 1 the nine-lobed cookie, and halfway the cookie's lobes are half grown and
// half turned: 20° of the 40° that takes one lobe to the next.
TEST(StartMorph, GoesFromACircleToANineLobedCookieTurningOneLobe) {
  const std::vector<double> circle = reachByDegree(paintedMorph(0));
  const auto [low, high] = std::minmax_element(circle.begin(), circle.end());
  EXPECT_GE(*low, kSide / 2 - 3);
  EXPECT_LE(*high - *low, 1.5);

  const std::vector<double> cookie = reachByDegree(paintedMorph(1));
  const std::vector<int> lobes = lobesOf(cookie);
  ASSERT_EQ(lobes.size(), 9u);
  for (std::size_t i = 1; i < lobes.size(); ++i) EXPECT_NEAR(lobes[i] - lobes[i - 1], 40, 2);
  const double valley = *std::min_element(cookie.begin(), cookie.end());
  EXPECT_LT(valley, kSide / 2 - 12);

  const std::vector<double> half = reachByDegree(paintedMorph(0.5));
  const std::vector<int> halfLobes = lobesOf(half);
  ASSERT_EQ(halfLobes.size(), 9u);
  const double halfValley = *std::min_element(half.begin(), half.end());
  EXPECT_GT(halfValley, valley + 2);
  EXPECT_LT(halfValley, *low - 2);
  // The body turns with the progress: 20° halfway, 40° (one whole lobe) at the end. The turn
  // is the shift, within one lobe, that lays the unturned outline best over the painted one.
  const auto turn = [](double t) {
    const std::vector<double> turned = reachByDegree(paintedMorph(t));
    const std::vector<double> unturned = reachByDegree(paintedUnturned(t));
    int best = 0;
    double bestError = 1e9;
    for (int shift = 0; shift < 40; ++shift) {
      double error = 0;
      for (int d = 0; d < 360; ++d) error += std::abs(turned[std::size_t((d + shift) % 360)] - unturned[std::size_t(d)]);
      if (error < bestError) bestError = error, best = shift;
    }
    return std::min(best, 40 - best);
  };
  EXPECT_NEAR(turn(0.5), 20, 2);
  EXPECT_NEAR(turn(1), 0, 2);
}

// ---- the page ----

// The dashboard in the kit root over the fixture, its frames and the container's time moved
// by hand.
class DashboardTest : public ::testing::Test {
 protected:
  explicit DashboardTest(bool seeded = true) {
    previous = brisel::FrameClock::setInstance(&frames);
    if (seeded) entry::seedDashboard(fixture);
  }
  ~DashboardTest() override {
    root.reset();
    brisel::FrameClock::setInstance(previous);
  }

  void show() {
    root = entry::makeEntryRoot(fixture, entry::EntryPage::dashboard, false);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(entry::kPageSize);
    root->show();
    QApplication::setActiveWindow(root.get());
    view = brisel::childrenOfType<DashboardView>(root.get()).front();
    settle();
  }

  // Posted refreshes and layouts, microtasks, and the frames of `by`.
  void settle(std::chrono::milliseconds by = 0ms) {
    for (int round = 0; round < 4; ++round) {
      QCoreApplication::sendPostedEvents();
      // Closed alerts go by a deferred delete.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
      appClock().advance(0ms);
    }
    for (auto left = by; left > 0ms; left -= 16ms) {
      frameClock.advance(std::min(left, std::chrono::milliseconds(16)));
      QCoreApplication::sendPostedEvents();
    }
  }

  korvel::testing::ManualClock& appClock() {
    return dynamic_cast<korvel::testing::ManualClock&>(fixture.container().clock());
  }
  void setStatus(CoreStatus status) {
    fixture.container().read(providers::coreStatusProvider.notifier())->setValue(status);
  }
  StartToggle& toggle() { return *view->startToggle(); }
  CoreStatusButton& status() { return *view->coreStatusButton(); }
  void clickToggle() {
    brisel::PressRegion* region = toggle().pressRegion();
    QTest::mouseClick(region, Qt::LeftButton, {}, region->rect().center());
    settle();
  }
  void clickStatus() {
    brisel::StyledButton* button = status().button();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    settle(600ms);
  }
  // Presses the action labelled `label` of the alert on screen.
  void answerAlert(const QString& label) {
    const auto routes = brisel::childrenOfType<brisel::AlertRoute>(root.get());
    ASSERT_EQ(routes.size(), 1u);
    brisel::StyledButton* action = nullptr;
    for (auto* button : brisel::childrenOfType<brisel::StyledButton>(routes.front()))
      if (button->text() == label) action = button;
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
    settle(600ms);
  }
  std::size_t listenerStarts() { return fixture.core().count(core::CoreMethod::listenerStart); }

  korvel::testing::ManualClock frameClock;
  brisel::FrameClock frames{frameClock, std::chrono::milliseconds(16)};
  brisel::FrameClock* previous = nullptr;
  entry::ScreensFixture fixture;
  std::unique_ptr<brisel::BriselApp> root;
  DashboardView* view = nullptr;
};

class DashboardWithoutProfilesTest : public DashboardTest {
 protected:
  DashboardWithoutProfilesTest() : DashboardTest(false) {}
};

// Starting runs the body from the circle to the cookie along ease-out-back on the frames:
// halfway through its 450 ms it stands where the curve says, and the glyph turns with it.
TEST_F(DashboardTest, StartingMorphsTheBodyOverItsFrames) {
  show();
  EXPECT_EQ(toggle().progress(), 0);
  EXPECT_EQ(toggle().label(), "Start");
  toggle().setProps({.enabled = true, .running = true, .suspended = false});
  settle(224ms);
  frameClock.advance(1ms);
  EXPECT_NEAR(toggle().progress(), brisel::curves::kEaseOutBack.transform(0.5), 0.02);
  EXPECT_EQ(toggle().bodyPainter().progress, toggle().progress());
  EXPECT_GT(toggle().glyphValue(), 0.5);
  settle(300ms);
  EXPECT_EQ(toggle().progress(), 1);
  EXPECT_EQ(toggle().glyphValue(), 1);
  EXPECT_EQ(toggle().label(), "Stop");
  // Stopping goes back along ease-in-cubic. The page's placeholders keep the frames running,
  // so the run may start one frame (16 of its 450 ms) sooner than from a resting clock.
  toggle().setProps({.enabled = true, .running = false, .suspended = false});
  settle(224ms);
  frameClock.advance(1ms);
  EXPECT_NEAR(toggle().progress(), brisel::curves::kEaseInCubic.transform(0.5), 0.04);
}

// A real click while there are profiles starts the proxy through the common action: the run
// state turns on and the core is asked to start its listeners; the next click stops it.
TEST_F(DashboardTest, AClickWithAProfileTogglesRunning) {
  show();
  ASSERT_TRUE(toggle().props().enabled);
  clickToggle();
  EXPECT_TRUE(fixture.container().read(providers::isStartProvider));
  EXPECT_EQ(listenerStarts(), 1u);
  settle(500ms);
  EXPECT_TRUE(toggle().props().running);
  EXPECT_EQ(toggle().progress(), 1);
  EXPECT_EQ(toggle().label(), "Stop");
  clickToggle();
  EXPECT_FALSE(fixture.container().read(providers::isStartProvider));
  EXPECT_EQ(fixture.core().count(core::CoreMethod::listenerStop), 1u);
}

// Without a profile the toggle is inset-coloured, glows not and ignores a real click; it
// still tells what it would do.
TEST_F(DashboardWithoutProfilesTest, WithoutProfilesTheToggleIgnoresAClick) {
  fixture.container().read(providers::initProvider.notifier())->setValue(true);
  show();
  EXPECT_FALSE(toggle().props().enabled);
  EXPECT_EQ(toggle().bodyPainter().glow.alpha(), 0);
  EXPECT_EQ(toggle().label(), "Start");
  clickToggle();
  EXPECT_FALSE(fixture.container().read(providers::isStartProvider));
  EXPECT_EQ(listenerStarts(), 0u);
  EXPECT_EQ(toggle().progress(), 0);
}

// Running on an excluded network: the no-signal glyph's label, and a tap still stops.
TEST_F(DashboardTest, WhileSuspendedTheToggleSaysSoAndATapStops) {
  show();
  clickToggle();
  toggle().setProps({.enabled = true, .running = true, .suspended = true});
  EXPECT_EQ(toggle().label(), "Suspended…");
  clickToggle();
  EXPECT_FALSE(fixture.container().read(providers::isStartProvider));
}

// Connected within 100 ms of connecting still shows "Connecting…" for 600 ms from the
// connecting, then the check mark with its name; a second connecting does not lengthen the hold.
TEST_F(DashboardTest, ConnectingIsHeldForSixHundredMilliseconds) {
  show();
  setStatus(CoreStatus::connecting);
  EXPECT_EQ(status().shownStatus(), CoreStatus::connecting);
  EXPECT_FALSE(status().isCompact());
  EXPECT_EQ(status().button()->text(), "Connecting…");
  appClock().advance(80ms);
  setStatus(CoreStatus::connected);
  setStatus(CoreStatus::connecting);
  setStatus(CoreStatus::connected);
  EXPECT_EQ(status().shownStatus(), CoreStatus::connecting);
  appClock().advance(519ms);
  EXPECT_EQ(status().shownStatus(), CoreStatus::connecting);
  appClock().advance(1ms);
  EXPECT_EQ(status().shownStatus(), CoreStatus::connected);
  EXPECT_FALSE(status().isCompact());
  EXPECT_EQ(status().button()->text(), "Connected");
  settle(400ms);
  // The bar gave the labelled button its room.
  EXPECT_EQ(status().width(), status().button()->sizeHint().width());
}

// Disconnected ends the hold at once, in the filled form with its text, whole in the bar.
TEST_F(DashboardTest, DisconnectedShowsAtOnce) {
  show();
  setStatus(CoreStatus::connecting);
  appClock().advance(50ms);
  setStatus(CoreStatus::disconnected);
  EXPECT_FALSE(status().isHolding());
  EXPECT_EQ(status().shownStatus(), CoreStatus::disconnected);
  EXPECT_EQ(status().button()->text(), "Disconnected");
  settle(400ms);
  EXPECT_GE(status().width(), status().button()->sizeHint().width());
}

// Pressing "Disconnected" asks first: cancelling leaves the core alone, confirming asks
// for a restart. Presses while connecting do nothing.
TEST_F(DashboardTest, PressingDisconnectedRestartsOnlyWhenConfirmed) {
  show();
  setStatus(CoreStatus::disconnected);
  settle(400ms);
  auto core = fixture.container().read(providers::coreActionProvider.notifier());
  const std::int64_t before = core->restartRequests();

  clickStatus();
  answerAlert("Cancel");
  EXPECT_EQ(core->restartRequests(), before);

  clickStatus();
  answerAlert("Confirm");
  EXPECT_EQ(core->restartRequests(), before + 1);

  setStatus(CoreStatus::connecting);
  clickStatus();
  EXPECT_TRUE(brisel::childrenOfType<brisel::AlertRoute>(root.get()).empty());
}

// Hovering lights the body by 0.08 of the content colour over 150 ms; under reduced motion at
// once. Leaving takes it back.
TEST_F(DashboardTest, TheHoverHighlightTweensAndIsInstantUnderReducedMotion) {
  show();
  brisel::PressRegion* region = toggle().pressRegion();
  const auto hover = [&](bool in) {
    if (in) {
      QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), region->mapToGlobal(QPointF(10, 10)));
      QCoreApplication::sendEvent(region, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QCoreApplication::sendEvent(region, &leave);
    }
  };
  const brisel::Color resting = *toggle().bodyPainter().fill;
  hover(true);
  settle(64ms);
  EXPECT_GT(toggle().highlight(), 0);
  EXPECT_LT(toggle().highlight(), StartToggle::kHoverHighlight);
  settle(160ms);
  EXPECT_DOUBLE_EQ(toggle().highlight(), StartToggle::kHoverHighlight);
  EXPECT_NE(*toggle().bodyPainter().fill, resting);
  hover(false);
  settle(200ms);
  EXPECT_EQ(toggle().highlight(), 0);

  frames.setReducedMotion(true);
  hover(true);
  EXPECT_DOUBLE_EQ(toggle().highlight(), StartToggle::kHoverHighlight);
}

// Under the liquid-glass look the body is a glass pane tinted with the fill at 82 %, the glow
// shows only around it, and the flat fill is gone; without it the fill comes back.
TEST_F(DashboardTest, UnderGlassTheBodyIsAGlassPane) {
  show();
  ASSERT_EQ(toggle().glassPane(), nullptr);
  const brisel::Color fill = *toggle().bodyPainter().fill;
  root->setGlassQuality(brisel::LiquidGlassQuality::standard);
  settle(16ms);
  ASSERT_NE(toggle().glassPane(), nullptr);
  EXPECT_EQ(toggle().glassPane()->style().tint, fill.withAlpha(209));
  EXPECT_EQ(toggle().bodyPainter().fill, std::nullopt);
  EXPECT_GT(toggle().bodyPainter().glow.alpha(), 0);
  root->setGlassQuality(std::nullopt);
  settle(16ms);
  EXPECT_EQ(toggle().glassPane(), nullptr);
  EXPECT_EQ(toggle().bodyPainter().fill, fill);
}

// Below glass buttons the status's colour goes into a glass pane behind a clear button.
TEST_F(DashboardTest, BelowGlassButtonsTheStatusIsDrawnOnGlass) {
  show();
  setStatus(CoreStatus::disconnected);
  settle(400ms);
  const brisel::Color flat = status().button()->resolved().background;
  EXPECT_GT(flat.alpha(), 0);
  // A scope that comes later is read when the page shows again.
  root->hide();
  new brisel::GlassButtons(root.get(), true);
  root->show();
  settle(400ms);
  EXPECT_EQ(status().button()->resolved().background.alpha(), 0);
  EXPECT_EQ(status().button()->text(), "Disconnected");
}


// ---- the layout ----

QRect cellRect(const detail::DesktopDashboard& grid, detail::DesktopDashboard::Cell cell) {
  return grid.cell(cell)->geometry();
}

TEST_F(DashboardTest, TheBodyChoosesListOrGridByItsSizeAndLaysTheGridOutByColumns) {
  using Cell = detail::DesktopDashboard::Cell;
  show();
  detail::DashboardBody& body = *view->body();

  // The page size: compact, four columns, the statistics row stretched to the bottom.
  ASSERT_NE(body.desktop(), nullptr);
  EXPECT_EQ(body.densityValue().density, DashboardDensity::compact);
  const detail::DesktopDashboard& grid = *body.desktop();
  EXPECT_EQ(grid.columns(), 4);
  const QRect status = cellRect(grid, Cell::currentOutbound);
  const QRect upload = cellRect(grid, Cell::uploadSpeed);
  const QRect download = cellRect(grid, Cell::downloadSpeed);
  EXPECT_EQ(status.height(), 176);
  EXPECT_EQ(upload.top(), status.top());
  EXPECT_NEAR(status.width(), 2 * upload.width() + (upload.left() - status.right() - 1), 1) << "a span of two";
  EXPECT_EQ(cellRect(grid, Cell::outboundMode).height(), 56);
  EXPECT_EQ(cellRect(grid, Cell::memoryInfo).height(), 152);
  const QRect stats = cellRect(grid, Cell::connectionStats);
  EXPECT_GT(stats.height(), 112);
  EXPECT_EQ(stats.bottom() + 1 + int(DesktopDashboardMetrics::kPaddingBottomExtra), grid.viewport()->height());
  EXPECT_FALSE(grid.cell(Cell::connectionsTable)->isVisible());
  EXPECT_EQ(download.right() + 1, body.width() - int(DesktopDashboardMetrics::kPaddingEnd));

  // Tall and wide: standard, and the connections table beside the proxy groups, 3 : 2.
  root->resize(1240, 900);
  settle();
  ASSERT_NE(body.desktop(), nullptr);
  EXPECT_EQ(body.densityValue().density, DashboardDensity::standard);
  const QRect table = cellRect(*body.desktop(), Cell::connectionsTable);
  const QRect groups = cellRect(*body.desktop(), Cell::proxyGroups);
  EXPECT_TRUE(body.desktop()->cell(Cell::connectionsTable)->isVisible());
  EXPECT_NEAR(double(table.width()) / groups.width(), 1.5, 0.02);
  EXPECT_EQ(cellRect(*body.desktop(), Cell::currentOutbound).height(), 208);

  // Narrow: the user's cards in their order, without those this platform is not offered.
  root->resize(480, 900);
  settle();
  ASSERT_NE(body.mobile(), nullptr);
  EXPECT_EQ(body.desktop(), nullptr);
  EXPECT_EQ(body.densityValue().density, DashboardDensity::mobile);
  const List<models::DashboardWidget> stored = fixture.container().read(providers::dashboardStateProvider).dashboardWidgets;
  const List<models::DashboardWidget> visible = visibleDashboardWidgets(stored, runningSupportPlatform());
  ASSERT_EQ(body.mobile()->shown(), std::vector<models::DashboardWidget>(visible.begin(), visible.end()));
  int lastTop = -1;
  for (models::DashboardWidget widget : body.mobile()->shown()) {
    QWidget* card = body.mobile()->cardOf(widget);
    ASSERT_NE(card, nullptr);
    EXPECT_GT(card->y(), lastTop);
    EXPECT_EQ(card->x(), 16);
    lastTop = card->y();
  }
  EXPECT_NE(view->startToggle(), nullptr) << "the status card carries the toggle in the list too";
}

// The shadows under the grid's cards come from the boxes the grid laid the cards out in, and
// follow them when the grid lays them out again; a paint looks for no card on its own, so a
// card the grid did not place casts none.
TEST_F(DashboardTest, TheCardShadowsArePaintedFromTheBoxesTheGridGaveTheCards) {
  using Cell = detail::DesktopDashboard::Cell;
  show();
  const auto laidOut = [&] {
    std::vector<QRect> boxes;
    const detail::DesktopDashboard& grid = *view->body()->desktop();
    for (int cell = int(Cell::currentOutbound); cell <= int(Cell::proxyGroups); ++cell)
      if (grid.cell(Cell(cell))->isVisible()) boxes.push_back(grid.cell(Cell(cell))->geometry());
    std::ranges::sort(boxes, [](const QRect& a, const QRect& b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
    return boxes;
  };
  const auto shadowBoxes = [](const detail::CardShadowHolder& holder) {
    std::vector<QRect> boxes = holder.shadowBoxes();
    std::ranges::sort(boxes, [](const QRect& a, const QRect& b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
    return boxes;
  };
  detail::CardShadowHolder* holder = view->body()->desktop()->content();
  EXPECT_EQ(shadowBoxes(*holder), laidOut());
  EXPECT_FALSE(view->body()->desktop()->cell(Cell::connectionsTable)->isVisible()) << "a hidden cell casts none";

  root->resize(1240, 900);
  settle();
  holder = view->body()->desktop()->content();
  EXPECT_EQ(shadowBoxes(*holder), laidOut());

  // A small card the grid never placed, in the middle of the status card, where the status
  // card's own shadow leaves the holder clear.
  const QRect status = view->body()->desktop()->cell(Cell::currentOutbound)->geometry();
  auto* stray = new DashboardCard(new QWidget, {}, holder);
  stray->setGeometry(QRect(0, 0, 80, 40).translated(status.center() - QPoint(40, 20)));
  stray->show();
  settle();
  QImage shadows(holder->size(), QImage::Format_ARGB32_Premultiplied);
  shadows.fill(Qt::transparent);
  holder->render(&shadows, QPoint(), QRegion(), QWidget::RenderFlags());
  const QPoint belowStray(stray->geometry().center().x(), stray->geometry().bottom() + 6);
  EXPECT_EQ(qAlpha(shadows.pixel(belowStray)), 0) << "no shadow for a card the grid did not lay out";
  const QPoint belowStatus(status.center().x(), status.bottom() + 6);
  EXPECT_GT(qAlpha(shadows.pixel(belowStatus)), 0) << "the status card's shadow where the grid put it";
}

// A first start: the dashboard is made under the disclaimer's consent page, the window takes
// its size while the page covers it, and the page is answered by clicks and typed keys. The
// switch rows the tiles and the address card make as the covered dashboard is pictured for the
// page's closing paint from the first frame on: their title and switch show.
TEST_F(DashboardTest, AfterTheDisclaimerOfAFirstStartEveryTakeoverSwitchShows) {
  using Cell = detail::DesktopDashboard::Cell;
  fixture.container().read(providers::networkSettingProvider.notifier())->updateState([](models::NetworkProps props) {
    props.systemProxy = true;
    return props;
  });
  root = entry::makeEntryRoot(fixture, entry::EntryPage::dashboard, false);
  root->setAttribute(Qt::WA_DontShowOnScreen);
  root->resize(1600, 900);
  root->show();
  QApplication::setActiveWindow(root.get());
  view = brisel::childrenOfType<DashboardView>(root.get()).front();
  settle();
  QPointer<DisclaimerView> page = new DisclaimerView(fixture.container(), true);
  std::optional<bool> agreed;
  page->setOnAnswered([&agreed](bool answer) { agreed = answer; });
  root->navigator().push(page);
  settle(800ms);
  root->resize(1280, 800);
  settle(100ms);
  const auto buttonOn = [](QWidget* within, const QString& label) -> brisel::StyledButton* {
    for (auto* button : brisel::childrenOfType<brisel::StyledButton>(within))
      if (button->text() == label && button->isVisibleTo(within)) return button;
    return nullptr;
  };
  brisel::StyledButton* agree = buttonOn(page, l10n::currentAppLocalizations().agree());
  ASSERT_NE(agree, nullptr);
  QTest::mouseClick(agree, Qt::LeftButton, {}, agree->rect().center());
  settle(800ms);
  const auto dialogs = brisel::childrenOfType<detail::RestateDialog>(root.get());
  ASSERT_EQ(dialogs.size(), 1u);
  QWidget* input = dialogs.front()->field()->input();
  QTest::mouseClick(input, Qt::LeftButton, {}, input->rect().center());
  QTest::keyClicks(input, l10n::currentAppLocalizations().disclaimerNoServiceStatement());
  settle();
  ASSERT_EQ(dialogs.front()->restatement(), detail::Restatement::complete);
  QTest::mouseClick(dialogs.front()->confirmButton(), Qt::LeftButton, {}, dialogs.front()->confirmButton()->rect().center());
  for (int frame = 0; frame < 20 && ((page && page->isVisible()) || !view->isVisible()); ++frame) {
    korvel::testing::processEventsUntil([] { return false; }, 20ms);
    settle(200ms);
  }
  ASSERT_EQ(agreed, std::optional(true));
  ASSERT_FALSE(page && page->isVisible()) << "the consent page closed";
  ASSERT_TRUE(view->isVisible()) << "the dashboard shows again";

  const detail::DesktopDashboard& grid = *view->body()->desktop();
  const std::vector<std::pair<const char*, DashboardSwitchRow*>> rows{
      {"system proxy", static_cast<NetworkTakeoverTile*>(grid.cell(Cell::systemProxyTile))->row()},
      {"TUN", static_cast<NetworkTakeoverTile*>(grid.cell(Cell::tunTile))->row()},
      {"Allow LAN", static_cast<IntranetIpCard*>(grid.cell(Cell::intranetIp))->switchRow()}};
  for (const auto& [name, row] : rows) {
    SCOPED_TRACE(name);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    QList<QWidget*> painted = row->findChildren<QWidget*>();
    painted.prepend(row);
    for (QWidget* widget : painted) {
      if (!widget->isVisible()) continue;
      EXPECT_TRUE(widget->updatesEnabled()) << typeid(*widget).name() << " never paints";
    }
    EXPECT_TRUE(row->dashboardSwitch()->isVisible());
    EXPECT_EQ(row->dashboardSwitch()->kitSwitch()->value(), std::string_view(name) == "system proxy");
  }
}

// The pencil of the narrow layout switches the list to the editor, which borrows the list's
// cards; Done gives them back. A wide page has no pencil, and widening ends the editing.
TEST_F(DashboardTest, ThePencilEditsTheNarrowListAndDoneEndsIt) {
  show();
  const auto barButton = [&](const QString& tooltip) -> brisel::StyledButton* {
    for (auto* button : brisel::childrenOfType<brisel::StyledButton>(view->scaffold()))
      if (button->accessibleName() == tooltip && button->isVisible()) return button;
    return nullptr;
  };
  EXPECT_FALSE(barButton("Edit dashboard")) << "no editing in the wide grid";
  root->resize(480, 900);
  settle(32ms);
  brisel::StyledButton* pencil = barButton("Edit dashboard");
  ASSERT_TRUE(pencil);
  QWidget* speed = view->body()->mobile()->cardOf(models::DashboardWidget::networkSpeed);
  QTest::mouseClick(pencil, Qt::LeftButton, {}, pencil->rect().center());
  settle(32ms);
  ASSERT_TRUE(view->editing());
  EXPECT_FALSE(view->body()->mobile()->isVisible());
  EXPECT_NE(speed->parentWidget(), view->body()->mobile()->content()) << "the editor holds the card";
  EXPECT_TRUE(view->body()->mobile()->content()->shadowBoxes().empty()) << "no shadows of borrowed cards";
  brisel::StyledButton* done = barButton("Done");
  ASSERT_TRUE(done);
  QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
  settle(32ms);
  EXPECT_FALSE(view->editing());
  EXPECT_EQ(speed->parentWidget(), view->body()->mobile()->content()) << "the same card is back in the list";
  EXPECT_TRUE(speed->isVisible());

  QTest::mouseClick(barButton("Edit dashboard"), Qt::LeftButton, {}, barButton("Edit dashboard")->rect().center());
  settle(32ms);
  ASSERT_TRUE(view->editing());
  root->resize(entry::kPageSize);
  settle(32ms);
  EXPECT_FALSE(view->editing()) << "the wide layout has no editing";
  root->resize(480, 900);
  settle(32ms);
  EXPECT_FALSE(view->editing());
  EXPECT_TRUE(view->body()->mobile()->isVisible());
}

}  // namespace dashboard_view_test
}  // namespace korvel::screens
