#include "korvel_app/screens/custom/custom_proxies/proxy_rows_state.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace korvel::screens::custom {

using models::CustomProxy;
using models::ProxyField;

namespace {

FieldSet optionalSetOf(const CustomProxy& proxy) {
  const std::vector<ProxyField> fields = optionalFieldsOf(proxy);
  return FieldSet(fields.begin(), fields.end());
}

}  // namespace

ProxyRowsState::ProxyRowsState(const CustomProxy& start) : _shown(shownFieldsOf(start)) {
  for (ProxyField field : start.emptyOptions)
    if (!hasValue(start, field)) _untouched.insert(field);
}

CustomProxy ProxyRowsState::setProxyField(const CustomProxy& current, ProxyField field, std::optional<Json> value) {
  CustomProxy next = setField(current, field, std::move(value));
  const FieldSet before = optionalSetOf(current);
  FieldSet unlocked;
  for (ProxyField candidate : optionalFieldsOf(next))
    if (!before.contains(candidate)) unlocked.insert(candidate);
  return updateEditedProxy(next, unlocked);
}

CustomProxy ProxyRowsState::updateEditedProxy(const CustomProxy& next, const FieldSet& unlocked) {
  FieldSet shown;
  for (ProxyField field : optionalFieldsOf(next))
    if (_shown.contains(field) || unlocked.contains(field) || hasValue(next, field)) shown.insert(field);
  for (ProxyField field : unlocked)
    if (!hasValue(next, field)) _untouched.insert(field);
  CustomProxy stored = withEmptyOptions(next, shown);
  _shown = std::move(shown);
  return stored;
}

CustomProxy ProxyRowsState::withEmptyOptions(const CustomProxy& proxy, const FieldSet& shown) const {
  std::vector<ProxyField> empty;
  for (ProxyField field : shown)
    if (_untouched.contains(field) && !hasValue(proxy, field)) empty.push_back(field);
  CustomProxy out = proxy;
  out.emptyOptions = Set<ProxyField>(std::move(empty));
  return out;
}

void ProxyRowsState::noteValues(const CustomProxy& current) {
  std::erase_if(_untouched, [&](ProxyField field) { return hasValue(current, field); });
}

CustomProxy ProxyRowsState::removeOption(const CustomProxy& current, ProxyField field) {
  _shown.erase(field);
  return setProxyField(current, field, std::nullopt);
}

CustomProxy ProxyRowsState::addOption(const CustomProxy& current, ProxyField field) {
  std::optional<Json> value = fieldValue(current, field);
  if (!value) {
    if (fieldKind(field) == ProxyFieldKind::toggle) {
      value = Json(true);
    } else if (fieldKind(field) == ProxyFieldKind::choice) {
      const std::vector<std::string>& choices = fieldChoices(current, field);
      if (!choices.empty()) value = Json(choices.front());
    }
  }
  _shown.insert(field);
  if (!value) _untouched.insert(field);
  return setProxyField(current, field, std::move(value));
}

CustomProxy ProxyRowsState::replaceDefinition(const CustomProxy& current, Definition definition) {
  FieldSet emptyBefore;
  for (ProxyField field : _shown)
    if (!hasValue(current, field)) emptyBefore.insert(field);
  CustomProxy next{.id = current.id, .definition = std::move(definition), .order = current.order};
  next = withEmptyOptions(next, emptyBefore);
  _shown = shownFieldsOf(next);
  return next;
}

std::vector<std::pair<detail::OptionSection, std::vector<ProxyField>>> addableFieldSections(const CustomProxy& proxy,
                                                                                            const FieldSet& shown) {
  using S = detail::OptionSection;
  std::vector<std::pair<S, std::vector<ProxyField>>> sections;
  for (S section : {S::authentication, S::transport, S::tls, S::other, S::connection}) {
    std::vector<ProxyField> fields;
    for (ProxyField field : optionalFieldsOf(proxy))
      if (!shown.contains(field) && sectionOf(field) == section) fields.push_back(field);
    if (!fields.empty()) sections.emplace_back(section, std::move(fields));
  }
  return sections;
}

}  // namespace korvel::screens::custom
