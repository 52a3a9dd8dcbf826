// The window channel on a real X server (run under xvfb-run): the window shows, hides and
// maximises through the channel, and a picture of it at its minimum size is kept.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

#include "host/window/window_plugin.h"
#include "platform/testsupport/event_loop.h"
#include "window/desktop_window.h"

namespace vornix {
namespace {

using korvel::channels::MethodChannel;
using korvel::channels::Side;
using korvel::testing::kSafetyTimeout;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

struct Events final : korvel::window::WindowListener {
  std::vector<std::string> seen;
  void onWindowShow() override { seen.push_back("show"); }
  void onWindowHide() override { seen.push_back("hide"); }
  void onWindowMaximize() override { seen.push_back("maximize"); }
  void onWindowUnmaximize() override { seen.push_back("unmaximize"); }
  void onWindowGeometryChanged() override { seen.push_back("geometry-changed"); }
  bool has(const std::string& name) const { return std::find(seen.begin(), seen.end(), name) != seen.end(); }
};

TEST(WindowOnX11, ShowsHidesAndMaximisesThroughTheChannel) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb); the platform is "
                 << QGuiApplication::platformName().toStdString();
  }
  korvel::channels::Messenger messenger;
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Vornix"));
  auto* content = new QLabel(QStringLiteral("Shown through the window channel"));
  content->setAlignment(Qt::AlignCenter);
  content->setStyleSheet(QStringLiteral("QLabel { background: #f4f1ea; color: #1d1b16; font-size: 22px; "
                                        "border: 6px solid #3d6a9e; }"));
  window.setCentralWidget(content);
  WindowPlugin plugin(MethodChannel(messenger, "window", Side::host), [&]() -> QWidget* { return &window; });
  korvel::window::DesktopWindow client(MethodChannel(messenger, "window", Side::application));
  Events events;
  client.addListener(&events);

  runUntilComplete(client.ensureInitialized());
  runUntilComplete(client.setMinimumSize());
  runUntilComplete(client.setBounds(QPointF(20, 20), QSizeF(1000, 680)));
  runUntilComplete(client.setPreventClose());
  runUntilComplete(client.show());
  runUntilComplete(client.focus());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, int(kSafetyTimeout.count())));
  EXPECT_TRUE(runUntilComplete(client.isVisible()));
  EXPECT_TRUE(processEventsUntil([&] { return events.has("show") && events.has("geometry-changed"); }, kSafetyTimeout));

  // What the X server holds for the window, at the minimum size, once it is drawn there.
  QImage picture;
  EXPECT_TRUE(processEventsUntil(
      [&] {
        picture = window.screen()->grabWindow(window.winId()).toImage();
        return picture.size() == QSize(1000, 680) && QColor(picture.pixel(500, 100)) == QColor(0xf4, 0xf1, 0xea);
      },
      kSafetyTimeout));
  ASSERT_EQ(picture.size(), QSize(1000, 680));
  EXPECT_EQ(QColor(picture.pixel(500, 100)), QColor(0xf4, 0xf1, 0xea)) << "the content is drawn on the server";
  EXPECT_EQ(QColor(picture.pixel(2, 340)), QColor(0x3d, 0x6a, 0x9e)) << "the border reaches the window's edge";
  const QString out = qEnvironmentVariable("KORVEL_X11_PICTURE", QDir::temp().filePath(QStringLiteral("window_x11.png")));
  EXPECT_TRUE(picture.save(out)) << out.toStdString();

  runUntilComplete(client.hide());
  EXPECT_FALSE(runUntilComplete(client.isVisible()));
  EXPECT_TRUE(processEventsUntil([&] { return !window.windowHandle()->isExposed(); }, kSafetyTimeout));
  EXPECT_TRUE(processEventsUntil([&] { return events.has("hide"); }, kSafetyTimeout));

  runUntilComplete(client.show());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, int(kSafetyTimeout.count())));
  runUntilComplete(client.maximize());
  EXPECT_TRUE(runUntilComplete(client.isMaximized()));
  EXPECT_TRUE(processEventsUntil([&] { return events.has("maximize"); }, kSafetyTimeout));
  runUntilComplete(client.unmaximize());
  EXPECT_FALSE(runUntilComplete(client.isMaximized()));
  EXPECT_TRUE(processEventsUntil([&] { return events.has("unmaximize"); }, kSafetyTimeout));

  // The close button only reports; the window stays.
  window.close();
  EXPECT_TRUE(window.isVisible());
  client.removeListener(&events);
}

// A window already on the server, made transparent, is made anew on a visual with an alpha
// channel and shown again where it was.
TEST(WindowOnX11, TransparentGivesTheShownWindowAnAlphaChannel) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
  }
  korvel::channels::Messenger messenger;
  QMainWindow window;
  window.setCentralWidget(new QLabel(QStringLiteral("transparent")));
  WindowPlugin plugin(MethodChannel(messenger, "window", Side::host), [&]() -> QWidget* { return &window; });
  const MethodChannel app(messenger, "window", Side::application);
  runUntilComplete(app.invokeMethod("ensureInitialized"));
  runUntilComplete(app.invokeMethod("setBounds", {{"x", 30}, {"y", 40}, {"width", 640}, {"height", 480}}));
  runUntilComplete(app.invokeMethod("show", {{"inactive", false}}));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, int(kSafetyTimeout.count())));
  ASSERT_FALSE(window.windowHandle()->format().hasAlpha());

  runUntilComplete(app.invokeMethod("setEffect", {{"effect", "transparent"}}));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, int(kSafetyTimeout.count())));
  EXPECT_TRUE(window.windowHandle()->format().hasAlpha()) << "the server's visual for the window has alpha";
  EXPECT_EQ(window.size(), QSize(640, 480));

  runUntilComplete(app.invokeMethod("setEffect", {{"effect", "none"}}));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, int(kSafetyTimeout.count())));
  EXPECT_FALSE(window.windowHandle()->format().hasAlpha());
}

}  // namespace
}  // namespace vornix
