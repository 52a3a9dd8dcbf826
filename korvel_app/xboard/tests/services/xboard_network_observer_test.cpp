#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/providers/view_state.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/services/xboard_network_observer.h"
#include "platform/async/completer.h"
#include "platform/async/stream.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

class TestFlag : public container::Notifier<bool> {
 public:
  bool build() override { return false; }
  void set(bool value) { setState(value); }
};

const container::NotifierProvider<TestFlag> coreStartedProvider("coreStartedProvider");
const container::NotifierProvider<TestFlag> coreSuspendedProvider("coreSuspendedProvider");
const container::StreamProvider<InterfaceKinds> testInterfacesProvider(
    "testInterfacesProvider", [](container::Ref) { return async::Stream<InterfaceKinds>(); });

TEST(NetworkSignature, KeepsOnlyUsableKindsInOrder) {
  const std::pair<InterfaceKinds, std::string> cases[] = {
      {{"wifi", "ethernet"}, "ethernet,wifi"},
      {{"ethernet", "wifi"}, "ethernet,wifi"},
      {{"wifi", "vpn", "wifi"}, "wifi"},
      {{"mobile", "bluetooth", "other"}, "bluetooth,mobile,other"},
      {{"none"}, ""},
      {{"vpn"}, ""},
      {{}, ""},
  };
  for (const auto& [kinds, signature] : cases) EXPECT_EQ(networkSignature(kinds), signature);
}

struct ObserverFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  async::StreamController<InterfaceKinds> interfaces;
  container::ProviderContainer container{
      {providers::isStartProvider.overrideWithBuild([](container::Ref ref) { return ref.watch(coreStartedProvider); }),
       providers::suspendProvider.overrideWithBuild(
           [](container::Ref ref) { return ref.watch(coreSuspendedProvider); }),
       testInterfacesProvider.overrideWithBuild([this](container::Ref) { return interfaces.stream(); })},
      nullptr,
      &clock};
  int probes = 0;
  EndpointRaceController controller{
      {}, EndpointRaceSettings{.clock = &clock, .probe = [this](std::string, http::CancelToken) {
                                 ++probes;
                                 return async::Completer<bool>().future();
                               }}};
  std::vector<std::pair<std::optional<bool>, bool>> vpnChanges;
  int settled = 0;
  std::unique_ptr<XboardNetworkObserver> observer;

  void SetUp() override {
    controller.setEndpoints({BootstrapEndpoint{.url = "https://a.example.test"}}, {});
    observer = std::make_unique<XboardNetworkObserver>(
        container, controller, testInterfacesProvider,
        [this](std::optional<bool> previous, bool current) { vpnChanges.emplace_back(previous, current); },
        [this] { ++settled; });
    pump();
  }
  void pump() { clock.advance(0ms); }
  void report(InterfaceKinds kinds) {
    interfaces.add(kinds);
    pump();
  }
  void proxy(bool started, bool suspended = false) {
    container.read(coreStartedProvider.notifier())->set(started);
    container.read(coreSuspendedProvider.notifier())->set(suspended);
    pump();
  }
  // On Wi-Fi after its first settle: the races run so far.
  std::int64_t settledOnWifi() {
    report({"wifi"});
    clock.advance(1s);
    return controller.raceAttempts();
  }
  bool unavailable() { return container.read(interfaceUnavailableProvider); }
  // The races run so far, after letting `by` pass.
  std::int64_t racesAfter(std::chrono::milliseconds by) {
    clock.advance(by);
    return controller.raceAttempts();
  }
};

TEST_F(ObserverFixture, TheFirstValuesOnlySettleOnce) {
  EXPECT_EQ(vpnChanges, (std::vector<std::pair<std::optional<bool>, bool>>{{std::nullopt, false}}));
  report({"wifi"});
  // The first usable list is no network change, but it settles.
  EXPECT_EQ(controller.networkGeneration(), 0u);
  EXPECT_EQ(racesAfter(299ms), 0);
  EXPECT_EQ(racesAfter(1ms), 1);
  EXPECT_EQ(settled, 1);
  EXPECT_FALSE(unavailable());
}

TEST_F(ObserverFixture, OnlyAChangeOfUsableKindsCounts) {
  const std::int64_t races = settledOnWifi();
  // The same kinds in another order, or with the proxy's own tunnel, change nothing.
  for (const InterfaceKinds& same : {InterfaceKinds{"wifi", "vpn"}, InterfaceKinds{"vpn"}, InterfaceKinds{},
                                     InterfaceKinds{"vpn", "wifi", "wifi"}}) {
    report(same);
    EXPECT_FALSE(observer->settlePending());
  }
  EXPECT_EQ(controller.networkGeneration(), 0u);
  EXPECT_EQ(racesAfter(1s), races);

  report({"ethernet", "wifi"});
  EXPECT_EQ(controller.networkGeneration(), 1u);
  report({"wifi", "ethernet"});
  EXPECT_EQ(controller.networkGeneration(), 1u);
  EXPECT_EQ(racesAfter(300ms), races + 1);
}

TEST_F(ObserverFixture, ABurstWithin300msGivesOneRace) {
  const std::int64_t races = settledOnWifi();
  report({"ethernet"});
  clock.advance(200ms);
  report({"ethernet", "wifi"});
  clock.advance(200ms);
  proxy(true);
  EXPECT_EQ(controller.networkGeneration(), 3u);
  EXPECT_EQ(racesAfter(299ms), races);
  EXPECT_EQ(racesAfter(1ms), races + 1);
  EXPECT_EQ(racesAfter(2s), races + 1);
}

TEST_F(ObserverFixture, LosingEveryInterfaceRacesOnlyOnceOneIsBack) {
  const std::int64_t races = settledOnWifi();
  report({"none"});
  EXPECT_TRUE(unavailable());
  EXPECT_EQ(controller.networkGeneration(), 1u);
  EXPECT_FALSE(observer->settlePending());
  EXPECT_EQ(racesAfter(5s), races);

  report({"mobile"});
  EXPECT_FALSE(unavailable());
  EXPECT_EQ(controller.networkGeneration(), 2u);
  EXPECT_EQ(racesAfter(300ms), races + 1);
}

TEST_F(ObserverFixture, TheProxyStartingIsANetworkChange) {
  const std::int64_t races = settledOnWifi();
  proxy(true);
  EXPECT_TRUE(controller.vpnActive());
  EXPECT_EQ(controller.networkGeneration(), 1u);
  EXPECT_EQ(racesAfter(300ms), races + 1);
  // Suspended counts as stopped.
  proxy(true, true);
  EXPECT_FALSE(controller.vpnActive());
  EXPECT_EQ(racesAfter(300ms), races + 2);
  EXPECT_EQ(vpnChanges, (std::vector<std::pair<std::optional<bool>, bool>>{
                            {std::nullopt, false}, {false, true}, {true, false}}));
  EXPECT_EQ(settled, 3);
}

TEST_F(ObserverFixture, AMonitorErrorKeepsTheSignatureAndCountsAsUsable) {
  report({"wifi"});
  report({"none"});
  EXPECT_TRUE(unavailable());
  interfaces.addError(std::make_exception_ptr(std::runtime_error("monitor gone")));
  pump();
  EXPECT_FALSE(unavailable());
  const std::uint64_t generation = controller.networkGeneration();
  // The proxy's change settles again, since the error left the network counted usable.
  const std::int64_t races = controller.raceAttempts();
  proxy(true);
  EXPECT_EQ(racesAfter(300ms), races + 1);
  EXPECT_EQ(controller.networkGeneration(), generation + 1);
}

}  // namespace
}  // namespace korvel::xboard
