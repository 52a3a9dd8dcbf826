#pragma once

// The settings rows bound to one value of the application state. An item watches its value
// through a selector, shows it in a ListItem (a switch, a choice, a text edited in the input
// dialog, a list or a map edited on a page of its own) and hands an edited value to the
// screen's callback; it makes its row again whenever the watched value changes, and only
// then. Beside the kinds: the rows of the general, network and TUN pages, and the builders of
// the rows of per-profile override fields.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/config.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/validators.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/collections.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::screens {

// A row's title in the current texts.
using ConfigTitle = std::function<QString(const l10n::AppLocalizations& texts)>;
// Makes the view shown before the title (the override pages' remove button); the item makes a
// new one for each row it makes.
using ConfigLeading = std::function<QWidget*()>;
// Reads the item's value and follows it: the item makes its row again when it changes.
template <class T>
using ConfigSelector = std::function<T(container::WidgetWatcher& watcher)>;
// Takes the text a dialog returned to the form that is stored, or none to keep it as it is.
using ConfigNormaliser = std::function<std::optional<QString>(const QString& text)>;

// A selector following `listenable` (a provider or a selection of one).
template <class L>
auto configSelectorOf(L listenable) {
  return [listenable = std::move(listenable)](container::WidgetWatcher& watcher) { return watcher.watch(listenable); };
}

// ---- the page the rows open ----

// The core's port form, which the port row opens but does not make: registered once where the
// application is put together. Not registered, the row opens nothing.
struct ConfigItemPages {
  std::function<QWidget*()> portForm;
  // The pages the general page's "On demand" and "User-Agent" rows open, made over the
  // container the row reads. Not registered, the row opens nothing.
  std::function<QWidget*(container::ProviderContainer& container)> onDemand;
  std::function<QWidget*(container::ProviderContainer& container)> userAgents;
};
// Registers the pages; returns the ones registered before.
ConfigItemPages setConfigItemPages(ConfigItemPages pages);
const ConfigItemPages& configItemPages();

// One of the pages, in place while the registration lives; when it ends only that page goes
// back to the one before, since others may have been registered meanwhile.
template <auto Member>
class ConfigItemPageRegistration {
 public:
  using Page = std::remove_reference_t<decltype(std::declval<ConfigItemPages&>().*Member)>;
  explicit ConfigItemPageRegistration(Page page) {
    ConfigItemPages pages = configItemPages();
    _before = std::exchange(pages.*Member, std::move(page));
    setConfigItemPages(std::move(pages));
  }
  ~ConfigItemPageRegistration() {
    ConfigItemPages pages = configItemPages();
    pages.*Member = std::move(_before);
    setConfigItemPages(std::move(pages));
  }
  ConfigItemPageRegistration(const ConfigItemPageRegistration&) = delete;
  ConfigItemPageRegistration& operator=(const ConfigItemPageRegistration&) = delete;

 private:
  Page _before;
};

// ---- the base ----

namespace detail {

// Holds the row that an item made last, filling it, and makes it again when its inputs (the
// watched values, the language) change.
class ConfigRowHost : public QWidget {
 public:
  ~ConfigRowHost() override;
  ListItem* row() const { return _row; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  using MakeRow = std::function<ListItem*(container::WidgetWatcher& watcher)>;
  ConfigRowHost(container::ProviderContainer& container, MakeRow make);

  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void replaceRow(ListItem* row);

  MakeRow _make;
  QPointer<ListItem> _row;
  container::WidgetWatcher* _values;
  brisel::ScopeWatcher* _language;
  const void* _languageSeen = nullptr;
};

// Normalising a text: an absent text stays absent; without a normaliser, or when it gives
// none, the text itself.
std::optional<QString> normaliseConfigText(const std::optional<QString>& text, const ConfigNormaliser& normaliser);
// A page's result as a list of texts, or none when it is no list.
std::optional<QStringList> configTextListOf(const QVariant& result);
// "None" for no entries, else "1 item" or "<n> items".
QString configCountText(qsizetype count);
// The row of a map of texts: its count as subtitle; the map edit page with `description` as
// its tip; `returned` gets the map the page closes with, in the page's order.
ListItem* configMapEditRow(container::ProviderContainer& container, const QString& title,
                           std::optional<QString> description, const Map<std::string, std::string>& map,
                           const ConfigLeading& leading, std::function<void(Map<std::string, std::string>)> returned);
QStringList configTextListFrom(const List<std::string>& list);
List<std::string> configModelListFrom(const QStringList& list);

}  // namespace detail

// What every value-bound item has.
template <class T>
struct ConfigItemFields {
  ConfigSelector<T> selector;
  ConfigTitle title;
  // The container the item reads, and the edited value.
  std::function<void(container::ProviderContainer& container, const T& value)> onChanged;
  ConfigLeading leading;
};

template <class T>
class ConfigItem : public detail::ConfigRowHost {
 public:
  using Fields = ConfigItemFields<T>;

 protected:
  // Makes the row for the watched value.
  using BuildRow = std::function<ListItem*(container::ProviderContainer& container, const l10n::AppLocalizations& texts,
                                           const T& value)>;
  ConfigItem(container::ProviderContainer& container, const Fields& fields, BuildRow build);
};

// A switch; flipping it hands the negated value on.
class ConfigToggleItem : public ConfigItem<bool> {
 public:
  ConfigToggleItem(container::ProviderContainer& container, Fields fields);
};

// One of `options` in their order, each shown as `textOf` gives it.
template <class T>
class ConfigOptionsItem : public ConfigItem<T> {
 public:
  using Fields = ConfigItemFields<T>;
  ConfigOptionsItem(container::ProviderContainer& container, Fields fields, std::vector<T> options,
                    std::function<QString(const T&)> textOf);
};

struct ConfigTextOptions {
  int maxLength = 0;
  std::optional<Qt::InputMethodHints> keyboardType;
  // Asked about the normalised text when it is not empty.
  ConfigValidator validator;
  ConfigNormaliser normaliser;
  // An empty normalised text is accepted; otherwise "<title> cannot be empty".
  bool allowEmpty = false;
  // A password or key: the row shows it masked, and the dialog hides it until asked.
  bool secret = false;
};

// A text edited in the input dialog. A text the dialog refuses keeps it open with the message;
// a dismissed dialog, or a text that normalises to the current value, hands nothing on.
class ConfigTextItem : public ConfigItem<QString> {
 public:
  ConfigTextItem(container::ProviderContainer& container, Fields fields, ConfigTextOptions options);
};

struct ConfigListEditFields {
  ConfigSelector<QStringList> selector;
  ConfigTitle title;
  std::function<void(container::ProviderContainer& container, const QStringList& list)> onChanged;
  // The longest entry: 512 for domains, 64 for addresses, 11 for ports.
  int maxLength = 0;
  ConfigValidator validator;
  // The edit page's subtitle.
  ConfigTitle description;
  // The row's subtitle; the entry count when none.
  ConfigTitle subtitle;
  ConfigLeading leading;
};

// A list of texts edited on the list edit page; a returned list that equals the current one,
// entry by entry, hands nothing on.
class ConfigListEditItem : public detail::ConfigRowHost {
 public:
  ConfigListEditItem(container::ProviderContainer& container, ConfigListEditFields fields);
};

// ---- the rows of the settings pages ----

// The hosts of the patch configuration, edited on the map edit page; every returned map is
// stored.
class HostsItem : public detail::ConfigRowHost {
 public:
  explicit HostsItem(container::ProviderContainer& container);
};

// The mixed port; a tap opens the port form in a sheet.
class PortItem : public detail::ConfigRowHost {
 public:
  explicit PortItem(container::ProviderContainer& container);
};

// Switched on without a user name, it stores a generated user name (8 characters) and
// password (16) with it; a user name already set is kept with its password.
class AuthenticationItem : public ConfigToggleItem {
 public:
  explicit AuthenticationItem(container::ProviderContainer& container);
};

// Opens or closes the external controller; the same update gives an opened controller without
// a secret a fresh one and takes a closed controller's secret away.
class ExternalControllerItem : public ConfigToggleItem {
 public:
  explicit ExternalControllerItem(container::ProviderContainer& container);
};

// The user name, trimmed and without colons (a colon would split the credential).
class AuthenticationAccountItem : public ConfigTextItem {
 public:
  explicit AuthenticationAccountItem(container::ProviderContainer& container);
};

class AuthenticationPasswordItem : public ConfigTextItem {
 public:
  explicit AuthenticationPasswordItem(container::ProviderContainer& container);
};

class ExternalControllerSecretItem : public ConfigTextItem {
 public:
  explicit ExternalControllerSecretItem(container::ProviderContainer& container);
};

class TunStackItem : public ConfigOptionsItem<models::TunStack> {
 public:
  explicit TunStackItem(container::ProviderContainer& container);
};

class InterfaceNameModeItem : public ConfigOptionsItem<models::InterfaceNameMode> {
 public:
  explicit InterfaceNameModeItem(container::ProviderContainer& container);
};

// The outbound interface's name, trimmed; an empty name is refused.
class InterfaceNameItem : public ConfigTextItem {
 public:
  explicit InterfaceNameItem(container::ProviderContainer& container);
};

class DelayTestTimeoutItem : public ConfigOptionsItem<std::int64_t> {
 public:
  explicit DelayTestTimeoutItem(container::ProviderContainer& container);
};

// A switch over one application setting: `select` reads it, `update` writes the new value
// into a copy of the settings.
ConfigToggleItem* appSettingToggleItem(container::ProviderContainer& container,
                                       std::function<bool(const models::AppSettingProps&)> select, ConfigTitle title,
                                       std::function<models::AppSettingProps(models::AppSettingProps, bool)> update);
ConfigItemFields<bool> appSettingToggleFields(std::function<bool(const models::AppSettingProps&)> select,
                                              ConfigTitle title,
                                              std::function<models::AppSettingProps(models::AppSettingProps, bool)> update);
// The same over the patch configuration and over the network settings.
ConfigToggleItem* patchToggleItem(container::ProviderContainer& container,
                                  std::function<bool(const models::PatchClashConfig&)> select, ConfigTitle title,
                                  std::function<models::PatchClashConfig(models::PatchClashConfig, bool)> update);
ConfigToggleItem* networkToggleItem(container::ProviderContainer& container,
                                    std::function<bool(const models::NetworkProps&)> select, ConfigTitle title,
                                    std::function<models::NetworkProps(models::NetworkProps, bool)> update);
// The fields of the network switch, for rows that are switches of their own type.
ConfigItemFields<bool> networkToggleFields(std::function<bool(const models::NetworkProps&)> select, ConfigTitle title,
                                           std::function<models::NetworkProps(models::NetworkProps, bool)> update);

// Whether TUN's rights can be had on this system; where they cannot, TUN switches say so and
// do not turn on.
bool tunRightsAvailable();

// ---- the rows of override fields ----

// One overridden value: where it is read (the settings for all profiles or one profile's
// overrides) and how it is written back.
template <class T>
struct OverrideBinding {
  ConfigSelector<T> selector;
  std::function<void(container::ProviderContainer& container, const T& value)> write;
  // Takes the entry away; a number row calls it for an empty entry that it lets pass.
  std::function<void(container::ProviderContainer& container)> clear;
};

struct NumberOverrideLimits {
  std::int64_t minimum = 0;
  std::int64_t maximum = 0;
  int maxLength = 0;
};

struct TextOverrideLimits {
  int maxLength = 0;
  ConfigValidator validator;
  bool allowEmpty = false;
};

struct ListOverrideLimits {
  int maxLength = 0;
  ConfigValidator validator;
  ConfigTitle description;
};

ConfigToggleItem* toggleOverrideItem(container::ProviderContainer& container, OverrideBinding<bool> binding,
                                     ConfigLeading leading, ConfigTitle title);

template <class T>
ConfigOptionsItem<T>* optionsOverrideItem(container::ProviderContainer& container, OverrideBinding<T> binding,
                                          std::vector<T> options, std::function<QString(const T&)> textOf,
                                          ConfigLeading leading, ConfigTitle title) {
  return new ConfigOptionsItem<T>(container,
                                  {.selector = std::move(binding.selector),
                                   .title = std::move(title),
                                   .onChanged = std::move(binding.write),
                                   .leading = std::move(leading)},
                                  std::move(options), std::move(textOf));
}

// The number in decimal, edited as text: trimmed, read in decimal or "0x" hexadecimal, and
// refused outside the limits. An empty entry, where `allowEmpty` lets it pass, is handed to the
// binding's `clear`, and stores nothing without one.
ConfigTextItem* numberOverrideItem(container::ProviderContainer& container, OverrideBinding<std::int64_t> binding,
                                   NumberOverrideLimits limits, bool allowEmpty, ConfigLeading leading,
                                   ConfigTitle title);
// Trimmed text.
ConfigTextItem* textOverrideItem(container::ProviderContainer& container, OverrideBinding<std::string> binding,
                                 TextOverrideLimits limits, ConfigLeading leading, ConfigTitle title);
ConfigListEditItem* listOverrideItem(container::ProviderContainer& container,
                                     OverrideBinding<List<std::string>> binding, ListOverrideLimits limits,
                                     ConfigLeading leading, ConfigTitle title);
// A map of texts (the DNS policies); a returned map is written only when it differs.
QWidget* policyOverrideItem(container::ProviderContainer& container,
                            OverrideBinding<Map<std::string, std::string>> binding, ConfigTitle description,
                            ConfigLeading leading, ConfigTitle title);

// ---- templates ----

template <class T>
ConfigItem<T>::ConfigItem(container::ProviderContainer& container, const Fields& fields, BuildRow build)
    : ConfigRowHost(container, [&container, selector = fields.selector,
                                build = std::move(build)](container::WidgetWatcher& watcher) -> ListItem* {
        if (!selector || !build) return nullptr;
        const T value = selector(watcher);
        return build(container, l10n::currentAppLocalizations(), value);
      }) {}

template <class T>
ConfigOptionsItem<T>::ConfigOptionsItem(container::ProviderContainer& container, Fields fields, std::vector<T> options,
                                        std::function<QString(const T&)> textOf)
    : ConfigItem<T>(container, fields,
                    [fields, options = std::move(options), textOf = std::move(textOf)](
                        container::ProviderContainer& ref, const l10n::AppLocalizations& texts, const T& value) {
                      return ListItem::options<T>(
                          fields.title ? fields.title(texts) : QString(), options, value, textOf,
                          [&ref, onChanged = fields.onChanged](const T& chosen) {
                            if (onChanged) onChanged(ref, chosen);
                          },
                          {.leading = fields.leading ? ItemView(fields.leading()) : ItemView()});
                    }) {}

}  // namespace korvel::screens
