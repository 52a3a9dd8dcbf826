// The bootstrap over the application's container with a fake core: the order of its gates,
// and that a failing step neither hides its failure nor stops the steps after it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <stdexcept>

#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"
#include "korvel_app/providers/terms_gate.h"
#include "korvel_app/shell/bootstrap.h"

namespace korvel::shell {
namespace {

using core::CoreMethod;
using providers::testing::coreFailure;

class BootstrapTest : public providers::testing::ActionsTest {
 protected:
  BootstrapTest() {
    hooks.showWindow = [this]() -> QCoro::Task<void> {
      shown.push_back("show");
      if (windowFails) throw std::runtime_error("no window");
      co_return;
    };
    hooks.hideWindow = [this]() -> QCoro::Task<void> {
      shown.push_back("hide");
      co_return;
    };
    hooks.preferencesAvailable = [this] { return preferencesOpen; };
    hooks.confirmClearCorruptCache = [this]() -> QCoro::Task<bool> { co_return clearCorrupt; };
    hooks.askAcceptance = [this](bool) -> QCoro::Task<std::optional<bool>> {
      ++asked;
      co_return acceptance;
    };
    hooks.dataDir = [this] { return std::optional(dataDir.path()); };
    hooks.exit = [this](bool save) -> QCoro::Task<void> {
      exits.push_back(save);
      co_return;
    };
    hooks.environment = [this](const char*) { return variable; };
    QDir().mkpath(assetsDir.filePath("data"));
    for (const char* name : providers::CoreAction::kGeoDataNames) {
      QFile geo(assetsDir.filePath(QStringLiteral("data/") + name));
      EXPECT_TRUE(geo.open(QIODevice::WriteOnly));
      geo.write("geo");
    }
  }

  void run() { finish(runBootstrapOnce(bootstrap, container(), state, hooks, panelEnabled)); }
  bool initialised() { return container().read(providers::initProvider); }
  std::size_t calls(CoreMethod method) const {
    return std::count_if(core->calls.begin(), core->calls.end(), [&](const auto& call) { return call.method == method; });
  }
  void setting(const std::function<void(models::AppSettingProps&)>& change) {
    auto settings = container().read(providers::appSettingProvider.notifier());
    auto next = settings->state();
    change(next);
    settings->setState(next);
  }

  Bootstrap bootstrap;
  BootstrapHooks hooks;
  bool panelEnabled = false;
  bool windowFails = false;
  bool preferencesOpen = true;
  bool clearCorrupt = false;
  std::optional<bool> acceptance = true;
  std::optional<std::string> variable;
  int asked = 0;
  std::vector<std::string> shown;
  std::vector<bool> exits;
};

TEST_F(BootstrapTest, FirstStartAcceptsConnectsAndMarksTheApplicationInitialised) {
  core->answer(CoreMethod::coreInitialized, "false");
  run();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(container().read(providers::appSettingProvider).acceptedDisclaimerVersion, 1);
  EXPECT_EQ(shown, std::vector<std::string>{"show"});
  EXPECT_EQ(lifecycleStarts, 1);
  EXPECT_EQ(calls(CoreMethod::coreInit), 1u);
  EXPECT_EQ(container().read(providers::coreStatusProvider), models::CoreStatus::connected);
  EXPECT_TRUE(initialised());
  EXPECT_TRUE(state.bootstrapped());
  EXPECT_TRUE(banners.empty());
  EXPECT_TRUE(exits.empty());

  run();
  EXPECT_EQ(lifecycleStarts, 1) << "the bootstrap runs once per process";
}

// The window comes first: the tray's menu and the login entry wait until it was shown, so that
// the first frame waits for neither.
TEST_F(BootstrapTest, ShowsTheWindowBeforeItBuildsTheTrayAndTheLoginEntry) {
  core->answer(CoreMethod::coreInitialized, "false");
  hooks.updateTray = [this]() -> QCoro::Task<void> {
    shown.push_back("tray");
    co_return;
  };
  hooks.syncAutoLaunch = [this](bool) { shown.push_back("login entry"); };
  run();
  EXPECT_EQ(shown, (std::vector<std::string>{"show", "tray", "login entry"}));
}

// Over the database, where the damaged file's current profile is looked for.
class DamagedPreferencesTest : public providers::testing::ActionsTestOn<database::testing::DbTest> {};

// Preferences found damaged started empty: the user is told, after the gate that the reset
// shows again, with the place of the damaged file; the current profile that the damaged file
// still names is selected again when the database holds it and none is selected already.
TEST_F(DamagedPreferencesTest, AreToldAndKeepTheProfileTheDatabaseHolds) {
  for (const std::int64_t id : {12, 13}) {
    finish(db().insertOnConflictUpdate(db().profiles(), database::toCompanion(profile(id, models::ProfileType::url))));
  }
  const QString copy = dataDir.filePath(QStringLiteral("preferences.json.damaged"));
  BootstrapHooks hooks;
  hooks.damagedPreferencesCopy = [copy] { return std::optional(copy); };
  hooks.environment = [](const char*) { return std::optional<std::string>("1"); };
  struct Case {
    const char* bytes;
    std::optional<std::int64_t> before;
    std::optional<std::int64_t> selected;
  };
  for (const Case& c : {Case{R"({"config":"{\"currentProfileId\":12,\"hotKe)", std::nullopt, 12},
                        Case{R"({"config":"{\"currentProfileId\":9,\"hotKe)", std::nullopt, std::nullopt},
                        Case{R"({"config":"{\"currentProfileId\":12,\"hotKe)", 13, 13}}) {
    SCOPED_TRACE(std::string(c.bytes) + (c.before ? ", another profile selected" : ""));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    container().read(providers::currentProfileIdProvider.notifier())->setValue(c.before);
    banners.clear();
    Bootstrap fresh;
    finish(fresh.init(container(), state, hooks, false));
    EXPECT_EQ(container().read(providers::currentProfileIdProvider), c.selected);
    ASSERT_FALSE(banners.empty());
    EXPECT_EQ(banners[0],
              "The settings file was damaged, so every setting was reset. The damaged file is kept at " +
                  copy.toStdString());
  }
}

TEST_F(BootstrapTest, AcceptanceGate) {
  struct Case {
    const char* name;
    std::int64_t accepted;
    std::optional<std::string> variable;
    std::optional<bool> answer;
    bool panel;
    int expectAsked;
    bool expectExit;
  };
  const Case cases[] = {
      {"already accepted", 1, std::nullopt, false, false, 0, false},
      {"accepted beforehand by the switch", 0, "1", false, false, 0, false},
      {"the switch also stands for the welcome dialog", 0, "1", false, true, 0, false},
      {"another value of the switch asks", 0, "yes", true, false, 1, false},
      {"declined", 0, std::nullopt, false, false, 1, true},
      {"dismissed", 0, std::nullopt, std::nullopt, true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bootstrap fresh;
    setting([&](auto& s) { s.acceptedDisclaimerVersion = c.accepted; });
    variable = c.variable;
    acceptance = c.answer;
    asked = 0;
    exits.clear();
    const std::size_t startsBefore = static_cast<std::size_t>(lifecycleStarts);
    finish(fresh.init(container(), state, hooks, c.panel));
    EXPECT_EQ(asked, c.expectAsked);
    EXPECT_EQ(!exits.empty(), c.expectExit);
    if (c.expectExit) {
      EXPECT_EQ(exits, std::vector<bool>{true});
      EXPECT_EQ(static_cast<std::size_t>(lifecycleStarts), startsBefore) << "no core after a refusal";
    } else {
      EXPECT_EQ(container().read(providers::appSettingProvider).acceptedDisclaimerVersion, 1);
    }
  }
}

TEST_F(BootstrapTest, FailingStepsShowOneBannerAndTheRestStillRuns) {
  windowFails = true;
  core->fail(CoreMethod::coreInitialized, coreFailure(core::CoreErrorCode::transportError, "socket gone"));
  setting([](auto& s) { s.autoRun = true; });
  run();
  EXPECT_EQ(container().read(providers::coreStatusProvider), models::CoreStatus::disconnected);
  EXPECT_TRUE(initialised()) << "the steps after the failures ran";
  EXPECT_TRUE(state.bootstrapped());
  // The core connection shows its own banner; the window's failure is the bootstrap's one.
  EXPECT_EQ(banners.size(), 2u);
}

TEST_F(BootstrapTest, ARecoveredStartIsToldInAMessageBeforeTheCoreConnects) {
  struct Case {
    models::BootRecovery recovery;
    std::string title;  // empty: no message
  };
  for (const Case& c : {Case{models::BootRecovery::none, ""},
                        Case{models::BootRecovery::interruptedLaunch, "Launch did not finish"},
                        Case{models::BootRecovery::crashLoop, "Crash detected"}}) {
    SCOPED_TRACE(std::string(records::enumName(c.recovery)));
    std::vector<std::string> messages;
    std::size_t startsWhenShown = 0;
    hooks.showMessage = [&](QString title, QString text, bool dismissible) -> QCoro::Task<void> {
      EXPECT_FALSE(dismissible);
      EXPECT_FALSE(text.isEmpty());
      messages.push_back(title.toStdString());
      startsWhenShown = static_cast<std::size_t>(lifecycleStarts);
      co_return;
    };
    Bootstrap record;
    record.decision.recovery = c.recovery;
    const auto startsBefore = static_cast<std::size_t>(lifecycleStarts);
    finish(record.init(container(), state, hooks, panelEnabled));
    if (c.title.empty()) {
      EXPECT_TRUE(messages.empty());
    } else {
      EXPECT_EQ(messages, std::vector<std::string>{c.title});
      EXPECT_EQ(startsWhenShown, startsBefore) << "the core starts after the notice";
    }
  }
}

// The automatic update check brings up the TLS library with its first request: it waits for the
// window (its first frame), and the panel build has its own.
TEST_F(BootstrapTest, TheUpdateCheckStartsOnceTheWindowIsShownAndNotInThePanelBuild) {
  hooks.autoCheckUpdate = [this]() -> QCoro::Task<bool> {
    shown.push_back("update check");
    co_return false;
  };
  run();
  EXPECT_EQ(shown, (std::vector<std::string>{"show", "update check"}));

  shown.clear();
  panelEnabled = true;
  Bootstrap panel;
  finish(panel.init(container(), state, hooks, panelEnabled));
  EXPECT_EQ(shown, std::vector<std::string>{"show"});
}

// Nothing of the start goes out while the terms are asked: the update check and the panel's
// reads (the hook) wait for the acceptance, and the flag the lookups read stays up until then;
// a declined start lets nothing go.
TEST_F(BootstrapTest, NothingGoesOutBeforeTheTermsAreAccepted) {
  for (const bool accepting : {true, false}) {
    SCOPED_TRACE(accepting ? "accepted" : "declined");
    std::vector<std::string> steps;
    hooks.autoCheckUpdate = [&]() -> QCoro::Task<bool> {
      steps.push_back("update check");
      co_return false;
    };
    hooks.termsAccepted = [&] { steps.push_back("let go"); };
    hooks.askAcceptance = [&](bool) -> QCoro::Task<std::optional<bool>> {
      steps.push_back(container().read(providers::termsPendingProvider) ? "asked, held" : "asked");
      co_return accepting;
    };
    setting([](auto& s) { s.acceptedDisclaimerVersion = 0; });
    container().read(providers::termsPendingProvider.notifier())->setValue(true);
    Bootstrap fresh;
    finish(fresh.init(container(), state, hooks, panelEnabled));
    if (accepting)
      EXPECT_EQ(steps, (std::vector<std::string>{"asked, held", "let go", "update check"}));
    else
      EXPECT_EQ(steps, std::vector<std::string>{"asked, held"});
    EXPECT_EQ(container().read(providers::termsPendingProvider), !accepting);
  }
}

TEST_F(BootstrapTest, SilentLaunchKeepsTheWindowHidden) {
  setting([](auto& s) { s.silentLaunch = true; });
  run();
  EXPECT_EQ(shown, std::vector<std::string>{"hide"});
  EXPECT_TRUE(initialised());
}

TEST_F(BootstrapTest, UnusablePreferencesAlwaysExitWithoutSaving) {
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "cleared" : "kept");
    QFile file(QDir(dataDir.path()).filePath(kPreferencesFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{broken");
    file.close();
    preferencesOpen = false;
    clearCorrupt = clear;
    exits.clear();
    Bootstrap fresh;
    finish(fresh.init(container(), state, hooks, false));
    EXPECT_EQ(exits, std::vector<bool>{false});
    EXPECT_EQ(QFile::exists(file.fileName()), !clear);
    EXPECT_EQ(lifecycleStarts, 0);
    EXPECT_FALSE(initialised());
  }
}

TEST(ClearUpdateDownloads, RemovesAFolderOrAFileAndToleratesNone) {
  korvel::testing::TempDir dir;
  const QString folder = dir.filePath("update");
  QDir().mkpath(folder + "/nested");
  QFile(folder + "/nested/a.dmg").open(QIODevice::WriteOnly);
  clearUpdateDownloads(folder);
  EXPECT_FALSE(QFileInfo::exists(folder));
  QFile(folder).open(QIODevice::WriteOnly);
  clearUpdateDownloads(folder);
  EXPECT_FALSE(QFileInfo::exists(folder));
  clearUpdateDownloads(folder);
  clearUpdateDownloads(std::nullopt);
}

}  // namespace
}  // namespace korvel::shell
