#include "korvel_app/screens/editor/yaml_schema.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include <QStringList>

#include "korvel_app/screens/editor/yaml_schema_builder.h"

namespace korvel::screens {

namespace {

void appendPointer(std::string& out, const void* p) {
  out.append(reinterpret_cast<const char*>(&p), sizeof p);
}

void appendText(std::string& out, QLatin1StringView text) {
  out.append(text.data(), static_cast<std::size_t>(text.size()));
  out.push_back('\0');
}

// The one tree, with the nodes that have no key of their own.
struct YamlSchemaTree {
  YamlSchemaBuilder builder;
  YamlSchemaRoots roots;
  YamlSchemaBuilder::Node freeScalar = nullptr;
  YamlSchemaBuilder::Node emptyMap = nullptr;
};

const YamlSchemaTree& schemaTree() {
  static const YamlSchemaTree* tree = [] {
    auto* t = new YamlSchemaTree;  // lives as long as the program; nodes point into it
    t->roots = configSchemaRoots(t->builder);
    t->freeScalar = t->builder.freeScalar();
    t->emptyMap = t->builder.emptyMap();
    return t;
  }();
  return *tree;
}

}  // namespace

const YamlField* YamlFields::find(QStringView key) const {
  for (const YamlField& f : _fields)
    if (key == f.key) return &f;
  return nullptr;
}

const YamlField* YamlFields::findIgnoringCase(QStringView key) const {
  if (const YamlField* exact = find(key)) return exact;
  for (const YamlField& f : _fields)
    if (key.compare(f.key, Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}

const YamlSchema* YamlFields::schemaOf(QStringView key) const {
  const YamlField* f = find(key);
  return f ? f->schema : nullptr;
}

YamlFields YamlSchema::fieldsFor(std::optional<QStringView> type) const {
  if (_variants.empty()) return _fields;
  if (type) {
    for (std::size_t i = 0; i < _variants.size(); ++i)
      if (*type == _variants[i].type) return _joins[i];
  }
  return _joins.back();
}

const YamlSchema& configSchema() { return *schemaTree().roots.config; }

const YamlSchema& emptyMapSchema() { return *schemaTree().emptyMap; }

QString schemaDetail(const YamlSchema& schema) {
  switch (schema.kind()) {
    case YamlKind::map: return QStringLiteral("{…}");
    case YamlKind::list: return QStringLiteral("[…]");
    case YamlKind::scalar: break;
  }
  const auto values = schema.values();
  constexpr std::size_t kShown = 3;
  QStringList shown;
  for (std::size_t i = 0; i < std::min(values.size(), kShown); ++i) shown << QString(values[i]);
  if (values.size() > kShown) shown << QStringLiteral("…");
  return shown.join(QStringLiteral(" | "));
}

const YamlSchema& yamlSchema(EditorSchema schema) {
  const YamlSchemaTree& tree = schemaTree();
  const YamlSchema& config = *tree.roots.config;
  switch (schema) {
    case EditorSchema::config: return config;
    case EditorSchema::dns: return *config.fields().schemaOf(u"dns");
    case EditorSchema::ntp: return *config.fields().schemaOf(u"ntp");
    case EditorSchema::sniffer: return *config.fields().schemaOf(u"sniffer");
    case EditorSchema::proxyGroup: return *tree.roots.proxyGroup;
    case EditorSchema::rules: return *config.fields().schemaOf(u"rules");
    case EditorSchema::shareLinks: return *tree.freeScalar;
    case EditorSchema::provider: return *tree.roots.provider;
  }
  return config;
}

std::optional<QLatin1StringView> rootKey(EditorSchema schema) {
  switch (schema) {
    case EditorSchema::dns: return QLatin1StringView("dns");
    case EditorSchema::ntp: return QLatin1StringView("ntp");
    case EditorSchema::sniffer: return QLatin1StringView("sniffer");
    case EditorSchema::proxyGroup: return QLatin1StringView("proxy-groups");
    case EditorSchema::config:
    case EditorSchema::rules:
    case EditorSchema::shareLinks:
    case EditorSchema::provider: break;
  }
  return std::nullopt;
}

// ---- the builder ----

YamlSchemaBuilder::Node YamlSchemaBuilder::scalar(std::span<const char* const> values, YamlScalar role) {
  std::string key;
  for (const char* v : values) appendText(key, QLatin1StringView(v));
  auto [it, fresh] = _valueLists.try_emplace(key);
  if (fresh && !values.empty()) {
    auto& stored = _valueStore.emplace_back();
    for (const char* v : values) stored.emplace_back(v);
    it->second = stored;
  }
  return node(YamlKind::scalar, {}, {}, nullptr, it->second, role);
}

YamlSchemaBuilder::Node YamlSchemaBuilder::entry(const Keys& fields, const std::vector<Variant>& variants) {
  std::vector<YamlVariant> vs;
  vs.reserve(variants.size());
  for (const Variant& v : variants) vs.push_back({QLatin1StringView(v.type), fieldList(v.keys)});
  return node(YamlKind::map, fieldList(fields), variantList(std::move(vs)), nullptr, {}, YamlScalar::plain);
}

YamlSchemaBuilder::Keys YamlSchemaBuilder::join(std::initializer_list<Keys> runs) {
  Keys out;
  for (const Keys& run : runs) out.insert(out.end(), run.begin(), run.end());
  return out;
}

YamlFields YamlSchemaBuilder::fieldList(const Keys& keys) {
  std::vector<YamlField> fields;
  fields.reserve(keys.size());
  for (const Key& k : keys) fields.push_back({QLatin1StringView(k.key), k.schema ? k.schema : freeScalar()});
  return fieldList(std::move(fields));
}

YamlFields YamlSchemaBuilder::fieldList(std::vector<YamlField> fields) {
  std::string key;
  for (const YamlField& f : fields) {
    appendText(key, f.key);
    appendPointer(key, f.schema);
  }
  auto [it, fresh] = _fieldLists.try_emplace(key);
  if (fresh && !fields.empty()) it->second = YamlFields(_fieldStore.emplace_back(std::move(fields)));
  return it->second;
}

std::span<const YamlVariant> YamlSchemaBuilder::variantList(std::vector<YamlVariant> variants) {
  std::string key;
  for (const YamlVariant& v : variants) {
    appendText(key, v.type);
    appendPointer(key, v.fields.data());
    key.append(std::to_string(v.fields.size())).push_back('\0');
  }
  auto [it, fresh] = _variantLists.try_emplace(key);
  if (fresh && !variants.empty()) it->second = _variantStore.emplace_back(std::move(variants));
  return it->second;
}

YamlSchemaBuilder::Node YamlSchemaBuilder::node(YamlKind kind, YamlFields fields,
                                                std::span<const YamlVariant> variants, Node item,
                                                std::span<const QLatin1StringView> values, YamlScalar role) {
  std::string key;
  key.push_back(static_cast<char>(kind));
  key.push_back(static_cast<char>(role));
  appendPointer(key, fields.data());
  key.append(std::to_string(fields.size())).push_back('\0');
  appendPointer(key, variants.data());
  key.append(std::to_string(variants.size())).push_back('\0');
  appendPointer(key, item);
  appendPointer(key, values.data());
  key.append(std::to_string(values.size()));
  auto [it, fresh] = _nodeIndex.try_emplace(key);
  if (!fresh) return it->second;
  YamlSchema& n = _nodes.emplace_back(YamlSchema());
  n._kind = kind;
  n._fields = fields;
  n._variants = variants;
  n._item = item;
  n._values = values;
  n._scalar = role;
  if (!variants.empty()) addJoins(n);
  it->second = &n;
  return &n;
}

void YamlSchemaBuilder::addJoins(YamlSchema& schema) {
  // Ordered-map insertion: a key keeps its first position and takes its latest schema.
  auto joined = [&](std::span<const YamlVariant> added) {
    std::vector<YamlField> out(schema._fields.begin(), schema._fields.end());
    for (const YamlVariant& v : added) {
      for (const YamlField& f : v.fields) {
        auto at = std::find_if(out.begin(), out.end(), [&](const YamlField& o) { return o.key == f.key; });
        if (at == out.end())
          out.push_back(f);
        else
          at->schema = f.schema;
      }
    }
    return fieldList(std::move(out));
  };
  auto& joins = _joinStore.emplace_back();
  for (std::size_t i = 0; i < schema._variants.size(); ++i) joins.push_back(joined(schema._variants.subspan(i, 1)));
  joins.push_back(joined(schema._variants));
  schema._joins = joins;
}

}  // namespace korvel::screens
