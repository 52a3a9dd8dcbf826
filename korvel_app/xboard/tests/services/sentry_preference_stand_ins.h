#pragma once

// What surrounds the crash-report switch, as a test sets it: the preferences file (missing, or
// failing to read, at will), whether the build has a DSN, the runtime's restart flag, and the
// step that applies a choice to the running client, which records each call and can be held
// or made to fail.

#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

#include "korvel_app/xboard/services/sentry_reporting_preference.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard::testing {

struct SentryPreferenceStandIns {
  std::vector<container::Override> overrides() {
    return {
        sentryReportingPreferenceStoreProvider.overrideWithBuild([this](container::Ref) {
          return std::make_shared<const SentryReportingPreferenceStore>(
              [this]() -> prefs::PrefsStore* {
                if (failRead) throw std::runtime_error("unreadable");
                return storeMissing ? nullptr : &store;
              },
              [this] { ++reloads; });
        }),
        sentryReportingConfiguredProvider.overrideWithBuild([this](container::Ref) { return configured; }),
        sentryReportingRestartRequiredProvider.overrideWithBuild(
            [this](container::Ref) { return std::function<bool()>([this] { return runtimeRestart; }); }),
        sentryReportingApplyOptOutProvider.overrideWithBuild([this](container::Ref) {
          return SentryReportingApplyOptOut([this](bool optOut) -> QCoro::Task<void> {
            applied.push_back(optOut);
            if (holdApply) co_await *holdApply;
            if (applyError) std::rethrow_exception(applyError);
          });
        }),
    };
  }

  korvel::testing::TempDir dir;
  prefs::PrefsStore store{dir.filePath("preferences.json")};
  bool storeMissing = false;
  bool failRead = false;
  bool configured = true;
  int reloads = 0;
  bool runtimeRestart = false;
  std::optional<async::Completer<void>> holdApply;
  std::exception_ptr applyError;
  std::vector<bool> applied;
};

}  // namespace korvel::xboard::testing
