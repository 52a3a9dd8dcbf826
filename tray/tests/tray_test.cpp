// The tray client against a scripted host: the ids and maps of the codec, when "show" and
// "setTitle" reach the host, the icon's scales, and the host's calls back.

#include "tray/tray.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/testsupport/event_loop.h"
#include "tray/tests/fake_tray_host.h"

namespace korvel::tray {
namespace {

using channels::Value;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using testing::FakeTrayHost;

struct TrayClient : ::testing::Test {
  FakeTrayHost fake;
  std::vector<std::string> read;
  std::map<std::string, std::string> files{{"img/tray/status_1.png", "one"}, {"img/tray/2.0x/status_1.png", "two"},
                                           {"img/tray/4.0x/status_1.png", "four"}};
  Tray tray{channels::MethodChannel(fake.messenger, "tray", channels::Side::application),
            [this](const std::string& path) -> std::optional<std::string> {
              read.push_back(path);
              const auto found = files.find(path);
              if (found == files.end()) return std::nullopt;
              return found->second;
            },
            "Vornix"};

  static TraySpec spec(std::vector<TrayMenuItem> menu, std::string toolTip = "Vornix") {
    return {.icon = {.asset = "img/tray/status_1.png", .isTemplate = true}, .toolTip = std::move(toolTip),
            .menu = std::move(menu)};
  }
};

TEST(TrayCodecTest, IdsFollowTheMenuDepthFirstAndMapsCarryTheirKind) {
  const TraySpec spec{
      .icon = {.asset = "a.png"},
      .toolTip = "Vornix",
      .menu = {TrayMenuSubmenu{.label = "G",
                               .items = {TrayMenuAction{.label = "one", .detail = ""},
                                         TrayMenuAction{.label = "two", .detail = "85"}},
                               .detail = "Timeout"},
               TrayMenuCheckbox{.label = "TUN", .checked = true, .enabled = false}}};
  const EncodedTray encoded = TrayCodec::encode(spec);
  EXPECT_EQ(encoded.menu, Value::parse(R"([
    {"id": 1024, "type": "submenu", "label": "G", "detail": "Timeout", "enabled": true, "items": [
      {"id": 1025, "type": "action", "label": "one", "enabled": true},
      {"id": 1026, "type": "action", "label": "two", "detail": "85", "enabled": true}]},
    {"id": 1027, "type": "checkbox", "label": "TUN", "enabled": true, "checked": true}])"));
  ASSERT_EQ(encoded.ids.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<TrayMenuSubmenu>(encoded.ids.at(1024)));
  EXPECT_EQ(trayMenuLabel(encoded.ids.at(1026)), "two");
  EXPECT_TRUE(std::holds_alternative<TrayMenuCheckbox>(encoded.ids.at(1027)));
  // The signature is the JSON text of icon, tool tip and menu; texts are escaped as JSON.
  EXPECT_EQ(encoded.signature,
            Value({{"icon", {{"asset", "a.png"}, {"isTemplate", false}, {"size", 18}, {"position", "leading"}}},
                   {"toolTip", "Vornix"},
                   {"menu", encoded.menu}})
                .dump());
  const EncodedTray odd = TrayCodec::encode(
      {.icon = {.asset = "dir/a \"b\".png", .isTemplate = true},
       .toolTip = "line\nbreak\x01 日本",
       .menu = {TrayMenuAction{.label = "tab\there", .detail = "back\\slash"}, TrayMenuSeparator{},
                TrayMenuSubmenu{.label = "G", .items = {TrayMenuCheckbox{.label = "c", .checked = true}}}}});
  EXPECT_EQ(odd.signature,
            Value({{"icon", {{"asset", "dir/a \"b\".png"}, {"isTemplate", true}, {"size", 18}, {"position", "leading"}}},
                   {"toolTip", "line\nbreak\x01 日本"},
                   {"menu", odd.menu}})
                .dump());
  // A separator has its id and nothing else.
  EXPECT_EQ(TrayCodec::encode({.menu = {TrayMenuSeparator{}}}).menu, Value::parse(R"([{"id": 1024, "type": "separator"}])"));
}

TEST_F(TrayClient, TheSameMenuTwiceIsSentOnceAndTheSecondOnlyTakesOverTheCallbacks) {
  std::vector<std::string> taps;
  const auto menu = [&](std::string who) {
    return std::vector<TrayMenuItem>{TrayMenuAction{.label = "Show", .onSelected = [&taps, who] { taps.push_back(who); }}};
  };
  runUntilComplete(tray.show(spec(menu("first"))));
  runUntilComplete(tray.show(spec(menu("second"))));
  EXPECT_EQ(fake.methods(), std::vector<std::string>{"show"});
  EXPECT_TRUE(tray.shown());
  const Value& arguments = fake.calls[0].arguments;
  EXPECT_EQ(arguments["id"], "Vornix");
  EXPECT_EQ(arguments["toolTip"], "Vornix");
  EXPECT_EQ(arguments["title"], "");
  EXPECT_EQ(arguments["menu"], TrayCodec::encode(spec(menu("x"))).menu);

  runUntilComplete(fake.host.invokeMethod("onMenuItemSelected", {{"id", 1024}}));
  EXPECT_EQ(taps, std::vector<std::string>{"second"});

  // Another tool tip is another tray.
  runUntilComplete(tray.show(spec(menu("third"), "Vornix (Safe mode)")));
  EXPECT_EQ(fake.count("show"), 2);
}

TEST_F(TrayClient, TheIconCarriesEveryScaleFoundBesideTheAsset) {
  runUntilComplete(tray.show(spec({})));
  EXPECT_EQ(read, (std::vector<std::string>{"img/tray/status_1.png", "img/tray/2.0x/status_1.png",
                                            "img/tray/3.0x/status_1.png", "img/tray/4.0x/status_1.png"}));
  EXPECT_EQ(fake.calls.at(0).arguments["icon"], Value::parse(R"({"isTemplate": true, "size": 18, "position": "leading",
    "reps": [{"scale": 1.0, "bytes": "b25l"}, {"scale": 2.0, "bytes": "dHdv"}, {"scale": 4.0, "bytes": "Zm91cg=="}]})"));

  // An asset without a folder looks for "2.0x/<file>".
  read.clear();
  Tray bare(channels::MethodChannel(fake.messenger, "tray", channels::Side::application),
            [this](const std::string& path) -> std::optional<std::string> {
              read.push_back(path);
              return std::nullopt;
            },
            "Vornix");
  runUntilComplete(bare.show({.icon = {.asset = "status_2.png"}}));
  EXPECT_EQ(read, (std::vector<std::string>{"status_2.png", "2.0x/status_2.png", "3.0x/status_2.png", "4.0x/status_2.png"}));
}

TEST_F(TrayClient, AnUnreadableImageFailsTheShowAndTheChainGoesOn) {
  Tray broken(channels::MethodChannel(fake.messenger, "tray", channels::Side::application),
              [](const std::string&) -> std::optional<std::string> { throw std::runtime_error("disk error"); }, "Vornix");
  EXPECT_THROW(runUntilComplete(broken.show(spec({}))), std::runtime_error);
  EXPECT_TRUE(fake.calls.empty());
  runUntilComplete(broken.setTitle("after"));  // not shown: waits for a show
  EXPECT_TRUE(fake.calls.empty());
}

// A host without a tray answers false: nothing counts as shown, and the same tray is sent again.
TEST_F(TrayClient, ARefusedShowIsSentAgainNextTime) {
  fake.answers["show"] = false;
  runUntilComplete(tray.show(spec({})));
  EXPECT_FALSE(tray.shown());
  runUntilComplete(tray.openMenu());
  runUntilComplete(tray.setTitle("1 KB/s"));
  EXPECT_EQ(fake.methods(), std::vector<std::string>{"show"}) << "nothing else before a show is accepted";

  fake.answers.erase("show");
  int first = 0;
  runUntilComplete(tray.show(spec({TrayMenuAction{.label = "one", .onSelected = [&] { ++first; }}})));
  EXPECT_TRUE(tray.shown());
  ASSERT_EQ(fake.count("show"), 2);
  EXPECT_EQ(fake.calls.back().arguments["title"], "1 KB/s") << "the waiting title comes with the show";

  // A refused show leaves the menu the host shows, and its callbacks, in force.
  fake.answers["show"] = false;
  int second = 0;
  runUntilComplete(tray.show(spec({TrayMenuAction{.label = "two", .onSelected = [&] { ++second; }}})));
  runUntilComplete(fake.host.invokeMethod("onMenuItemSelected", {{"id", 1024}}));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

TEST_F(TrayClient, TitlesQueuedDuringAShowEndInOneSetTitleWithTheLast) {
  runUntilComplete(tray.show(spec({})));
  fake.holdMethod = "show";
  auto showing = tray.show(spec({TrayMenuSeparator{}}));
  ASSERT_TRUE(processEventsUntil([&] { return !fake.held.empty(); }, korvel::testing::kSafetyTimeout));
  auto first = tray.setTitle("1 KB/s\n2 KB/s");
  auto second = tray.setTitle("3 KB/s\n4 KB/s");
  fake.held.front().success(true);
  runUntilComplete(std::move(showing));
  runUntilComplete(std::move(first));
  runUntilComplete(std::move(second));
  EXPECT_EQ(fake.methods(), (std::vector<std::string>{"show", "show", "setTitle"}));
  EXPECT_EQ(fake.calls.back().arguments, Value({{"title", "3 KB/s\n4 KB/s"}}));

  // The same title again sends nothing.
  runUntilComplete(tray.setTitle("3 KB/s\n4 KB/s"));
  EXPECT_EQ(fake.count("setTitle"), 1);
}

TEST_F(TrayClient, TheHostsCallsBecomeEventsAndCallbacks) {
  int changed = 0;
  int selected = 0;
  std::vector<TrayEvent> events;
  Subscription listening = tray.events().listen({.onData = [&](TrayEvent event) { events.push_back(event); }});
  runUntilComplete(tray.show(spec({TrayMenuSubmenu{.label = "G", .items = {TrayMenuSeparator{}}},
                                   TrayMenuCheckbox{.label = "TUN", .onChanged = [&] { ++changed; }},
                                   TrayMenuAction{.label = "Exit", .onSelected = [&] { ++selected; }},
                                   TrayMenuCheckbox{.label = "no callback"}})));
  const auto call = [&](const std::string& method, Value arguments) {
    EXPECT_EQ(runUntilComplete(fake.host.invokeMethod(method, std::move(arguments))), Value()) << method;
  };
  call("onIconActivated", nullptr);
  call("onMenuRequested", nullptr);
  call("onMenuItemSelected", {{"id", 1024}});  // a submenu
  call("onMenuItemSelected", {{"id", 1025}});  // a separator
  call("onMenuItemSelected", {{"id", 1026}});
  call("onMenuItemSelected", {{"id", 1027}});
  call("onMenuItemSelected", {{"id", 1028}});
  call("onMenuItemSelected", {{"id", 4096}});  // not in this menu
  call("onMenuItemSelected", {{"id", "1026"}});
  call("onMenuItemSelected", Value::array({1026}));
  call("somethingElse", nullptr);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(events, (std::vector<TrayEvent>{TrayEvent::TrayIconActivated, TrayEvent::TrayMenuRequested,
                                             TrayEvent::TrayMenuItemSelected, TrayEvent::TrayMenuItemSelected,
                                             TrayEvent::TrayMenuItemSelected}));

  // Opening reaches the host after the show queued before it.
  fake.calls.clear();
  auto showing = tray.show(spec({}));
  auto opening = tray.openMenu();
  runUntilComplete(std::move(showing));
  runUntilComplete(std::move(opening));
  EXPECT_EQ(fake.methods(), (std::vector<std::string>{"show", "openMenu"}));
}

}  // namespace
}  // namespace korvel::tray
