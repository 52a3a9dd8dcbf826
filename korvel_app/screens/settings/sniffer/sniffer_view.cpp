#include "korvel_app/screens/settings/sniffer/sniffer_view.h"

#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "korvel_app/common/yaml_writer.h"
#include "korvel_app/models/core_sections.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/validators.h"

namespace korvel::screens {

namespace {

using models::ProfileOverrides;
using models::Sniffer;
using models::SnifferConfig;
using models::SnifferOverrideKey;
using SnifferState = providers::OverrideEntryState<SnifferOverrideKey, Sniffer>;
using SnifferSource = OverrideModel<SnifferOverrideKey, Sniffer>;

// The longest port entry: "65535-65535".
constexpr int kSniffPortMaxLength = 11;

// The profile's sniffer entries, and the overrides with them replaced.
const auto profileSniffer = providers::sectionRead(&ProfileOverrides::sniffer, &ProfileOverrides::snifferOverrideKeys);
const auto setProfileSniffer =
    providers::sectionWrite(&ProfileOverrides::sniffer, &ProfileOverrides::snifferOverrideKeys);

template <class T>
using SnifferMember = T Sniffer::*;

bool isSniffProtocolKey(SnifferOverrideKey key) {
  return key == SnifferOverrideKey::sniffHttp || key == SnifferOverrideKey::sniffTls ||
         key == SnifferOverrideKey::sniffQuic;
}

// The sniffer with `config` under `protocol`, added or replacing; the other protocols and
// settings as they were.
Sniffer withSniffConfig(const Sniffer& sniffer, const std::string& protocol, const SnifferConfig& config) {
  std::vector<std::pair<std::string, SnifferConfig>> entries = sniffer.sniff.toVector();
  bool replaced = false;
  for (auto& [name, value] : entries) {
    if (name != protocol) continue;
    value = config;
    replaced = true;
  }
  if (!replaced) entries.emplace_back(protocol, config);
  return sniffer.with(&Sniffer::sniff, Map<std::string, SnifferConfig>(std::move(entries)));
}

detail::SniffDestination sniffDestinationOf(const std::optional<bool>& overrideDest) {
  if (!overrideDest) return detail::SniffDestination::inherit;
  return *overrideDest ? detail::SniffDestination::enabled : detail::SniffDestination::disabled;
}

std::optional<bool> sniffStoredDestination(detail::SniffDestination destination) {
  switch (destination) {
    case detail::SniffDestination::inherit: return std::nullopt;
    case detail::SniffDestination::enabled: return true;
    case detail::SniffDestination::disabled: return false;
  }
  return std::nullopt;
}

QString sniffDestinationLabel(detail::SniffDestination destination) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  switch (destination) {
    case detail::SniffDestination::inherit: return texts.defaultText();
    case detail::SniffDestination::enabled: return texts.enabled();
    case detail::SniffDestination::disabled: return texts.disabled();
  }
  return {};
}

// "Default" while the protocol keeps the core's ports, else their count.
QString sniffPortsText(qsizetype count, const l10n::AppLocalizations& texts) {
  return count == 0 ? texts.defaultText() : texts.itemsCount(double(count));
}

// A protocol's entry: its name, the state of its ports, and a tap to its page. It writes
// through the target itself, so that emptied ports leave the entry in place.
class SniffItem final : public detail::ConfigRowHost {
 public:
  SniffItem(container::ProviderContainer& container, const SnifferSource& source, SnifferOverrideKey key,
            ConfigLeading remove)
      : ConfigRowHost(container, [&container, source, key, remove = std::move(remove)](
                                     container::WidgetWatcher& watcher) -> ListItem* {
          const std::string protocol = detail::sniffProtocolOf(key);
          const List<std::string> ports = source.select([protocol](const Sniffer& sniffer) {
            return detail::sniffConfigOf(sniffer, protocol).ports;
          })(watcher);
          return ListItem::open(
              QString::fromStdString(protocol),
              [&container, source, key](ItemPageClose) -> QWidget* {
                return new detail::SniffView(container, source, key);
              },
              {.leading = remove ? ItemView(remove()) : ItemView(),
               .subtitle = sniffPortsText(qsizetype(ports.size()), l10n::currentAppLocalizations())});
        }) {}
};

// The entry of one protocol: not a value of its own, but one member of the `sniff` map.
class SniffField final : public OverrideField<SnifferOverrideKey, Sniffer> {
 public:
  explicit SniffField(SnifferOverrideKey key) : _key(key) {}

  Sniffer copyDefault(const Sniffer& model, const Sniffer& defaults) const override {
    const std::string protocol = detail::sniffProtocolOf(_key);
    const SnifferConfig* found = defaults.sniff.find(protocol);
    return withSniffConfig(model, protocol, found ? *found : SnifferConfig{});
  }
  bool isValueField() const override { return false; }
  QWidget* buildEntry(container::ProviderContainer& container, const SnifferSource& source, ConfigLeading remove,
                      ConfigTitle) const override {
    return new SniffItem(container, source, _key, std::move(remove));
  }

 private:
  SnifferOverrideKey _key;
};

class SnifferOverrideSpec final : public OverrideSpec<SnifferOverrideKey, Sniffer>,
                                  public OverrideQuickEdit<SnifferOverrideKey, Sniffer> {
 public:
  using OverrideSpec::OverrideSpec;

  std::vector<SnifferOverrideKey> keys() const override {
    const auto& all = records::enumValues<SnifferOverrideKey>();
    return {all.begin(), all.end()};
  }
  QString sectionOf(SnifferOverrideKey key, const l10n::AppLocalizations& texts) const override {
    return isSniffProtocolKey(key) ? texts.sniffProtocols() : texts.options();
  }
  QString labelOf(SnifferOverrideKey key, const l10n::AppLocalizations& texts) const override {
    switch (key) {
      case SnifferOverrideKey::enable: return texts.status();
      case SnifferOverrideKey::overrideDest: return texts.overrideDestination();
      case SnifferOverrideKey::forceDnsMapping: return texts.forceDnsMapping();
      case SnifferOverrideKey::parsePureIp: return texts.parsePureIp();
      case SnifferOverrideKey::forceDomain: return texts.forceDomain();
      case SnifferOverrideKey::skipDomain: return texts.skipDomain();
      case SnifferOverrideKey::skipSrcAddress: return texts.skipSrcAddress();
      case SnifferOverrideKey::skipDstAddress: return texts.skipDstAddress();
      // The protocol names read the same in every language.
      case SnifferOverrideKey::sniffHttp:
      case SnifferOverrideKey::sniffTls:
      case SnifferOverrideKey::sniffQuic: return QString::fromStdString(detail::sniffProtocolOf(key));
    }
    return {};
  }
  OverrideText descriptionOf(SnifferOverrideKey key) const override {
    if (key == SnifferOverrideKey::forceDnsMapping)
      return [](const l10n::AppLocalizations& texts) { return texts.forceDnsMappingDesc(); };
    if (key == SnifferOverrideKey::forceDomain)
      return [](const l10n::AppLocalizations& texts) { return texts.forceDomainDesc(); };
    return {};
  }
  const Field& fieldOf(SnifferOverrideKey key) const override { return *fields().at(std::size_t(key)); }
  const Sniffer& defaults() const override {
    static const Sniffer kDefaults;
    return kDefaults;
  }
  QString title(const l10n::AppLocalizations& texts) const override { return texts.sniffer(); }
  brisel::NullStatusIllustration illustration() const override { return brisel::NullStatusIllustration::sniffer; }

  EditorSchema schema() const override { return EditorSchema::sniffer; }
  std::string toText(const Sniffer& model, const Set<SnifferOverrideKey>& keys) const override {
    const Json map = models::overrideMap(model, keys);
    return map.empty() ? std::string() : common::encodeYaml(map);
  }
  SnifferState parse(const Sniffer& model, const std::string& text) const override {
    auto [keys, parsed] = models::normalizeOverrides(model, text);
    return {std::move(keys), std::move(parsed)};
  }

 private:
  // In key order.
  static const std::vector<std::unique_ptr<const Field>>& fields() {
    static const std::vector<std::unique_ptr<const Field>> kFields = [] {
      using Toggle = ToggleOverrideField<SnifferOverrideKey, Sniffer>;
      using Texts = ListOverrideField<SnifferOverrideKey, Sniffer>;
      std::vector<std::unique_ptr<const Field>> fields;
      for (SnifferMember<bool> member :
           {&Sniffer::enable, &Sniffer::overrideDest, &Sniffer::forceDnsMapping, &Sniffer::parsePureIp})
        fields.push_back(std::make_unique<Toggle>(overrideMemberGetter(member), overrideMemberSetter(member)));
      for (SnifferMember<List<std::string>> member : {&Sniffer::forceDomain, &Sniffer::skipDomain})
        fields.push_back(std::make_unique<Texts>(overrideMemberGetter(member), overrideMemberSetter(member),
                                                 ListOverrideLimits{.maxLength = 512}));
      for (SnifferMember<List<std::string>> member : {&Sniffer::skipSrcAddress, &Sniffer::skipDstAddress})
        fields.push_back(std::make_unique<Texts>(overrideMemberGetter(member), overrideMemberSetter(member),
                                                 ListOverrideLimits{.maxLength = 64, .validator = validateIpMatcher}));
      for (SnifferOverrideKey key :
           {SnifferOverrideKey::sniffHttp, SnifferOverrideKey::sniffTls, SnifferOverrideKey::sniffQuic})
        fields.push_back(std::make_unique<SniffField>(key));
      return fields;
    }();
    return kFields;
  }
};

}  // namespace

namespace detail {

std::string sniffProtocolOf(SnifferOverrideKey key) {
  const std::string_view wire = models::wireKey(key);
  const std::size_t dot = wire.find('.');
  return dot == std::string_view::npos ? std::string() : std::string(wire.substr(dot + 1));
}

SnifferConfig sniffConfigOf(const Sniffer& sniffer, const std::string& protocol) {
  const SnifferConfig* found = sniffer.sniff.find(protocol);
  return found ? *found : SnifferConfig{};
}

SnifferOverrideSpecPtr snifferOverrideSpec(std::int64_t profileId) {
  auto target = std::make_shared<const providers::ProfileOverrideTarget<SnifferOverrideKey, Sniffer>>(
      profileId, profileSniffer, setProfileSniffer);
  return std::make_shared<const SnifferOverrideSpec>(std::move(target));
}

SniffView::SniffView(container::ProviderContainer& container, const Source& source, SnifferOverrideKey key,
                     QWidget* parent)
    : QWidget(parent) {
  const std::string protocol = sniffProtocolOf(key);
  const auto configOf = [protocol](const Sniffer& sniffer) { return sniffConfigOf(sniffer, protocol); };

  // Each row changes its one member of the protocol's current settings.
  const auto selectPorts = source.select([configOf](const Sniffer& sniffer) { return configOf(sniffer).ports; });
  const auto writePorts = source.write<List<std::string>>(
      [protocol, configOf](const Sniffer& sniffer, const List<std::string>& ports) {
        SnifferConfig config = configOf(sniffer);
        config.ports = ports;
        return withSniffConfig(sniffer, protocol, config);
      });
  // The subtitle is made with the row, right after the list was read for it.
  auto shownCount = std::make_shared<qsizetype>(0);
  _ports = new ConfigListEditItem(
      container,
      {.selector = [selectPorts, shownCount](container::WidgetWatcher& watcher) {
         const QStringList ports = detail::configTextListFrom(selectPorts(watcher));
         *shownCount = ports.size();
         return ports;
       },
       .title = [](const l10n::AppLocalizations& texts) { return texts.ports(); },
       .onChanged = [writePorts](container::ProviderContainer& ref,
                                 const QStringList& ports) { writePorts(ref, detail::configModelListFrom(ports)); },
       .maxLength = kSniffPortMaxLength,
       .validator = validatePortRange,
       .subtitle = [shownCount](const l10n::AppLocalizations& texts) { return sniffPortsText(*shownCount, texts); }});

  const auto writeDestination = source.write<std::optional<bool>>(
      [protocol, configOf](const Sniffer& sniffer, const std::optional<bool>& overrideDest) {
        SnifferConfig config = configOf(sniffer);
        config.overrideDest = overrideDest;
        return withSniffConfig(sniffer, protocol, config);
      });
  _destination = new ConfigOptionsItem<SniffDestination>(
      container,
      {.selector = source.select([configOf](const Sniffer& sniffer) { return sniffDestinationOf(configOf(sniffer).overrideDest); }),
       .title = [](const l10n::AppLocalizations& texts) { return texts.overrideDestination(); },
       .onChanged = [writeDestination](container::ProviderContainer& ref,
                                       const SniffDestination& destination) {
         writeDestination(ref, sniffStoredDestination(destination));
       }},
      {SniffDestination::inherit, SniffDestination::enabled, SniffDestination::disabled},
      [](const SniffDestination& destination) { return sniffDestinationLabel(destination); });

  auto* column = new ListColumn;
  column->addChild(buildListSection({_ports, _destination}));
  auto* body = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sheet = sheetPaddingOf(watcher);
    return QMarginsF(sheet.left(), topInsetInsidePaddingOf(watcher), sheet.right(), sheet.bottom());
  });
  _scaffold = new BaseScaffold(QString::fromStdString(protocol), body);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_scaffold);
}

}  // namespace detail

SnifferView::SnifferView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent)
    : OverrideView(container, detail::snifferOverrideSpec(profileId), parent) {}

}  // namespace korvel::screens
