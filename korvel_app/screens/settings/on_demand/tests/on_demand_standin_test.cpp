// The on-demand page over the stand-in core: the current Wi-Fi network, read through the
// "wifi_ssid" channel, put on the list from the page stops the core's listeners, and taken off
// again starts them.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/sortable.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/manager/app_state_manager.h"
#include "korvel_app/manager/connectivity_manager.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/tests/standin_app_test.h"
#include "korvel_app/screens/settings/on_demand/on_demand_view.h"
#include "platform/async/stream.h"
#include "platform/channels/method_channel.h"
#include "platform/testsupport/event_loop.h"
#include "wifi_ssid/wifi_ssid_manager.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

class OnDemandStandInTest : public StandInAppTest {
 protected:
  void SetUp() override {
    StandInAppTest::SetUp();
    if (HasFatalFailure()) return;
    host.setMethodCallHandler([](const channels::MethodCall& call, channels::MethodResult result) {
      if (call.method == "getSsid")
        result.success(channels::Value("Cafe"));
      else
        result.success(channels::Value(0));
    });
    container::ProviderContainer& container = state.container();
    // The proxy runs: the listeners' switch is what the page moves.
    container.read(providers::runTimeProvider.notifier())->setState(0);
    states = std::make_unique<manager::AppStateManager>(
        container, debouncer,
        manager::AppStateManager::Options{.followPlatformLifecycle = false, .state = &state, .systemDns = nullptr});
    connectivity = std::make_unique<manager::ConnectivityManager>(
        container, monitor.stream(), [](const manager::ConnectivityReport&) {}, [this] { return wifi.getSsid(); });
    monitor.add(manager::ConnectivityReport{{"wifi"}, {"wlan0 192.168.1.20"}});
    view = new OnDemandView(container);
    root.setHome(view);
    settle();
  }
  void TearDown() override {
    root.setHome(new QWidget);
    connectivity.reset();
    states.reset();
    StandInAppTest::TearDown();
  }

  static void settle() {
    processEventsUntil([] { return false; }, 20ms);
  }
  void clickHeader(const QString& tip) {
    for (brisel::PressRegion* button : view->listHeader()->buttons())
      if (button->toolTip() == tip) {
        clickWhereUserWould(button);
        settle();
        return;
      }
    ADD_FAILURE() << "no header action " << tip.toStdString();
  }
  // Waits, with the debounced re-sync let through, until the stand-in logged `line`.
  bool coreLogged(const std::string& line) {
    return processEventsUntil(
        [&] {
          clock.advance(100ms);
          return logs.has(line);
        },
        20s);
  }

  channels::Messenger messenger;
  channels::MethodChannel host{messenger, "wifi_ssid", channels::Side::host};
  wifi_ssid::WifiSsidManager wifi{channels::MethodChannel(messenger, "wifi_ssid", channels::Side::application)};
  async::StreamController<manager::ConnectivityReport> monitor;
  std::unique_ptr<manager::AppStateManager> states;
  std::unique_ptr<manager::ConnectivityManager> connectivity;
  OnDemandView* view = nullptr;
};

TEST_F(OnDemandStandInTest, TheCurrentNetworkAddedStopsTheListenersAndDeletedStartsThem) {
  clickHeader(QStringLiteral("Add"));
  brisel::InputDialog* dialog = nullptr;
  ASSERT_TRUE(processEventsUntil(
      [&] {
        for (brisel::InputDialog* shown : brisel::childrenOfType<brisel::InputDialog>(&root))
          if (shown->isVisible() && !shown->isClosed()) dialog = shown;
        return dialog != nullptr;
      },
      3s));
  submitInputDialog(dialog, QStringLiteral("Cafe"));
  ASSERT_TRUE(coreLogged("listeners stopped")) << "calls " << recorder->calls.size();
  EXPECT_TRUE(state.container().read(providers::suspendProvider));
  EXPECT_FALSE(logs.has("listeners started"));

  QWidget* row = view->list()->rowOf(0);
  ASSERT_NE(row, nullptr);
  auto* item = brisel::childOfType<brisel::SelectedDecorationListItem>(row);
  ASSERT_NE(item, nullptr);
  clickWhereUserWould(item->checkbox());
  settle();
  clickHeader(QStringLiteral("Delete"));
  ASSERT_TRUE(coreLogged("listeners started"));
  EXPECT_FALSE(state.container().read(providers::suspendProvider));
  EXPECT_TRUE(state.container().read(providers::excludeSSIDsProvider).empty());
}

}  // namespace
}  // namespace korvel::screens
