#include "korvel_app/xboard/xboard_module.h"

#include <cctype>
#include <utility>

#include <QUrl>

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"
#include "platform/base/log.h"
#include "platform/prefs/prefs_store.h"

namespace korvel::xboard {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

void logLine(LogSeverity severity, const std::string& line) { platformLog(severity, "[XboardModule] " + line); }

}  // namespace

List<BootstrapEndpoint> endpointsFromBase(std::string_view base) {
  const std::string_view text = trimmed(base);
  const QUrl url(QString::fromUtf8(text.data(), qsizetype(text.size())), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
      !url.userInfo().isEmpty())
    return {};
  return {BootstrapEndpoint{.url = normalizeEndpointUrl(text), .region = BootstrapRegion::unknown}};
}

std::string contentLanguageFor(std::string_view locale) {
  std::string text(locale);
  for (char& c : text)
    if (c == '_') c = '-';
  std::string language = text.substr(0, text.find('-'));
  for (char& c : language) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (language == "zh") return "zh-CN";
  if (language == "ru") return "ru-RU";
  return "en-US";
}

std::optional<AsyncBootstrapGate::Pass> AsyncBootstrapGate::begin() {
  if (_started) return std::nullopt;
  _started = true;
  _current = Pass{++_serial, http::CancelToken()};
  return _current;
}

void AsyncBootstrapGate::markFailed(const Pass& pass) {
  if (_current && _current->serial == pass.serial && !pass.token.isCancelled()) _failed = true;
}

void AsyncBootstrapGate::end(const Pass& pass) {
  if (!_current || _current->serial != pass.serial) return;
  _current.reset();
  http::CancelToken token = pass.token;
  if (!token.isCancelled()) token.cancel(std::string(kRoundCompleteReason));
}

bool AsyncBootstrapGate::claimRetry() {
  if (!_failed || _current || _retries >= kMaxRetries) return false;
  const auto now = _clock.now();
  if (_lastRetry && now - *_lastRetry <= kRetrySpacing) return false;
  ++_retries;
  _lastRetry = now;
  _started = false;
  return true;
}

void AsyncBootstrapGate::sessionEnded() {
  if (!_current) return;
  _failed = true;
  _current->token.cancel(std::string(kSessionEndedReason));
}

XboardModule::XboardModule(container::ProviderContainer& container, prefs::PrefsStore& prefs, async::Clock& clock,
                           RemotePass remotePass)
    : _container(container), _prefs(prefs), _remotePass(std::move(remotePass)), _gate(clock) {}

XboardModule::~XboardModule() { *_alive = false; }

void XboardModule::reportFailure(std::string_view label, const std::exception_ptr& error) {
  try {
    logLine(LogSeverity::error, std::string(label) + ": " + describeError(error));
    SentryBootstrap::captureError(error, {}, std::string(label));
  } catch (...) {
    // Reporting must never take the start-up down with it.
  }
}

QCoro::Task<void> XboardModule::bootstrapAsync() {
  const std::optional<AsyncBootstrapGate::Pass> pass = _gate.begin();
  if (!pass) co_return;
  auto alive = _alive;
  bool payload = false;
  std::exception_ptr failure;
  try {
    payload = co_await _remotePass(pass->token);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  if (failure || !payload) _gate.markFailed(*pass);
  if (failure && !pass->token.isCancelled()) reportFailure("bootstrapAsync swallowed", failure);
  _gate.end(*pass);
}

void XboardModule::retryAsyncBootstrap() {
  if (_gate.claimRetry()) async::detach(bootstrapAsync());
}

void XboardModule::onApiWinner(const std::string& url) {
  _container.read(apiEndpointProvider.notifier())->set(url);
  SentryBootstrap::setTag("endpoint.current", url);
}

void XboardModule::onSubscriptionWinner(const std::string& url) {
  _container.read(subscriptionEndpointProvider.notifier())->set(url);
}

void XboardModule::onRecoveryConfirmed(std::uint64_t networkGeneration) {
  if (networkGeneration != _lastSeenGeneration) _container.read(verifiedRouteEpochProvider.notifier())->bump();
  _container.read(networkRecoveryProvider.notifier())->bump();
  _lastSeenGeneration = networkGeneration;
}

void XboardModule::onAuthStateChanged(std::optional<AuthState> previous, AuthState next) {
  if (previous == AuthState::authenticated && next != AuthState::authenticated) _gate.sessionEnded();
}

void XboardModule::applyDefaultIpv6Once() {
  try {
    if (_container.read(providers::initProvider)) {
      _applyDefaultIpv6();
      return;
    }
    _initWatch = _container.listen(providers::initProvider, [this](bool ready) {
      if (!ready) return;
      // Ending the watch frees this callback: only the local copy of the module is used after.
      XboardModule* self = this;
      self->_initWatch = {};
      self->_applyDefaultIpv6();
    });
  } catch (...) {
    reportFailure("default-ipv6 wire failed", std::current_exception());
  }
}

void XboardModule::_applyDefaultIpv6() {
  try {
    if (_prefs.getBool(kIpv6DefaultAppliedKey).value_or(false)) return;
    _container.read(providers::patchClashConfigProvider.notifier())->updateState([](const models::PatchClashConfig& c) {
      models::PatchClashConfig next = c;
      next.ipv6 = true;
      std::vector<models::GeneralOverrideKey> keys = c.generalOverrideKeys.toVector();
      if (!c.generalOverrideKeys.contains(models::GeneralOverrideKey::ipv6)) keys.push_back(models::GeneralOverrideKey::ipv6);
      next.generalOverrideKeys = Set<models::GeneralOverrideKey>(std::move(keys));
      return next;
    });
    if (auto stored = _prefs.setBool(kIpv6DefaultAppliedKey, true); !stored)
      throw std::runtime_error("the preference could not be stored: " + describeError(stored.error()));
  } catch (...) {
    reportFailure("default-ipv6 apply failed", std::current_exception());
  }
}

void XboardModule::forcePanelLocale() {
  try {
    auto setting = _container.read(providers::appSettingProvider.notifier());
    setting->updateState([](const models::AppSettingProps& props) {
      if (props.locale == std::string(kPanelLocale)) return props;
      models::AppSettingProps next = props;
      next.locale = std::string(kPanelLocale);
      return next;
    });
  } catch (...) {
    reportFailure("forced-locale wire failed", std::current_exception());
  }
}

}  // namespace korvel::xboard
