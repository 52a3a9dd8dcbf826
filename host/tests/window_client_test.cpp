// The application's window client against the host's end, as the program wires them.

#include <gtest/gtest.h>

#include <QMainWindow>

#include "host/window/window_plugin.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "window/desktop_window.h"
#include "window/window_caption_controller.h"

namespace vornix {
namespace {

using korvel::channels::MethodChannel;
using korvel::channels::Side;
using korvel::testing::runUntilComplete;
using namespace std::chrono_literals;

struct Counter final : korvel::window::WindowListener {
  int closes = 0, geometry = 0;
  void onWindowClose() override { ++closes; }
  void onWindowGeometryChanged() override { ++geometry; }
};

TEST(WindowClientAndHost, TheStartUpSequenceBindsTheWindowAndACloseOnlyReportsIt) {
  korvel::testing::ManualClock clock;
  korvel::channels::Messenger messenger;
  QMainWindow window;
  WindowPlugin plugin(MethodChannel(messenger, "window", Side::host), [&]() -> QWidget* { return &window; }, clock);
  korvel::window::DesktopWindow client(MethodChannel(messenger, "window", Side::application));
  Counter counter;
  client.addListener(&counter);

  EXPECT_THROW(runUntilComplete(client.getBounds()), korvel::channels::PlatformError) << "not bound yet";
  runUntilComplete(client.ensureInitialized());
  runUntilComplete(client.setBounds(std::nullopt, QSizeF(1280, 800)));
  runUntilComplete(client.setMinimumSize());
  runUntilComplete(client.setPreventClose());
  EXPECT_FALSE(runUntilComplete(client.isVisible())) << "hidden until the application shows it";
  runUntilComplete(client.show());
  runUntilComplete(client.setBounds(QPointF(30, 40), std::nullopt));
  const korvel::window::WindowRect bounds = runUntilComplete(client.getBounds());
  EXPECT_EQ(bounds, (korvel::window::WindowRect{30, 40, 1310, 840}));
  EXPECT_EQ(window.minimumSize(), QSize(1000, 680));

  korvel::window::WindowCaptionController caption(client);
  runUntilComplete(client.maximize());
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return caption.value().isMaximized; },
                                                  korvel::testing::kSafetyTimeout));
  clock.advance(WindowController::geometrySettleDelay);
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return counter.geometry == 1; },
                                                  korvel::testing::kSafetyTimeout));

  runUntilComplete(client.close());
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return counter.closes == 1; }, korvel::testing::kSafetyTimeout));
  EXPECT_TRUE(window.isVisible()) << "the application decides what a close does";
  EXPECT_FALSE(runUntilComplete(client.isEffectSupported(korvel::window::WindowEffect::glass)));
  client.removeListener(&counter);
}

}  // namespace
}  // namespace vornix
