#include "korvel_app/shell/bootstrap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <vector>

#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/database/database.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/common/print.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/core.h"
#include "korvel_app/providers/actions/mitm_modules.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/actions/resources.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/terms_gate.h"
#include "korvel_app/startup/startup_trace.h"
#include "platform/base/describe_error.h"
#include "platform/container/container.h"

namespace korvel::shell {

namespace {

using common::commonPrint;
using common::LogLevel;

// A step's failure, or none. (A task cannot carry an exception_ptr as its value.)
struct Outcome {
  std::exception_ptr failure;
};

// Runs `step` and answers its failure, or none.
QCoro::Task<Outcome> failureOf(std::function<QCoro::Task<void>()> step) {
  Outcome outcome;
  try {
    auto running = step();
    co_await std::move(running);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  co_return outcome;
}

// Runs a background step; its failure is logged under `label`.
QCoro::Task<void> inBackground(std::string label, std::function<QCoro::Task<void>()> step) {
  auto running = failureOf(std::move(step));
  const Outcome outcome = co_await std::move(running);
  if (outcome.failure) commonPrint().log(label + " failed: " + describeError(outcome.failure), LogLevel::warning);
}

// The awaited steps' failures: each is logged; they show as one banner.
class StepFailures {
 public:
  void add(const std::string& label, std::exception_ptr failure) {
    commonPrint().log("bootstrap " + label + " failed: " + describeError(failure), LogLevel::warning);
    _failures.push_back(std::move(failure));
  }
  void show(providers::GlobalState& state) const {
    if (_failures.empty()) return;
    state.reportFailure(_failures.front(), std::nullopt, true);
  }

 private:
  std::vector<std::exception_ptr> _failures;
};

QCoro::Task<bool> acceptTerms(container::ProviderContainer& container, const BootstrapHooks& hooks,
                              bool panelEnabled) {
  using namespace providers;
  if (container.read(appSettingProvider).acceptedDisclaimerVersion >= 1) co_return true;
  bool accepted = false;
  const std::optional<std::string> variable =
      hooks.environment ? hooks.environment(kAcceptDisclaimerVariable) : std::nullopt;
  // The switch also stands for the welcome dialog of the panel build, so that unattended
  // starts (tests, deployments) pass the gate in both builds.
  if (variable == "1") {
    accepted = true;
  } else if (hooks.askAcceptance) {
    auto asking = hooks.askAcceptance(panelEnabled);
    const std::optional<bool> answer = co_await std::move(asking);
    accepted = answer.value_or(false);
  }
  if (!accepted) co_return false;
  auto settings = container.read(appSettingProvider.notifier());
  models::AppSettingProps next = settings->state();
  next.acceptedDisclaimerVersion = 1;
  settings->setState(next);
  co_return true;
}

}  // namespace

void clearUpdateDownloads(const std::optional<QString>& updateDir) {
  if (!updateDir || updateDir->isEmpty()) return;
  const QFileInfo info(*updateDir);
  if (!info.exists() && !info.isSymLink()) return;
  const bool removed = info.isDir() && !info.isSymLink() ? QDir(*updateDir).removeRecursively()
                                                         : QFile::remove(*updateDir);
  if (!removed)
    commonPrint().log("Clearing update downloads failed: cannot delete " + updateDir->toStdString(),
                      LogLevel::warning);
}

QCoro::Task<void> showBootRecoveryNotice(common::BootDecision decision, BootstrapHooks hooks, common::TextLookup texts) {
  if (decision.recovery == models::BootRecovery::none || !hooks.showMessage) co_return;
  const bool crashLoop = decision.recovery == models::BootRecovery::crashLoop;
  // The guard that would record failed starts names no profile here.
  const std::string title = crashLoop ? common::localizedText(texts, "crashDetected", {}, "Crash detected")
                                      : common::localizedText(texts, "launchInterrupted", {}, "Launch did not finish");
  const std::string text =
      crashLoop ? common::localizedText(texts, "crashDetectedTip", {""},
                                        "The app failed to finish launching twice in a row. To break the loop, the "
                                        "profile  has been deselected and automatic setup was skipped. You can select "
                                        "it again at any time.")
                : common::localizedText(texts, "launchInterruptedTip", {},
                                        "The app exited unexpectedly while it was starting up last time. Automatic "
                                        "setup was skipped for this launch; you can start it manually to retry.");
  auto showing = hooks.showMessage(QString::fromStdString(title), QString::fromStdString(text), false);
  co_await std::move(showing);
}

QCoro::Task<void> recoverFromDamagedPreferences(std::optional<QString> copy, container::ProviderContainer& container,
                                                providers::GlobalState& state) {
  if (!copy) co_return;
  QFile file(*copy);
  const std::optional<std::int64_t> kept =
      file.open(QIODevice::ReadOnly) ? common::currentProfileIdIn(file.readAll()) : std::nullopt;
  if (kept && !container.read(providers::currentProfileIdProvider)) {
    auto selecting = container.read(providers::databaseBindingProvider).db->profilesDao().selectAll().get();
    const List<models::Profile> rows = co_await std::move(selecting);
    if (std::any_of(rows.begin(), rows.end(), [&kept](const models::Profile& row) { return row.id == *kept; })) {
      container.read(providers::currentProfileIdProvider.notifier())->setValue(kept);
      commonPrint().log("kept the current profile " + std::to_string(*kept) + " of the damaged preferences",
                        LogLevel::info);
    }
  }
  const std::string path = QDir::toNativeSeparators(*copy).toStdString();
  state.showErrorBanner(common::Sentence{
      "preferencesDamaged", {path},
      "The settings file was damaged, so every setting was reset. The damaged file is kept at " + path});
}

Bootstrap& Bootstrap::instance() {
  static Bootstrap bootstrap;
  return bootstrap;
}

QCoro::Task<void> Bootstrap::init(container::ProviderContainer& container, providers::GlobalState& state,
                                  BootstrapHooks hooks, bool panelEnabled) {
  using namespace providers;
  startup::traceStartup("bootstrap: begin");

  StepFailures failures;
  auto step = [&failures](std::string label, std::function<QCoro::Task<void>()> body) -> QCoro::Task<void> {
    auto running = failureOf(std::move(body));
    const Outcome outcome = co_await std::move(running);
    if (outcome.failure) failures.add(label, outcome.failure);
  };

  const bool silent = container.read(appSettingProvider).silentLaunch;
  if (auto& window = silent ? hooks.hideWindow : hooks.showWindow) {
    auto showing = step("window", window);
    co_await std::move(showing);
  }
  startup::traceStartup("bootstrap: window");
  // After the window: its first frame needs neither the tray's menu nor the login entry.
  if (hooks.updateTray) inBackground("updateTray", hooks.updateTray);
  if (hooks.syncAutoLaunch) hooks.syncAutoLaunch(container.read(appSettingProvider).autoLaunch);
  if (!panelEnabled) clearUpdateDownloads(hooks.updateDir ? hooks.updateDir() : std::nullopt);

  if (hooks.preferencesAvailable && !hooks.preferencesAvailable()) {
    bool clear = false;
    if (hooks.confirmClearCorruptCache) {
      auto asking = step("cacheCorrupt", [&]() -> QCoro::Task<void> {
        auto confirming = hooks.confirmClearCorruptCache();
        const bool confirmed = co_await std::move(confirming);
        clear = confirmed;
      });
      co_await std::move(asking);
    }
    if (clear && hooks.dataDir) {
      if (const auto dir = hooks.dataDir()) QFile::remove(QDir(*dir).filePath(kPreferencesFileName));
    }
    if (hooks.exit) {
      auto leaving = hooks.exit(false);
      co_await std::move(leaving);
    }
    co_return;
  }

  bool accepted = false;
  {
    auto gate = step("acceptTerms", [&]() -> QCoro::Task<void> {
      auto asking = acceptTerms(container, hooks, panelEnabled);
      const bool answer = co_await std::move(asking);
      accepted = answer;
    });
    co_await std::move(gate);
  }
  if (!accepted) {
    if (hooks.exit) {
      auto leaving = hooks.exit(true);
      co_await std::move(leaving);
    }
    co_return;
  }
  container.read(termsPendingProvider.notifier())->setValue(false);
  if (hooks.termsAccepted) hooks.termsAccepted();
  // Behind the first frame and the terms: their first request brings up the TLS library,
  // milliseconds of the main thread, and nothing may go out before the user agreed.
  inBackground("autoUpdateProfiles", [&container] { return container.read(profilesActionProvider.notifier())->autoUpdateProfiles(); });
  if (!panelEnabled && hooks.autoCheckUpdate)
    inBackground("autoCheckUpdate", [check = hooks.autoCheckUpdate]() -> QCoro::Task<void> {
      auto checking = check();
      co_await std::move(checking);
    });

  // After the gate, which a reset shows again, so that the banner is seen on the pages it
  // explains; before the first run, which applies the current profile.
  if (hooks.damagedPreferencesCopy) {
    auto recovering = step("damagedPreferences", [&]() {
      return recoverFromDamagedPreferences(hooks.damagedPreferencesCopy(), container, state);
    });
    co_await std::move(recovering);
  }

  {
    auto telling = step("bootRecoveryNotice", [this, &hooks, &state] { return showBootRecoveryNotice(decision, hooks, state.texts()); });
    co_await std::move(telling);
  }

  startup::traceStartup("bootstrap: connecting core");
  {
    auto connecting = step("connectCore", [&container]() -> QCoro::Task<void> {
      auto connect = container.read(coreActionProvider.notifier())->connectCore();
      co_await std::move(connect);
    });
    co_await std::move(connecting);
  }
  startup::traceStartup("bootstrap: core connected");
  // The first run applies the profile through the core: a core that did not connect has been
  // reported already, and waiting for it again would only add a second, later banner.
  if (container.read(coreStatusProvider) == models::CoreStatus::connected) {
    auto running = step("autoRun", [&container]() -> QCoro::Task<void> {
      auto run = container.read(setupActionProvider.notifier())->runStartup();
      co_await std::move(run);
    });
    co_await std::move(running);
  } else {
    commonPrint().log("bootstrap autoRun skipped: the core is not connected", LogLevel::warning);
  }
  startup::traceStartup("bootstrap: auto run");
  container.read(initProvider.notifier())->setState(true);
  failures.show(state);

  inBackground("autoUpdateResources", [&container] { return container.read(resourcesActionProvider.notifier())->autoUpdate(); });
  container.read(mitmModulesActionProvider.notifier())->init();
  if (hooks.checkLocationPermission) inBackground("checkPermission", hooks.checkLocationPermission);
}

QCoro::Task<void> runBootstrapOnce(Bootstrap& bootstrap, container::ProviderContainer& container,
                                   providers::GlobalState& state, BootstrapHooks hooks, bool panelEnabled) {
  if (state.bootstrapped()) co_return;
  auto initialising = bootstrap.init(container, state, std::move(hooks), panelEnabled);
  co_await std::move(initialising);
  state.setBootstrapped();
}

}  // namespace korvel::shell
