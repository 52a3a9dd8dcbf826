#pragma once

// The quick edit of a core section that the configuration build projects and reads back:
// the added entries as the section's YAML map, and the text's keys and values applied to the
// record.

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "korvel_app/common/yaml_writer.h"
#include "korvel_app/models/core_sections.h"
#include "korvel_app/screens/settings/override/override_spec.h"

namespace korvel::screens {

template <class K, class M, EditorSchema kSchema>
class SectionQuickEdit : public OverrideQuickEdit<K, M> {
 public:
  EditorSchema schema() const override { return kSchema; }
  std::string toText(const M& model, const Set<K>& keys) const override {
    const Json map = models::overrideMap(model, keys);
    return map.empty() ? std::string() : common::encodeYaml(map);
  }
  providers::OverrideEntryState<K, M> parse(const M& model, const std::string& text) const override {
    auto [keys, parsed] = models::normalizeOverrides(model, text);
    return {std::move(keys), std::move(parsed)};
  }
};

}  // namespace korvel::screens
