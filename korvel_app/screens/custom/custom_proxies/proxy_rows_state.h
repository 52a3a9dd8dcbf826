#pragma once

// Which option rows the custom proxy editor shows, and what it stores of the empty ones. An
// option row stays on screen from the moment it is added (or a change makes it applicable)
// until it is removed or stops applying; rows that were added empty and never filled are kept
// in the proxy's `emptyOptions`, so that they come back when the proxy is opened again. A row
// that was filled and then cleared stays while the editor is open but is not kept.

#include <optional>
#include <utility>
#include <vector>

#include "korvel_app/models/profile.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_fields.h"

namespace korvel::screens::custom {

class ProxyRowsState {
 public:
  // The rows of the proxy the editor opens with.
  explicit ProxyRowsState(const models::CustomProxy& start);

  // Optional fields with a row in the Options section.
  const FieldSet& shown() const { return _shown; }
  // Shown fields added or unlocked without a value and not given one since.
  const FieldSet& untouched() const { return _untouched; }

  // The record to store after writing one field: the fields the change makes applicable get
  // their rows, empty and untouched.
  models::CustomProxy setProxyField(const models::CustomProxy& current, models::ProxyField field,
                                    std::optional<Json> value);
  // The record to store for `next`, whose `unlocked` fields just became applicable: the rows
  // follow it, and its `emptyOptions` the untouched empty rows.
  models::CustomProxy updateEditedProxy(const models::CustomProxy& next, const FieldSet& unlocked);
  // `proxy` keeping, of `shown`, the untouched fields without a value as its empty options.
  models::CustomProxy withEmptyOptions(const models::CustomProxy& proxy, const FieldSet& shown) const;
  // The edited record changed: a field given a value is no longer untouched.
  void noteValues(const models::CustomProxy& current);

  // A row's remove button: the row goes and its value with it.
  models::CustomProxy removeOption(const models::CustomProxy& current, models::ProxyField field);
  // A field picked in the add-setting sheet: its row comes, with its value if it had one, on
  // for a toggle, the first choice for a choice, else empty.
  models::CustomProxy addOption(const models::CustomProxy& current, models::ProxyField field);
  // The definition a quick edit gave: the rows that were empty stay while the new definition
  // still has no value for them.
  models::CustomProxy replaceDefinition(const models::CustomProxy& current, Definition definition);

 private:
  FieldSet _shown;
  FieldSet _untouched;
};

// The fields the add-setting sheet offers (optional and not shown), grouped by their section in
// the sheet's order (authentication, transport, TLS, other, connection), in field order
// within each; empty groups left out.
std::vector<std::pair<detail::OptionSection, std::vector<models::ProxyField>>> addableFieldSections(
    const models::CustomProxy& proxy, const FieldSet& shown);

}  // namespace korvel::screens::custom
