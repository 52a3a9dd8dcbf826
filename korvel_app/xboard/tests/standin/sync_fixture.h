#pragma once

// What the sync's tests on the stand-in panel share: the signed-in account served sealed from a
// subscription endpoint beside the panel, the encrypted download, and the sync over the facade
// with the test's sign-in revision and a record of its outcomes.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/xboard/services/panel_user_key.h"
#include "korvel_app/xboard/services/subscription_sync_service.h"
#include "korvel_app/xboard/tests/sealed_document.h"
#include "korvel_app/xboard/tests/services/sync_doubles.h"
#include "korvel_app/xboard/tests/standin/facade_fixture.h"
#include "korvel_app/xboard/util/release_http_client.h"
#include "outside/panel/encrypted_subscription.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard::testing {

// Hooks whose listing of the application's profiles is what `host` holds.
inline SubscriptionSyncHooks hooksListing(std::shared_ptr<FakeProfileHost> host) {
  SubscriptionSyncHooks hooks;
  hooks.listedProfileIds = [host]() -> QCoro::Task<std::vector<std::int64_t>> {
    std::vector<std::int64_t> ids;
    for (const auto& [id, p] : host->rows) ids.push_back(id);
    co_return ids;
  };
  return hooks;
}

class EncryptedSyncTest : public FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    const DocumentKey key = documentKey(0x29);
    server->encryptedSubscriptions().setKey(QByteArray(reinterpret_cast<const char*>(key.data()), 32));
    server->encryptedSubscriptions().setState(kEmail, outside::panel::SubscriptionState::active);
    endpoint = std::make_unique<outside::panel::SubscriptionEndpointServer>(*server);
    ASSERT_TRUE(endpoint->start());
    encrypted = std::make_shared<EncryptedSubscriptionService>(
        BootstrapDecryptor(key),
        EncryptedSubscriptionSettings{.client = release.client.get(), .allowLoopbackHttp = true});
  }

  // The sync of the signed-in account through `port` and `database`; `hooks` gets the revision,
  // the outcome record and the one endpoint.
  std::shared_ptr<XboardSubscriptionService> makeService(std::shared_ptr<MarletProfileSyncPort> port,
                                                         std::shared_ptr<XboardDatabase> database,
                                                         SubscriptionSyncHooks hooks) {
    hooks.revision = [this] { return revision; };
    hooks.outcomeSink = [this](XbSyncOutcome o, std::uint64_t) { outcomes.push_back(o); };
    hooks.subscriptionEndpoints = [this] {
      return std::vector<BootstrapEndpoint>{{endpoint->url().toString().toStdString(), models::BootstrapRegion::cn}};
    };
    return XboardSubscriptionService::create(
        std::make_shared<FacadeSubscriptionReader>(std::shared_ptr<XboardService>(facade.get(), [](XboardService*) {})),
        [this](std::string url, http::CancelToken cancel, std::vector<BootstrapEndpoint> endpoints, bool split) {
          return encrypted->fetch(std::move(url), std::move(cancel), std::move(endpoints), split);
        },
        std::move(port), std::move(database), [this] { return sdk->getToken(); }, std::move(hooks));
  }

  // A forced pass, run to its end.
  XbSyncOutcome syncNow() {
    korvel::testing::TaskProbe probe(service->sync(true));
    EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return probe.done(); }, std::chrono::seconds(20)));
    return probe.get();
  }
  // The index's owner key of the account signed in now.
  std::string owner() { return userIdHash(korvel::testing::runUntilComplete(sdk->getToken())); }

  ReleaseHttpClient release = createReleaseHttpClient(std::chrono::seconds(15));
  std::unique_ptr<outside::panel::SubscriptionEndpointServer> endpoint;
  std::shared_ptr<EncryptedSubscriptionService> encrypted;
  std::shared_ptr<XboardSubscriptionService> service;
  std::uint64_t revision = 1;
  std::vector<XbSyncOutcome> outcomes;
};

}  // namespace korvel::xboard::testing
