#include "korvel_app/screens/settings/general/overrides/general_overrides.h"

#include "korvel_app/models/web_url.h"

namespace korvel::screens {

namespace {

using models::GeneralOverrideKey;
using models::PatchClashConfig;
using GeneralField = OverrideField<GeneralOverrideKey, PatchClashConfig>;

template <class T>
auto patchGetter(T PatchClashConfig::*member) {
  return [member](const PatchClashConfig& patch) { return patch.*member; };
}
template <class T>
auto patchSetter(T PatchClashConfig::*member) {
  return [member](const PatchClashConfig& patch, const T& value) { return patch.with(member, value); };
}

const std::vector<std::unique_ptr<const GeneralField>>& generalFields() {
  static const std::vector<std::unique_ptr<const GeneralField>> kFields = [] {
    using Toggle = ToggleOverrideField<GeneralOverrideKey, PatchClashConfig>;
    std::vector<std::unique_ptr<const GeneralField>> fields;
    fields.push_back(std::make_unique<TextOverrideField<GeneralOverrideKey, PatchClashConfig>>(
        patchGetter(&PatchClashConfig::testUrl), patchSetter(&PatchClashConfig::testUrl),
        TextOverrideLimits{.maxLength = 2048, .validator = detail::validateTestUrl}));
    fields.push_back(std::make_unique<Toggle>(patchGetter(&PatchClashConfig::unifiedDelay),
                                              patchSetter(&PatchClashConfig::unifiedDelay)));
    fields.push_back(std::make_unique<Toggle>(patchGetter(&PatchClashConfig::tcpConcurrent),
                                              patchSetter(&PatchClashConfig::tcpConcurrent)));
    fields.push_back(
        std::make_unique<Toggle>(patchGetter(&PatchClashConfig::ipv6), patchSetter(&PatchClashConfig::ipv6)));
    // The low-memory loader is the switch's on state.
    fields.push_back(std::make_unique<Toggle>(
        [](const PatchClashConfig& patch) { return patch.geodataLoader == models::GeodataLoader::memconservative; },
        [](const PatchClashConfig& patch, const bool& on) {
          return patch.with(&PatchClashConfig::geodataLoader,
                            on ? models::GeodataLoader::memconservative : models::GeodataLoader::standard);
        }));
    return fields;
  }();
  return kFields;
}

class GeneralOverrideSpec final : public OverrideSpec<GeneralOverrideKey, PatchClashConfig> {
 public:
  using OverrideSpec::OverrideSpec;

  std::vector<GeneralOverrideKey> keys() const override {
    const auto& all = records::enumValues<GeneralOverrideKey>();
    return {all.begin(), all.end()};
  }
  QString sectionOf(GeneralOverrideKey, const l10n::AppLocalizations& texts) const override { return texts.options(); }
  QString labelOf(GeneralOverrideKey key, const l10n::AppLocalizations& texts) const override {
    switch (key) {
      case GeneralOverrideKey::testUrl:
        return texts.testUrl();
      case GeneralOverrideKey::unifiedDelay:
        return texts.unifiedDelay();
      case GeneralOverrideKey::tcpConcurrent:
        return texts.tcpConcurrent();
      case GeneralOverrideKey::ipv6:
        return QStringLiteral("IPv6");
      case GeneralOverrideKey::geodataLoader:
        return texts.geodataLoader();
    }
    return {};
  }
  OverrideText descriptionOf(GeneralOverrideKey key) const override {
    if (key != GeneralOverrideKey::ipv6) return {};
    return [](const l10n::AppLocalizations& texts) { return texts.ipv6Desc(); };
  }
  const Field& fieldOf(GeneralOverrideKey key) const override { return *generalFields().at(std::size_t(key)); }
  const PatchClashConfig& defaults() const override {
    static const PatchClashConfig kDefaults;
    return kDefaults;
  }
  QString title(const l10n::AppLocalizations& texts) const override { return texts.core(); }
  brisel::NullStatusIllustration illustration() const override { return brisel::NullStatusIllustration::data; }
  QString targetDescription(const l10n::AppLocalizations& texts) const override { return texts.generalOverrideDesc(); }
};

}  // namespace

namespace detail {

std::shared_ptr<const OverrideSpec<GeneralOverrideKey, PatchClashConfig>> generalOverrideSpec() {
  static const auto kSpec = std::make_shared<const GeneralOverrideSpec>(providers::generalOverrideTarget());
  return kSpec;
}

std::optional<QString> validateTestUrl(const std::optional<QString>& text, const l10n::AppLocalizations& texts) {
  const QString trimmed = text.value_or(QString()).trimmed();
  if (models::parseWebUrl(trimmed.toStdString())) return std::nullopt;
  return texts.urlTip(texts.testUrl());
}

}  // namespace detail

OverrideSection* generalOverrideSection(container::ProviderContainer& container, std::vector<QWidget*> leading) {
  return new OverrideSection(container, l10n::currentAppLocalizations().core(), detail::generalOverrideSpec(),
                             std::move(leading));
}

}  // namespace korvel::screens
