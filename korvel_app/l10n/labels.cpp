#include "korvel_app/l10n/labels.h"

#include "korvel_app/l10n/intl/message_keys.h"
#include "korvel_app/l10n/l10n.h"

namespace korvel::l10n {

namespace {

const AppLocalizations& t() { return currentAppLocalizations(); }

}  // namespace

QString label(models::HotAction action) {
  using models::HotAction;
  switch (action) {
    case HotAction::start: return t().actionStart();
    case HotAction::view: return t().actionView();
    case HotAction::mode: return t().actionMode();
    case HotAction::proxy: return t().actionProxy();
    case HotAction::tun: return t().actionTun();
    case HotAction::ruleMode: return t().actionRuleMode();
    case HotAction::globalMode: return t().actionGlobalMode();
    case HotAction::directMode: return t().actionDirectMode();
    case HotAction::delayTest: return t().actionDelayTest();
    case HotAction::updateProfiles: return t().actionUpdateProfiles();
    case HotAction::copyEnv: return t().copyEnvVar();
    case HotAction::exit: return t().exit();
  }
  return {};
}

QString label(models::PageLabel page) {
  using models::PageLabel;
  switch (page) {
    case PageLabel::dashboard: return t().dashboard();
    case PageLabel::proxies: return t().proxies();
    case PageLabel::profiles: return t().profiles();
    case PageLabel::tools: return t().tools();
    case PageLabel::logs: return t().logs();
    case PageLabel::requests: return t().requests();
    case PageLabel::resources: return t().resources();
    case PageLabel::dns: return t().dnsQueries();
  }
  return {};
}

QString label(models::ProxyCardType type) {
  using models::ProxyCardType;
  switch (type) {
    case ProxyCardType::loose: return t().loose();
    case ProxyCardType::standard: return t().standard();
    case ProxyCardType::compact: return t().compact();
  }
  return {};
}

QString label(models::ExtendType type) {
  return type == models::ExtendType::script ? t().script() : t().standard();
}

QString label(models::ServiceProbeStatus status) {
  using models::ServiceProbeStatus;
  switch (status) {
    case ServiceProbeStatus::available: return t().serviceAvailable();
    case ServiceProbeStatus::unavailable: return t().serviceUnavailable();
    case ServiceProbeStatus::restricted: return t().serviceRestricted();
    case ServiceProbeStatus::disallowedIsp: return t().serviceDisallowedIsp();
    case ServiceProbeStatus::blocked: return t().serviceBlocked();
    case ServiceProbeStatus::unsupportedRegion: return t().serviceUnsupportedRegion();
    case ServiceProbeStatus::originalsOnly: return t().serviceOriginalsOnly();
    case ServiceProbeStatus::comingSoon: return t().serviceComingSoon();
    case ServiceProbeStatus::timeout: return t().timeout();
    case ServiceProbeStatus::failed: break;
  }
  // Every status after timeout counts as a failed check.
  return t().serviceFailed();
}

QString label(GroupOption option) {
  switch (option) {
    case GroupOption::emptyFallback: return t().emptyFallback();
    case GroupOption::url: return t().testUrl();
    case GroupOption::interval: return t().testInterval();
    case GroupOption::timeout: return t().timeout();
    case GroupOption::maxFailedTimes: return t().maxFailedTimes();
    case GroupOption::lazy: return t().testWhenUsed();
    case GroupOption::expectedStatus: return t().expectedStatus();
    case GroupOption::tolerance: return t().tolerance();
    case GroupOption::defaultSelected: return t().defaultSelected();
    case GroupOption::strategy: return t().strategy();
    case GroupOption::hashKey: return t().hashByInUser();
    case GroupOption::hidden: return t().hideFromList();
    case GroupOption::disableUDP: return t().disableUDP();
  }
  return {};
}

QString section(GroupOption option) {
  switch (option) {
    case GroupOption::url:
    case GroupOption::interval:
    case GroupOption::timeout:
    case GroupOption::maxFailedTimes:
    case GroupOption::lazy:
    case GroupOption::expectedStatus:
    case GroupOption::tolerance:
      return t().healthCheck();
    default:
      return t().other();
  }
}

QString label(ProviderOption option) {
  switch (option) {
    case ProviderOption::url: return t().testUrl();
    case ProviderOption::interval: return t().testInterval();
    case ProviderOption::timeout: return t().timeout();
    case ProviderOption::lazy: return t().testWhenUsed();
    case ProviderOption::expectedStatus: return t().expectedStatus();
    case ProviderOption::additionalPrefix: return t().additionalPrefix();
    case ProviderOption::additionalSuffix: return t().additionalSuffix();
    // The protocol's name, in every locale.
    case ProviderOption::udp: return QStringLiteral("UDP");
    case ProviderOption::skipCertVerify: return t().skipCertVerify();
    case ProviderOption::ipVersion: return t().ipVersion();
  }
  return {};
}

QString section(ProviderOption option) {
  switch (option) {
    case ProviderOption::url:
    case ProviderOption::interval:
    case ProviderOption::timeout:
    case ProviderOption::lazy:
    case ProviderOption::expectedStatus:
      return t().healthCheck();
    case ProviderOption::additionalPrefix:
    case ProviderOption::additionalSuffix:
      return t().name();
    default:
      return t().connection();
  }
}

std::optional<QString> changelogHeading(models::ChangelogType type) {
  using models::ChangelogType;
  switch (type) {
    case ChangelogType::breaking: return t().changelogBreaking();
    case ChangelogType::feat: return t().changelogFeatures();
    case ChangelogType::fix: return t().changelogFixes();
    case ChangelogType::perf: return t().changelogPerformance();
    case ChangelogType::revert: return t().changelogReverts();
    case ChangelogType::unknown: break;
  }
  return std::nullopt;
}

QString enabledLabel(bool enabled) { return enabled ? t().enabled() : t().disabled(); }

QString dialerChoiceLabel(const QString& name) { return name.isEmpty() ? t().none() : name; }

QString sectionLabel(models::SnifferOverrideKey key) {
  // Keys of a nested section ("sniff.HTTP") are the protocols.
  return models::wireKey(key).find('.') != std::string_view::npos ? t().sniffProtocols() : t().options();
}

QString kindLabel(const QString& kind) {
  if (kind == u"url-rewrite") return t().urlRewrite();
  if (kind == u"header-rewrite") return t().headerRewrite();
  if (kind == u"body-rewrite") return t().bodyRewrite();
  if (kind == u"map-local") return t().mapLocal();
  if (kind == u"script") return t().script();
  return kind;
}

QString targetLabel(const QString& target) { return target == u"MATCH" ? t().matchTarget() : target; }

QString exchangeStatusText(int status, bool pending) {
  if (status != 0) return QString::number(status);
  return pending ? t().inProgress() : QString();
}

QString urlFieldLabel(const std::optional<QString>& ownLabel) { return ownLabel ? *ownLabel : t().url(); }

QString firstNonBlankOrIconSets(const QString& typed, const QString& documentName, const QString& sourceName) {
  for (const QString* candidate : {&typed, &documentName, &sourceName}) {
    const QString trimmed = candidate->trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  return t().iconSets();
}

QString keyFieldLabel() { return t().key(); }
QString valueFieldLabel() { return t().value(); }

QString outboundModeLabel(models::Mode mode) {
  switch (mode) {
    case models::Mode::rule: return t().rule();
    case models::Mode::global: return t().global();
    case models::Mode::direct: return t().direct();
  }
  return t().direct();
}

}  // namespace korvel::l10n
