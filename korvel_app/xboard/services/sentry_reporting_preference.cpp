#include "korvel_app/xboard/services/sentry_reporting_preference.h"

#include <QString>
#include <stdexcept>
#include <utility>

#include "korvel_app/common/preferences.h"
#include "korvel_app/common/print.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "platform/prefs/prefs_store.h"

namespace korvel::xboard {

namespace {

using Preference = SentryReportingPreference;
using ChangeResult = SentryReportingChangeResult;

}  // namespace

SentryReportingPreferenceStore::SentryReportingPreferenceStore(Open open, std::function<void()> reload)
    : _open(std::move(open)), _reload(std::move(reload)) {}

QCoro::Task<bool> SentryReportingPreferenceStore::readEnabled() const {
  prefs::PrefsStore* store = _open ? _open() : nullptr;
  co_return store ? store->getBool(startup::kCrashReportingEnabledKey).value_or(true) : true;
}

QCoro::Task<void> SentryReportingPreferenceStore::writeEnabled(bool enabled) const {
  bool written = false;
  try {
    prefs::PrefsStore* store = _open ? _open() : nullptr;
    written = store && store->setBool(startup::kCrashReportingEnabledKey, enabled).ok();
  } catch (...) {
  }
  if (!written) {
    try {
      if (_reload) _reload();
    } catch (...) {
      // The write's failure is the one that counts.
    }
    throw std::runtime_error("Could not save crash reporting preference");
  }
  co_return;
}

std::optional<std::string> sentryReportingChangeText(SentryReportingChangeResult result, bool enabled) {
  switch (result) {
    case ChangeResult::success: return enabled ? "已开启崩溃信息上报" : "已关闭崩溃信息上报";
    case ChangeResult::persistenceFailed: return "设置保存失败，请重试";
    case ChangeResult::runtimeFailed: return "偏好已保存，当前状态同步失败，请重试或重启应用";
    case ChangeResult::restartRequired: return "偏好已保存，重启应用后生效";
    case ChangeResult::busy:
    case ChangeResult::unavailable: return std::nullopt;
  }
  return std::nullopt;
}

QCoro::Task<SentryReportingPreference> SentryReportingPreferenceNotifier::build() {
  const container::Ref ref = this->ref();
  const auto store = ref.read(sentryReportingPreferenceStoreProvider);
  const bool configured = ref.read(sentryReportingConfiguredProvider);
  const auto restartRequired = ref.read(sentryReportingRestartRequiredProvider);
  std::optional<bool> enabled = SentryBootstrap::takeStartupPreferenceRead();
  if (!enabled) {
    auto reading = store->readEnabled();
    enabled = co_await std::move(reading);
  }
  co_return Preference{.enabled = *enabled, .configured = configured, .restartRequired = restartRequired()};
}

QCoro::Task<SentryReportingChangeResult> SentryReportingPreferenceNotifier::setEnabled(bool enabled, bool force) {
  const container::AsyncValue<Preference> current = state();
  const Preference* value = current.valueOrNull();
  if (!value || !value->configured) co_return ChangeResult::unavailable;
  if (value->saving) co_return ChangeResult::busy;
  const container::Ref ref = this->ref();
  const bool restartAlready = value->restartRequired || ref.read(sentryReportingRestartRequiredProvider)();
  if (enabled == value->enabled && !value->syncFailed && !force) {
    if (!restartAlready) co_return ChangeResult::success;
    setState(container::AsyncValue<Preference>::data(
        {.enabled = value->enabled, .configured = value->configured, .restartRequired = true}));
    co_return ChangeResult::restartRequired;
  }

  // A new choice is stored even when a restart is already needed: the next launch applies it.
  const Preference previous = *value;
  Preference saving = previous;
  saving.saving = true;
  setState(container::AsyncValue<Preference>::data(saving));
  const auto store = ref.read(sentryReportingPreferenceStoreProvider);
  const SentryReportingApplyOptOut apply = ref.read(sentryReportingApplyOptOutProvider);
  const container::MountedFlag mounted = mountedFlag();

  try {
    auto writing = store->writeEnabled(enabled);
    co_await std::move(writing);
  } catch (...) {
    // Put back only what this change set.
    if (mounted && state() == container::AsyncValue<Preference>::data(saving)) {
      setState(container::AsyncValue<Preference>::data(previous));
    }
    co_return ChangeResult::persistenceFailed;
  }
  Preference next{.enabled = enabled, .configured = previous.configured, .restartRequired = restartAlready};
  try {
    auto applying = apply(!enabled);
    co_await std::move(applying);
  } catch (const SentryRestartRequiredException&) {
    next.restartRequired = true;
  } catch (...) {
    next.syncFailed = true;
  }
  if (mounted) setState(container::AsyncValue<Preference>::data(next));
  if (next.syncFailed) co_return ChangeResult::runtimeFailed;
  co_return next.restartRequired ? ChangeResult::restartRequired : ChangeResult::success;
}

QCoro::Task<bool> readReportingEnabled(container::ProviderContainer* container) {
  try {
    if (SentryBootstrap::restartRequired()) container->invalidate(sentryReportingPreferenceProvider);
    auto reading = container->read(sentryReportingPreferenceProvider.future());
    const Preference preference = co_await std::move(reading);
    co_return preference.enabled;
  } catch (...) {
    common::commonPrint().log("[XboardModule] reporting preference unavailable; reporting disabled",
                              common::LogLevel::warning);
    co_return false;
  }
}

const container::Provider<std::shared_ptr<const SentryReportingPreferenceStore>>
    sentryReportingPreferenceStoreProvider("sentryReportingPreferenceStoreProvider", [](container::Ref) {
      return std::make_shared<const SentryReportingPreferenceStore>([] { return common::preferences().store(); },
                                                                    [] { common::preferences().reload(); });
    });

const container::Provider<bool> sentryReportingConfiguredProvider("sentryReportingConfiguredProvider",
                                                                   [](container::Ref) {
  return !QString::fromStdString(startup::XboardConfig::current().crashReportDsn).trimmed().isEmpty();
});

const container::Provider<std::function<bool()>> sentryReportingRestartRequiredProvider(
    "sentryReportingRestartRequiredProvider",
    [](container::Ref) { return std::function<bool()>([] { return SentryBootstrap::restartRequired(); }); });

const container::Provider<SentryReportingApplyOptOut> sentryReportingApplyOptOutProvider(
    "sentryReportingApplyOptOutProvider",
    [](container::Ref) { return SentryReportingApplyOptOut([](bool optOut) { return SentryBootstrap::setUserOptOut(optOut); }); });

// Not retried: a failed read means reporting stays off, as the early start decided.
const container::AsyncNotifierProvider<SentryReportingPreferenceNotifier> sentryReportingPreferenceProvider(
    "sentryReportingPreferenceProvider", container::Lifetime::kept,
    [](int, const std::exception_ptr&) { return std::optional<std::chrono::milliseconds>(); });

}  // namespace korvel::xboard
