#include "korvel_app/screens/components/config_item.h"

#include <QEvent>
#include <QVariant>

#include "brisel_ui/core/localizations.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/overlays/sheets.h"
#include "korvel_app/common/system.h"
#include "korvel_app/models/secure_random.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/form/list_edit_view.h"
#include "platform/records/enums.h"

namespace korvel::screens {

namespace {

// A secret's row shows that it is set, not how long it is.
const QString kConfigSecretMask = QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
// Fixed: the hosts table keeps the core's own name in every language.
const QString kConfigHostsTitle = QStringLiteral("Hosts");
constexpr int kConfigAccountMaxLength = 128;
constexpr int kConfigSecretMaxLength = 512;
constexpr int kConfigInterfaceNameMaxLength = 64;
constexpr std::size_t kConfigGeneratedAccountLength = 8;
constexpr std::size_t kConfigGeneratedPasswordLength = 16;

ConfigItemPages& configPagesStore() {
  static ConfigItemPages pages;
  return pages;
}

ItemView configLeadingOf(const ConfigLeading& leading) { return leading ? ItemView(leading()) : ItemView(); }

QString configTitleOf(const ConfigTitle& title, const l10n::AppLocalizations& texts) {
  return title ? title(texts) : QString();
}

std::optional<QString> configTrimmed(const QString& text) { return text.trimmed(); }

// The check and the change of a text row, as the input dialog takes them.
ListItem::Validator configTextCheck(ConfigTextOptions options, QString title) {
  return [options = std::move(options), title = std::move(title)](const QString& input) -> std::optional<QString> {
    const std::optional<QString> text = detail::normaliseConfigText(input, options.normaliser);
    const auto& texts = l10n::currentAppLocalizations();
    if (text && !text->isEmpty()) return options.validator ? options.validator(text, texts) : std::nullopt;
    if (options.allowEmpty) return std::nullopt;
    return texts.emptyTip(title);
  };
}

}  // namespace

ConfigItemPages setConfigItemPages(ConfigItemPages pages) { return std::exchange(configPagesStore(), std::move(pages)); }

const ConfigItemPages& configItemPages() { return configPagesStore(); }

// ---- the helpers ----

namespace detail {

std::optional<QString> normaliseConfigText(const std::optional<QString>& text, const ConfigNormaliser& normaliser) {
  if (!text || !normaliser) return text;
  std::optional<QString> normalised = normaliser(*text);
  return normalised ? normalised : text;
}

std::optional<QStringList> configTextListOf(const QVariant& result) {
  const int type = result.typeId();
  if (type != QMetaType::QStringList && type != QMetaType::QVariantList) return std::nullopt;
  return result.toStringList();
}


QString configCountText(qsizetype count) {
  const auto& texts = l10n::currentAppLocalizations();
  return count == 0 ? texts.none() : texts.itemsCount(double(count));
}

ListItem* configMapEditRow(container::ProviderContainer& container, const QString& title,
                           std::optional<QString> description, const Map<std::string, std::string>& map,
                           const ConfigLeading& leading, std::function<void(Map<std::string, std::string>)> returned) {
  form::MapEntries entries;
  for (const auto& [key, value] : map) entries.emplace_back(QString::fromStdString(key), QString::fromStdString(value));
  return ListItem::open(
      title,
      form::mapEditViewPage(container, {.title = title,
                                        .tip = std::move(description),
                                        .map = std::move(entries),
                                        .maxKeyLength = form::kMaxMapKeyLength,
                                        .maxValueLength = form::kMaxMapValueLength}),
      {.leading = configLeadingOf(leading),
       .subtitle = configCountText(map.size()),
       .onChanged = [returned = std::move(returned)](QVariant result) {
         if (!returned || !result.canConvert<form::MapEntries>()) return;
         std::vector<std::pair<std::string, std::string>> edited;
         for (const auto& [key, value] : result.value<form::MapEntries>()) edited.emplace_back(key.toStdString(), value.toStdString());
         returned(Map<std::string, std::string>(std::move(edited)));
       }});
}

QStringList configTextListFrom(const List<std::string>& list) {
  QStringList out;
  for (const std::string& entry : list) out << QString::fromStdString(entry);
  return out;
}

List<std::string> configModelListFrom(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& entry : list) out.push_back(entry.toStdString());
  return List<std::string>(std::move(out));
}

// ---- ConfigRowHost ----

ConfigRowHost::ConfigRowHost(container::ProviderContainer& container, MakeRow make) : _make(std::move(make)) {
  _values = new container::WidgetWatcher(this, container, [this] { replaceRow(_make ? _make(*_values) : nullptr); });
  // Only a change of language makes the row again; the first look only notes the texts.
  _language = new brisel::ScopeWatcher(this, [this] {
    const void* seen = &brisel::Localizations::orEnglish(*_language);
    const bool changed = _languageSeen && seen != _languageSeen;
    _languageSeen = seen;
    if (changed) _values->refreshNow();
  });
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _values->refreshNow();
}

ConfigRowHost::~ConfigRowHost() = default;

void ConfigRowHost::replaceRow(ListItem* row) {
  delete _row.data();
  _row = row;
  if (row) {
    row->setParent(this);
    row->setGeometry(rect());
    row->show();
  }
  updateGeometry();
}

QSize ConfigRowHost::sizeHint() const { return _row ? _row->sizeHint() : QSize(); }
QSize ConfigRowHost::minimumSizeHint() const { return {0, sizeHint().height()}; }
int ConfigRowHost::heightForWidth(int width) const { return _row ? _row->heightForWidth(width) : 0; }

void ConfigRowHost::resizeEvent(QResizeEvent*) {
  if (_row) _row->setGeometry(rect());
}

bool ConfigRowHost::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

}  // namespace detail

// ---- the kinds ----

ConfigToggleItem::ConfigToggleItem(container::ProviderContainer& container, Fields fields)
    : ConfigItem(container, fields,
                 [fields](container::ProviderContainer& ref, const l10n::AppLocalizations& texts, const bool& value) {
                   std::function<void(bool)> changed;
                   if (fields.onChanged) changed = [&ref, onChanged = fields.onChanged](bool next) { onChanged(ref, next); };
                   return ListItem::toggle(configTitleOf(fields.title, texts), value, std::move(changed),
                                           {.leading = configLeadingOf(fields.leading)});
                 }) {}

ConfigTextItem::ConfigTextItem(container::ProviderContainer& container, Fields fields, ConfigTextOptions options)
    : ConfigItem(container, fields,
                 [fields, options](container::ProviderContainer& ref, const l10n::AppLocalizations& texts,
                                   const QString& value) {
                   const QString title = configTitleOf(fields.title, texts);
                   ItemView subtitle;
                   if (!value.isEmpty()) subtitle = options.secret ? kConfigSecretMask : value;
                   auto changed = [&ref, value, normaliser = options.normaliser,
                                   onChanged = fields.onChanged](std::optional<QString> result) {
                     const std::optional<QString> text = detail::normaliseConfigText(result, normaliser);
                     if (text && *text != value && onChanged) onChanged(ref, *text);
                   };
                   return ListItem::input(title, std::move(subtitle), title, value, std::move(changed),
                                          {.leading = configLeadingOf(fields.leading),
                                           .validator = configTextCheck(options, title),
                                           .maxLength = options.maxLength,
                                           .keyboardType = options.keyboardType,
                                           .obscure = options.secret});
                 }) {}

ConfigListEditItem::ConfigListEditItem(container::ProviderContainer& container, ConfigListEditFields fields)
    : ConfigRowHost(container, [&container, fields = std::move(fields)](container::WidgetWatcher& watcher) -> ListItem* {
        if (!fields.selector) return nullptr;
        const QStringList list = fields.selector(watcher);
        const auto& texts = l10n::currentAppLocalizations();
        const QString title = configTitleOf(fields.title, texts);
        form::ListEditViewOptions page{.title = title,
                                       .values = std::vector<QString>(list.begin(), list.end()),
                                       .itemMaxLength = fields.maxLength};
        if (fields.description) page.tip = fields.description(texts);
        if (fields.validator) {
          page.itemValidator = [validator = fields.validator](const QString& entry) {
            return validator(entry, l10n::currentAppLocalizations());
          };
        }
        return ListItem::open(
            title, form::listEditViewPage(container, std::move(page)),
            {.leading = configLeadingOf(fields.leading),
             .subtitle = fields.subtitle ? fields.subtitle(texts) : detail::configCountText(list.size()),
             .onChanged = [&container, list, onChanged = fields.onChanged](QVariant result) {
               const std::optional<QStringList> edited = detail::configTextListOf(result);
               if (edited && *edited != list && onChanged) onChanged(container, *edited);
             }});
      }) {}

// ---- the rows of the settings pages ----

HostsItem::HostsItem(container::ProviderContainer& container)
    : ConfigRowHost(container, [&container](container::WidgetWatcher& watcher) {
        const auto hosts = watcher.watch(
            providers::patchClashConfigProvider.select([](const models::PatchClashConfig& patch) { return patch.hosts; }));
        // The notifier stores only a changed configuration, so every returned map goes to it.
        return detail::configMapEditRow(container, kConfigHostsTitle, std::nullopt, hosts, {},
                                        [&container](Map<std::string, std::string> map) {
                                          container.read(providers::patchClashConfigProvider.notifier())
                                              ->updateState([&map](models::PatchClashConfig patch) {
                                                patch.hosts = std::move(map);
                                                return patch;
                                              });
                                        });
      }) {}

PortItem::PortItem(container::ProviderContainer& container)
    : ConfigRowHost(container, [this](container::WidgetWatcher& watcher) {
        const std::int64_t port = watcher.watch(
            providers::patchClashConfigProvider.select([](const models::PatchClashConfig& patch) { return patch.mixedPort; }));
        return new ListItem(l10n::currentAppLocalizations().port(),
                            {.subtitle = QString::number(port), .onTap = [this] {
                               const auto& make = configItemPages().portForm;
                               if (QWidget* form = make ? make() : nullptr) brisel::showSheet(this, form);
                             }});
      }) {}

namespace {

void configUpdateNetwork(container::ProviderContainer& container,
                         const std::function<void(models::AuthenticationProps&)>& change) {
  container.read(providers::networkSettingProvider.notifier())->updateState([&change](models::NetworkProps props) {
    change(props.authentication);
    return props;
  });
}

void configUpdatePatch(container::ProviderContainer& container,
                       const std::function<void(models::PatchClashConfig&)>& change) {
  container.read(providers::patchClashConfigProvider.notifier())->updateState([&change](models::PatchClashConfig patch) {
    change(patch);
    return patch;
  });
}

template <class F>
auto configNetworkSelector(F projection) {
  return configSelectorOf(providers::networkSettingProvider.select(
      [projection](const models::NetworkProps& props) { return projection(props.authentication); }));
}

template <class F>
auto configPatchSelector(F projection) {
  return configSelectorOf(providers::patchClashConfigProvider.select(std::move(projection)));
}

}  // namespace

AuthenticationItem::AuthenticationItem(container::ProviderContainer& container)
    : ConfigToggleItem(container, {.selector = configNetworkSelector([](const models::AuthenticationProps& auth) { return auth.enable; }),
                                   .title = [](const l10n::AppLocalizations& texts) { return texts.authentication(); },
                                   .onChanged = [](container::ProviderContainer& ref, const bool& value) {
                                     configUpdateNetwork(ref, [value](models::AuthenticationProps& auth) {
                                       auth.enable = value;
                                       // Never an open proxy behind a switch that says it is guarded.
                                       if (value && auth.username.empty()) {
                                         auth.username = models::secureRandomString(kConfigGeneratedAccountLength);
                                         auth.password = models::secureRandomString(kConfigGeneratedPasswordLength);
                                       }
                                     });
                                   }}) {}

ExternalControllerItem::ExternalControllerItem(container::ProviderContainer& container)
    : ConfigToggleItem(
          container,
          {.selector = configPatchSelector([](const models::PatchClashConfig& patch) {
             return patch.externalController == models::ExternalControllerStatus::open;
           }),
           .title = [](const l10n::AppLocalizations& texts) { return texts.externalController(); },
           .onChanged = [](container::ProviderContainer& ref, const bool& value) {
             ref.read(providers::patchClashConfigProvider.notifier())->updateState([value](models::PatchClashConfig patch) {
               patch.externalController =
                   value ? models::ExternalControllerStatus::open : models::ExternalControllerStatus::close;
               return patch.normalizeControllerSecret();
             });
           }}) {}

AuthenticationAccountItem::AuthenticationAccountItem(container::ProviderContainer& container)
    : ConfigTextItem(container,
                     {.selector = configNetworkSelector(
                          [](const models::AuthenticationProps& auth) { return QString::fromStdString(auth.username); }),
                      .title = [](const l10n::AppLocalizations& texts) { return texts.account(); },
                      .onChanged = [](container::ProviderContainer& ref, const QString& value) {
                        configUpdateNetwork(ref, [&value](models::AuthenticationProps& auth) { auth.username = value.toStdString(); });
                      }},
                     {.maxLength = kConfigAccountMaxLength, .normaliser = [](const QString& text) -> std::optional<QString> {
                        // Trimmed after the colons go, so that colons and spaces alone are empty.
                        return QString(text).remove(QLatin1Char(':')).trimmed();
                      }}) {}

AuthenticationPasswordItem::AuthenticationPasswordItem(container::ProviderContainer& container)
    : ConfigTextItem(container,
                     {.selector = configNetworkSelector(
                          [](const models::AuthenticationProps& auth) { return QString::fromStdString(auth.password.reveal()); }),
                      .title = [](const l10n::AppLocalizations& texts) { return texts.password(); },
                      .onChanged = [](container::ProviderContainer& ref, const QString& value) {
                        configUpdateNetwork(ref, [&value](models::AuthenticationProps& auth) { auth.password = value.toStdString(); });
                      }},
                     {.maxLength = kConfigSecretMaxLength, .normaliser = configTrimmed, .secret = true}) {}

ExternalControllerSecretItem::ExternalControllerSecretItem(container::ProviderContainer& container)
    : ConfigTextItem(container,
                     {.selector = configPatchSelector(
                          [](const models::PatchClashConfig& patch) { return QString::fromStdString(patch.secret.reveal()); }),
                      .title = [](const l10n::AppLocalizations& texts) { return texts.externalControllerSecret(); },
                      .onChanged = [](container::ProviderContainer& ref, const QString& value) {
                        configUpdatePatch(ref, [&value](models::PatchClashConfig& patch) { patch.secret = value.toStdString(); });
                      }},
                     {.maxLength = kConfigSecretMaxLength, .normaliser = configTrimmed, .secret = true}) {}

TunStackItem::TunStackItem(container::ProviderContainer& container)
    : ConfigOptionsItem(container,
                        {.selector = configPatchSelector([](const models::PatchClashConfig& patch) { return patch.tun.stack; }),
                         .title = [](const l10n::AppLocalizations& texts) { return texts.stackMode(); },
                         .onChanged = [](container::ProviderContainer& ref, const models::TunStack& stack) {
                           configUpdatePatch(ref, [stack](models::PatchClashConfig& patch) { patch.tun.stack = stack; });
                         }},
                        {models::TunStack::gvisor, models::TunStack::system, models::TunStack::mixed, models::TunStack::mips},
                        [](const models::TunStack& stack) { return QString::fromLatin1(records::enumName(stack)); }) {}

InterfaceNameModeItem::InterfaceNameModeItem(container::ProviderContainer& container)
    : ConfigOptionsItem(container,
                        {.selector = configPatchSelector(
                             [](const models::PatchClashConfig& patch) { return patch.interfaceNameMode; }),
                         .title = [](const l10n::AppLocalizations& texts) { return texts.interfaceNameMode(); },
                         .onChanged = [](container::ProviderContainer& ref, const models::InterfaceNameMode& mode) {
                           configUpdatePatch(ref, [mode](models::PatchClashConfig& patch) { patch.interfaceNameMode = mode; });
                         }},
                        {models::InterfaceNameMode::clear, models::InterfaceNameMode::follow, models::InterfaceNameMode::custom},
                        [](const models::InterfaceNameMode& mode) {
                          const auto& texts = l10n::currentAppLocalizations();
                          switch (mode) {
                            case models::InterfaceNameMode::clear: return texts.interfaceNameModeClear();
                            case models::InterfaceNameMode::follow: return texts.interfaceNameModeFollow();
                            case models::InterfaceNameMode::custom: return texts.interfaceNameModeCustom();
                          }
                          return QString();
                        }) {}

InterfaceNameItem::InterfaceNameItem(container::ProviderContainer& container)
    : ConfigTextItem(container,
                     {.selector = configPatchSelector(
                          [](const models::PatchClashConfig& patch) { return QString::fromStdString(patch.interfaceName); }),
                      .title = [](const l10n::AppLocalizations& texts) { return texts.interfaceName(); },
                      .onChanged = [](container::ProviderContainer& ref, const QString& value) {
                        configUpdatePatch(ref, [&value](models::PatchClashConfig& patch) { patch.interfaceName = value.toStdString(); });
                      }},
                     {.maxLength = kConfigInterfaceNameMaxLength, .normaliser = configTrimmed}) {}

DelayTestTimeoutItem::DelayTestTimeoutItem(container::ProviderContainer& container)
    : ConfigOptionsItem(container,
                        {.selector = configSelectorOf(providers::appSettingProvider.select(
                             [](const models::AppSettingProps& settings) { return settings.delayTestTimeout; })),
                         .title = [](const l10n::AppLocalizations& texts) { return texts.delayTestTimeout(); },
                         .onChanged = [](container::ProviderContainer& ref, const std::int64_t& timeout) {
                           ref.read(providers::appSettingProvider.notifier())->updateState([timeout](models::AppSettingProps settings) {
                             settings.delayTestTimeout = timeout;
                             return settings;
                           });
                         }},
                        {500, 1000, 2000, 5000, 8000},
                        [](const std::int64_t& timeout) { return QString::number(timeout) + QStringLiteral(" ms"); }) {}

namespace {

// A switch over one boolean of the record that `provider` holds; the notifier keeps the new
// record only when it differs.
template <class Record, class Provider>
ConfigItemFields<bool> recordToggleFields(const Provider& provider, std::function<bool(const Record&)> select,
                                          ConfigTitle title, std::function<Record(Record, bool)> update) {
  return {.selector = configSelectorOf(provider.select(std::move(select))),
          .title = std::move(title),
          .onChanged = [&provider, update = std::move(update)](container::ProviderContainer& ref, const bool& value) {
            ref.read(provider.notifier())->updateState([&](Record record) { return update(std::move(record), value); });
          }};
}

template <class Record, class Provider>
ConfigToggleItem* recordToggleItem(container::ProviderContainer& container, const Provider& provider,
                                   std::function<bool(const Record&)> select, ConfigTitle title,
                                   std::function<Record(Record, bool)> update) {
  return new ConfigToggleItem(container, recordToggleFields(provider, std::move(select), std::move(title), std::move(update)));
}

}  // namespace

ConfigToggleItem* appSettingToggleItem(container::ProviderContainer& container,
                                       std::function<bool(const models::AppSettingProps&)> select, ConfigTitle title,
                                       std::function<models::AppSettingProps(models::AppSettingProps, bool)> update) {
  return recordToggleItem(container, providers::appSettingProvider, std::move(select), std::move(title), std::move(update));
}

ConfigItemFields<bool> appSettingToggleFields(std::function<bool(const models::AppSettingProps&)> select,
                                              ConfigTitle title,
                                              std::function<models::AppSettingProps(models::AppSettingProps, bool)> update) {
  return recordToggleFields(providers::appSettingProvider, std::move(select), std::move(title), std::move(update));
}

ConfigToggleItem* patchToggleItem(container::ProviderContainer& container,
                                  std::function<bool(const models::PatchClashConfig&)> select, ConfigTitle title,
                                  std::function<models::PatchClashConfig(models::PatchClashConfig, bool)> update) {
  return recordToggleItem(container, providers::patchClashConfigProvider, std::move(select), std::move(title),
                          std::move(update));
}

ConfigToggleItem* networkToggleItem(container::ProviderContainer& container,
                                    std::function<bool(const models::NetworkProps&)> select, ConfigTitle title,
                                    std::function<models::NetworkProps(models::NetworkProps, bool)> update) {
  return recordToggleItem(container, providers::networkSettingProvider, std::move(select), std::move(title),
                          std::move(update));
}

ConfigItemFields<bool> networkToggleFields(std::function<bool(const models::NetworkProps&)> select, ConfigTitle title,
                                           std::function<models::NetworkProps(models::NetworkProps, bool)> update) {
  return recordToggleFields(providers::networkSettingProvider, std::move(select), std::move(title), std::move(update));
}

bool tunRightsAvailable() { return common::System::kSupported; }

// ---- the rows of override fields ----

ConfigToggleItem* toggleOverrideItem(container::ProviderContainer& container, OverrideBinding<bool> binding,
                                     ConfigLeading leading, ConfigTitle title) {
  return new ConfigToggleItem(container, {.selector = std::move(binding.selector),
                                          .title = std::move(title),
                                          .onChanged = std::move(binding.write),
                                          .leading = std::move(leading)});
}

ConfigTextItem* numberOverrideItem(container::ProviderContainer& container, OverrideBinding<std::int64_t> binding,
                                   NumberOverrideLimits limits, bool allowEmpty, ConfigLeading leading,
                                   ConfigTitle title) {
  ConfigValidator validator = [limits, title](const std::optional<QString>& text, const l10n::AppLocalizations& texts) {
    return validateNumberInRange(text, configTitleOf(title, texts), limits.minimum, limits.maximum);
  };
  return new ConfigTextItem(
      container,
      {.selector = [selector = std::move(binding.selector)](container::WidgetWatcher& watcher) {
         return QString::number(selector(watcher));
       },
       .title = std::move(title),
       .onChanged = [write = std::move(binding.write), clear = std::move(binding.clear)](
                        container::ProviderContainer& ref, const QString& text) {
         // An empty entry that was let through is no number; it is never read as one.
         if (const std::optional<std::int64_t> number = parseNumberText(text)) {
           if (write) write(ref, *number);
         } else if (text.isEmpty() && clear) {
           clear(ref);
         }
       },
       .leading = std::move(leading)},
      {.maxLength = limits.maxLength,
       .keyboardType = Qt::ImhFormattedNumbersOnly,
       .validator = std::move(validator),
       .normaliser = configTrimmed,
       .allowEmpty = allowEmpty});
}

ConfigTextItem* textOverrideItem(container::ProviderContainer& container, OverrideBinding<std::string> binding,
                                 TextOverrideLimits limits, ConfigLeading leading, ConfigTitle title) {
  return new ConfigTextItem(
      container,
      {.selector = [selector = std::move(binding.selector)](container::WidgetWatcher& watcher) {
         return QString::fromStdString(selector(watcher));
       },
       .title = std::move(title),
       .onChanged = [write = std::move(binding.write)](container::ProviderContainer& ref, const QString& text) {
         if (write) write(ref, text.toStdString());
       },
       .leading = std::move(leading)},
      {.maxLength = limits.maxLength,
       .validator = std::move(limits.validator),
       .normaliser = configTrimmed,
       .allowEmpty = limits.allowEmpty});
}

ConfigListEditItem* listOverrideItem(container::ProviderContainer& container,
                                     OverrideBinding<List<std::string>> binding, ListOverrideLimits limits,
                                     ConfigLeading leading, ConfigTitle title) {
  return new ConfigListEditItem(
      container,
      {.selector = [selector = std::move(binding.selector)](container::WidgetWatcher& watcher) {
         return detail::configTextListFrom(selector(watcher));
       },
       .title = std::move(title),
       .onChanged = [write = std::move(binding.write)](container::ProviderContainer& ref, const QStringList& list) {
         if (write) write(ref, detail::configModelListFrom(list));
       },
       .maxLength = limits.maxLength,
       .validator = std::move(limits.validator),
       .description = std::move(limits.description),
       .leading = std::move(leading)});
}

namespace {

// The DNS policy row: a map of texts of an override model.
class ConfigPolicyItem final : public detail::ConfigRowHost {
 public:
  ConfigPolicyItem(container::ProviderContainer& container, OverrideBinding<Map<std::string, std::string>> binding,
             ConfigTitle description, ConfigLeading leading, ConfigTitle title)
      : ConfigRowHost(container, [&container, binding = std::move(binding), description = std::move(description),
                                  leading = std::move(leading),
                                  title = std::move(title)](container::WidgetWatcher& watcher) -> ListItem* {
          if (!binding.selector) return nullptr;
          const Map<std::string, std::string> current = binding.selector(watcher);
          const auto& texts = l10n::currentAppLocalizations();
          std::optional<QString> subtitle;
          if (description) subtitle = description(texts);
          return detail::configMapEditRow(container, configTitleOf(title, texts), std::move(subtitle), current, leading,
                                          [&container, current, write = binding.write](Map<std::string, std::string> map) {
                                            if (!(map == current) && write) write(container, map);
                                          });
        }) {}
};

}  // namespace

QWidget* policyOverrideItem(container::ProviderContainer& container,
                            OverrideBinding<Map<std::string, std::string>> binding, ConfigTitle description,
                            ConfigLeading leading, ConfigTitle title) {
  return new ConfigPolicyItem(container, std::move(binding), std::move(description), std::move(leading), std::move(title));
}

}  // namespace korvel::screens
