#include "panelkit/src/xboard_sdk.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <stdexcept>
#include <string>

#include "panelkit/src/adapters/xboard/xboard_auth_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_subscription_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_user_adapter.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/http/business_rejection.h"
#include "panelkit/src/core/logging/sdk_logger.h"
#include "platform/async/completer.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/log_hook_capture.h"

namespace korvel::panelkit {
namespace {

using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;

constexpr const char* kNotInitialized = "XBoardSDK is not initialized. Call initialize() first.";

// A memory storage whose readiness can be held, counting how often it was asked.
class HeldStorage final : public TokenStorage {
 public:
  QCoro::Task<void> ready() override {
    ++readyCalls;
    if (gate) {
      const async::Completer<void> waiting = *gate;
      co_await waiting;
    }
  }
  QCoro::Task<std::optional<std::string>> readToken() override { co_return token; }
  QCoro::Task<void> writeToken(std::string value) override {
    token = std::move(value);
    co_return;
  }
  QCoro::Task<void> deleteToken() override {
    token.reset();
    co_return;
  }

  std::optional<async::Completer<void>> gate;
  std::optional<std::string> token;
  int readyCalls = 0;
};

// An adapter that keeps data of the session, as the order adapter keeps its order list.
struct SessionBoundAdapter {
  explicit SessionBoundAdapter(const ApiFactory& factory) : http(&factory.httpService()) {}
  HttpService* http;
};

// Initialisation sets the process-wide logger: each test puts it back.
class XBoardSdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _wasEnabled = SdkLogger::enabled();
    _previousLog = SdkLogger::setOnLog([](LogLevel, const std::string&, const std::exception_ptr&) {});
  }
  void TearDown() override {
    SdkLogger::setEnabled(_wasEnabled);
    SdkLogger::setOnLog(std::move(_previousLog));
  }

  static SdkInitOptions memory(std::string baseUrl) {
    return {.baseUrl = std::move(baseUrl), .useMemoryStorage = true};
  }
  static std::string failureOf(QCoro::Task<void> task) {
    try {
      runUntilComplete(std::move(task));
      return "";
    } catch (const ConfigException& e) {
      return e.message();
    }
  }

 private:
  bool _wasEnabled = false;
  SdkLogger::Hook _previousLog;
};

TEST_F(XBoardSdkTest, DropsOneFinalSlashOfTheBaseUrl) {
  const struct {
    const char* given;
    const char* kept;
  } cases[] = {{"https://panel.example", "https://panel.example"},
               {"https://panel.example/", "https://panel.example"},
               {"https://panel.example//", "https://panel.example/"},
               {"https://panel.example/api/", "https://panel.example/api"}};
  for (const auto& c : cases) {
    XBoardSDK sdk;
    runUntilComplete(sdk.initialize(memory(c.given)));
    EXPECT_EQ(sdk.httpService().baseUrl(), c.kept) << c.given;
    EXPECT_EQ(sdk.panelType(), PanelType::xboard);
  }
}

TEST_F(XBoardSdkTest, AFailedInitialisationLeavesNothingSetAndMayBeRetried) {
  const struct {
    SdkInitOptions options;
    const char* failure;
  } cases[] = {
      {memory(""), "Base URL cannot be empty"},
      {{.baseUrl = "https://panel.example",
        .customStorage = std::make_shared<MemoryTokenStorage>(),
        .useMemoryStorage = true},
       "customStorage and useMemoryStorage are mutually exclusive. Pass either a TokenStorage implementation OR set "
       "useMemoryStorage: true."},
  };
  for (const auto& c : cases) {
    XBoardSDK sdk;
    EXPECT_EQ(failureOf(sdk.initialize(c.options)), c.failure);
    EXPECT_FALSE(sdk.isInitialized());
    EXPECT_FALSE(sdk.panelType());
    EXPECT_THROW(sdk.httpService(), ConfigException);

    auto storage = std::make_shared<HeldStorage>();
    EXPECT_EQ(failureOf(sdk.initialize({.baseUrl = "https://panel.example/", .customStorage = storage})), "");
    EXPECT_TRUE(sdk.isInitialized());
    EXPECT_EQ(sdk.httpService().baseUrl(), "https://panel.example");
    EXPECT_EQ(storage->readyCalls, 1) << "the custom storage is the one in use";
  }
}

TEST_F(XBoardSdkTest, OverlappingInitialisationsShareOneServiceAndOneTokenManager) {
  XBoardSDK sdk;
  auto storage = std::make_shared<HeldStorage>();
  storage->gate.emplace();
  TaskProbe<void> first(sdk.initialize({.baseUrl = "https://one.example", .customStorage = storage}));
  TaskProbe<void> second(sdk.initialize({.baseUrl = "https://two.example", .customStorage = storage}));
  QCoreApplication::processEvents();
  EXPECT_FALSE(first.done());
  EXPECT_FALSE(second.done());
  EXPECT_FALSE(sdk.isInitialized());

  storage->gate->complete();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return first.done() && second.done(); },
                                                  korvel::testing::kSafetyTimeout));
  first.get();
  second.get();
  EXPECT_EQ(storage->readyCalls, 1) << "one token manager";
  HttpService* service = &sdk.httpService();
  EXPECT_EQ(service->baseUrl(), "https://one.example");

  // A later call changes nothing either.
  runUntilComplete(sdk.initialize(memory("https://three.example")));
  EXPECT_EQ(&sdk.httpService(), service);
  EXPECT_EQ(storage->readyCalls, 1);
}

TEST_F(XBoardSdkTest, EveryMemberButInitialiseNeedsAnInitialisedLibrary) {
  XBoardSDK sdk;
  const auto message = [](auto&& call) -> std::string {
    try {
      call();
      return "";
    } catch (const ConfigException& e) {
      return e.message();
    }
  };
  EXPECT_EQ(message([&] { sdk.ensureInitialized(); }), kNotInitialized);
  EXPECT_EQ(message([&] { sdk.httpService(); }), kNotInitialized);
  EXPECT_EQ(message([&] { sdk.sessionRevision(); }), kNotInitialized);
  EXPECT_EQ(message([&] { sdk.sessionChanges(); }), kNotInitialized);
  EXPECT_EQ(message([&] { (void)sdk.getToken(); }), kNotInitialized);
  EXPECT_EQ(message([&] { (void)sdk.clearSessionIfRevision(1); }), kNotInitialized);
  EXPECT_EQ(message([&] { (void)sdk.saveTokenIfRevision("t", 1); }), kNotInitialized);
  EXPECT_EQ(message([&] { sdk.authAdapter(); }), kNotInitialized);
  EXPECT_EQ(message([&] { sdk.userAdapter(); }), kNotInitialized);
  EXPECT_EQ(message([&] { sdk.subscriptionAdapter(); }), kNotInitialized);
  EXPECT_EQ(message([&] { sdk.sessionAdapter<SessionBoundAdapter>(); }), kNotInitialized);
}

TEST_F(XBoardSdkTest, RequestScopesNarrowOnlyOnceInitialised) {
  XBoardSDK sdk;
  const auto scopeOf = [&](bool valid) {
    return runUntilComplete(sdk.withRequestScope(
        [](ValidityScope scope) -> QCoro::Task<ValidityScope> { co_return scope; }, [valid] { return valid; }));
  };
  const ValidityScope before = scopeOf(false);
  EXPECT_FALSE(before.hasCheck()) << "unscoped before initialisation";
  EXPECT_TRUE(before.isValid());

  runUntilComplete(sdk.initialize(memory("https://panel.example")));
  EXPECT_TRUE(scopeOf(true).isValid());
  const ValidityScope after = scopeOf(false);
  EXPECT_TRUE(after.hasCheck());
  EXPECT_FALSE(after.isValid());
}

TEST_F(XBoardSdkTest, AdaptersAreKeptButASessionAdapterIsNewForEachSession) {
  XBoardSDK sdk;
  runUntilComplete(sdk.initialize(memory("https://panel.example")));
  const auto user = sdk.userAdapter();
  const auto auth = sdk.authAdapter();
  const auto subscription = sdk.subscriptionAdapter();
  const auto orders = sdk.sessionAdapter<SessionBoundAdapter>();
  EXPECT_EQ(sdk.sessionAdapter<SessionBoundAdapter>(), orders) << "the same within one session";
  EXPECT_EQ(orders->http, &sdk.httpService());

  const auto signedIn = runUntilComplete(sdk.saveTokenIfRevision("tok", sdk.sessionRevision().revision));
  ASSERT_TRUE(signedIn);
  const auto afterLogin = sdk.sessionAdapter<SessionBoundAdapter>();
  EXPECT_NE(afterLogin, orders) << "new after a login";
  EXPECT_EQ(sdk.sessionAdapter<SessionBoundAdapter>(), afterLogin);

  ASSERT_TRUE(runUntilComplete(sdk.clearSessionIfRevision(signedIn->revision)));
  EXPECT_NE(sdk.sessionAdapter<SessionBoundAdapter>(), afterLogin) << "new after a logout";

  EXPECT_EQ(sdk.userAdapter(), user);
  EXPECT_EQ(sdk.authAdapter(), auth);
  EXPECT_EQ(sdk.subscriptionAdapter(), subscription);
}

TEST_F(XBoardSdkTest, InitialisationSwitchesLoggingAndSaysSo) {
  std::vector<std::string> lines;
  const auto previous = SdkLogger::setOnLog(
      [&](LogLevel, const std::string& message, const std::exception_ptr&) { lines.push_back(message); });
  XBoardSDK sdk;
  runUntilComplete(sdk.initialize({.baseUrl = "https://panel.example", .enableLogging = true, .useMemoryStorage = true}));
  SdkLogger::setOnLog(previous);
  EXPECT_TRUE(SdkLogger::enabled());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "XBoardSDK initialized with panel type: PanelType.xboard"), 1);
}

TEST(HttpConfig, DesktopDefaultsAndTheirTextForm) {
  const HttpConfig config = HttpConfig::desktopDefaults();
  EXPECT_EQ(config.connectTimeoutSeconds, 5);
  EXPECT_EQ(config.receiveTimeoutSeconds, 5);
  EXPECT_EQ(config.sendTimeoutSeconds, 5);
  EXPECT_EQ(config.toString(),
            "HttpConfig(userAgent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
            "Gecko) Version/17.6 Safari/605.1.15, obfuscationPrefix: null, enableCertificatePinning: false, "
            "ignoreCertificateHostname: false, allowBadCertificate: false, proxyUrl: null)");
  HttpConfig proxied = config;
  proxied.proxyUrl = "http://user:secret@127.0.0.1:7890";
  EXPECT_EQ(proxied.toString().find("secret"), std::string::npos);
}

}  // namespace
}  // namespace korvel::panelkit
