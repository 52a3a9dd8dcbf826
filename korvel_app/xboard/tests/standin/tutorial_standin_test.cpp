// The tutorial list over the real facade and a stand-in panel: read once, kept on disk, shown from
// there at the next start without a request; a panel that answers 502 leaves the copy.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/display_snapshot.h"
#include "korvel_app/xboard/providers/tutorial_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::runUntilComplete;

constexpr const char* kCatalogRoute = "GET /api/v1/user/knowledge/list";

struct StandInTutorials : panelkit::testing::SignedInPanelTest {
  korvel::testing::TempDir dir;
  DateTime wall = DateTime::now();
  std::shared_ptr<DisplaySnapshotStore> store =
      std::make_shared<DisplaySnapshotStore>(dir.filePath("display_snapshots"), [this] { return wall; });
  std::shared_ptr<panelkit::MemoryTokenStorage> tokens = std::make_shared<panelkit::MemoryTokenStorage>();
  // The container's own clock: the library's waits move the fixture's.
  korvel::testing::ManualClock appClock;

  void SetUp() override {
    SignedInPanelTest::SetUp();
    runUntilComplete(tokens->writeToken(runUntilComplete(sdk->getToken()).value_or("")));
  }

  // One run of the application, signed in.
  std::unique_ptr<container::ProviderContainer> start() {
    auto container = std::make_unique<container::ProviderContainer>(
        std::vector<container::Override>{displaySnapshotStoreProvider.overrideWithBuild(
            [this](container::Ref) -> std::shared_ptr<DisplaySnapshotStore> { return store; })},
        nullptr, &appClock);
    container->read(xboardSdkProvider.notifier())->set(std::shared_ptr<panelkit::XBoardSDK>(std::shared_ptr<void>(), sdk.get()));
    container->read(injectedTokenStorageProvider.notifier())->set(tokens);
    container->read(apiEndpointProvider.notifier())->set(server->url().toString().toStdString());
    const std::shared_ptr<AuthStateNotifier> session = container->read(authStateProvider.notifier())->session();
    session->bindSdkSessions(*sdk);
    EXPECT_TRUE(runUntilComplete(session->establish()));
    return container;
  }
  List<XbTutorial> shown(container::ProviderContainer& container) {
    return withRetries(container.read(tutorialsProvider.future()));
  }
};

TEST_F(StandInTutorials, TheListIsShownFromDiskAtTheNextStartAndKeptThroughA502) {
  List<XbTutorial> read;
  {
    auto first = start();
    Subscription page = first->listen(tutorialsProvider, [](const auto&) {});
    read = shown(*first);
    ASSERT_EQ(read.size(), 7u);
    EXPECT_EQ(read[0].title, "macOS 快速上手");
    EXPECT_FALSE(read[0].ipTutorial);
    EXPECT_FALSE(read[4].ipTutorial);
    EXPECT_TRUE(read[5].ipTutorial);
    EXPECT_TRUE(read[6].ipTutorial);
    EXPECT_EQ(sentTo(kCatalogRoute), 1u);
    EXPECT_EQ(store->keys().size(), 1u);
  }
  {
    auto next = start();
    Subscription page = next->listen(tutorialsProvider, [](const auto&) {});
    EXPECT_EQ(shown(*next), read);
    EXPECT_EQ(sentTo(kCatalogRoute), 1u) << "shown from disk";
  }

  // A day later the copy is shown once and read again; the panel's 502 leaves it for next time.
  wall = wall.add(24h);
  // Enough for the library's own repeats of the read as well.
  server->addFaults(kCatalogRoute, std::vector<outside::panel::Fault>(10, outside::panel::Fault::serverStatus(502)));
  auto later = start();
  Subscription page = later->listen(tutorialsProvider, [](const auto&) {});
  EXPECT_EQ(shown(*later), read);
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        if (clock.pendingTimerCount() > 0) clock.advance(5s);
        return later->read(tutorialsProvider).hasError();
      },
      korvel::testing::kSafetyTimeout));
  EXPECT_EQ(sentTo(kCatalogRoute), 1u + 10u - server->pendingFaults(kCatalogRoute));
  EXPECT_TRUE(store->read(store->keys().at(0)));
  runUntilComplete(later->read(authStateProvider.notifier())->session()->clearSession(false));
}

}  // namespace
}  // namespace korvel::xboard
