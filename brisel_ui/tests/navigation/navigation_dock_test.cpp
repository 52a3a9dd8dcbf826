#include "brisel_ui/navigation/navigation_dock.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <algorithm>

#include "brisel_ui/glass/liquid_glass_layer.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/navigation/navigation_geometry.h"
#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/tests/gallery/drawn_text.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/navigation/bar_item_presence_view.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

// Five destinations in a 308-wide dock: slots 54 wide, slot i centred at 46 + 54 i.
double slotX(int i) { return 46 + 54.0 * i; }

class NavigationDockTest : public ::testing::Test {
 protected:
  NavigationDockTest() {
    std::vector<NavigationDockDestination> destinations;
    for (int i = 0; i < 5; ++i) destinations.push_back({glyphs::kindGlyph(i), QStringLiteral("Tab %1").arg(i)});
    bar.setDestinations(std::move(destinations));
    bar.setSelectedIndex(0);
    bar.setPillGeometry({20, 20, 308, 62});
    bar.setOnSelected([this](int i) { chosen.push_back(i); });
    bar.setOnSelectionClick([this] { ++clicks; });
    test::showOffscreen(window, {400, 100});
  }
  void run(milliseconds ms = milliseconds(1500)) {
    for (milliseconds t{0}; t < ms; t += milliseconds(16)) manual.clock.advance(milliseconds(16));
  }

  test::ManualFrames manual;
  QWidget window;
  FloatingNavigationBar& bar = *new FloatingNavigationBar(&window);
  std::vector<int> chosen;
  int clicks = 0;

  // A dock like `bar` under a glass scope of its own.
  std::pair<FloatingNavigationBar*, LiquidGlassScope*> glassDock(LiquidGlassQuality quality) {
    auto* host = new QWidget(&window);
    host->setGeometry(window.rect());
    auto* scope = new LiquidGlassScope(host, {.enabled = true, .quality = quality});
    auto* dock = new FloatingNavigationBar(host);
    std::vector<NavigationDockDestination> destinations;
    for (int i = 0; i < 5; ++i) destinations.push_back({glyphs::kindGlyph(i), QStringLiteral("Tab %1").arg(i)});
    dock->setDestinations(std::move(destinations));
    dock->setPillGeometry({20, 20, 308, 62});
    host->show();
    test::settle();
    return {dock, scope};
  }
};

TEST_F(NavigationDockTest, ATapRaisesTheLensAtOnceAndReportsOnRelease) {
  bar.pointerDown({slotX(2), 30}, 0);
  EXPECT_EQ(bar.lensTarget(), 2);
  EXPECT_EQ(bar.dragIndex(), 2);
  run(milliseconds(40));
  bar.pointerEnd({slotX(2), 30}, 60, true);
  EXPECT_EQ(chosen, std::vector<int>{2});
  EXPECT_EQ(clicks, 0);
  EXPECT_GT(bar.lift(), 0) << "a quick tap keeps the lens raised until it has risen and arrived";
  run();
  EXPECT_EQ(bar.lift(), 0);
  EXPECT_NEAR(bar.lensPosition(), 2, 1e-3) << "the lens stays until the owner decides";
  bar.setSelectedIndex(0);  // the owner keeps the old selection
  run();
  EXPECT_NEAR(bar.lensPosition(), 0, 1e-3);
}

TEST_F(NavigationDockTest, ReleasingOnTheSelectedSlotOrCancellingReportsNothing) {
  bar.pointerDown({slotX(0), 30}, 0);
  bar.pointerEnd({slotX(0), 30}, 20, true);
  bar.pointerDown({slotX(3), 30}, 100);
  bar.pointerEnd({slotX(3), 30}, 120, false);
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(bar.lensTarget(), 0) << "a cancel sends the lens back";
}

TEST_F(NavigationDockTest, ADragClicksOncePerSlotAndShortMovesNeverDrag) {
  bar.pointerDown({slotX(0), 30}, 0);
  bar.pointerMove({slotX(0) + 17, 30}, 100);
  EXPECT_EQ(bar.lensTarget(), 0) << "under the threshold the lens stays on the pressed slot";
  for (int step = 1; step <= 30; ++step) bar.pointerMove({slotX(0) + step * 6.0, 30}, 100 + step * 50.0);
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(bar.dragIndex(), 3);
  run(milliseconds(100));
  bar.pointerEnd({slotX(0) + 180, 30}, 1700, true);
  EXPECT_EQ(chosen, std::vector<int>{3});
}

TEST_F(NavigationDockTest, AFlingMovesTheChoiceByOneSlotAtMost) {
  bar.pointerDown({slotX(1), 30}, 0);
  // Fast to the right: 54 px in 10 ms.
  for (int step = 1; step <= 5; ++step) bar.pointerMove({slotX(1) + step * 12.0, 30}, step * 2.0);
  ASSERT_EQ(bar.dragIndex(), 2);
  bar.pointerEnd({slotX(1) + 60, 30}, 11, true);
  EXPECT_EQ(chosen, std::vector<int>{3});
  EXPECT_EQ(clicks, 2);
}

TEST_F(NavigationDockTest, DraggingPastTheEndStretchesTowardsThePointer) {
  bar.pointerDown({slotX(4), 30}, 0);
  bar.pointerMove({400, 30}, 500);
  run(milliseconds(400));
  EXPECT_GT(bar.stretch(), 0);
  EXPECT_LT(bar.stretch(), 62 * 0.21875);
  EXPECT_LE(bar.lensPosition(), 4.35);
  EXPECT_EQ(bar.dragIndex(), 4);
  bar.pointerEnd({400, 30}, 1000, true);
  run();
  EXPECT_NEAR(bar.stretch(), 0, 1e-2);
  EXPECT_EQ(chosen, std::vector<int>{4});
}

// The lens dragged between two slots and fully raised: each label under its edge is drawn
// whole, either plain or magnified in the tint, never half of each.
TEST_F(NavigationDockTest, ALensDraggedBetweenTwoSlotsNeverCutsALabelInTwo) {
  std::vector<NavigationDockDestination> destinations;
  for (const char* label : {"Home", "Proxies", "Requests", "Profiles", "Settings"})
    destinations.push_back({glyphs::kindGlyph(0), QString::fromLatin1(label)});
  bar.setDestinations(std::move(destinations));
  // Pill coordinates to the dock's own.
  const auto at = [&](double x) { return bar.mapFrom(&window, QPoint(int(std::lround(20 + x)), 50)); };
  QTest::mousePress(&bar, Qt::LeftButton, {}, at(slotX(1)));
  for (int dx = 3; dx <= 27; dx += 3) QTest::mouseMove(&bar, at(slotX(1) + dx), 16);
  run(milliseconds(800));
  ASSERT_NEAR(bar.lensPosition(), 1.5, 0.1);
  ASSERT_GT(bar.lift(), 0.9);
  const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Ink of the plain label is grey; that of the magnified one takes the (violet) tint.
  const auto grey = [](QRgb p) {
    return qGray(p) < 150 && std::abs(qRed(p) - qBlue(p)) < 12 && std::abs(qRed(p) - qGreen(p)) < 12;
  };
  const auto tinted = [](QRgb p) { return qGray(p) < 170 && qBlue(p) - qGreen(p) > 30; };
  for (int slot : {1, 2}) {
    int plain = 0;
    int magnified = 0;
    // The rows of the labels only, below the glyphs even when they are magnified.
    for (int y = 61; y <= 72; ++y)
      for (int x = int(20 + slotX(slot) - 26); x <= int(20 + slotX(slot) + 26); ++x) {
        plain += grey(shot.pixel(x, y));
        magnified += tinted(shot.pixel(x, y));
      }
    EXPECT_TRUE(plain < 3 || magnified < 3) << "slot " << slot << ": " << plain << " plain and " << magnified
                                            << " tinted label pixels";
    EXPECT_GT(plain + magnified, 10) << "slot " << slot << " shows its label";
  }
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, at(slotX(1) + 27));
}

TEST_F(NavigationDockTest, AMouseSwellsTheDockShowsTheHighlightAndLeansTheSlotUnderIt) {
  bar.hover({slotX(2) + 10, 30});
  run();
  EXPECT_NEAR(bar.swell(), 0.4, 1e-2);
  EXPECT_NEAR(bar.hoverShow(), 1, 1e-2);
  EXPECT_NEAR(bar.lean(2), (10.0 / 54) * 0.1, 1e-3);
  EXPECT_EQ(bar.lean(1), 0);
  bar.hover({slotX(0) + 27, 30});  // over the selected slot: the resting lens leans a fifth
  run();
  EXPECT_NEAR(bar.lensPosition(), 0, 1e-2) << "half way rounds to the next slot";
  bar.hover({slotX(0) + 10, 30});
  run();
  EXPECT_NEAR(bar.lensPosition(), 10.0 / 54 * 0.2, 1e-3);
  bar.exit();
  run();
  EXPECT_NEAR(bar.swell(), 0, 1e-2);
  EXPECT_NEAR(bar.hoverShow(), 0, 1e-2);
  EXPECT_NEAR(bar.lensPosition(), 0, 1e-2);
}

TEST_F(NavigationDockTest, WithoutDestinationsPressesSwellButSelectNothing) {
  bar.setDestinations({});
  bar.pointerDown({100, 30}, 0);
  EXPECT_EQ(bar.dragIndex(), std::nullopt);
  run(milliseconds(200));
  EXPECT_GT(bar.swell(), 0.5);
  bar.pointerEnd({100, 30}, 200, true);
  EXPECT_TRUE(chosen.empty());
}

TEST_F(NavigationDockTest, TheLensFollowsTheSelectionAndItsMetrics) {
  EXPECT_EQ(bar.lensRect(), QRectF(4, 4, 84, 54));
  bar.setSelectedIndex(9);  // clamped to the last slot
  run();
  EXPECT_NEAR(bar.lensRect().right(), 304, 1e-2);
  bar.showLensAt(2, 1);
  EXPECT_EQ(bar.lensRect(), QRectF(4 + 15 + 135 - 50, -4, 100, 70));
}

TEST_F(NavigationDockTest, OnGlassThePressSwellsThePaneAndLightsAGlowThatSpreadsAsItFades) {
  auto [dock, scope] = glassDock(LiquidGlassQuality::ultra);
  FloatingNavigationBar& bar = *dock;
  window.grab();
  ASSERT_TRUE(bar.surfacePane().isConfigured()) << "the surface is a glass pane";
  const QRectF rest = bar.surfacePane().layer().rect;
  EXPECT_EQ(rest, QRectF(FloatingNavigationBar::kOverflow, FloatingNavigationBar::kOverflow, 308, 62));
  EXPECT_EQ(bar.glow().intensity, 0);

  bar.pointerDown({slotX(1), 30}, 0);
  run(milliseconds(600));
  EXPECT_NEAR(bar.glow().intensity, 0.06, 1e-3) << "0.06 at full glow";
  EXPECT_NEAR(bar.glow().radius, 28, 1e-9);
  EXPECT_EQ(bar.glow().center, QPointF(slotX(1), 30));
  window.grab();
  const QRectF swollen = bar.surfacePane().layer().rect;
  EXPECT_GT(swollen.width(), rest.width()) << "the pane itself swells, so its backdrop stays in register";
  EXPECT_GT(swollen.height(), rest.height());
  EXPECT_NEAR(swollen.center().x(), rest.center().x(), 1e-6);
  EXPECT_TRUE(bar.drawsLensContent()) << "the magnified content goes over the raised glass lens";

  bar.pointerEnd({slotX(1), 30}, 700, true);
  run(milliseconds(48));
  EXPECT_GT(bar.glow().radius, 28) << "spreading";
  EXPECT_LT(bar.glow().intensity, 0.06) << "while it fades";
  run();
  EXPECT_NEAR(bar.glow().radius, 112, 1e-2);
  EXPECT_NEAR(bar.glow().intensity, 0, 1e-6);
  EXPECT_FALSE(bar.drawsLensContent()) << "the lens rests: every destination draws both parts";

  scope->setValue({.enabled = false});
  test::settle();
  window.grab();
  EXPECT_FALSE(bar.surfacePane().isConfigured()) << "without glass the dock is an opaque pill";
}

TEST_F(NavigationDockTest, AFollowingLensLeavesTheSurfaceCaptureAloneUntilTheSurfaceLeavesIt) {
  for (const Brightness brightness : {Brightness::dark, Brightness::light}) {
    SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
    const bool inBackground = LiquidGlassHost::setCapturesInBackground(false);
    QWidget glassWindow;
    new Theme(&glassWindow, ThemeData::create({.brightness = brightness}));
    new LiquidGlassScope(&glassWindow, {.enabled = true, .quality = LiquidGlassQuality::ultra});
    auto* host = new LiquidGlassHost(&glassWindow);
    auto* content = new QWidget;
    host->setChild(content);
    auto* dock = new FloatingNavigationBar(content);
    std::vector<NavigationDockDestination> destinations;
    for (int i = 0; i < 5; ++i) destinations.push_back({glyphs::kindGlyph(i), QStringLiteral("Tab %1").arg(i)});
    dock->setDestinations(std::move(destinations));
    dock->setPillGeometry({20, 20, 308, 62});
    host->resize(400, 140);
    test::showOffscreen(glassWindow, {400, 140});
    // Frames as the window draws them, with the captures they ask for.
    const auto frames = [&](int count, const std::function<void(int)>& each) {
      for (int i = 0; i < count; ++i) {
        each(i);
        manual.clock.advance(milliseconds(16));
        glassWindow.grab();
        test::settle();
      }
    };
    const auto lensCaptures = [&] {
      int captures = 0;
      for (QWidget* child : dock->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (const LiquidGlassPane* pane = LiquidGlassPane::of(child)) captures += pane->captureCount();
      return captures;
    };
    const LiquidGlassPane& surface = dock->surfacePane();
    ASSERT_TRUE(surface.hasBackdrop());

    dock->pointerDown({slotX(1), 30}, 0);
    frames(60, [](int) {});  // risen and swollen
    const int surfaceCaptures = surface.captureCount();
    const int lensBefore = lensCaptures();
    frames(30, [&](int i) { dock->pointerMove({slotX(1) + 6.0 * i, 30}, 20.0 + 16 * i); });
    EXPECT_NEAR(dock->lensPosition(), 4, 0.7) << "the lens followed";
    EXPECT_EQ(surface.captureCount(), surfaceCaptures) << "the surface's backdrop did not change";
    if (brightness == Brightness::dark)
      EXPECT_EQ(lensCaptures(), lensBefore)
          << "the raised lens keeps the capture of the whole dock it rose with, and the content moving with it "
             "takes the brightening of the glass over it itself";
    else
      EXPECT_EQ(lensCaptures(), 0) << "a clear lens draws over what lies under it";

    // Past the end the dock stretches after the pointer: the surface leaves its capture.
    frames(10, [&](int i) { dock->pointerMove({308 + 20.0 + 8 * i, 30}, 500.0 + 16 * i); });
    EXPECT_GT(dock->stretch(), 0);
    EXPECT_GT(surface.captureCount(), surfaceCaptures);
    LiquidGlassHost::setCapturesInBackground(inBackground);
  }
}

TEST_F(NavigationDockTest, ARaisedLensGetsTheClearLensGlassOnlyAtTheBestQuality) {
  auto [dock, scope] = glassDock(LiquidGlassQuality::standard);
  FloatingNavigationBar& bar = *dock;
  bar.showLensAt(1, 1);
  const auto layerPanes = [&] {
    int configured = 0;
    for (QWidget* child : bar.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (const LiquidGlassPane* pane = LiquidGlassPane::of(child); pane && child->isVisible() && pane->isConfigured())
        ++configured;
    return configured;
  };
  window.grab();
  EXPECT_TRUE(bar.drawsLensContent());
  EXPECT_EQ(layerPanes(), 1) << "standard: the glass lens alone";
  scope->setValue({.enabled = true, .quality = LiquidGlassQuality::ultra});
  test::settle();
  window.grab();
  EXPECT_EQ(layerPanes(), 2) << "ultra: the clear lens over the magnified content too";
}

TEST_F(NavigationDockTest, ThePresenceAroundTheDockHidesItsContentAndHoldsItsSpringsWhileNotFilled) {
  auto* dock = new NavigationDock;
  dock->bar()->setDestinations({{glyphs::search(), QStringLiteral("A")}, {glyphs::edit(), QStringLiteral("B")}});
  auto* presence = new BarItemPresence(PresenceKind::held, dock, &window);
  presence->setGeometry(0, 0, 400, 100);
  presence->show();
  presence->setRoute(BarItems{});
  test::settle();
  EXPECT_TRUE(dock->bar()->showsContent());
  // A card route lifted over the page, not shown and followed without a tracking value.
  presence->setRoute(BarItems{.lifted = true, .moving = true, .shown = false});
  test::settle();
  EXPECT_FALSE(dock->bar()->showsContent());
  dock->bar()->pointerDown({150, 30}, 0);
  const double lens = dock->bar()->lensPosition();
  run(milliseconds(300));
  EXPECT_EQ(dock->bar()->lensPosition(), lens) << "the springs' tickers are muted";
  dock->bar()->pointerEnd({150, 30}, 300, false);
  presence->setRoute(BarItems{.lifted = true, .moving = false, .shown = false, .tracking = 0.4});
  test::settle();
  EXPECT_TRUE(dock->bar()->showsContent()) << "a tracked presence keeps the content";
  presence->setRoute(BarItems{});
  test::settle();
  EXPECT_TRUE(dock->bar()->showsContent());
  run();
  EXPECT_NEAR(dock->bar()->lensPosition(), 0, 1e-3) << "state kept, springs running again";
}

// The dock keeps its drawn destinations between frames: after a change of theme or direction it
// must draw what a dock made that way draws, resting and magnified under a raised lens.
TEST(NavigationDockPictures, AfterAThemeOrDirectionChangeMatchAFreshDock) {
  test::ManualFrames manual;
  struct Dock {
    QWidget window;
    Theme* theme;
    FloatingNavigationBar* bar = new FloatingNavigationBar(&window);
    Dock(Brightness brightness, Qt::LayoutDirection direction)
        : theme(new Theme(&window, ThemeData::create({.brightness = brightness}))) {
      window.setLayoutDirection(direction);
      std::vector<NavigationDockDestination> destinations;
      for (int i = 0; i < 4; ++i) {
        destinations.push_back({i == 1 ? glyphs::chevron() : glyphs::kindGlyph(i), QStringLiteral("Tab %1").arg(i)});
      }
      bar->setDestinations(std::move(destinations));
      bar->setPillGeometry({20, 20, 260, 62});
      bar->setSelectedIndex(1);
      bar->showLensAt(1.4, 1);
      // The newest window takes the focus, and with it a ring.
      bar->setFocusPolicy(Qt::NoFocus);
      test::showOffscreen(window, {320, 110});
    }
    QImage picture() { return bar->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }
  };
  // Equal within the screenshot tolerance; drawn in a stale colour or direction, a column
  // changes far more pixels than that allows.
  const auto same = [](const QImage& a, const QImage& b) {
    const screenshot::Difference d = screenshot::compare(a, b);
    return ::testing::AssertionResult(screenshot::isWithin(d, {}))
           << "changed share " << d.changedShare << ", mean delta " << d.meanChannelDelta;
  };
  const auto run = [&] {
    for (int frame = 0; frame < 100; ++frame) manual.clock.advance(milliseconds(16));
    test::settle();
  };
  Dock changed(Brightness::light, Qt::LeftToRight);
  run();
  const QImage light = changed.picture();
  changed.theme->setValue(ThemeData::create({.brightness = Brightness::dark}));
  {
    Dock fresh(Brightness::dark, Qt::LeftToRight);
    run();
    EXPECT_TRUE(same(changed.picture(), fresh.picture())) << "light to dark";
  }
  changed.window.setLayoutDirection(Qt::RightToLeft);
  {
    Dock fresh(Brightness::dark, Qt::RightToLeft);
    run();
    EXPECT_TRUE(same(changed.picture(), fresh.picture())) << "left-to-right to right-to-left";
  }
  changed.theme->setValue(ThemeData::create({.brightness = Brightness::light}));
  changed.window.setLayoutDirection(Qt::LeftToRight);
  run();
  EXPECT_TRUE(same(changed.picture(), light)) << "and back";
}

TEST(NavigationDockPlacement, BoxAndCentring) {
  NavigationDock dock;
  std::vector<NavigationDockDestination> three(3, {glyphs::search(), QStringLiteral("A")});
  dock.bar()->setDestinations(three);
  test::showOffscreen(dock, {800, dock.sizeHint().height()});
  EXPECT_EQ(dock.barHeight(), 62);
  EXPECT_EQ(dock.bottomInset(), 21);
  EXPECT_EQ(dock.sizeHint().height(), 62 + 8 + 21);
  EXPECT_EQ(dock.bar()->geometry().adjusted(32, 32, -32, -32), QRect((800 - 274) / 2, 8, 274, 62));
  dock.setBottomPadding(34);
  EXPECT_EQ(dock.reservedHeight(), 62 + 34);
}

// Rows of small text, as a list scrolled under the dock shows them: the busiest backdrop a
// label on glass meets.
class TextRows final : public QWidget {
 public:
  TextRows(QColor ink, QColor paper) : _ink(ink), _paper(paper) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), _paper);
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(_ink);
    for (int y = 12; y < height() + 12; y += 14)
      p.drawText(QPointF(2, y), QStringLiteral("Relay %1 · 40 ms · rule mode · Hong Kong 01 · WWMM").arg(y));
  }

 private:
  QColor _ink, _paper;
};

struct DockBackdrop {
  Brightness brightness;
  // Black text on white, or white text on black.
  bool blackOnWhite;
};

void PrintTo(const DockBackdrop& c, std::ostream* os) {
  *os << (c.brightness == Brightness::dark ? "dark" : "light") << " dock over "
      << (c.blackOnWhite ? "black text on white" : "white text on black");
}

class DockOverText : public ::testing::TestWithParam<DockBackdrop> {
 protected:
  // The glass dock over the rows, pressed on its first slot with the mouse when `pressed`;
  // without labels, what lies behind them is left.
  QImage render(bool labelled, bool pressed) {
    test::ManualFrames manual;
    const bool inBackground = LiquidGlassHost::setCapturesInBackground(false);
    QWidget window;
    new Theme(&window, ThemeData::create({.brightness = GetParam().brightness}));
    new LiquidGlassScope(&window, {.enabled = true, .quality = LiquidGlassQuality::ultra});
    auto* host = new LiquidGlassHost(&window);
    const bool ink = GetParam().blackOnWhite;
    auto* rows = new TextRows(ink ? Qt::black : Qt::white, ink ? Qt::white : Qt::black);
    host->setChild(rows);
    auto* dock = new FloatingNavigationBar(rows);
    std::vector<NavigationDockDestination> destinations;
    for (int i = 0; i < 5; ++i)
      destinations.push_back({glyphs::kindGlyph(i), labelled ? QStringLiteral("Tab %1").arg(i) : QString()});
    dock->setDestinations(std::move(destinations));
    dock->setPillGeometry(kPill);
    dock->setFocusPolicy(Qt::NoFocus);
    host->resize(kWindow);
    test::showOffscreen(window, kWindow);
    const QPoint firstSlot(FloatingNavigationBar::kOverflow + int(slotX(0)), FloatingNavigationBar::kOverflow + 30);
    if (pressed) QTest::mousePress(dock, Qt::LeftButton, {}, firstSlot);
    for (int frame = 0; frame < 60; ++frame) {
      manual.clock.advance(milliseconds(16));
      test::settle();
    }
    const QImage picture = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (pressed) {
      EXPECT_GT(dock->swell(), 0.9) << "the press holds the dock swollen";
      QTest::mouseRelease(dock, Qt::LeftButton, {}, firstSlot);
    }
    LiquidGlassHost::setCapturesInBackground(inBackground);
    return picture;
  }

  static constexpr QRect kPill{20, 20, 308, 62};
  static constexpr QSize kWindow{360, 110};
};

// Every pixel of a label, against what the dock shows behind it there: the labels of the
// slots away from the lens, in the label colour, read at 4.5:1 at least.
TEST_P(DockOverText, ItsLabelsReadAgainstWhatShowsBehindThem) {
  const Color label = ThemeData::create({.brightness = GetParam().brightness})->colorScheme().onSurfaceVariant;
  for (const bool pressed : {false, true}) {
    SCOPED_TRACE(pressed ? "pressed" : "at rest");
    const QImage labelled = render(true, pressed);
    const QImage behind = render(false, pressed);
    double worst = 21;
    int inked = 0;
    for (int y = kPill.top(); y < kPill.bottom(); ++y)
      for (int x = kPill.left() + int(slotX(2)) - 27; x < kPill.right(); ++x) {
        const QRgb a = labelled.pixel(x, y), b = behind.pixel(x, y);
        const int change =
            std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        if (change < 24) continue;
        ++inked;
        worst = std::min(worst, test::contrastRatio(label.argb(), b));
      }
    EXPECT_GT(inked, 60) << "three labels drawn";
    EXPECT_GE(worst, 4.5) << "the faintest spot behind a label";
  }
}

INSTANTIATE_TEST_SUITE_P(Backdrops, DockOverText,
                         ::testing::Values(DockBackdrop{Brightness::light, true},
                                           DockBackdrop{Brightness::light, false},
                                           DockBackdrop{Brightness::dark, true},
                                           DockBackdrop{Brightness::dark, false}),
                         [](const auto& info) {
                           return std::string(info.param.brightness == Brightness::dark ? "Dark" : "Light") +
                                  (info.param.blackOnWhite ? "OverBlackOnWhite" : "OverWhiteOnBlack");
                         });

}  // namespace
}  // namespace brisel
