#pragma once

// The application's container with the actions over a fake core, a fake configuration build,
// fake platform operations and a manual clock; the data directory is a fresh folder.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>

#include "korvel_app/common/debounce.h"
#include "korvel_app/core/desktop/model.h"
#include "korvel_app/core/method.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/actions/core.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/view_state.h"
#include "platform/securestore/memory_secure_store.h"
#include "platform/async/completer.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::providers::testing {

using namespace std::chrono_literals;
using core::CoreErrorCode;
using core::CoreMethod;
using core::CoreMethodException;

inline std::exception_ptr coreFailure(CoreErrorCode code, const std::string& message = "failed") {
  return std::make_exception_ptr(CoreMethodException(code, message));
}

namespace detail {
// With a database fixture as the base, the actions work on its database and the profile list
// is the stored one; otherwise the profile list is the test's own.
template <class Base>
concept DatabaseBase = requires { typename Base::DatabaseFixture; };
}  // namespace detail

template <class Base = ::testing::Test>
class ActionsTestOn : public Base {
 protected:
  // `extra`: overrides of the test's own.
  explicit ActionsTestOn(std::vector<container::Override> extra = {}) {
    state.setErrorPresenter([this](const ErrorNotice& notice) { banners.push_back(notice.message); });
    core->answer(CoreMethod::proxyList,
                 R"({"proxies": {"G": {"name": "G", "type": "Selector", "all": ["hk"], "now": "hk"},
                                 "hk": {"name": "hk", "type": "Shadowsocks"}}, "all": ["G", "hk"]})");
    core->answer(CoreMethod::providerList, "[]");
    core->answer(CoreMethod::coreInitialized, "true");
    core->answer(CoreMethod::trafficCurrent, R"({"up": 1, "down": 2})");
    core->answer(CoreMethod::trafficTotal, R"({"up": 10, "down": 20})");

    auto environment = std::make_shared<ActionEnvironment>();
    environment->state = &state;
    environment->debouncer = &debouncer;
    environment->dataDir = [this] { return dataDir.path(); };
    environment->assetsDir = [this] { return assetsDir.path(); };
    environment->readSetupState = [this](container::Ref,
                                         std::optional<std::int64_t> id) -> QCoro::Task<models::SetupState> {
      if (stateReadFails) throw std::runtime_error("database closed");
      // The revision stands for a change of the profile's rows.
      co_return models::SetupState{.profileId = id, .profileLastUpdateDate = revision};
    };
    environment->buildProfile = [this](container::Ref, models::PatchClashConfig patch,
                                       models::SetupState) -> QCoro::Task<SetupBuild> {
      ++builds;
      builtPatches.push_back(patch);
      if (buildFails) throw std::runtime_error("the profile document is broken");
      SetupBuild build = nextBuild;
      co_return build;
    };
    environment->authorizeCore = [this]() -> QCoro::Task<models::AuthorizeCode> {
      ++prompts;
      co_return authorizeAnswer;
    };
    environment->grantUserAccess = [this](QString directory) -> QCoro::Task<> {
      grantedDirectories.push_back(directory);
      co_return;
    };
    environment->driveCore = [this](core::CoreHandlerInterface&, bool restart) -> QCoro::Task<core::CoreLifecycleResult> {
      ++(restart ? lifecycleRestarts : lifecycleStarts);
      async::Completer<void> gate = lifecycleGate;
      co_await gate;
      co_return core::CoreLifecycleResult{.outcome = lifecycleOutcome};
    };
    lifecycleGate.complete();
    environment->runAfterFrame = [this](std::function<void()> callback) { afterFrame.push_back(std::move(callback)); };
    environment->fileWrites = {.clock = &clock};
    editableEnvironment = environment;

    std::vector<container::Override> overrides{
        coreHandlerProvider.overrideWithBuild(
            [handler = core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return handler; }),
        actionEnvironmentProvider.overrideWithBuild(
            [environment](container::Ref) -> std::shared_ptr<const ActionEnvironment> { return environment; }),
        safeModeProvider.overrideWithBuild([this](container::Ref) { return safeMode; })};
    overrides.insert(overrides.end(), extra.begin(), extra.end());
    if constexpr (detail::DatabaseBase<Base>) {
      overrides.push_back(databaseBindingProvider.overrideWithBuild([this](container::Ref) {
        return DatabaseBinding{.db = &this->db(),
                               .showErrorBanner = [this](const std::string& text) { banners.push_back(text); },
                               .secrets = &secrets};
      }));
    } else {
      overrides.push_back(profilesProvider.overrideWithBuild([this](container::Ref, Profiles&) { return profiles; }));
    }
    state.setContainer(createAppContainer(makeInitialAppState(14, Brightness::light), models::defaultConfig(),
                                          std::move(overrides), &clock));
    // Keeps the settings alive, as the application's save road does.
    _keepSettings = container().listen(configProvider, [](const models::Config&) {});
  }

  container::ProviderContainer& container() { return state.container(); }
  std::shared_ptr<SetupAction> setup() { return container().read(setupActionProvider.notifier()); }
  std::shared_ptr<CoreAction> coreAction() { return container().read(coreActionProvider.notifier()); }

  void changePatch(const std::function<void(models::PatchClashConfig&)>& change) {
    container().read(patchClashConfigProvider.notifier())->updateState([&](models::PatchClashConfig patch) {
      change(patch);
      return patch;
    });
  }
  void setInitialized() { container().read(initProvider.notifier())->setValue(true); }
  std::optional<std::int64_t> runTime() { return container().read(runTimeProvider); }

  // Runs the event loop (background work, queued resumptions) until `done` holds.
  void settle(const std::function<bool()>& done) {
    ASSERT_TRUE(korvel::testing::processEventsUntil(done, 10s)) << "still waiting";
  }
  template <class T>
  T finish(QCoro::Task<T> task) {
    return korvel::testing::runUntilComplete(std::move(task), 10s);
  }

  QString configFile() const { return dataDir.filePath(QStringLiteral("config.yaml")); }
  std::string configText() const {
    QFile file(configFile());
    if (!file.open(QIODevice::ReadOnly)) return "<none>";
    return file.readAll().toStdString();
  }

  korvel::testing::ManualClock clock;
  common::Debouncer debouncer{clock};
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  korvel::testing::TempDir dataDir;
  korvel::testing::TempDir assetsDir;
  securestore::MemorySecureStore secrets;
  std::vector<std::string> banners;

  // The fake build and the fake platform.
  SetupBuild nextBuild{.base = std::nullopt,
                       .counts = {.groups = 1, .proxies = 2, .rules = 3},
                       .md5 = "5d41402abc4b2a76b9719d911017c592",
                       .yaml = "mode: rule\n"};
  bool buildFails = false;
  bool stateReadFails = false;
  int revision = 0;
  int builds = 0;
  std::vector<models::PatchClashConfig> builtPatches;
  models::AuthorizeCode authorizeAnswer = models::AuthorizeCode::none;
  int prompts = 0;
  std::vector<QString> grantedDirectories;
  async::Completer<void> lifecycleGate;
  models::CoreLifecycleOutcome lifecycleOutcome = models::CoreLifecycleOutcome::applied;
  int lifecycleStarts = 0;
  int lifecycleRestarts = 0;
  std::vector<std::function<void()>> afterFrame;
  List<models::Profile> profiles;
  bool safeMode = false;
  // The environment the actions read, for seams a test sets itself.
  std::shared_ptr<ActionEnvironment> editableEnvironment;
  // Owns the container, which goes first.
  GlobalState state;

 private:
  Subscription _keepSettings;
};

using ActionsTest = ActionsTestOn<>;

}  // namespace korvel::providers::testing
