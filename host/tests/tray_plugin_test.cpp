// The tray channel end to end: the application's client against the host's plugin, offscreen.
// Without a tray host "show" answers false and the client sends again; with one (stood in)
// the menu is built from the maps, opens on request and reports the row a click chose.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QSystemTrayIcon>
#include <QTest>
#include <vector>

#include "host/tray/tray_plugin.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"
#include "tray/tray.h"

namespace vornix {
namespace {

using korvel::channels::MethodChannel;
using korvel::channels::Side;
using korvel::channels::Value;
using korvel::testing::kSafetyTimeout;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
namespace tray = korvel::tray;

std::string pngOf(int size, QColor colour) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

struct TrayChannel : ::testing::Test {
  korvel::channels::Messenger messenger;
  bool hostRuns = true;
  TrayPlugin plugin{MethodChannel(messenger, "tray", Side::host), [this] { return hostRuns; }};
  MethodChannel host{messenger, "tray", Side::application};  // a raw application end
  tray::Tray client{MethodChannel(messenger, "tray", Side::application),
                    [](const std::string& path) -> std::optional<std::string> {
                      if (path == "status.png") return pngOf(18, Qt::blue);
                      if (path == "2.0x/status.png") return pngOf(36, Qt::blue);
                      return std::nullopt;
                    },
                    "Vornix"};
  std::vector<std::string> chosen;

  Value call(const std::string& method, Value arguments = nullptr) {
    return runUntilComplete(host.invokeMethod(method, std::move(arguments)));
  }

  tray::TraySpec spec() {
    const auto choose = [this](std::string what) { return [this, what] { chosen.push_back(what); }; };
    return {.icon = {.asset = "status.png"},
            .toolTip = "Vornix",
            .menu = {tray::TrayMenuAction{.label = "Show", .detail = "⌘S", .onSelected = choose("show")},
                     tray::TrayMenuSeparator{},
                     tray::TrayMenuSubmenu{.label = "Proxy & Co",
                                           .items = {tray::TrayMenuCheckbox{.label = "hk", .checked = true,
                                                                            .detail = "85", .onChanged = choose("hk")},
                                                     tray::TrayMenuCheckbox{.label = "jp", .detail = "Timeout",
                                                                            .onChanged = choose("jp")}},
                                           .detail = "85"},
                     tray::TrayMenuCheckbox{.label = "TUN", .onChanged = choose("tun")}}};
  }
};

TEST_F(TrayChannel, WithoutATrayHostShowAnswersFalseAndIsSentAgainLater) {
  hostRuns = false;
  runUntilComplete(client.show(spec()));
  EXPECT_FALSE(client.shown());
  EXPECT_EQ(plugin.statusItem(), nullptr);
  EXPECT_EQ(call("setTitle", {{"title", "x"}}), Value(false));
  EXPECT_EQ(call("openMenu"), Value(false));
  EXPECT_EQ(call("hide"), Value(true));

  hostRuns = true;  // a tray host started meanwhile
  runUntilComplete(client.show(spec()));
  EXPECT_TRUE(client.shown());
  ASSERT_NE(plugin.statusItem(), nullptr);
  EXPECT_EQ(plugin.statusItem()->toolTipShown(), QStringLiteral("Vornix"));
}

TEST_F(TrayChannel, TheMenuIsBuiltFromTheMapsAndAClickReportsItsRow) {
  runUntilComplete(client.show(spec()));
  TrayMenu* menu = plugin.menu();
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> rows = menu->actions();
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0]->text(), QStringLiteral("Show\t⌘S"));
  EXPECT_FALSE(rows[0]->isCheckable());
  EXPECT_TRUE(rows[1]->isSeparator());
  EXPECT_EQ(rows[2]->text(), QStringLiteral("Proxy && Co\t85")) << "no mnemonic from a group's name";
  ASSERT_NE(rows[2]->menu(), nullptr);
  const QList<QAction*> proxies = rows[2]->menu()->actions();
  ASSERT_EQ(proxies.size(), 2);
  EXPECT_TRUE(proxies[0]->isChecked());
  EXPECT_FALSE(proxies[1]->isChecked());
  EXPECT_EQ(proxies[1]->text(), QStringLiteral("jp\tTimeout"));
  EXPECT_TRUE(rows[3]->isCheckable());

  // A press on the icon asks the application, which opens the menu; a click on a row
  // reaches the item's callback.
  std::vector<tray::TrayEvent> events;
  korvel::Subscription listening = client.events().listen({.onData = [&](tray::TrayEvent event) {
    events.push_back(event);
    if (event == tray::TrayEvent::TrayMenuRequested) korvel::async::detach(client.openMenu());
  }});
  emit plugin.statusItem()->icon().activated(QSystemTrayIcon::Trigger);
  ASSERT_TRUE(processEventsUntil([&] { return menu->isVisible(); }, kSafetyTimeout));
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(rows[3]).center());
  ASSERT_TRUE(processEventsUntil([&] { return !chosen.empty(); }, kSafetyTimeout));
  EXPECT_EQ(chosen, std::vector<std::string>{"tun"});
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(events, (std::vector<tray::TrayEvent>{tray::TrayEvent::TrayMenuRequested,
                                                  tray::TrayEvent::TrayMenuItemSelected}));
}

TEST_F(TrayChannel, TheTitleGoesIntoTheToolTip) {
  runUntilComplete(client.setTitle("1 KB/s\n2 MB/s"));  // waits for the show
  runUntilComplete(client.show(spec()));
  EXPECT_EQ(plugin.statusItem()->toolTipShown(), QStringLiteral("Vornix\n1 KB/s\n2 MB/s"));
  runUntilComplete(client.setTitle(""));
  EXPECT_EQ(plugin.statusItem()->toolTipShown(), QStringLiteral("Vornix"));
}

TEST_F(TrayChannel, BadArgumentsTakeTheirDefaults) {
  EXPECT_EQ(call("show", Value::array()), Value(false));
  EXPECT_EQ(plugin.statusItem(), nullptr);
  // An empty map makes the icon, without image or menu.
  EXPECT_EQ(call("show", Value::object()), Value(true));
  ASSERT_NE(plugin.statusItem(), nullptr);
  EXPECT_EQ(call("openMenu"), Value(false)) << "no menu yet";
  // No decodable bitmap: false, and the icon made stays.
  EXPECT_EQ(call("show", {{"icon", {{"reps", {{{"bytes", "not an image"}}, 5}}}}}), Value(false));
  EXPECT_NE(plugin.statusItem(), nullptr);
  EXPECT_EQ(call("setTitle", {{"title", 7}}), Value(true));

  // Without a type an item is an action; `checked` counts only on a checkbox; a menu that is
  // not a list of maps keeps the stored one.
  EXPECT_EQ(call("show", {{"menu", {{{"id", 3}, {"label", "plain"}, {"checked", true}}}}}), Value(true));
  TrayMenu* menu = plugin.menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->actions().at(0)->isCheckable());
  EXPECT_EQ(call("show", {{"menu", {1, 2}}}), Value(true));
  EXPECT_EQ(plugin.menu(), menu);
  EXPECT_EQ(call("show", {{"menu", Value::array()}}), Value(true));
  ASSERT_NE(plugin.menu(), nullptr);
  EXPECT_TRUE(plugin.menu()->actions().isEmpty());
  EXPECT_EQ(call("openMenu"), Value(true)) << "an empty menu opens too";
  plugin.menu()->close();

  EXPECT_THROW(call("blink"), korvel::channels::MissingPluginError);
  EXPECT_EQ(call("hide"), Value(true));
  EXPECT_EQ(call("hide"), Value(true));
  EXPECT_EQ(call("openMenu"), Value(false));
}

}  // namespace
}  // namespace vornix
