// The connectivity manager over the application's container, with a Wi-Fi name read that the
// test answers when it likes, so that reads can be overtaken.

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/manager/app_state_manager.h"
#include "korvel_app/manager/connectivity_manager.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/on_demand.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"
#include "korvel_app/providers/view_state.h"
#include "platform/async/completer.h"
#include "platform/channels/method_channel.h"
#include "platform/testsupport/event_loop.h"
#include "wifi_ssid/wifi_ssid_manager.h"

namespace korvel::manager {
namespace {

using namespace std::chrono_literals;

const ConnectivityReport kWifi{{"wifi"}, {"wlan0 192.168.1.20"}};
const ConnectivityReport kOtherWifi{{"wifi"}, {"wlan0 10.4.0.7"}};
const ConnectivityReport kEthernet{{"ethernet"}, {"eth0 10.0.0.2"}};

class ConnectivityManagerTest : public providers::testing::ActionsTest {
 protected:
  ConnectivityManagerTest() {
    setExcluded({"Cafe"});
    make();
  }

  void make() {
    manager.reset();
    manager = std::make_unique<ConnectivityManager>(
        container(), monitor.stream(), [this](const ConnectivityReport& report) { passedOn.push_back(report); },
        [this] {
          reads.emplace_back();
          return reads.back().future();
        });
  }
  void setExcluded(std::vector<std::string> names) {
    container().read(providers::excludeSSIDsProvider.notifier())->setState(List<std::string>(std::move(names)));
  }
  void setPermission(providers::WifiSsidPermission permission) {
    container().read(providers::locationPermissionsProvider.notifier())->setPermission(permission);
  }
  std::optional<std::string> ssid() { return container().read(providers::currentSSIDProvider); }
  // Answers the oldest read that is still open and lets its awaiter run.
  void answer(std::optional<std::string> name) {
    ASSERT_LT(answered, reads.size()) << "no read is open";
    reads[answered++].complete(std::move(name));
    settleLoop();
  }
  void fail(const std::string& why) {
    ASSERT_LT(answered, reads.size()) << "no read is open";
    reads[answered++].completeError(std::make_exception_ptr(std::runtime_error(why)));
    settleLoop();
  }
  static void settleLoop() { korvel::testing::processEventsUntil([] { return false; }, 5ms); }

  common::testing::LogCapture log;
  async::StreamController<ConnectivityReport> monitor;
  std::vector<ConnectivityReport> passedOn;
  std::deque<async::Completer<std::optional<std::string>>> reads;
  std::size_t answered = 0;
  std::unique_ptr<ConnectivityManager> manager;
};

TEST_F(ConnectivityManagerTest, OnWifiTheNameIsReadPublishedAndEveryReportPassedOn) {
  monitor.add(kWifi);
  ASSERT_EQ(reads.size(), 1u);
  answer("Cafe");
  EXPECT_EQ(ssid(), std::optional<std::string>("Cafe"));
  monitor.add(kOtherWifi);
  answer("Library");
  EXPECT_EQ(ssid(), std::optional<std::string>("Library")) << "another network of the same kind is read anew";
  EXPECT_EQ(passedOn, (std::vector<ConnectivityReport>{kWifi, kOtherWifi}));
}

// Nothing is read when nothing needs the name; the name is then absent, whatever the network.
TEST_F(ConnectivityManagerTest, TheNameIsReadOnlyWhenItIsNeeded) {
  setExcluded({});
  monitor.add(kWifi);
  EXPECT_TRUE(reads.empty()) << "no excluded names to match";
  monitor.add(kEthernet);
  setExcluded({"Cafe"});
  EXPECT_TRUE(reads.empty()) << "not on Wi-Fi";
  EXPECT_EQ(ssid(), std::nullopt);

  safeMode = true;
  container().invalidate(providers::safeModeProvider);
  make();
  monitor.add(kWifi);
  EXPECT_TRUE(reads.empty()) << "safe mode";
  EXPECT_EQ(ssid(), std::nullopt);
  EXPECT_EQ(passedOn.size(), 3u) << "reports go on all the same";
}

TEST_F(ConnectivityManagerTest, LeavingWifiPublishesAbsentAtOnceAndDropsTheReadInFlight) {
  monitor.add(kWifi);
  answer("Cafe");
  monitor.add(kOtherWifi);
  monitor.add(kEthernet);
  EXPECT_EQ(ssid(), std::nullopt) << "no waiting for the old read";
  answer("Library");
  EXPECT_EQ(ssid(), std::nullopt) << "the overtaken read published";
}

TEST_F(ConnectivityManagerTest, OnlyTheNewestOfOverlappingReadsPublishes) {
  monitor.add(kWifi);
  monitor.add(kOtherWifi);
  ASSERT_EQ(reads.size(), 2u);
  reads[1].complete(std::optional<std::string>("Library"));
  settleLoop();
  answer("Cafe");
  EXPECT_EQ(ssid(), std::optional<std::string>("Library"));
}

TEST_F(ConnectivityManagerTest, SettingsThatMakeTheNameNeededReadIt) {
  setExcluded({});
  monitor.add(kWifi);
  ASSERT_TRUE(reads.empty());
  setExcluded({"Cafe"});
  ASSERT_EQ(reads.size(), 1u) << "the excluded list became non-empty";
  answer("Cafe");
  setExcluded({"Cafe", "Home"});
  EXPECT_EQ(reads.size(), 1u) << "a longer list needs no new read";
  setPermission(providers::WifiSsidPermission::granted);
  ASSERT_EQ(reads.size(), 2u) << "the permission was granted";
  answer("Home");
  EXPECT_EQ(ssid(), std::optional<std::string>("Home"));
  setExcluded({});
  EXPECT_EQ(ssid(), std::nullopt);
}

TEST_F(ConnectivityManagerTest, AFailedReadIsLoggedAndCountsAsNoName) {
  monitor.add(kWifi);
  answer("Cafe");
  monitor.add(kOtherWifi);
  fail("bus gone");
  EXPECT_EQ(ssid(), std::nullopt);
  bool logged = false;
  for (const auto& line : log.lines()) {
    if (line.text.find("Unable to read the Wi-Fi SSID: ") != std::string::npos &&
        line.text.find("bus gone") != std::string::npos) {
      logged = line.level == common::LogLevel::warning;
    }
  }
  EXPECT_TRUE(logged);
}

// Where the machine is can be told from the name: it is logged at debug level only.
TEST_F(ConnectivityManagerTest, ThePublishedNameIsLoggedAtDebugLevelOnly) {
  monitor.add(kWifi);
  answer("Cafe");
  std::vector<common::testing::LogCapture::Line> named;
  for (const auto& line : log.lines())
    if (line.text.find("Cafe") != std::string::npos) named.push_back(line);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named.front().level, common::LogLevel::debug);
  EXPECT_NE(named.front().text.find("Wi-fi SSID: Cafe"), std::string::npos);
}

TEST_F(ConnectivityManagerTest, AReadThatEndsAfterTheManagerTouchesNothing) {
  monitor.add(kWifi);
  manager.reset();
  answer("Cafe");
  EXPECT_EQ(ssid(), std::nullopt);
  monitor.add(kEthernet);
  EXPECT_EQ(passedOn.size(), 1u) << "the subscription ended with the manager";
}

// The whole road of an excluded network: the name the host gives on "wifi_ssid", the
// suspension it makes, and the core's listeners stopping, then starting again once the name
// is no longer excluded.
class OnDemandSuspensionTest : public providers::testing::ActionsTest {
 protected:
  OnDemandSuspensionTest() {
    host.setMethodCallHandler([](const channels::MethodCall& call, channels::MethodResult result) {
      if (call.method == "getSsid") result.success(channels::Value("Cafe"));
      else result.success(channels::Value(0));
    });
  }
  std::size_t count(core::CoreMethod method) const { return core->count(method); }
  void setExcluded(std::vector<std::string> names) {
    container().read(providers::excludeSSIDsProvider.notifier())->updateState([&](const List<std::string>&) {
      return List<std::string>(std::move(names));
    });
  }
  // Lets the debounced re-sync run.
  void settleWithTime(const std::function<bool()>& done) {
    settle([&] {
      clock.advance(100ms);
      return done();
    });
  }

  channels::Messenger messenger;
  channels::MethodChannel host{messenger, "wifi_ssid", channels::Side::host};
  wifi_ssid::WifiSsidManager wifi{channels::MethodChannel(messenger, "wifi_ssid", channels::Side::application)};
  async::StreamController<ConnectivityReport> monitor;
};

TEST_F(OnDemandSuspensionTest, TheCurrentNetworkExcludedStopsTheListenersAndFreedStartsThem) {
  setInitialized();
  ASSERT_TRUE(finish(setup()->applyProfile()));
  ASSERT_TRUE(finish(setup()->updateStatus(true)));
  const std::size_t starts = count(core::CoreMethod::listenerStart);
  AppStateManager states(container(), debouncer, {.followPlatformLifecycle = false, .state = &state, .systemDns = nullptr});
  ConnectivityManager connectivity(
      container(), monitor.stream(), [](const ConnectivityReport&) {}, [this] { return wifi.getSsid(); });
  monitor.add(kWifi);
  setExcluded({"Home", "Cafe"});
  settleWithTime([&] { return count(core::CoreMethod::listenerStop) == 1; });
  EXPECT_EQ(container().read(providers::currentSSIDProvider), std::optional<std::string>("Cafe"));
  EXPECT_TRUE(container().read(providers::suspendProvider));

  setExcluded({"Home"});
  EXPECT_FALSE(container().read(providers::suspendProvider));
  settleWithTime([&] { return count(core::CoreMethod::listenerStart) == starts + 1; });
  EXPECT_EQ(count(core::CoreMethod::listenerStop), 1u);
}

}  // namespace
}  // namespace korvel::manager
