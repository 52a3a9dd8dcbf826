#pragma once

// Private to the yaml_schema sources: the builder that owns the schema tree's storage and
// hands out one node per distinct content, and the table functions of the two table files.

#include <deque>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "korvel_app/screens/editor/yaml_schema.h"

namespace korvel::screens {

class YamlSchemaBuilder {
 public:
  using Node = const YamlSchema*;

  // A key and its node. Implicit, so that a bare key in a table stands for a free scalar.
  struct Key {
    Key(const char* key, Node schema = nullptr) : key(key), schema(schema) {}
    const char* key;
    Node schema;
  };
  using Keys = std::vector<Key>;

  struct Variant {
    const char* type;
    Keys keys;
  };

  YamlSchemaBuilder() = default;
  YamlSchemaBuilder(const YamlSchemaBuilder&) = delete;
  YamlSchemaBuilder& operator=(const YamlSchemaBuilder&) = delete;

  Node freeScalar() { return scalar(std::span<const char* const>()); }
  Node scalar(std::span<const char* const> values, YamlScalar role = YamlScalar::plain);
  Node scalar(std::initializer_list<const char*> values, YamlScalar role = YamlScalar::plain) {
    return scalar(std::span<const char* const>(values.begin(), values.size()), role);
  }
  Node role(YamlScalar role) { return scalar(std::span<const char* const>(), role); }
  Node toggle() { return scalar({"true", "false"}); }
  Node map(const Keys& keys) { return entry(keys, {}); }
  Node entry(const Keys& fields, const std::vector<Variant>& variants);
  Node emptyMap() { return map({}); }
  Node freeMap(Node item) { return node(YamlKind::map, {}, {}, item, {}, YamlScalar::plain); }
  // A list of the item; a list of free scalars without one.
  Node list(Node item = nullptr) { return node(YamlKind::list, {}, {}, item ? item : freeScalar(), {}, YamlScalar::plain); }
  Node list(std::initializer_list<const char*> values) { return list(scalar(values)); }

  // The keys concatenated in order.
  static Keys join(std::initializer_list<Keys> runs);

 private:
  Node node(YamlKind kind, YamlFields fields, std::span<const YamlVariant> variants, Node item,
            std::span<const QLatin1StringView> values, YamlScalar role);
  YamlFields fieldList(const Keys& keys);
  YamlFields fieldList(std::vector<YamlField> fields);
  std::span<const YamlVariant> variantList(std::vector<YamlVariant> variants);
  void addJoins(YamlSchema& schema);

  // Storage with stable addresses, and the contents already handed out.
  std::deque<YamlSchema> _nodes;
  std::deque<std::vector<QLatin1StringView>> _valueStore;
  std::deque<std::vector<YamlField>> _fieldStore;
  std::deque<std::vector<YamlVariant>> _variantStore;
  std::deque<std::vector<YamlFields>> _joinStore;
  std::map<std::string, std::span<const QLatin1StringView>> _valueLists;
  std::map<std::string, YamlFields> _fieldLists;
  std::map<std::string, std::span<const YamlVariant>> _variantLists;
  std::map<std::string, Node> _nodeIndex;
};

// Value lists used in several places.
inline constexpr const char* kIpVersionValues[] = {"dual", "ipv4", "ipv6", "ipv4-prefer", "ipv6-prefer"};
inline constexpr const char* kClientAuthTypeValues[] = {"request", "require-any", "verify-if-given",
                                                        "require-and-verify"};
inline constexpr const char* kBbrProfileValues[] = {"conservative", "standard", "aggressive"};
inline constexpr const char* kQuicCongestionValues[] = {"bbr", "cubic", "new_reno", "bbr_meta_v1", "bbr_meta_v2"};
inline constexpr const char* kStackCongestionValues[] = {"cubic", "reno", "bbr", "bbr3"};
inline constexpr const char* kAlpnValues[] = {"h2", "http/1.1", "h3"};
inline constexpr const char* kClientFingerprintValues[] = {
    "chrome", "firefox", "safari", "ios", "android", "edge", "360", "qq", "random", "chrome120", "firefox120",
    "safari16", "none"};
inline constexpr const char* kShadowsocksCipherValues[] = {
    "aes-128-gcm", "aes-192-gcm", "aes-256-gcm", "chacha20-ietf-poly1305", "xchacha20-ietf-poly1305",
    "2022-blake3-aes-128-gcm", "2022-blake3-aes-256-gcm", "2022-blake3-chacha20-poly1305", "aes-128-ctr",
    "aes-192-ctr", "aes-256-ctr", "aes-128-cfb", "aes-192-cfb", "aes-256-cfb", "rc4-md5", "chacha20-ietf",
    "xchacha20", "chacha20", "none"};
inline constexpr const char* kKcpCipherValues[] = {"aes",      "aes-128", "aes-192", "aes-128-gcm", "salsa20",
                                                   "blowfish", "twofish", "cast5",   "3des",        "tea",
                                                   "xtea",     "xor",     "none",    "null"};
inline constexpr const char* kOpenVpnCipherValues[] = {"AES-128-GCM", "AES-192-GCM", "AES-256-GCM", "AES-128-CBC",
                                                       "AES-192-CBC", "AES-256-CBC", "CHACHA20-POLY1305"};
inline constexpr const char* kHealthCheckUrlValues[] = {"https://www.gstatic.com/generate_204"};

// The `tun` section's keys after `enable`, which a tun listener shares.
YamlSchemaBuilder::Keys tunSectionKeysAfterEnable(YamlSchemaBuilder& b);
YamlSchemaBuilder::Node proxyEntrySchema(YamlSchemaBuilder& b);
YamlSchemaBuilder::Node listenerEntrySchema(YamlSchemaBuilder& b);

struct YamlSchemaRoots {
  YamlSchemaBuilder::Node config = nullptr;
  YamlSchemaBuilder::Node proxyGroup = nullptr;
  YamlSchemaBuilder::Node provider = nullptr;
};
YamlSchemaRoots configSchemaRoots(YamlSchemaBuilder& b);

}  // namespace korvel::screens
