// The tray on a real X server with a real tray host (run under xvfb-run, with trayer as the
// XEmbed tray): the icon is embedded in the panel, a press on it opens the menu through the
// application, and pictures of the icon and of the open menu with a group's proxies are kept.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include "host/tray/tray_plugin.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"
#include "tray/tray.h"

namespace vornix {
namespace {

using korvel::channels::MethodChannel;
using korvel::channels::Side;
using korvel::testing::kSafetyTimeout;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
namespace tray = korvel::tray;

// The application's icons, copied beside the test program.
std::optional<std::string> readIcon(const std::string& path) {
  QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromStdString(path)));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll().toStdString();
}

tray::TrayMenuCheckbox proxy(std::string name, std::optional<std::string> delay, bool selected = false) {
  return {.label = std::move(name), .checked = selected, .detail = std::move(delay), .onChanged = [] {}};
}

// The menu of a running proxy with three groups, as the application builds it.
std::vector<tray::TrayMenuItem> runningMenu() {
  const auto action = [](std::string label, std::optional<std::string> detail = {}) {
    return tray::TrayMenuAction{.label = std::move(label), .detail = std::move(detail), .onSelected = [] {}};
  };
  const auto checkbox = [](std::string label, bool checked, std::optional<std::string> detail = {}) {
    return tray::TrayMenuCheckbox{.label = std::move(label), .checked = checked, .detail = std::move(detail),
                                  .onChanged = [] {}};
  };
  return {action("Show", "⌥⌘S"),
          checkbox("Stop", false, "⌥⌘P"),
          checkbox("Speed statistics", true),
          checkbox("Monochrome icon", false),
          tray::TrayMenuSeparator{},
          checkbox("Rule", true, "⌥⌘R"),
          checkbox("Global", false),
          checkbox("Direct", false),
          tray::TrayMenuSeparator{},
          tray::TrayMenuSubmenu{.label = "Proxy",
                                .items = {proxy("Hong Kong 01", "85", true), proxy("Japan 02", "120"),
                                          proxy("Singapore 03", "Timeout"), proxy("United States 04", "Failed"),
                                          proxy("Germany 05", std::nullopt)},
                                .detail = "85"},
          tray::TrayMenuSubmenu{.label = "Streaming",
                                .items = {proxy("Japan 02", "120", true), proxy("Hong Kong 01", "85")},
                                .detail = "120"},
          tray::TrayMenuSubmenu{.label = "Fallback", .items = {proxy("DIRECT", std::nullopt, true)}},
          action("Test all delays", "⌥⌘T"),
          tray::TrayMenuSeparator{},
          checkbox("TUN", false),
          checkbox("System proxy", true, "⌥⌘Y"),
          tray::TrayMenuSeparator{},
          checkbox("Auto launch", false),
          action("Copy environment variables"),
          tray::TrayMenuSeparator{},
          action("Exit", "⌥⌘Q")};
}

void keep(const QImage& picture, const QString& name) {
  const QString dir = qEnvironmentVariable("KORVEL_TRAY_PICTURES", QDir::tempPath());
  QDir().mkpath(dir);
  EXPECT_TRUE(picture.save(QDir(dir).filePath(name))) << name.toStdString();
  if (qEnvironmentVariable("KORVEL_WRITE_REFERENCES") == QLatin1String("1")) {
    QDir().mkpath(QStringLiteral(TRAY_REFERENCES));
    EXPECT_TRUE(picture.save(QDir(QStringLiteral(TRAY_REFERENCES)).filePath(name)));
  }
}

// The colour of a drawn pixel is near `expected`.
bool near(QColor colour, QColor expected) {
  return std::abs(colour.red() - expected.red()) < 24 && std::abs(colour.green() - expected.green()) < 24 &&
         std::abs(colour.blue() - expected.blue()) < 24;
}

TEST(TrayOnX11, TheIconSitsInTheTrayAndItsMenuOpensThroughTheApplication) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb); the platform is "
                 << QGuiApplication::platformName().toStdString();
  }
  const QString trayer = qEnvironmentVariable("KORVEL_TRAYER");
  if (trayer.isEmpty() || !QFile::exists(trayer)) GTEST_SKIP() << "needs trayer (scripts/setup installs it)";
  QProcess host;
  host.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                      QStringLiteral("--height"), QStringLiteral("28"), QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
                      QStringLiteral("120"), QStringLiteral("--transparent"), QStringLiteral("true"), QStringLiteral("--alpha"),
                      QStringLiteral("0"), QStringLiteral("--tint"), QStringLiteral("0xdedede"),
                      QStringLiteral("--SetDockType"), QStringLiteral("true")});
  ASSERT_TRUE(host.waitForStarted(int(kSafetyTimeout.count())));
  ASSERT_TRUE(processEventsUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, kSafetyTimeout))
      << "trayer took no tray selection";

  korvel::channels::Messenger messenger;
  TrayPlugin plugin(MethodChannel(messenger, "tray", Side::host));
  tray::Tray client(MethodChannel(messenger, "tray", Side::application), &readIcon, "Vornix");
  korvel::Subscription opening = client.events().listen({.onData = [&](tray::TrayEvent event) {
    if (event == tray::TrayEvent::TrayMenuRequested) korvel::async::detach(client.openMenu());
  }});
  runUntilComplete(client.setTitle("12 KB/s\n3 MB/s"));
  runUntilComplete(client.show({.icon = {.asset = "assets/images/tray/unix/status_2.png"},
                                .toolTip = "Vornix",
                                .menu = runningMenu()}));
  ASSERT_TRUE(client.shown());
  QSystemTrayIcon& icon = plugin.statusItem()->icon();
  ASSERT_TRUE(processEventsUntil([&] { return icon.geometry().isValid() && !icon.geometry().isEmpty(); }, kSafetyTimeout))
      << "the icon was not embedded";
  EXPECT_EQ(icon.toolTip(), QStringLiteral("Vornix\n12 KB/s\n3 MB/s"));

  QScreen* screen = QGuiApplication::primaryScreen();
  // The panel's strip at the top right, once the icon is drawn in it (the running colour);
  // the panel may still be moving while it makes room for the icon.
  const QRect strip(screen->geometry().right() - 160, 0, 161, 40);
  QImage panel;
  const auto drawnIn = [](const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (near(picture.pixelColor(x, y), QColor(0x3d, 0x6a, 0x9e))) return true;
    return false;
  };
  const bool drawn = processEventsUntil(
      [&] {
        panel = screen->grabWindow(0, strip.x(), strip.y(), strip.width(), strip.height()).toImage();
        return drawnIn(panel);
      },
      kSafetyTimeout);
  const QRect place = icon.geometry();
  keep(panel, QStringLiteral("tray_icon.png"));
  ASSERT_TRUE(drawn) << "the icon is not drawn in the panel at " << place.x() << "," << place.y() << " "
                     << place.width() << "x" << place.height();

  // A press on the icon goes to the application, which answers with "openMenu".
  emit icon.activated(QSystemTrayIcon::Trigger);
  TrayMenu* menu = plugin.menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(processEventsUntil([&] { return menu->isVisible(); }, kSafetyTimeout));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, int(kSafetyTimeout.count())));
  // The first group, opened with the pointer and the keyboard as a user would.
  QAction* group = menu->actions().at(9);
  ASSERT_NE(group->menu(), nullptr);
  QTest::mouseMove(menu, menu->actionGeometry(group).center());
  ASSERT_TRUE(processEventsUntil([&] { return menu->activeAction() == group; }, kSafetyTimeout));
  QTest::keyClick(menu, Qt::Key_Right);
  QMenu* proxies = group->menu();
  ASSERT_TRUE(processEventsUntil([&] { return proxies->isVisible(); }, kSafetyTimeout));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(proxies, int(kSafetyTimeout.count())));
  processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
  const QRect shown = menu->geometry().united(proxies->geometry()).united(strip).adjusted(-8, 0, 0, 8) & screen->geometry();
  keep(screen->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height()).toImage(), QStringLiteral("tray_menu.png"));

  // Escape closes the submenu, then the menu.
  QTest::keyClick(proxies, Qt::Key_Escape);
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_TRUE(processEventsUntil([&] { return !menu->isVisible(); }, kSafetyTimeout));
  host.terminate();
  host.waitForFinished(int(kSafetyTimeout.count()));
}

}  // namespace
}  // namespace vornix
