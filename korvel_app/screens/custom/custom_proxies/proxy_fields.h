#pragma once

// What the custom proxy editor knows of proxy protocols: the types it offers, where each option
// sits in a definition and how its row edits it, which options a type always shows, which it
// can add and when they apply, their choices, labels, limits and required hints, and what a
// type change or a field change removes. Pure functions of the definition.

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/profile.h"
#include "platform/records/any_value.h"

namespace korvel::screens::custom {

// A field's place in a definition: the keys from its top level down.
using KeyPath = std::vector<std::string>;
// Fields in enum order.
using FieldSet = std::set<models::ProxyField>;

using models::ProxyFieldKind;

namespace detail {
// The sections of the add-setting sheet, in its order.
enum class OptionSection { authentication, transport, tls, other, connection };
}  // namespace detail

const KeyPath& fieldPath(models::ProxyField field);
ProxyFieldKind fieldKind(models::ProxyField field);
// The row's label, in the current language.
QString fieldLabel(models::ProxyField field);
detail::OptionSection sectionOf(models::ProxyField field);
// Characters the row takes: per item for lists, per value for maps; secrets always 512.
int fieldValueMaxLength(models::ProxyField field);
// A hint that replaces Required and Optional ("100 Mbps" for the bandwidths), if any.
std::optional<QString> fieldExampleHint(models::ProxyField field);
// The paths as the models' extra-field reading takes them.
const models::ProxyFieldPaths& proxyFieldPaths();

// The 28 types of the type picker, in its order.
const std::vector<std::string>& proxyTypes();
// Always shown, never among the options; types compare exactly.
const std::vector<models::ProxyField>& primaryFieldsOf(std::string_view type);
std::vector<models::ProxyField> credentialFieldsOf(std::string_view type);
bool isAuthenticationField(models::ProxyField field);

// The "plugin-opts" key `key` applies to the definition's plugin.
bool pluginOptionApplies(const models::CustomProxy& proxy, std::string_view key);
// "network" is `value` and the type offers that network.
bool networkIs(const models::CustomProxy& proxy, std::string_view value);
bool isFieldApplicable(const models::CustomProxy& proxy, models::ProxyField field);
// The fields a proxy can add: applicable and not primary for its type, in enum order.
std::vector<models::ProxyField> optionalFieldsOf(const models::CustomProxy& proxy);
// The fixed choices of a field for the proxy's type; empty for a field without choices.
const std::vector<std::string>& fieldChoices(const models::CustomProxy& proxy, models::ProxyField field);
// The keys (paths joined with ".") the core needs for the proxy's type.
const std::vector<std::string>& requiredKeysOf(const models::CustomProxy& proxy);
// "Required" when `key` is among them, else none. A hint only: it blocks nothing.
std::optional<QString> requiredHint(const models::CustomProxy& proxy, std::string_view key);

// The field's value, none when its path leads nowhere.
std::optional<Json> fieldValue(const models::CustomProxy& proxy, models::ProxyField field);
bool hasValue(const models::CustomProxy& proxy, models::ProxyField field);
// The last keys of the fields one level below `field` ({"Host"} for the header maps).
Set<std::string> knownFieldKeysAt(models::ProxyField field);
// The entries of a map field that no other field models, as texts.
Map<std::string, std::string> extraFieldsAt(const models::CustomProxy& proxy, models::ProxyField field);

// Writes the field (none, "" or an empty map removes it) and removes the values of every field
// the change made inapplicable.
models::CustomProxy setField(const models::CustomProxy& proxy, models::ProxyField field, std::optional<Json> value);
// The proxy under another type: values the new type cannot hold, or whose choices no longer
// hold them, are removed, and the type's defaults fill what is empty.
models::CustomProxy changeProxyType(const models::CustomProxy& proxy, const std::string& type);
// The option rows a stored proxy opens with: optional fields with a value or kept empty.
FieldSet shownFieldsOf(const models::CustomProxy& proxy);

}  // namespace korvel::screens::custom
