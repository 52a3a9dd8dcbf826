#include "panelkit/src/core/auth/token_manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <stdexcept>
#include <vector>

#include "panelkit/src/core/logging/tests/sdk_log_capture.h"
#include "platform/async/completer.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::panelkit {

void PrintTo(const AuthRequestCredentials& credentials, std::ostream* out) {
  *out << "(" << (credentials.token ? "\"" + *credentials.token + "\"" : std::string("none")) << ", "
       << credentials.revision << ")";
}

void PrintTo(const AuthSessionSnapshot& snapshot, std::ostream* out) {
  *out << "(" << snapshot.revision << ", " << toString(snapshot.state) << ")";
}

namespace {

using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;

// A storage whose calls can be held at their start and made to fail, counting what reached it.
class ScriptedStorage final : public TokenStorage {
 public:
  explicit ScriptedStorage(std::optional<std::string> token = std::nullopt) : token(std::move(token)) {}

  QCoro::Task<void> ready() override {
    co_await waitIfHeld();
    if (failReady) throw std::runtime_error("keyring locked");
  }
  QCoro::Task<std::optional<std::string>> readToken() override {
    co_await waitIfHeld();
    if (failRead) throw std::runtime_error("read refused");
    co_return std::optional<std::string>(token);
  }
  QCoro::Task<void> writeToken(std::string value) override {
    co_await waitIfHeld();
    ++writes;
    if (failWrite) throw std::runtime_error("write refused");
    token = std::move(value);
  }
  QCoro::Task<void> deleteToken() override {
    co_await waitIfHeld();
    ++deletes;
    if (failDelete) throw std::runtime_error("delete refused");
    token.reset();
  }

  // Calls from now on wait until release().
  void hold() { _gate.emplace(); }
  void release() {
    if (_gate) _gate->complete();
    _gate.reset();
  }

  std::optional<std::string> token;
  bool failReady = false;
  bool failRead = false;
  bool failWrite = false;
  bool failDelete = false;
  int writes = 0;
  int deletes = 0;

 private:
  QCoro::Task<void> waitIfHeld() {
    if (!_gate) co_return;
    const async::Completer<void> gate = *_gate;
    co_await gate;
  }

  std::optional<async::Completer<void>> _gate;
};

// Records what a manager's two streams emit.
struct Recorded {
  explicit Recorded(const TokenManager& manager)
      : _changes(manager.sessionChanges().listen({.onData = [this](AuthSessionChange c) { changes.push_back(c); }})),
        _states(manager.authStateChanges().listen({.onData = [this](AuthState s) { states.push_back(s); }})) {}

  std::vector<AuthSessionChange> changes;
  std::vector<AuthState> states;

 private:
  Subscription _changes;
  Subscription _states;
};

template <typename T>
T waitFor(TaskProbe<T>& probe) {
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return probe.done(); }, korvel::testing::kSafetyTimeout));
  return probe.get();
}

// A manager restored and signed in under a new revision.
struct SignedIn {
  std::shared_ptr<ScriptedStorage> storage = std::make_shared<ScriptedStorage>();
  TokenManager manager{storage};
  int revision = 0;

  SignedIn() {
    runUntilComplete(manager.ready());
    revision = runUntilComplete(manager.saveTokenIfRevision("tok-a", manager.currentSnapshot().revision))->revision;
  }
};

// ---- restore ----

TEST(TokenManagerRestore, AStoredTokenStartsAuthenticatedUnderANewRevisionWithoutAChange) {
  auto first = std::make_shared<ScriptedStorage>("stored-1");
  first->hold();
  TokenManager manager(first);
  Recorded recorded(manager);
  TaskProbe<void> ready(manager.ready());
  QCoreApplication::processEvents();
  EXPECT_FALSE(ready.done());
  EXPECT_EQ(manager.currentSnapshot(), AuthSessionSnapshot{});

  first->release();
  waitFor(ready);
  const int revision = manager.currentSnapshot().revision;
  EXPECT_GT(revision, 0);
  EXPECT_EQ(manager.currentSnapshot().state, AuthState::authenticated);
  EXPECT_EQ(runUntilComplete(manager.getToken()), std::optional<std::string>("stored-1"));
  EXPECT_TRUE(recorded.changes.empty());
  EXPECT_EQ(recorded.states, std::vector<AuthState>{AuthState::authenticated});

  // The counter is the process's: the next manager's restore takes the next value.
  TokenManager second(std::make_shared<ScriptedStorage>("stored-2"));
  runUntilComplete(second.ready());
  EXPECT_EQ(second.currentSnapshot().revision, revision + 1);
}

TEST(TokenManagerRestore, NoUsableTokenOrAFailingStorageStaysAtTheInitialSnapshot) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    bool failReady;
    bool failRead;
    bool logged;
  };
  const Case cases[] = {
      {"nothing stored", std::nullopt, false, false, false},
      {"empty token", "", false, false, false},
      {"storage never ready", "tok", true, false, true},
      {"read fails", "tok", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SdkLogCapture log;
    auto storage = std::make_shared<ScriptedStorage>(c.stored);
    storage->failReady = c.failReady;
    storage->failRead = c.failRead;
    TokenManager manager(storage);
    EXPECT_NO_THROW(runUntilComplete(manager.ready()));
    EXPECT_EQ(manager.currentSnapshot(), AuthSessionSnapshot{});
    EXPECT_EQ(manager.authState(), AuthState::unauthenticated);
    EXPECT_EQ(runUntilComplete(manager.getToken()), std::nullopt);
    EXPECT_EQ(log.count("[TokenManager] _initializeTokenState failed"), c.logged ? 1u : 0u);
  }
}

TEST(TokenManagerRestore, OperationsWaitForTheRestore) {
  auto storage = std::make_shared<ScriptedStorage>("stored");
  storage->hold();
  TokenManager manager(storage);
  TaskProbe<AuthRequestCredentials> credentials(manager.readCredentials());
  QCoreApplication::processEvents();
  EXPECT_FALSE(credentials.done());
  storage->release();
  const AuthRequestCredentials read = waitFor(credentials);
  EXPECT_EQ(read.token, std::optional<std::string>("stored"));
  EXPECT_EQ(read.revision, manager.currentSnapshot().revision);
  EXPECT_GT(read.revision, 0);
}

// ---- saving a token ----

TEST(TokenManagerSave, StoresTheTokenWithoutItsBearerPrefixAndSignsIn) {
  struct Case {
    std::string given;
    std::string stored;
    AuthState state;
  };
  const Case cases[] = {
      {"Bearer abc", "abc", AuthState::authenticated},
      {"abc", "abc", AuthState::authenticated},
      {"bearer abc", "bearer abc", AuthState::authenticated},
      {"Bearer  abc", " abc", AuthState::authenticated},
      {"", "", AuthState::unauthenticated},
      {"Bearer ", "", AuthState::unauthenticated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    auto storage = std::make_shared<ScriptedStorage>();
    TokenManager manager(storage);
    runUntilComplete(manager.ready());
    Recorded recorded(manager);
    const AuthSessionSnapshot before = manager.currentSnapshot();

    const auto saved = runUntilComplete(manager.saveTokenIfRevision(c.given, before.revision));
    ASSERT_TRUE(saved.has_value());
    EXPECT_GT(saved->revision, before.revision);
    EXPECT_EQ(saved->state, c.state);
    EXPECT_EQ(manager.currentSnapshot(), *saved);
    EXPECT_EQ(storage->token, std::optional<std::string>(c.stored));
    EXPECT_EQ(runUntilComplete(manager.getToken()), std::optional<std::string>(c.stored));
    EXPECT_EQ(recorded.changes,
              (std::vector<AuthSessionChange>{{before, *saved, AuthSessionChangeReason::signedIn}}));
    // The state stream speaks only of a change of state.
    EXPECT_EQ(recorded.states.size(), c.state == AuthState::authenticated ? 1u : 0u);
  }
}

TEST(TokenManagerSave, TwoSavesOnOneRevisionLetOnlyTheFirstThrough) {
  auto storage = std::make_shared<ScriptedStorage>();
  TokenManager manager(storage);
  runUntilComplete(manager.ready());
  Recorded recorded(manager);
  const int revision = manager.currentSnapshot().revision;

  TaskProbe<std::optional<AuthSessionSnapshot>> first(manager.saveTokenIfRevision("first", revision));
  TaskProbe<std::optional<AuthSessionSnapshot>> second(manager.saveTokenIfRevision("second", revision));
  EXPECT_TRUE(waitFor(first).has_value());
  EXPECT_EQ(waitFor(second), std::nullopt);
  EXPECT_EQ(storage->token, std::optional<std::string>("first"));
  EXPECT_EQ(storage->writes, 1);
  EXPECT_EQ(recorded.changes.size(), 1u);
}

TEST(TokenManagerSave, ASaveQueuedBehindALogoutIsDropped) {
  SignedIn session;
  Recorded recorded(session.manager);
  session.storage->hold();
  // The login began under the revision the logout ends.
  TaskProbe<bool> logout(session.manager.clearSessionIfRevision(session.revision));
  TaskProbe<std::optional<AuthSessionSnapshot>> lateLogin(
      session.manager.saveTokenIfRevision("late", session.revision));
  session.storage->release();

  EXPECT_TRUE(waitFor(logout));
  EXPECT_EQ(waitFor(lateLogin), std::nullopt);
  EXPECT_EQ(session.storage->token, std::nullopt);
  EXPECT_EQ(runUntilComplete(session.manager.getToken()), std::nullopt);
  EXPECT_EQ(session.manager.authState(), AuthState::unauthenticated);
  ASSERT_EQ(recorded.changes.size(), 1u);
  EXPECT_EQ(recorded.changes[0].reason, AuthSessionChangeReason::signedOut);
}

TEST(TokenManagerSave, GetTokenBehindAPendingSaveSeesTheSavedToken) {
  SignedIn session;
  session.storage->hold();
  TaskProbe<std::optional<AuthSessionSnapshot>> saving(session.manager.saveTokenIfRevision("tok-b", session.revision));
  TaskProbe<std::optional<std::string>> token(session.manager.getToken());
  TaskProbe<AuthRequestCredentials> credentials(session.manager.readCredentials());
  QCoreApplication::processEvents();
  EXPECT_FALSE(token.done());

  session.storage->release();
  const auto saved = waitFor(saving);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(waitFor(token), std::optional<std::string>("tok-b"));
  EXPECT_EQ(waitFor(credentials), (AuthRequestCredentials{"tok-b", saved->revision}));
}

TEST(TokenManagerSave, AFailedWriteChangesNothingAndBlocksNothing) {
  SdkLogCapture log;
  SignedIn session;
  Recorded recorded(session.manager);
  session.storage->failWrite = true;
  EXPECT_THROW(runUntilComplete(session.manager.saveTokenIfRevision("tok-secret", session.revision)),
               std::runtime_error);
  EXPECT_EQ(session.manager.currentSnapshot(), (AuthSessionSnapshot{session.revision, AuthState::authenticated}));
  EXPECT_TRUE(recorded.changes.empty());
  // The queue goes on.
  EXPECT_EQ(runUntilComplete(session.manager.getToken()), std::optional<std::string>("tok-a"));
  for (const auto& entry : log.entries()) EXPECT_EQ(entry.message.find("tok-"), std::string::npos) << entry.message;
}

// ---- ending a session ----

TEST(TokenManagerEnd, AnOldRevisionEndsNothing) {
  SignedIn session;
  Recorded recorded(session.manager);
  EXPECT_FALSE(runUntilComplete(session.manager.clearSessionIfRevision(session.revision - 1)));
  EXPECT_FALSE(runUntilComplete(session.manager.expireSessionIfRevision(session.revision - 1)));
  EXPECT_EQ(session.storage->token, std::optional<std::string>("tok-a"));
  EXPECT_EQ(session.storage->deletes, 0);
  EXPECT_EQ(session.manager.authState(), AuthState::authenticated);
  EXPECT_TRUE(recorded.changes.empty());
}

TEST(TokenManagerEnd, ExpiringAnUnauthenticatedSessionDoesNothingEvenOnItsRevision) {
  auto storage = std::make_shared<ScriptedStorage>();
  TokenManager manager(storage);
  runUntilComplete(manager.ready());
  // Signed in with an empty token: the current revision, but not authenticated.
  const auto saved = runUntilComplete(manager.saveTokenIfRevision("", manager.currentSnapshot().revision));
  Recorded recorded(manager);
  EXPECT_FALSE(runUntilComplete(manager.expireSessionIfRevision(saved->revision)));
  EXPECT_EQ(manager.currentSnapshot(), *saved);
  EXPECT_EQ(storage->deletes, 0);
  EXPECT_TRUE(recorded.changes.empty());
}

TEST(TokenManagerEnd, ConcurrentExpiriesOfOneSessionEndItOnce) {
  SignedIn session;
  Recorded recorded(session.manager);
  TaskProbe<bool> first(session.manager.expireSessionIfRevision(session.revision));
  TaskProbe<bool> second(session.manager.expireSessionIfRevision(session.revision));
  EXPECT_TRUE(waitFor(first));
  EXPECT_FALSE(waitFor(second));
  ASSERT_EQ(recorded.changes.size(), 1u);
  EXPECT_EQ(recorded.changes[0].reason, AuthSessionChangeReason::expired);
  EXPECT_EQ(recorded.changes[0].previous, (AuthSessionSnapshot{session.revision, AuthState::authenticated}));
  EXPECT_EQ(recorded.states, std::vector<AuthState>{AuthState::unauthenticated});
  EXPECT_EQ(session.storage->token, std::nullopt);
}

// A failed deletion still ends the session in memory; a logout reports it, an expiry logs it.
TEST(TokenManagerEnd, AFailedDeletionStillEndsTheSession) {
  struct Case {
    const char* name;
    bool expire;
  };
  for (const Case& c : {Case{"logout", false}, Case{"expiry", true}}) {
    SCOPED_TRACE(c.name);
    SdkLogCapture log;
    SignedIn session;
    Recorded recorded(session.manager);
    session.storage->failDelete = true;
    if (c.expire) {
      EXPECT_TRUE(runUntilComplete(session.manager.expireSessionIfRevision(session.revision)));
    } else {
      EXPECT_THROW(runUntilComplete(session.manager.clearSessionIfRevision(session.revision)), std::runtime_error);
    }
    EXPECT_EQ(session.manager.authState(), AuthState::unauthenticated);
    EXPECT_EQ(runUntilComplete(session.manager.getToken()), std::nullopt);
    ASSERT_EQ(recorded.changes.size(), 1u);
    EXPECT_EQ(recorded.changes[0].reason,
              c.expire ? AuthSessionChangeReason::expired : AuthSessionChangeReason::signedOut);
    EXPECT_EQ(log.count("[TokenManager] expired session storage deletion failed"), c.expire ? 1u : 0u);
  }
}

TEST(AuthSession, TextForms) {
  EXPECT_EQ(toString(AuthState::authenticated), "AuthState.authenticated");
  EXPECT_EQ(toString(AuthState::unauthenticated), "AuthState.unauthenticated");
  EXPECT_EQ(toString(AuthSessionChangeReason::signedIn), "AuthSessionChangeReason.signedIn");
  EXPECT_EQ(toString(AuthSessionChangeReason::signedOut), "AuthSessionChangeReason.signedOut");
  EXPECT_EQ(toString(AuthSessionChangeReason::expired), "AuthSessionChangeReason.expired");
}

}  // namespace
}  // namespace korvel::panelkit
