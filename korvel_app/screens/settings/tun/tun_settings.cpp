#include "korvel_app/screens/settings/tun/tun_settings.h"

#include <algorithm>
#include <string>

#include "korvel_app/screens/components/validators.h"
#include "korvel_app/screens/settings/network/network_items.h"

namespace korvel::screens {

namespace {

using models::ProfileTun;
using models::TunOverrideKey;
using TunField = OverrideField<TunOverrideKey, ProfileTun>;

QString tunLabel(TunOverrideKey key, const l10n::AppLocalizations& texts) {
  switch (key) {
    case TunOverrideKey::mtu:
      return QStringLiteral("MTU");
    case TunOverrideKey::congestionController:
      return texts.congestionController();
    case TunOverrideKey::strictRoute:
      return texts.strictRoute();
    case TunOverrideKey::routeAddress:
      return texts.routeAddress();
    case TunOverrideKey::routeExcludeAddress:
      return texts.routeExcludeAddress();
    case TunOverrideKey::dnsHijack:
      return texts.dnsHijacking();
    case TunOverrideKey::udpTimeout:
      return texts.udpTimeout();
    case TunOverrideKey::disableIcmpForwarding:
      return texts.disableIcmpForwarding();
    case TunOverrideKey::gso:
      return QStringLiteral("GSO");
    case TunOverrideKey::includeInterface:
      return texts.includeInterface();
    case TunOverrideKey::excludeInterface:
      return texts.excludeInterface();
    case TunOverrideKey::includeUid:
      return texts.includeUid();
    case TunOverrideKey::excludeUid:
      return texts.excludeUid();
    case TunOverrideKey::excludeSrcPort:
      return texts.excludeSrcPort();
    case TunOverrideKey::excludeDstPort:
      return texts.excludeDstPort();
  }
  return {};
}

// A list of whole numbers edited as texts: each entry trimmed and checked against the range
// (its length limited to the digits of the largest), written back as numbers.
std::unique_ptr<const TunField> intListField(List<std::int64_t> ProfileTun::*member, TunOverrideKey key,
                                             std::int64_t maximum, std::int64_t minimum) {
  auto getter = [member](const ProfileTun& tun) {
    std::vector<std::string> texts;
    for (std::int64_t value : tun.*member) texts.push_back(std::to_string(value));
    return List<std::string>(std::move(texts));
  };
  auto setter = [member](const ProfileTun& tun, const List<std::string>& texts) {
    std::vector<std::int64_t> values;
    for (const std::string& text : texts)
      if (const std::optional<std::int64_t> value = parseNumberText(QString::fromStdString(text).trimmed()))
        values.push_back(*value);
    return tun.with(member, List<std::int64_t>(std::move(values)));
  };
  ConfigValidator validator = [key, minimum, maximum](const std::optional<QString>& text,
                                                      const l10n::AppLocalizations& texts) {
    return validateNumberInRange(text ? std::optional(text->trimmed()) : std::nullopt, tunLabel(key, texts), minimum,
                                 maximum);
  };
  return std::make_unique<ListOverrideField<TunOverrideKey, ProfileTun>>(
      getter, setter,
      ListOverrideLimits{.maxLength = int(std::to_string(maximum).size()), .validator = std::move(validator)});
}

const std::vector<std::unique_ptr<const TunField>>& tunFields() {
  static const std::vector<std::unique_ptr<const TunField>> kFields = [] {
    using Toggle = ToggleOverrideField<TunOverrideKey, ProfileTun>;
    using Number = NumberOverrideField<TunOverrideKey, ProfileTun>;
    using Texts = ListOverrideField<TunOverrideKey, ProfileTun>;
    std::vector<std::unique_ptr<const TunField>> fields;
    fields.push_back(
        std::make_unique<Number>(overrideMemberGetter(&ProfileTun::mtu), overrideMemberSetter(&ProfileTun::mtu),
                                 NumberOverrideLimits{.minimum = 1280, .maximum = 65535, .maxLength = 10}));
    fields.push_back(std::make_unique<OptionsOverrideField<TunOverrideKey, ProfileTun, std::string>>(
        overrideMemberGetter(&ProfileTun::congestionController),
        overrideMemberSetter(&ProfileTun::congestionController),
        std::vector<std::string>{"cubic", "reno", "bbr", "bbr3"}));
    fields.push_back(std::make_unique<Toggle>(overrideMemberGetter(&ProfileTun::strictRoute),
                                              overrideMemberSetter(&ProfileTun::strictRoute)));
    fields.push_back(std::make_unique<Texts>(overrideMemberGetter(&ProfileTun::routeAddress),
                                             overrideMemberSetter(&ProfileTun::routeAddress),
                                             ListOverrideLimits{.maxLength = 64, .validator = validateCidr}));
    fields.push_back(std::make_unique<Texts>(overrideMemberGetter(&ProfileTun::routeExcludeAddress),
                                             overrideMemberSetter(&ProfileTun::routeExcludeAddress),
                                             ListOverrideLimits{.maxLength = 64, .validator = validateCidr}));
    fields.push_back(std::make_unique<Texts>(overrideMemberGetter(&ProfileTun::dnsHijack),
                                             overrideMemberSetter(&ProfileTun::dnsHijack),
                                             ListOverrideLimits{.maxLength = 255}));
    fields.push_back(std::make_unique<Number>(
        overrideMemberGetter(&ProfileTun::udpTimeout), overrideMemberSetter(&ProfileTun::udpTimeout),
        NumberOverrideLimits{.minimum = 1, .maximum = 2147483647, .maxLength = 10}));
    fields.push_back(std::make_unique<Toggle>(overrideMemberGetter(&ProfileTun::disableIcmpForwarding),
                                              overrideMemberSetter(&ProfileTun::disableIcmpForwarding)));
    fields.push_back(
        std::make_unique<Toggle>(overrideMemberGetter(&ProfileTun::gso), overrideMemberSetter(&ProfileTun::gso)));
    fields.push_back(std::make_unique<Texts>(overrideMemberGetter(&ProfileTun::includeInterface),
                                             overrideMemberSetter(&ProfileTun::includeInterface),
                                             ListOverrideLimits{.maxLength = 64}));
    fields.push_back(std::make_unique<Texts>(overrideMemberGetter(&ProfileTun::excludeInterface),
                                             overrideMemberSetter(&ProfileTun::excludeInterface),
                                             ListOverrideLimits{.maxLength = 64}));
    fields.push_back(intListField(&ProfileTun::includeUid, TunOverrideKey::includeUid, 4294967295, 0));
    fields.push_back(intListField(&ProfileTun::excludeUid, TunOverrideKey::excludeUid, 4294967295, 0));
    fields.push_back(intListField(&ProfileTun::excludeSrcPort, TunOverrideKey::excludeSrcPort, 65535, 1));
    fields.push_back(intListField(&ProfileTun::excludeDstPort, TunOverrideKey::excludeDstPort, 65535, 1));
    return fields;
  }();
  return kFields;
}

class TunOverrideSpec final : public OverrideSpec<TunOverrideKey, ProfileTun> {
 public:
  using OverrideSpec::OverrideSpec;

  // The keys that are kept but not offered: they arrive only in stored or imported data.
  std::vector<TunOverrideKey> keys() const override {
    const auto& all = records::enumValues<TunOverrideKey>();
    std::vector<TunOverrideKey> keys(all.begin(), all.end());
    std::erase_if(keys, [](TunOverrideKey key) {
      switch (key) {
        case TunOverrideKey::strictRoute:
        case TunOverrideKey::gso:
        case TunOverrideKey::includeInterface:
        case TunOverrideKey::excludeInterface:
        case TunOverrideKey::includeUid:
        case TunOverrideKey::excludeUid:
        case TunOverrideKey::excludeSrcPort:
        case TunOverrideKey::excludeDstPort:
          return true;
        default:
          return false;
      }
    });
    return keys;
  }
  QString sectionOf(TunOverrideKey, const l10n::AppLocalizations& texts) const override { return texts.options(); }
  QString labelOf(TunOverrideKey key, const l10n::AppLocalizations& texts) const override {
    return tunLabel(key, texts);
  }
  OverrideText descriptionOf(TunOverrideKey key) const override {
    switch (key) {
      case TunOverrideKey::congestionController:
        return [](const l10n::AppLocalizations& t) { return t.congestionControllerDesc(); };
      case TunOverrideKey::strictRoute:
        return [](const l10n::AppLocalizations& t) { return t.strictRouteDesc(); };
      case TunOverrideKey::dnsHijack:
        return [](const l10n::AppLocalizations& t) { return t.dnsHijackDesc(); };
      case TunOverrideKey::udpTimeout:
        return [](const l10n::AppLocalizations& t) { return t.udpTimeoutDesc(); };
      case TunOverrideKey::disableIcmpForwarding:
        return [](const l10n::AppLocalizations& t) { return t.disableIcmpForwardingDesc(); };
      case TunOverrideKey::includeInterface:
        return [](const l10n::AppLocalizations& t) { return t.includeInterfaceDesc(); };
      default:
        return {};
    }
  }
  const Field& fieldOf(TunOverrideKey key) const override { return *tunFields().at(std::size_t(key)); }
  const ProfileTun& defaults() const override {
    static const ProfileTun kDefaults;
    return kDefaults;
  }
  QString title(const l10n::AppLocalizations& texts) const override { return texts.tun(); }
  brisel::NullStatusIllustration illustration() const override { return brisel::NullStatusIllustration::tun; }
  QString targetDescription(const l10n::AppLocalizations& texts) const override {
    return isProfileTarget() ? texts.profileTunSettingsDesc() : texts.tunOverrideDesc();
  }
};

}  // namespace

namespace detail {

TunOverrideSpecPtr patchTunOverrideSpec() {
  static const TunOverrideSpecPtr kSpec = std::make_shared<const TunOverrideSpec>(
      std::make_shared<const providers::PatchOverrideTarget<TunOverrideKey, ProfileTun>>(
          providers::sectionRead(&models::PatchClashConfig::tunOverride, &models::PatchClashConfig::tunOverrideKeys),
          providers::sectionWrite(&models::PatchClashConfig::tunOverride, &models::PatchClashConfig::tunOverrideKeys)));
  return kSpec;
}

TunOverrideSpecPtr profileTunOverrideSpec(std::int64_t profileId) {
  return std::make_shared<const TunOverrideSpec>(
      std::make_shared<const providers::ProfileOverrideTarget<TunOverrideKey, ProfileTun>>(
          profileId, providers::sectionRead(&models::ProfileOverrides::tun, &models::ProfileOverrides::tunOverrideKeys),
          providers::sectionWrite(&models::ProfileOverrides::tun, &models::ProfileOverrides::tunOverrideKeys)));
}

}  // namespace detail

TunSection::TunSection(container::ProviderContainer& container, QWidget* parent)
    : OverrideSection(container, l10n::currentAppLocalizations().tun(), detail::patchTunOverrideSpec(),
                      {new BypassPrivateRouteItem(container)}, parent) {}

TunView::TunView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent)
    : OverrideView(container, detail::profileTunOverrideSpec(profileId), parent) {}

}  // namespace korvel::screens
