#include "korvel_app/screens/settings/ntp/ntp_view.h"

#include "korvel_app/common/yaml_writer.h"
#include "korvel_app/models/core_sections.h"
#include "korvel_app/providers/custom_state.h"
#include "korvel_app/screens/components/validators.h"

namespace korvel::screens {

namespace {

using models::Ntp;
using models::NtpOverrideKey;

class NtpOverrideSpec final : public OverrideSpec<NtpOverrideKey, Ntp>, public OverrideQuickEdit<NtpOverrideKey, Ntp> {
 public:
  using OverrideSpec::OverrideSpec;

  std::vector<NtpOverrideKey> keys() const override {
    const auto& all = records::enumValues<NtpOverrideKey>();
    return {all.begin(), all.end()};
  }
  QString sectionOf(NtpOverrideKey, const l10n::AppLocalizations& texts) const override { return texts.options(); }
  QString labelOf(NtpOverrideKey key, const l10n::AppLocalizations& texts) const override {
    switch (key) {
      case NtpOverrideKey::enable:
        return texts.status();
      case NtpOverrideKey::server:
        return texts.server();
      case NtpOverrideKey::port:
        return texts.port();
      case NtpOverrideKey::interval:
        return texts.ntpInterval();
      case NtpOverrideKey::dialerProxy:
        return texts.dialerProxy();
      case NtpOverrideKey::writeToSystem:
        return texts.writeToSystem();
    }
    return {};
  }
  OverrideText descriptionOf(NtpOverrideKey key) const override {
    if (key != NtpOverrideKey::writeToSystem) return {};
    return [](const l10n::AppLocalizations& texts) { return texts.writeToSystemDesc(); };
  }
  const Field& fieldOf(NtpOverrideKey key) const override { return *fields().at(std::size_t(key)); }
  const Ntp& defaults() const override {
    static const Ntp kDefaults;
    return kDefaults;
  }
  QString title(const l10n::AppLocalizations&) const override { return QStringLiteral("NTP"); }
  brisel::NullStatusIllustration illustration() const override { return brisel::NullStatusIllustration::ntp; }

  EditorSchema schema() const override { return EditorSchema::ntp; }
  std::string toText(const Ntp& model, const Set<NtpOverrideKey>& keys) const override {
    const Json map = models::overrideMap(model, keys);
    return map.empty() ? std::string() : common::encodeYaml(map);
  }
  providers::OverrideEntryState<NtpOverrideKey, Ntp> parse(const Ntp& model, const std::string& text) const override {
    auto [keys, parsed] = models::normalizeOverrides(model, text);
    return {std::move(keys), std::move(parsed)};
  }

 private:
  // In key order.
  static const std::vector<std::unique_ptr<const Field>>& fields() {
    static const std::vector<std::unique_ptr<const Field>> kFields = [] {
      std::vector<std::unique_ptr<const Field>> fields;
      fields.push_back(std::make_unique<ToggleOverrideField<NtpOverrideKey, Ntp>>(overrideMemberGetter(&Ntp::enable),
                                                                                  overrideMemberSetter(&Ntp::enable)));
      fields.push_back(std::make_unique<TextOverrideField<NtpOverrideKey, Ntp>>(
          overrideMemberGetter(&Ntp::server), overrideMemberSetter(&Ntp::server),
          TextOverrideLimits{.maxLength = 512, .validator = validateHost, .allowEmpty = true}));
      fields.push_back(std::make_unique<NumberOverrideField<NtpOverrideKey, Ntp>>(
          overrideMemberGetter(&Ntp::port), overrideMemberSetter(&Ntp::port),
          NumberOverrideLimits{.minimum = 1, .maximum = 65535, .maxLength = 5}));
      fields.push_back(std::make_unique<NumberOverrideField<NtpOverrideKey, Ntp>>(
          overrideMemberGetter(&Ntp::interval), overrideMemberSetter(&Ntp::interval),
          NumberOverrideLimits{.minimum = 1, .maximum = 2147483647, .maxLength = 10}));
      fields.push_back(std::make_unique<TextOverrideField<NtpOverrideKey, Ntp>>(
          overrideMemberGetter(&Ntp::dialerProxy), overrideMemberSetter(&Ntp::dialerProxy),
          TextOverrideLimits{.maxLength = 64, .allowEmpty = true}));
      fields.push_back(std::make_unique<ToggleOverrideField<NtpOverrideKey, Ntp>>(
          overrideMemberGetter(&Ntp::writeToSystem), overrideMemberSetter(&Ntp::writeToSystem)));
      return fields;
    }();
    return kFields;
  }
};

}  // namespace

namespace detail {

std::shared_ptr<const OverrideSpec<NtpOverrideKey, Ntp>> ntpOverrideSpec(std::int64_t profileId) {
  auto target = std::make_shared<const providers::ProfileOverrideTarget<NtpOverrideKey, Ntp>>(
      profileId, providers::sectionRead(&models::ProfileOverrides::ntp, &models::ProfileOverrides::ntpOverrideKeys),
      providers::sectionWrite(&models::ProfileOverrides::ntp, &models::ProfileOverrides::ntpOverrideKeys),
      container::AnySelection<models::CustomIssues>(providers::customProfileIssuesProvider(profileId).select(
          [](const models::CustomProfileIssues& issues) { return issues.ntp; })));
  return std::make_shared<const NtpOverrideSpec>(std::move(target));
}

}  // namespace detail

NtpView::NtpView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent)
    : OverrideView(container, detail::ntpOverrideSpec(profileId), parent) {}

}  // namespace korvel::screens
