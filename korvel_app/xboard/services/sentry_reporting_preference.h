#pragma once

// The user's crash-reporting switch: where the choice is stored (missing means on), whether
// reporting exists in this build at all, and how a change reaches SentryBootstrap.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "platform/container/providers.h"

namespace korvel::prefs {
class PrefsStore;
}

namespace korvel::xboard {

struct SentryReportingPreference {
  bool enabled = true;
  // The build has a DSN, so the choice can matter.
  bool configured = false;
  bool saving = false;
  // The last change was stored, but applying it to the running client failed.
  bool syncFailed = false;
  // The running client can no longer follow changes until the application restarts.
  bool restartRequired = false;
  bool operator==(const SentryReportingPreference&) const = default;
};

class SentryReportingPreferenceStore {
 public:
  // The preferences store, or null when there is none.
  using Open = std::function<prefs::PrefsStore*()>;

  // `reload` reads the store's cache again from disk after a failed write, so that what it
  // holds is what the disk holds.
  explicit SentryReportingPreferenceStore(Open open, std::function<void()> reload = {});

  // The stored choice; true when none is stored.
  QCoro::Task<bool> readEnabled() const;
  // Ends normally only when the store confirms the write.
  QCoro::Task<void> writeEnabled(bool enabled) const;

 private:
  Open _open;
  std::function<void()> _reload;
};

enum class SentryReportingChangeResult { success, persistenceFailed, runtimeFailed, restartRequired, busy, unavailable };

// What the settings switch shows after a change, for kSentryReportingMessageDuration; nothing
// for busy and unavailable.
std::optional<std::string> sentryReportingChangeText(SentryReportingChangeResult result, bool enabled);
inline constexpr std::chrono::seconds kSentryReportingMessageDuration{4};

class SentryReportingPreferenceNotifier : public container::AsyncNotifier<SentryReportingPreference> {
 public:
  // The value the early start read when it kept one (so the first screen shows what the start
  // applied; a failed read fails the build), else the stored one.
  QCoro::Task<SentryReportingPreference> build() override;
  // Stores the choice and hands it to the running client. An unchanged choice without a
  // failed sync and without `force` does nothing.
  QCoro::Task<SentryReportingChangeResult> setEnabled(bool enabled, bool force = false);
};

// The consent reader of the panel's early crash-report start: the stored choice through the
// provider, refreshed first when a restart is already required. A failed read is logged and
// counts as off. `container` must outlive the read.
QCoro::Task<bool> readReportingEnabled(container::ProviderContainer* container);

using SentryReportingApplyOptOut = std::function<QCoro::Task<void>(bool optOut)>;

extern const container::Provider<std::shared_ptr<const SentryReportingPreferenceStore>>
    sentryReportingPreferenceStoreProvider;
extern const container::Provider<bool> sentryReportingConfiguredProvider;
// Asked at the moment of the call.
extern const container::Provider<std::function<bool()>> sentryReportingRestartRequiredProvider;
extern const container::Provider<SentryReportingApplyOptOut> sentryReportingApplyOptOutProvider;
extern const container::AsyncNotifierProvider<SentryReportingPreferenceNotifier> sentryReportingPreferenceProvider;

}  // namespace korvel::xboard
