#include "korvel_app/providers/http_state.h"

#include <gtest/gtest.h>

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "platform/container/container.h"
#include "platform/http/http_client.h"
#include "platform/http/tests/test_servers.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/loopback_http.h"

#include <stdexcept>

namespace korvel::providers {
namespace {

TEST(HttpStateReader, ReadsTheStateOfTheMomentFromTheContainer) {
  container::ProviderContainer container;
  const auto reader = httpStateReader(container, [] { return std::string("Vornix/v1"); });
  const common::HttpRoutingState idle = reader();
  EXPECT_FALSE(idle.started);
  EXPECT_FALSE(idle.suspended);
  EXPECT_EQ(idle.mixedPort, 17890);
  EXPECT_TRUE(idle.credentials.empty());
  EXPECT_TRUE(idle.checkCertificate);
  EXPECT_EQ(idle.userAgent, "Vornix/v1");

  container.read(runTimeProvider.notifier())->setValue(1000);
  container.read(patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    patch.mixedPort = 7890;
    return patch;
  });
  container.read(networkSettingProvider.notifier())->updateState([](models::NetworkProps network) {
    network.authentication.enable = true;
    network.authentication.username = "me";
    network.authentication.password = Secret<std::string>("pw");
    return network;
  });
  container.read(appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.checkCertificate = false;
    return settings;
  });
  container.read(currentSSIDProvider.notifier())->setValue(std::string("Cafe"));
  container.read(excludeSSIDsProvider.notifier())->setValue(List<std::string>{"Cafe"});

  const common::HttpRoutingState running = reader();
  EXPECT_TRUE(running.started);
  EXPECT_TRUE(running.suspended);
  EXPECT_EQ(running.mixedPort, 7890);
  EXPECT_EQ(running.credentials, List<std::string>{"me:pw"});
  EXPECT_FALSE(running.checkCertificate);
  EXPECT_EQ(common::KorvelHttpOverrides::findProxyFor(reader, QUrl("https://e.com/")), "DIRECT");
}

TEST(InstallHttpOverrides, RoutesEveryClientAndTheRequestHelperByTheContainer) {
  // The process-wide request helper keeps its reader, so the container must outlive the test.
  static auto& container = *new container::ProviderContainer();
  installHttpOverrides(container, [] { return std::string("Vornix/v1"); });
  const auto overrides = http::httpOverrides();
  ASSERT_TRUE(overrides);
  const QUrl remote("https://sub.example.com/s");
  EXPECT_EQ(overrides->findProxy(remote), "DIRECT");
  container.read(runTimeProvider.notifier())->setValue(1000);
  EXPECT_EQ(overrides->findProxy(remote), "PROXY localhost:17890");
  EXPECT_EQ(overrides->findProxy(QUrl("http://127.0.0.1:9090/")), "DIRECT");
  // The request helper has its reader: a second start-up step would be a fault.
  EXPECT_THROW(common::request().setReader({}), std::logic_error);

  // A real request of our own: through the core's mixed port only while the core runs.
  korvel::testing::LoopbackHttpServer target;
  // The core's mixed port, which tunnels with CONNECT; this one answers inside the tunnel itself.
  korvel::testing::FakeProxy core;
  const QString url = QStringLiteral("http://localhost:%1/ping").arg(target.serverPort());
  target.routes["/ping"] = {.body = "direct"};
  container.read(patchClashConfigProvider.notifier())->updateState([&](models::PatchClashConfig patch) {
    patch.mixedPort = core.port();
    return patch;
  });
  http::HttpClient client;
  EXPECT_EQ(korvel::testing::runUntilComplete(client.get(QUrl(url))).body, "via proxy");
  container.read(runTimeProvider.notifier())->setValue(std::nullopt);
  EXPECT_EQ(korvel::testing::runUntilComplete(client.get(QUrl(url))).body, "direct");
  EXPECT_EQ(core.requests().size(), 1u);
  http::setHttpOverrides(nullptr);
}

}  // namespace
}  // namespace korvel::providers
