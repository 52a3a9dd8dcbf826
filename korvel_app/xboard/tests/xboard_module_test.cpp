#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/xboard/services/crisp_support_service.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/xboard_module.h"
#include "platform/container/state_error.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

TEST(EndpointsFromBase, OnlyHttpsWithAHostAndNoUserInformation) {
  const std::pair<std::string, bool> cases[] = {
      {"https://panel.example.test", true},
      {"  https://panel.example.test/api/  ", true},
      {"https://panel.example.test:8443", true},
      {"http://panel.example.test", false},
      {"https://user@panel.example.test", false},
      {"https://user:secret@panel.example.test", false},
      {"ftp://panel.example.test", false},
      {"https:///only-a-path", false},
      {"panel.example.test", false},
      {"", false},
  };
  for (const auto& [base, usable] : cases) {
    const List<BootstrapEndpoint> endpoints = endpointsFromBase(base);
    ASSERT_EQ(endpoints.size(), usable ? 1u : 0u) << base;
    if (usable) {
      EXPECT_EQ(endpoints.front().region, BootstrapRegion::unknown);
    }
  }
  EXPECT_EQ(endpointsFromBase(" https://panel.example.test/ ").front().url,
            normalizeEndpointUrl("https://panel.example.test/"));
}

TEST(EndpointsFromBase, PlainHttpOnlyToALoopbackHostWhereAllowed) {
  struct Case {
    const char* base;
    bool allowLoopbackHttp;
    bool usable;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8787", true, true},
      {"http://localhost:8787/", true, true},
      {"http://[::1]:8787", true, true},
      {"http://127.0.0.1:8787", false, false},
      {"http://panel.example.test", true, false},
      {"http://user@127.0.0.1:8787", true, false},
      {"ftp://127.0.0.1", true, false},
      {"https://panel.example.test", true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(endpointsFromBase(c.base, c.allowLoopbackHttp).size(), c.usable ? 1u : 0u)
        << c.base << (c.allowLoopbackHttp ? " with" : " without") << " loopback http";
}

TEST(ContentLanguage, ByTheLanguagePart) {
  const std::pair<std::string, std::string> cases[] = {
      {"zh_CN", "zh-CN"}, {"zh-Hant-TW", "zh-CN"}, {"ZH", "zh-CN"}, {"ru_RU", "ru-RU"},
      {"en_US", "en-US"}, {"de_DE", "en-US"},      {"", "en-US"},
  };
  for (const auto& [locale, language] : cases) EXPECT_EQ(contentLanguageFor(locale), language) << locale;
}

TEST(XboardServiceProvider, FailsUntilTheLibraryIsPublished) {
  container::ProviderContainer container;
  try {
    container.read(xboardServiceProvider);
    FAIL() << "no state error";
  } catch (const container::StateError& error) {
    EXPECT_EQ(std::string(error.what()), "XboardService 在 SDK initialize 前被访问 —— UI 应先 gate bootstrapReadyProvider");
  }
}

struct ModuleFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  QTemporaryDir dir;
  prefs::PrefsStore prefs{dir.filePath(QStringLiteral("prefs.json"))};
  container::ProviderContainer container{{}, nullptr, &clock};
  int passes = 0;
  bool payload = false;
  // Set: the pass waits for its token to be cancelled and records the reason.
  bool waitForCancel = false;
  std::vector<std::string> cancelReasons;
  std::vector<http::CancelToken> tokens;
  std::unique_ptr<XboardModule> module = makeModule();

  std::unique_ptr<XboardModule> makeModule() {
    return std::make_unique<XboardModule>(container, prefs, clock, [this](http::CancelToken token) -> QCoro::Task<bool> {
      ++passes;
      tokens.push_back(token);
      if (waitForCancel) {
        async::Completer<void> cancelled;
        Subscription watch = token.onCancel([&] { cancelled.complete(); });
        co_await cancelled.future();
        cancelReasons.push_back(token.reason());
      }
      co_return payload;
    });
  }
  void pump() { clock.advance(0ms); }
  void startPass() {
    async::detach(module->bootstrapAsync());
    pump();
  }
  void retry() {
    module->retryAsyncBootstrap();
    pump();
  }
};

TEST_F(ModuleFixture, FailedPassIsRetriedAtMostThreeTimesMoreThanTenSecondsApart) {
  startPass();
  startPass();  // started already
  EXPECT_EQ(passes, 1);
  EXPECT_TRUE(module->asyncGate().failed());
  retry();
  EXPECT_EQ(passes, 2);
  retry();
  clock.advance(10s);
  retry();
  EXPECT_EQ(passes, 2);
  clock.advance(1s);
  retry();
  EXPECT_EQ(passes, 3);
  clock.advance(11s);
  retry();
  clock.advance(11s);
  retry();
  clock.advance(60s);
  retry();
  EXPECT_EQ(passes, 4);
  EXPECT_EQ(module->asyncGate().retries(), 3);
}

TEST_F(ModuleFixture, ComingBackToTheForegroundOrASettledNetworkRetriesAFailedPass) {
  startPass();
  module->didChangeAppLifecycleState(AppLifecycleState::resumed);
  pump();
  EXPECT_EQ(passes, 2);
  module->didChangeAppLifecycleState(AppLifecycleState::paused);
  clock.advance(11s);
  module->onNetworkSettled();
  pump();
  EXPECT_EQ(passes, 3);
}

TEST_F(ModuleFixture, PassWithAPayloadIsNotRetriedAndEndsItsToken) {
  payload = true;
  startPass();
  retry();
  EXPECT_EQ(passes, 1);
  EXPECT_FALSE(module->asyncGate().running());
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].reason(), kRoundCompleteReason);
}

TEST_F(ModuleFixture, SignOutDuringTheFetchCancelsItAndAllowsARetry) {
  payload = true;
  waitForCancel = true;
  startPass();
  EXPECT_TRUE(module->asyncGate().running());
  module->onAuthStateChanged(AuthState::authenticating, AuthState::unauthenticated);
  pump();
  EXPECT_TRUE(cancelReasons.empty());
  module->onAuthStateChanged(AuthState::authenticated, AuthState::unauthenticated);
  pump();
  EXPECT_EQ(cancelReasons, std::vector<std::string>{std::string(kSessionEndedReason)});
  EXPECT_FALSE(module->asyncGate().running());
  EXPECT_TRUE(module->asyncGate().failed());
  waitForCancel = false;
  retry();
  EXPECT_EQ(passes, 2);
}

TEST_F(ModuleFixture, SigningInAndOutStartsAFreshSupportConversation) {
  CrispSupportService& chat = CrispSupportService::shared();
  struct Change {
    std::optional<AuthState> from;
    AuthState to;
    int resets;
  };
  const Change changes[] = {
      {std::nullopt, AuthState::authenticated, 1},
      {AuthState::authenticated, AuthState::authenticated, 0},
      {AuthState::authenticated, AuthState::unauthenticated, 1},
      {AuthState::authenticating, AuthState::unauthenticated, 0},
  };
  for (const Change& change : changes) {
    const int before = chat.generation();
    module->onAuthStateChanged(change.from, change.to);
    pump();
    EXPECT_EQ(chat.generation() - before, change.resets) << static_cast<int>(change.to);
  }
}

TEST_F(ModuleFixture, ConfirmedRecoveriesCountAndNewNetworksVerifyTheRoute) {
  auto counts = [&] {
    return std::pair{container.read(networkRecoveryProvider), container.read(verifiedRouteEpochProvider)};
  };
  module->onRecoveryConfirmed(0);  // the start generation: a recovery, no new route
  EXPECT_EQ(counts(), (std::pair<std::int64_t, std::int64_t>{1, 0}));
  module->onRecoveryConfirmed(2);
  module->onRecoveryConfirmed(2);
  EXPECT_EQ(counts(), (std::pair<std::int64_t, std::int64_t>{3, 1}));
  module->onRecoveryConfirmed(3);
  EXPECT_EQ(counts(), (std::pair<std::int64_t, std::int64_t>{4, 2}));

  module->onApiWinner("https://b.example.test");
  module->onSubscriptionWinner("https://s.example.test");
  EXPECT_EQ(container.read(apiEndpointProvider), "https://b.example.test");
  EXPECT_EQ(container.read(subscriptionEndpointProvider), "https://s.example.test");
}

TEST_F(ModuleFixture, DefaultIpv6OncePerInstallationAfterInit) {
  // Held as the application holds its configuration.
  const Subscription held = container.listen(providers::patchClashConfigProvider, [](const auto&) {});
  auto patch = [&] { return container.read(providers::patchClashConfigProvider); };
  const bool before = patch().ipv6;
  ASSERT_FALSE(before);
  module->applyOnce();
  pump();
  EXPECT_FALSE(patch().ipv6);  // waits for the application to initialise
  container.read(providers::initProvider.notifier())->setValue(true);
  pump();
  EXPECT_TRUE(patch().ipv6);
  EXPECT_TRUE(patch().generalOverrideKeys.contains(models::GeneralOverrideKey::ipv6));
  EXPECT_EQ(prefs.getBool(kIpv6DefaultAppliedKey), true);

  // The user turns it off; the next launch leaves that choice alone.
  container.read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig c) {
    c.ipv6 = false;
    return c;
  });
  module = makeModule();
  module->applyOnce();
  pump();
  EXPECT_FALSE(patch().ipv6);
}

TEST_F(ModuleFixture, PanelLocaleIsForcedAndNothingElseChanges) {
  const Subscription held = container.listen(providers::appSettingProvider, [](const auto&) {});
  auto setting = container.read(providers::appSettingProvider.notifier());
  models::AppSettingProps props = setting->value();
  props.locale = "en_US";
  props.onlyStatisticsProxy = !props.onlyStatisticsProxy;
  setting->setValue(props);
  module->forcePanelLocale();
  models::AppSettingProps expected = props;
  expected.locale = std::string(kPanelLocale);
  EXPECT_EQ(container.read(providers::appSettingProvider), expected);
}

}  // namespace
}  // namespace korvel::xboard
