#include "korvel_app/screens/settings/dns/dns_view.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvel_app/common/yaml_writer.h"
#include "korvel_app/models/core_sections.h"
#include "korvel_app/providers/custom_state.h"
#include "korvel_app/screens/components/validators.h"

namespace korvel::screens {

namespace {

using models::Dns;
using models::DnsOverrideKey;
using models::FallbackFilter;
using DnsField = OverrideField<DnsOverrideKey, Dns>;
using DnsPolicy = Map<std::string, std::string>;

// A field of kind F over `member`, with the kind's further arguments.
template <class F, class T, class... Args>
std::unique_ptr<const DnsField> dnsField(T Dns::*member, Args&&... args) {
  return std::make_unique<F>(overrideMemberGetter(member), overrideMemberSetter(member), std::forward<Args>(args)...);
}

// A field of kind F over a member of the fallback filter: the other four filter members keep
// their values.
template <class F, class T, class... Args>
std::unique_ptr<const DnsField> dnsFilterField(T FallbackFilter::*member, Args&&... args) {
  auto getter = [member](const Dns& dns) { return dns.fallbackFilter.*member; };
  auto setter = [member](const Dns& dns, const T& value) {
    return dns.with(&Dns::fallbackFilter, dns.fallbackFilter.with(member, value));
  };
  return std::make_unique<F>(std::move(getter), std::move(setter), std::forward<Args>(args)...);
}

OverrideText dnsText(QString (l10n::AppLocalizations::*message)() const) {
  return [message](const l10n::AppLocalizations& texts) { return (texts.*message)(); };
}

QString dnsLabel(DnsOverrideKey key, const l10n::AppLocalizations& texts) {
  switch (key) {
    case DnsOverrideKey::enable: return texts.status();
    case DnsOverrideKey::listen: return texts.listen();
    case DnsOverrideKey::listenRoutingMark: return texts.listenRoutingMark();
    case DnsOverrideKey::useHosts: return texts.useHosts();
    case DnsOverrideKey::useSystemHosts: return texts.useSystemHosts();
    case DnsOverrideKey::ipv6: return QStringLiteral("IPv6");
    case DnsOverrideKey::ipv6Timeout: return texts.ipv6Timeout();
    case DnsOverrideKey::respectRules: return texts.respectRules();
    case DnsOverrideKey::preferH3: return QStringLiteral("Prefer H3");
    case DnsOverrideKey::cacheAlgorithm: return texts.cacheAlgorithm();
    case DnsOverrideKey::cacheMaxSize: return texts.cacheMaxSize();
    case DnsOverrideKey::enhancedMode: return texts.dnsMode();
    case DnsOverrideKey::fakeIpRange: return texts.fakeipRange();
    case DnsOverrideKey::fakeIpRange6: return texts.fakeipRange6();
    case DnsOverrideKey::fakeIpFilter: return texts.fakeipFilter();
    case DnsOverrideKey::fakeIpFilterMode: return texts.fakeipFilterMode();
    case DnsOverrideKey::fakeIpTtl: return texts.fakeipTtl();
    case DnsOverrideKey::defaultNameserver: return QStringLiteral("Default Nameserver");
    case DnsOverrideKey::nameserverPolicy: return QStringLiteral("Nameserver Policy");
    case DnsOverrideKey::nameserver: return QStringLiteral("Nameserver");
    case DnsOverrideKey::fallback: return QStringLiteral("Fallback");
    case DnsOverrideKey::fallbackLazyQuery: return QStringLiteral("Fallback Lazy Query");
    case DnsOverrideKey::proxyServerNameserver: return QStringLiteral("Proxy Server Nameserver");
    case DnsOverrideKey::proxyServerNameserverPolicy: return QStringLiteral("Proxy Server Nameserver Policy");
    case DnsOverrideKey::directNameserver: return QStringLiteral("Direct Nameserver");
    case DnsOverrideKey::directNameserverFollowPolicy: return QStringLiteral("Direct Nameserver Follow Policy");
    case DnsOverrideKey::fallbackFilterGeoip: return QStringLiteral("GeoIP");
    case DnsOverrideKey::fallbackFilterGeoipCode: return QStringLiteral("GeoIP Code");
    case DnsOverrideKey::fallbackFilterGeosite: return QStringLiteral("GeoSite");
    case DnsOverrideKey::fallbackFilterIpcidr: return QStringLiteral("IP-CIDR");
    case DnsOverrideKey::fallbackFilterDomain: return texts.domain();
  }
  return {};
}

// The entry of one policy key: the map's count, opening the map editor; a returned map that
// differs from the current one is written through the value source.
class PolicyItem {
 public:
  using Getter = std::function<DnsPolicy(const Dns&)>;
  using Setter = std::function<Dns(const Dns&, const DnsPolicy&)>;

  PolicyItem(const OverrideModel<DnsOverrideKey, Dns>& source, ConfigTitle label, ConfigTitle description,
             ConfigLeading remove, Getter getter, Setter setter)
      : _source(source),
        _label(std::move(label)),
        _description(std::move(description)),
        _remove(std::move(remove)),
        _getter(std::move(getter)),
        _setter(std::move(setter)) {}

  QWidget* build(container::ProviderContainer& container) const {
    return policyOverrideItem(container,
                              {.selector = _source.select(_getter), .write = _source.write<DnsPolicy>(_setter)},
                              _description, _remove, _label);
  }

 private:
  OverrideModel<DnsOverrideKey, Dns> _source;
  ConfigTitle _label;
  ConfigTitle _description;
  ConfigLeading _remove;
  Getter _getter;
  Setter _setter;
};

// A policy map: patterns to the servers that resolve them, several servers in one text.
class PolicyField final : public ValueOverrideField<DnsOverrideKey, Dns, DnsPolicy> {
 public:
  PolicyField(Getter getter, Setter setter, ConfigTitle description)
      : ValueOverrideField(std::move(getter), std::move(setter)), _description(std::move(description)) {}

  QWidget* buildEntry(container::ProviderContainer& container, const OverrideModel<DnsOverrideKey, Dns>& source,
                      ConfigLeading remove, ConfigTitle label) const override {
    return PolicyItem(source, std::move(label), _description, std::move(remove), getter(), setter()).build(container);
  }

 private:
  ConfigTitle _description;
};

// In key order.
const std::vector<std::unique_ptr<const DnsField>>& dnsFields() {
  static const std::vector<std::unique_ptr<const DnsField>> kFields = [] {
    using Toggle = ToggleOverrideField<DnsOverrideKey, Dns>;
    using Number = NumberOverrideField<DnsOverrideKey, Dns>;
    using Text = TextOverrideField<DnsOverrideKey, Dns>;
    using Texts = ListOverrideField<DnsOverrideKey, Dns>;
    const auto listOf = [](int maxLength, QString (l10n::AppLocalizations::*description)() const = nullptr,
                           ConfigValidator validator = {}) {
      return ListOverrideLimits{.maxLength = maxLength,
                                .validator = std::move(validator),
                                .description = description ? dnsText(description) : ConfigTitle()};
    };
    using T = l10n::AppLocalizations;
    using CacheAlgorithm = OptionsOverrideField<DnsOverrideKey, Dns, models::DnsCacheAlgorithm>;
    using Mode = OptionsOverrideField<DnsOverrideKey, Dns, models::DnsMode>;
    using FilterMode = OptionsOverrideField<DnsOverrideKey, Dns, models::FakeIpFilterMode>;
    const TextOverrideLimits range{.maxLength = 64, .validator = validateCidr, .allowEmpty = true};
    std::vector<std::unique_ptr<const DnsField>> f;
    f.push_back(dnsField<Toggle>(&Dns::enable));
    f.push_back(dnsField<Text>(
        &Dns::listen, TextOverrideLimits{.maxLength = 255, .validator = validateListenAddress, .allowEmpty = true}));
    f.push_back(dnsField<Number>(&Dns::listenRoutingMark));
    f.push_back(dnsField<Toggle>(&Dns::useHosts));
    f.push_back(dnsField<Toggle>(&Dns::useSystemHosts));
    f.push_back(dnsField<Toggle>(&Dns::ipv6));
    f.push_back(dnsField<Number>(&Dns::ipv6Timeout));
    f.push_back(dnsField<Toggle>(&Dns::respectRules));
    f.push_back(dnsField<Toggle>(&Dns::preferH3));
    f.push_back(dnsField<CacheAlgorithm>(&Dns::cacheAlgorithm,
                                         std::vector{models::DnsCacheAlgorithm::lru, models::DnsCacheAlgorithm::arc}));
    f.push_back(dnsField<Number>(&Dns::cacheMaxSize));
    // `hosts` is the core's own mode for a hosts-only resolver; it is never offered.
    f.push_back(
        dnsField<Mode>(&Dns::enhancedMode, std::vector{models::DnsMode::normal, models::DnsMode::fakeIp,
                                                       models::DnsMode::redirHost},
                       [](const models::DnsMode& mode) { return detail::enhancedModeValue(mode); }));
    f.push_back(dnsField<Text>(&Dns::fakeIpRange, range));
    f.push_back(dnsField<Text>(&Dns::fakeIpRange6, range));
    f.push_back(dnsField<Texts>(&Dns::fakeIpFilter, listOf(512, &T::fakeipFilterDesc)));
    f.push_back(dnsField<FilterMode>(&Dns::fakeIpFilterMode,
                                     std::vector{models::FakeIpFilterMode::blacklist,
                                                 models::FakeIpFilterMode::whitelist, models::FakeIpFilterMode::rule}));
    f.push_back(dnsField<Number>(&Dns::fakeIpTtl));
    f.push_back(dnsField<Texts>(&Dns::defaultNameserver, listOf(2048, &T::defaultNameserverDesc)));
    f.push_back(dnsField<PolicyField>(&Dns::nameserverPolicy, dnsText(&T::nameserverPolicyDesc)));
    f.push_back(dnsField<Texts>(&Dns::nameserver, listOf(2048, &T::nameserverDesc)));
    f.push_back(dnsField<Texts>(&Dns::fallback, listOf(2048, &T::fallbackDesc)));
    f.push_back(dnsField<Toggle>(&Dns::fallbackLazyQuery));
    f.push_back(dnsField<Texts>(&Dns::proxyServerNameserver, listOf(2048, &T::proxyServerNameserverDesc)));
    f.push_back(dnsField<PolicyField>(&Dns::proxyServerNameserverPolicy, dnsText(&T::proxyServerNameserverPolicyDesc)));
    f.push_back(dnsField<Texts>(&Dns::directNameserver, listOf(2048, &T::directNameserverDesc)));
    f.push_back(dnsField<Toggle>(&Dns::directNameserverFollowPolicy));
    f.push_back(dnsFilterField<Toggle>(&FallbackFilter::geoip));
    f.push_back(
        dnsFilterField<Text>(&FallbackFilter::geoipCode, TextOverrideLimits{.maxLength = 16, .allowEmpty = true}));
    f.push_back(dnsFilterField<Texts>(&FallbackFilter::geosite, listOf(128, &T::fallbackFilterGeositeDesc)));
    f.push_back(dnsFilterField<Texts>(&FallbackFilter::ipcidr, listOf(64, &T::fallbackFilterIpcidrDesc, validateCidr)));
    f.push_back(dnsFilterField<Texts>(&FallbackFilter::domain, listOf(512, &T::fallbackFilterDomainDesc)));
    return f;
  }();
  return kFields;
}

class DnsOverrideSpec : public OverrideSpec<DnsOverrideKey, Dns> {
 public:
  // Without `allowedKeys`, all keys.
  DnsOverrideSpec(std::shared_ptr<const providers::OverrideTarget<DnsOverrideKey, Dns>> target,
                  std::optional<std::vector<DnsOverrideKey>> allowedKeys)
      : OverrideSpec(std::move(target)), _allowedKeys(std::move(allowedKeys)) {}

  std::vector<DnsOverrideKey> keys() const override {
    if (_allowedKeys) return *_allowedKeys;
    const auto& all = records::enumValues<DnsOverrideKey>();
    return {all.begin(), all.end()};
  }
  QString sectionOf(DnsOverrideKey key, const l10n::AppLocalizations& texts) const override {
    if (key < DnsOverrideKey::fakeIpRange) return texts.options();
    if (key < DnsOverrideKey::defaultNameserver) return QStringLiteral("Fake-IP");
    if (key < DnsOverrideKey::fallbackFilterGeoip) return QStringLiteral("Nameserver");
    return texts.fallbackFilter();
  }
  QString labelOf(DnsOverrideKey key, const l10n::AppLocalizations& texts) const override {
    return dnsLabel(key, texts);
  }
  OverrideText descriptionOf(DnsOverrideKey key) const override {
    using T = l10n::AppLocalizations;
    switch (key) {
      case DnsOverrideKey::enable: return dnsText(&T::statusDesc);
      case DnsOverrideKey::listenRoutingMark: return dnsText(&T::listenRoutingMarkDesc);
      case DnsOverrideKey::respectRules: return dnsText(&T::respectRulesDesc);
      default: return {};
    }
  }
  const Field& fieldOf(DnsOverrideKey key) const override { return *dnsFields().at(std::size_t(key)); }
  const Dns& defaults() const override {
    static const Dns kDefaults;
    return kDefaults;
  }
  QString title(const l10n::AppLocalizations&) const override { return QStringLiteral("DNS"); }
  brisel::NullStatusIllustration illustration() const override { return brisel::NullStatusIllustration::dns; }
  QString targetDescription(const l10n::AppLocalizations& texts) const override {
    return isProfileTarget() ? OverrideSpec::targetDescription(texts) : detail::patchDnsDescription(texts);
  }

 private:
  std::optional<std::vector<DnsOverrideKey>> _allowedKeys;
};

class ProfileDnsOverrideSpec final : public DnsOverrideSpec, public OverrideQuickEdit<DnsOverrideKey, Dns> {
 public:
  explicit ProfileDnsOverrideSpec(std::shared_ptr<const providers::OverrideTarget<DnsOverrideKey, Dns>> target)
      : DnsOverrideSpec(std::move(target), std::nullopt) {}

  EditorSchema schema() const override { return EditorSchema::dns; }
  std::string toText(const Dns& model, const Set<DnsOverrideKey>& keys) const override {
    const Json map = models::overrideMap(model, keys);
    return map.empty() ? std::string() : common::encodeYaml(map);
  }
  detail::DnsEntryState parse(const Dns& model, const std::string& text) const override {
    auto [keys, parsed] = models::normalizeOverrides(model, text);
    return {std::move(keys), std::move(parsed)};
  }
};

detail::DnsEntryState profileDns(const models::ProfileOverrides& overrides) {
  return providers::sectionRead(&models::ProfileOverrides::dns, &models::ProfileOverrides::dnsOverrideKeys)(overrides);
}

models::ProfileOverrides setProfileDns(const models::ProfileOverrides& overrides, const detail::DnsEntryState& state) {
  return providers::sectionWrite(&models::ProfileOverrides::dns, &models::ProfileOverrides::dnsOverrideKeys)(overrides,
                                                                                                             state);
}

}  // namespace

namespace detail {

DnsEntryState patchDns(const models::PatchClashConfig& config) {
  return providers::sectionRead(&models::PatchClashConfig::dns, &models::PatchClashConfig::dnsOverrideKeys)(config);
}

models::PatchClashConfig setPatchDns(const models::PatchClashConfig& config, const DnsEntryState& state) {
  return providers::sectionWrite(&models::PatchClashConfig::dns, &models::PatchClashConfig::dnsOverrideKeys)(config,
                                                                                                             state);
}

QString patchDnsDescription(const l10n::AppLocalizations& texts) { return texts.dnsOverrideDesc(); }

QString enhancedModeValue(models::DnsMode mode) { return QString::fromLatin1(records::enumWireName(mode)); }

DnsOverrideSpecPtr patchDnsOverrideSpec() {
  static const DnsOverrideSpecPtr kSpec = std::make_shared<const DnsOverrideSpec>(
      std::make_shared<const providers::PatchOverrideTarget<DnsOverrideKey, Dns>>(patchDns, setPatchDns),
      std::vector{DnsOverrideKey::listen, DnsOverrideKey::ipv6, DnsOverrideKey::preferH3, DnsOverrideKey::enhancedMode,
                  DnsOverrideKey::fakeIpFilter, DnsOverrideKey::fakeIpFilterMode, DnsOverrideKey::defaultNameserver,
                  DnsOverrideKey::nameserver, DnsOverrideKey::fallback, DnsOverrideKey::proxyServerNameserver,
                  DnsOverrideKey::directNameserver});
  return kSpec;
}

DnsOverrideSpecPtr profileDnsOverrideSpec(std::int64_t profileId) {
  return std::make_shared<const ProfileDnsOverrideSpec>(
      std::make_shared<const providers::ProfileOverrideTarget<DnsOverrideKey, Dns>>(
          profileId, profileDns, setProfileDns,
          container::AnySelection<models::CustomIssues>(providers::customProfileIssuesProvider(profileId).select(
              [](const models::CustomProfileIssues& issues) { return issues.dns; }))));
}

}  // namespace detail

DnsView::DnsView(container::ProviderContainer& container, QWidget* parent)
    : OverrideView(container, detail::patchDnsOverrideSpec(), parent) {}

DnsView::DnsView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent)
    : OverrideView(container, detail::profileDnsOverrideSpec(profileId), parent) {}

}  // namespace korvel::screens
