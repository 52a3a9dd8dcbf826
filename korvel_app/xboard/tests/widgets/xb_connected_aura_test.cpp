// When the connect button's halo may pulse.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_connected_aura.h"

namespace korvel::xboard {
namespace {

using L = XbAppLifecycle::State;

TEST(ConnectedAura, PulsesInTheForegroundWhileSomeOfItIsInTheWindow) {
  // A 100-high aura in a 600-high window scrolled to 200: visible from leading 101 to 799.
  const struct {
    const char* name;
    double leading;
    bool visible;
  } places[] = {{"fully above", 100, false}, {"its last pixel inside", 101, true}, {"inside", 400, true},
                {"its first pixel inside", 799, true}, {"just below", 800, false}, {"far below", 2000, false}};
  for (const auto& p : places) {
    const XbAuraScrollPlace place{.offset = 200, .viewportExtent = 600, .leading = p.leading, .height = 100};
    EXPECT_EQ(connectedAuraMayPulse(L::resumed, place), p.visible) << p.name;
    EXPECT_EQ(connectedAuraMayPulse(std::nullopt, place), p.visible) << p.name << ", lifecycle not yet known";
    EXPECT_FALSE(connectedAuraMayPulse(L::background, place)) << p.name;
  }
}

TEST(ConnectedAura, OutsideAScrollViewOnlyTheLifecycleCounts) {
  EXPECT_TRUE(connectedAuraMayPulse(std::nullopt, std::nullopt));
  EXPECT_TRUE(connectedAuraMayPulse(L::resumed, std::nullopt));
  EXPECT_FALSE(connectedAuraMayPulse(L::background, std::nullopt));
}

TEST(ConnectedAura, PulsesOnlyWhileScrolledIntoViewAndChecksOnceAfterTheTurn) {
  xbtest::ManualFrames frames;
  QScrollArea area;
  area.setAttribute(Qt::WA_DontShowOnScreen);
  area.resize(300, 300);
  auto* content = new QWidget;
  content->resize(280, 1500);
  auto* aura = new QWidget(content);
  aura->setGeometry(40, 1200, 200, 100);
  area.setWidget(content);
  area.show();
  int checks = 0;
  XbConnectedAuraPulse pulse(aura, [&]() -> std::optional<XbAuraScrollPlace> {
    ++checks;
    return XbAuraScrollPlace{.offset = double(area.verticalScrollBar()->value()),
                             .viewportExtent = double(area.viewport()->height()),
                             .leading = double(aura->y()),
                             .height = double(aura->height())};
  });
  QObject::connect(area.verticalScrollBar(), &QScrollBar::valueChanged, [&] { pulse.requestCheck(); });
  const auto wheelTo = [&](bool bottom) {
    QScrollBar* bar = area.verticalScrollBar();
    for (int i = 0; i < 100 && bar->value() != (bottom ? bar->maximum() : 0); ++i) {
      const QPoint at = area.viewport()->rect().center();
      QWheelEvent event(at, area.viewport()->mapToGlobal(at), QPoint(), QPoint(0, bottom ? -120 : 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(area.viewport(), &event);
    }
  };

  // Below the window at first.
  pulse.requestCheck();
  QCoreApplication::processEvents();
  EXPECT_FALSE(pulse.pulsing());

  // Many scroll steps, one check after the turn.
  checks = 0;
  wheelTo(true);
  EXPECT_FALSE(pulse.pulsing());
  QCoreApplication::processEvents();
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(pulse.pulsing());
  frames.advance(std::chrono::milliseconds(900));
  EXPECT_NEAR(pulse.value(), 0.5, 0.05);
  // It turns at the top of the swell and keeps going.
  frames.advance(std::chrono::milliseconds(1300));
  EXPECT_TRUE(pulse.pulsing());
  EXPECT_NEAR(pulse.value(), 1 - 400.0 / 1800, 0.05);

  wheelTo(false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(pulse.pulsing());

  // Back into view: pulsing again after the next turn.
  wheelTo(true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(pulse.pulsing());

  // Leaving the foreground stops it at once; coming back restarts it after the turn.
  pulse.lifecycleChanged(XbAppLifecycle::State::background);
  EXPECT_FALSE(pulse.pulsing());
  pulse.requestCheck();
  QCoreApplication::processEvents();
  EXPECT_FALSE(pulse.pulsing());
  pulse.lifecycleChanged(XbAppLifecycle::State::resumed);
  EXPECT_FALSE(pulse.pulsing());
  QCoreApplication::processEvents();
  EXPECT_TRUE(pulse.pulsing());
}

}  // namespace
}  // namespace korvel::xboard
