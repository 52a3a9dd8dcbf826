// The sign-in state against the stand-in panel: a login is an attempt bound to one token and one
// library revision, its session ends through one shared cleanup, and the library's own session
// changes end it only when they are about the bound session.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include "korvel_app/xboard/services/auth_state_notifier.h"
#include "korvel_app/xboard/services/panel_user_key.h"
#include "korvel_app/xboard/tests/standin/facade_fixture.h"
#include "panelkit/src/adapters/xboard/xboard_user_adapter.h"
#include "panelkit/src/core/auth/shared_preferences_token_storage.h"
#include "platform/securestore/memory_secure_store.h"

namespace korvel::xboard {
namespace {

using korvel::testing::runUntilComplete;
using outside::panel::Fault;
using testing::describe;

constexpr const char* kEmail = "grace@example.org";
constexpr const char* kPassword = "correct horse";

class AuthSessionTest : public panelkit::testing::StandInPanelTest {
 protected:
  void SetUp() override {
    StandInPanelTest::SetUp();
    wire();
  }
  // The facade and the sign-in state over the library, as the panel module wires them.
  void wire() {
    rebuildService();
    notifier = std::make_unique<AuthStateNotifier>(AuthStateHooks{
        .readService = [this] { return std::static_pointer_cast<XboardService>(service); },
        .invalidateService =
            [this] {
              ++serviceRebuilds;
              rebuildService();
            },
        .invalidateSubscriptionService = [this] { ++subscriptionRebuilds; },
        .cleanUpProfiles = [this](std::optional<std::string> owner) -> QCoro::Task<void> {
          profileCleanups.push_back(owner.value_or("(none)"));
          co_return;
        },
        .invalidateAccount = [this] { ++accountInvalidations; },
        .resetRefreshTriggers = {},
        .onStateChanged = {}});
    notifier->bindSdkSessions(*sdk);
    changes = sdk->sessionChanges().listen({.onData = [this](panelkit::AuthSessionChange c) { seen.push_back(c); }});
  }
  void TearDown() override {
    notifier.reset();
    service.reset();
    StandInPanelTest::TearDown();
  }
  void rebuildService() {
    service = std::make_shared<XboardServiceImpl>(*sdk, XboardServiceOptions{.subscriptionCache = cache});
  }

  // The login sheet's steps: an attempt, the login with the attempt as its check and the binding as
  // its last step, and the settling of an attempt that bound nothing.
  std::string logIn(const char* email = kEmail, const char* password = kPassword) {
    const int attempt = notifier->beginAttempt();
    const std::shared_ptr<XboardServiceImpl> used = service;
    const XbResult<std::string> result = withRetries(used->authenticate(
        email, password, [this, attempt] { return notifier->isAttemptCurrent(attempt); },
        [this, attempt](std::string token) { return notifier->establish(attempt, std::move(token)); }));
    if (!result.isSuccess()) notifier->settleAttempt(attempt);
    return describe<std::string>(result, [](const std::string& token) { return token.empty() ? "" : "token"; });
  }
  void account() { server->accounts().create(kEmail, kPassword); }

  std::shared_ptr<testing::RecordingSubscriptionCache> cache = std::make_shared<testing::RecordingSubscriptionCache>();
  std::shared_ptr<XboardServiceImpl> service;
  std::unique_ptr<AuthStateNotifier> notifier;
  Subscription changes;
  std::vector<panelkit::AuthSessionChange> seen;
  std::vector<std::string> profileCleanups;
  int serviceRebuilds = 0;
  int subscriptionRebuilds = 0;
  int accountInvalidations = 0;
};

TEST_F(AuthSessionTest, ALoginEndsAuthenticatedForItsTokenAndRevision) {
  account();
  EXPECT_EQ(logIn(), "ok token");
  EXPECT_EQ(notifier->state(), AuthState::authenticated);
  const std::optional<std::string> token = runUntilComplete(sdk->getToken());
  EXPECT_EQ(notifier->sessionOwner(), userIdHash(token));
  EXPECT_EQ(notifier->boundRevision(), sdk->sessionRevision().revision);
  EXPECT_EQ(notifier->sessionGeneration(), 1);
  // Binding the bound session again changes nothing, not even the counters.
  const int attempt = notifier->authAttempt();
  EXPECT_TRUE(runUntilComplete(notifier->establish(std::nullopt, "Bearer  " + *token)));
  EXPECT_EQ(notifier->authAttempt(), attempt);
  EXPECT_FALSE(runUntilComplete(notifier->establish(std::nullopt, std::string("another token"))));
  EXPECT_EQ(notifier->state(), AuthState::authenticated);
}

TEST_F(AuthSessionTest, AFailedLoginFallsBackAndALateOneSignsNothingIn) {
  account();
  EXPECT_EQ(logIn(kEmail, "wrong password"), "business Incorrect email or password");
  EXPECT_EQ(notifier->state(), AuthState::unauthenticated);
  EXPECT_FALSE(sdk->sessionRevision().state == panelkit::AuthState::authenticated);

  // An attempt overtaken by the next one binds nothing, and its token session is undone.
  const int first = notifier->beginAttempt();
  const std::shared_ptr<XboardServiceImpl> firstService = service;
  server->addFaults("POST /api/v1/passport/auth/login", {Fault::delayed(std::chrono::milliseconds(300))});
  korvel::testing::TaskProbe<XbResult<std::string>> late(firstService->authenticate(
      kEmail, kPassword, [this, first] { return notifier->isAttemptCurrent(first); },
      [this, first](std::string token) { return notifier->establish(first, std::move(token)); }));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return sentTo("POST /api/v1/passport/auth/login") == 2; },
                                                  korvel::testing::kSafetyTimeout));
  const int rebuildsBefore = serviceRebuilds;
  EXPECT_EQ(logIn(), "ok token");
  EXPECT_EQ(serviceRebuilds, rebuildsBefore + 2);  // the second attempt ended the first one's service
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return late.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(describe<std::string>(late.get(), [](const auto&) { return ""; }), testing::kEnded);
  EXPECT_EQ(notifier->state(), AuthState::authenticated);
  EXPECT_EQ(notifier->boundRevision(), sdk->sessionRevision().revision);
}

TEST_F(AuthSessionTest, APanelTokenWithABearerPrefixStillBindsItsSession) {
  account();
  const std::string issued = server->accounts().openSession(kEmail).toStdString();
  const Json answer = {{"status", "success"}, {"data", {{"auth_data", "Bearer " + issued}, {"token", issued}}}};
  server->addFaults("POST /api/v1/passport/auth/login", {Fault::json(200, QByteArray::fromStdString(answer.dump()))});
  EXPECT_EQ(logIn(), "ok token");
  EXPECT_EQ(notifier->state(), AuthState::authenticated);
  EXPECT_EQ(runUntilComplete(sdk->getToken()), issued);
  EXPECT_EQ(notifier->sessionOwner(), userIdHash(issued));
  EXPECT_EQ(notifier->userScope(), userIdHash(issued, 64));
  EXPECT_EQ(notifier->boundRevision(), sdk->sessionRevision().revision);
}

// A second login while signed in: the bound session is cleared first, as a sign-out and not an
// expiry, and the new one is bound; a login that fails leaves the bound session as it was.
TEST_F(AuthSessionTest, ALoginWhileSignedInReplacesTheSessionOnlyWhenItSucceeds) {
  account();
  ASSERT_EQ(logIn(), "ok token");
  const std::string firstOwner = *notifier->sessionOwner();
  const int firstRevision = *notifier->boundRevision();
  const int generation = notifier->sessionGeneration();

  EXPECT_EQ(logIn(kEmail, "wrong password"), "business Incorrect email or password");
  EXPECT_EQ(notifier->state(), AuthState::authenticated);
  EXPECT_EQ(notifier->boundRevision(), firstRevision);
  EXPECT_EQ(notifier->sessionGeneration(), generation);
  EXPECT_TRUE(profileCleanups.empty());

  EXPECT_EQ(logIn(), "ok token");
  EXPECT_EQ(notifier->state(), AuthState::authenticated);
  EXPECT_NE(notifier->sessionOwner(), firstOwner);
  EXPECT_EQ(notifier->boundRevision(), sdk->sessionRevision().revision);
  EXPECT_EQ(profileCleanups, std::vector<std::string>{firstOwner});
  EXPECT_EQ(cache->cleared, std::vector<std::string>{firstOwner});
  // Cleared, then bound: two new generations, and no word of an expiry.
  EXPECT_EQ(notifier->sessionGeneration(), generation + 2);
  EXPECT_EQ(notifier->expiryNotices(), 0);
  EXPECT_EQ(seen.back().reason, panelkit::AuthSessionChangeReason::signedIn);
}

// A sheet may still hold the sign-in state after its provider let it go: its attempt is no longer
// current, so the answer that arrives then signs nobody in and leaves no token session.
TEST_F(AuthSessionTest, ADisposedStateSignsNobodyIn) {
  account();
  const int attempt = notifier->beginAttempt();
  server->addFaults("POST /api/v1/passport/auth/login", {Fault::delayed(std::chrono::milliseconds(300))});
  korvel::testing::TaskProbe<XbResult<std::string>> late(service->authenticate(
      kEmail, kPassword, [this, attempt] { return notifier->isAttemptCurrent(attempt); },
      [this, attempt](std::string token) { return notifier->establish(attempt, std::move(token)); }));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return sentTo("POST /api/v1/passport/auth/login") == 1; },
                                                  korvel::testing::kSafetyTimeout));
  notifier->dispose();
  EXPECT_FALSE(notifier->isAttemptCurrent(attempt));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return late.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(describe<std::string>(late.get(), [](const auto&) { return ""; }), testing::kEnded);
  EXPECT_EQ(runUntilComplete(sdk->getToken()), std::nullopt);
  EXPECT_FALSE(runUntilComplete(notifier->establish(std::nullopt, std::nullopt)));
  EXPECT_NE(notifier->state(), AuthState::authenticated);
}

TEST_F(AuthSessionTest, TwoLogoutsShareOneCleanup) {
  account();
  ASSERT_EQ(logIn(), "ok token");
  const std::string owner = *notifier->sessionOwner();
  const int generation = notifier->sessionGeneration();
  QCoro::Task<void> first = notifier->logout();
  QCoro::Task<void> second = notifier->logout();
  EXPECT_EQ(notifier->state(), AuthState::unauthenticated);  // before any step ran
  runUntilComplete(std::move(first));
  runUntilComplete(std::move(second));
  EXPECT_EQ(profileCleanups, std::vector<std::string>{owner});
  EXPECT_EQ(cache->cleared, std::vector<std::string>{owner});
  EXPECT_EQ(accountInvalidations, 1);
  EXPECT_EQ(notifier->sessionGeneration(), generation + 1);
  EXPECT_EQ(notifier->expiryNotices(), 0);
  EXPECT_EQ(runUntilComplete(sdk->getToken()), std::nullopt);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().reason, panelkit::AuthSessionChangeReason::signedOut);

  // Already signed out, with no owner: done at once, nothing invalidated.
  const int rebuilds = serviceRebuilds;
  runUntilComplete(notifier->logout());
  EXPECT_EQ(profileCleanups.size(), 1U);
  EXPECT_EQ(accountInvalidations, 1);
  EXPECT_EQ(serviceRebuilds, rebuilds);
}

TEST_F(AuthSessionTest, AnExpiryOfTheBoundSessionEndsItOnceWithTheNotice) {
  account();
  ASSERT_EQ(logIn(), "ok token");
  const std::size_t changesBefore = seen.size();
  server->addFaults("GET /api/v1/user/info", {Fault::unauthenticated(401)});
  EXPECT_THROW(withRetries(sdk->userAdapter()->getUserInfo()), panelkit::AuthException);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return profileCleanups.size() == 1; },
                                                  korvel::testing::kSafetyTimeout));
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(notifier->state(), AuthState::unauthenticated);
  EXPECT_EQ(notifier->expiryNotices(), 1);
  // The library cleared the token itself; nobody asked it again.
  ASSERT_EQ(seen.size(), changesBefore + 1);
  EXPECT_EQ(seen.back().reason, panelkit::AuthSessionChangeReason::expired);
}

TEST_F(AuthSessionTest, AChangeOfAnotherSessionIsIgnored) {
  account();
  ASSERT_EQ(logIn(), "ok token");
  const int bound = *notifier->boundRevision();
  // Another token is stored and then signed out: none of it is the bound session.
  const std::string other = server->accounts().openSession(kEmail).toStdString();
  ASSERT_TRUE(runUntilComplete(sdk->saveTokenIfRevision(other, bound)));
  ASSERT_TRUE(runUntilComplete(sdk->clearSessionIfRevision(sdk->sessionRevision().revision)));
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(notifier->state(), AuthState::authenticated);
  EXPECT_EQ(notifier->boundRevision(), bound);
  EXPECT_TRUE(profileCleanups.empty());
  EXPECT_EQ(notifier->expiryNotices(), 0);
}

// Every file below `folder` that holds `text`.
std::vector<QString> filesHolding(const QString& folder, const std::string& text) {
  std::vector<QString> found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray::fromStdString(text))) {
      found.push_back(file.fileName());
    }
  }
  return found;
}

TEST_F(AuthSessionTest, ARegisteredUserSignedInKeepsTheTokenInTheSecureStoreOnly) {
  // The library over the secure store, as the application builds it.
  auto store = std::make_shared<securestore::MemorySecureStore>();
  notifier.reset();
  service.reset();
  sdk = std::make_unique<panelkit::XBoardSDK>();
  runUntilComplete(sdk->initialize(
      {.baseUrl = server->url().toString().toStdString(),
       .customStorage = std::make_shared<panelkit::SharedPreferencesTokenStorage>(
           [store]() -> QCoro::Task<std::shared_ptr<securestore::SecureStore>> { co_return store; }),
       .clock = &clock,
       .jitter = [] { return 0; },
       .allowLoopbackHttp = true}));
  wire();

  EXPECT_EQ(describe(withRetries(service->registerAccount(" Grace@Example.org", kPassword, ""))), "ok true");
  EXPECT_EQ(logIn(" GRACE@example.org "), "ok token");
  EXPECT_EQ(notifier->state(), AuthState::authenticated);
  const std::optional<std::string> token = runUntilComplete(sdk->getToken());
  ASSERT_TRUE(token);
  EXPECT_TRUE(server->accounts().byToken(QString::fromStdString(*token)));
  const auto stored = runUntilComplete(store->read(std::string(panelkit::SharedPreferencesTokenStorage::kTokenKey)));
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored.value(), token);
  for (const auto location : {QStandardPaths::AppConfigLocation, QStandardPaths::AppDataLocation,
                              QStandardPaths::GenericConfigLocation}) {
    EXPECT_EQ(filesHolding(QStandardPaths::writableLocation(location), *token), std::vector<QString>{});
  }
}

}  // namespace
}  // namespace korvel::xboard
