// The panel build over a stand-in panel at the address the kill test gives it, syncing the
// subscription until it is killed. Its start is the program's own; a session stored by an
// earlier start starts the first sync by itself.
//   KORVEL_KILL_PANEL: the stand-in's base address (a free port of the test's); no bootstrap
//     mirror and no IP-information service is asked.
//   KORVEL_KILL_EMAIL, KORVEL_KILL_PASSWORD: with them the start signs in to that account (the
//     first start); without them the session stored by an earlier start is the one.
//   KORVEL_KILL_SYNCS: how many forced syncs follow the start's own before a quit as a user's;
//     without it they go on until the process is killed.
// Lines on standard output, the times in milliseconds of the monotonic clock:
//   "own sync start <ms>": the start's own sync began;
//   "synced <outcome> <ms>": it ended; the child then waits for a line on standard input while
//   the test looks at what the sync stored: "quit" ends it as a user's quit, anything else
//   lets it go on;
//   "own applied <ms>": after "synced", once the core took the profile as that sync left it
//   (the application may be the start's first setup or one after it);
//   "sync start <ms>" and "sync done <ms> <outcome>": each forced sync after it, as a completed
//   purchase asks for them; each is followed by the application of what it stored before the
//   next: "apply start <ms>" as any application of the profile begins, "applied <ms>" once the
//   core took the configuration built from it.

#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "host/runner.h"
#include "host/tests/driver_steps.h"
#include "host/tests/stand_in_settings_at.h"
#include "korvel_app/common/print.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/shell/sheets/sheet_form.h"
#include "platform/records/enums.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::startup {

XboardBuildSettings buildSettings() { return standInSettingsAt("KORVEL_KILL_PANEL"); }

}  // namespace korvel::startup

namespace {

using namespace korvel;
using namespace korvel::xboard;
using vornix::driver::appContainer;
using vornix::driver::StepFailed;
using vornix::driver::waitUntil;

double monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// A line of the test's on standard input, once there is one.
std::optional<std::string> toldOnInput() {
  pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
  if (::poll(&input, 1, 0) <= 0) return std::nullopt;
  char buffer[64];
  const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (read <= 0) return std::nullopt;
  return std::string(buffer, std::size_t(read));
}

std::uint64_t reports() { return appContainer().read(subscriptionSyncStatusProvider.notifier())->reportCount(); }

std::string lastOutcome() {
  const auto status = appContainer().read(subscriptionSyncStatusProvider);
  return status ? std::string(records::enumName(status->outcome)) : "none";
}

void signIn() {
  const std::shared_ptr<AuthStateNotifier> notifier = appContainer().read(authStateProvider.notifier())->session();
  const int attempt = notifier->beginAttempt();
  korvel::testing::TaskProbe cleared(notifier->whenCleared());
  waitUntil([&] { return cleared.done(); }, "the sign-in state");
  korvel::testing::TaskProbe signingIn(signInForAttempt(appContainer().read(xboardServiceProvider), notifier, attempt,
                                                        qEnvironmentVariable("KORVEL_KILL_EMAIL").toStdString(),
                                                        qEnvironmentVariable("KORVEL_KILL_PASSWORD").toStdString()));
  waitUntil([&] { return signingIn.done(); }, "the sign-in's answer");
  if (!signingIn.get().isSuccess()) throw StepFailed("the sign-in failed: " + signingIn.get().error().userMessage("?"));
}

std::optional<providers::AppliedSetup> lastApplied() {
  return appContainer().read(providers::setupActionProvider.notifier())->lastAppliedSetup();
}

std::atomic<std::uint64_t> applyStarts{0};
// What was applied as the last application began.
std::optional<providers::AppliedSetup> appliedBefore;

// Every application of the profile logs this line on the event loop's thread as it begins.
void sayApplyStarts() {
  auto console = std::make_shared<common::CommonPrint::ConsoleWriter>();
  *console = common::commonPrint().setConsoleWriter([console](common::LogLevel level, std::string_view line) {
    if (*console) (*console)(level, line);
    if (line.find("] setup ===> ") == std::string_view::npos) return;
    appliedBefore = lastApplied();
    ++applyStarts;
    say("apply start " + std::to_string(monotonicMs()));
  });
}

// The application a forced sync scheduled, to its end: the next to begin after `startsBefore`,
// until the setup it records as applied (which carries the profile's update time) is a new one.
void waitForTheApply(std::uint64_t startsBefore) {
  waitUntil([&] { return applyStarts > startsBefore; }, "the application after a forced sync");
  waitUntil([] { return lastApplied() && lastApplied() != appliedBefore; }, "the end of the application");
  say("applied " + std::to_string(monotonicMs()));
}

// The setup last applied is of the current profile as it is stored now.
bool currentProfileApplied() {
  const std::optional<models::Profile> profile = appContainer().read(providers::currentProfileProvider);
  const std::optional<providers::AppliedSetup> applied = lastApplied();
  if (!profile || !applied || applied->setupState.profileId != profile->id) return false;
  const auto stored = profile->lastUpdateDate ? std::optional(profile->lastUpdateDate->millisecondsSinceEpoch())
                                              : std::nullopt;
  return applied->setupState.profileLastUpdateDate == stored;
}

void drive() {
  sayApplyStarts();
  try {
    // The start's own sync may begin before the start has finished: the watch goes on the
    // container as soon as it is there.
    waitUntil(
        [] {
          try {
            providers::globalState().container();
            return true;
          } catch (const std::logic_error&) {
            return false;
          }
        },
        "the application's container");
    // The sync marks the nodes' read as loading as it begins.
    bool begun = false;
    const auto begin = [&begun](NodeReadPhase phase) {
      if (begun || phase != NodeReadPhase::loading) return;
      begun = true;
      say("own sync start " + std::to_string(monotonicMs()));
    };
    const Subscription watch =
        appContainer().listen(nodeReadPhaseProvider, [&begin](const NodeReadPhase& phase) { begin(phase); });
    begin(appContainer().read(nodeReadPhaseProvider));
    waitUntil([] { return providers::globalState().bootstrapped(); }, "the start");
    waitUntil([] { return appContainer().read(bootstrapReadyProvider); }, "the panel's start");
    if (!qEnvironmentVariable("KORVEL_KILL_EMAIL").isEmpty()) signIn();
    waitUntil([] { return reports() > 0; }, "the start's own sync");
    say("synced " + lastOutcome() + " " + std::to_string(monotonicMs()));
    waitUntil(currentProfileApplied, "the application of the synced profile");
    say("own applied " + std::to_string(monotonicMs()));
    std::optional<std::string> told;
    waitUntil([&told] { return (told = toldOnInput()).has_value(); }, "the test's word");
    const QString limit = qEnvironmentVariable("KORVEL_KILL_SYNCS");
    for (int round = 0; !told->starts_with("quit") && (limit.isEmpty() || round < limit.toInt()); ++round) {
      const std::uint64_t before = reports();
      say("sync start " + std::to_string(monotonicMs()));
      korvel::testing::TaskProbe syncing(appContainer().read(subscriptionServiceProvider)->sync(true));
      waitUntil([&] { return syncing.done() && reports() > before; }, "a forced sync");
      // What it scheduled, 2 s on; applications that began before are not its.
      const std::uint64_t startsBefore = applyStarts;
      say("sync done " + std::to_string(monotonicMs()) + " " + std::string(records::enumName(syncing.get())));
      waitForTheApply(startsBefore);
    }
  } catch (const std::exception& error) {
    say(std::string("failed ") + error.what());
  }
  vornix::driver::quit();
}

}  // namespace

int main(int argc, char** argv) {
  return vornix::run(argc, argv, [] { drive(); });
}
