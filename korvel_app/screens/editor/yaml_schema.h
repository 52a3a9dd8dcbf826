#pragma once

// The shape of the core's YAML configuration as one constant tree of schema nodes, shared by
// the configuration completion, the script completion and the relaxed reader. The tree is
// built once on first use and never changes; equal nodes are one object, so a node may hang
// under many keys and pointer equality means "the same schema".

#include <cstddef>
#include <optional>
#include <span>

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include "korvel_app/models/enums.h"

namespace korvel::screens {

using models::YamlKind;

// Where a scalar's value suggestions come from.
using models::YamlScalar;

class YamlSchema;

struct YamlField {
  QLatin1StringView key;
  const YamlSchema* schema = nullptr;  // never null
};

// An ordered map from key text to schema: a view into the tree's storage, cheap to copy.
class YamlFields {
 public:
  constexpr YamlFields() = default;
  constexpr explicit YamlFields(std::span<const YamlField> fields) : _fields(fields) {}

  auto begin() const { return _fields.begin(); }
  auto end() const { return _fields.end(); }
  std::size_t size() const { return _fields.size(); }
  bool empty() const { return _fields.empty(); }
  const YamlField& operator[](std::size_t i) const { return _fields[i]; }
  const YamlField* data() const { return _fields.data(); }

  // The field with exactly this key, or null.
  const YamlField* find(QStringView key) const;
  // The field whose key equals this one ignoring letter case, or null; an exact match wins.
  const YamlField* findIgnoringCase(QStringView key) const;
  // The schema under the key, or null when the key is not among them.
  const YamlSchema* schemaOf(QStringView key) const;

 private:
  std::span<const YamlField> _fields;
};

// Keys that exist only for entries whose sibling `type` has this value.
struct YamlVariant {
  QLatin1StringView type;
  YamlFields fields;
};

class YamlSchema {
 public:
  YamlKind kind() const { return _kind; }
  // Known keys of a map node in presentation order; empty for scalars, lists and free maps.
  YamlFields fields() const { return _fields; }
  std::span<const YamlVariant> variants() const { return _variants; }
  // A list's item schema (every list has one), or the schema of every key of a free map;
  // null otherwise.
  const YamlSchema* item() const { return _item; }
  // A scalar's fixed value suggestions, in order; empty when free.
  std::span<const QLatin1StringView> values() const { return _values; }
  YamlScalar scalar() const { return _scalar; }

  // The keys valid under this map for an entry of the given `type`: `fields` when there are
  // no variants; else `fields` joined with that type's variant, or with every variant in
  // order when the type is absent or has none. A key already present keeps its position and
  // takes the schema of its latest appearance. Joins are computed with the tree, so this
  // never allocates.
  YamlFields fieldsFor(std::optional<QStringView> type = std::nullopt) const;

 private:
  friend class YamlSchemaBuilder;
  YamlSchema() = default;

  YamlKind _kind = YamlKind::scalar;
  YamlFields _fields;
  std::span<const YamlVariant> _variants;
  const YamlSchema* _item = nullptr;
  std::span<const QLatin1StringView> _values;
  YamlScalar _scalar = YamlScalar::plain;
  // One join per variant, in the variants' order, then the join of all of them.
  std::span<const YamlFields> _joins;
};

// The root of the whole configuration.
const YamlSchema& configSchema();
// The map node with nothing known under it, for keys the schema does not know.
const YamlSchema& emptyMapSchema();

// The short description shown beside a key suggestion: "{…}", "[…]" or a scalar's values.
QString schemaDetail(const YamlSchema& schema);

// The part of the configuration an editor page's text covers.
using models::EditorSchema;

const YamlSchema& yamlSchema(EditorSchema schema);
// The key of the section the text covers, or none.
std::optional<QLatin1StringView> rootKey(EditorSchema schema);

}  // namespace korvel::screens
