#include "platform/records/any_value.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "platform/base/redact.h"
#include "platform/records/values.h"

namespace korvel {

namespace {
const std::shared_ptr<const Json>& nullJson() {
  static const auto value = std::make_shared<const Json>();
  return value;
}
}  // namespace

AnyValue::AnyValue() : _value(nullJson()) {}
AnyValue::AnyValue(Json value) : _value(std::make_shared<const Json>(std::move(value))) {}
AnyValue::~AnyValue() = default;

bool AnyValue::isNull() const { return _value->is_null(); }

bool operator==(const AnyValue& a, const AnyValue& b) {
  return a._value == b._value || records::jsonDeepEquals(*a._value, *b._value);
}

std::size_t AnyValue::contentHash() const { return records::jsonDeepHash(*_value); }

std::string AnyValue::text() const { return records::maskedSecrets(*_value).dump(); }

namespace records {

Json maskedSecrets(const Json& value) {
  Json copy = value;
  // A walk with its own stack: outside data may nest deeper than the call stack allows.
  std::vector<Json*> pending{&copy};
  while (!pending.empty()) {
    Json* node = pending.back();
    pending.pop_back();
    if (node->is_object()) {
      for (auto it = node->begin(); it != node->end(); ++it) {
        if (isSecretKey(it.key())) *it = std::string(kMasked);
        else if (it->is_structured()) pending.push_back(&*it);
      }
    } else if (node->is_array()) {
      for (Json& item : *node)
        if (item.is_structured()) pending.push_back(&item);
    }
  }
  return copy;
}

bool jsonDeepEquals(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    if (a.is_number_float() || b.is_number_float()) return valueEquals(a.get<double>(), b.get<double>());
    if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    if (a.is_number_unsigned() || b.is_number_unsigned()) {
      // One side may exceed the signed range.
      const Json& u = a.is_number_unsigned() ? a : b;
      const Json& s = a.is_number_unsigned() ? b : a;
      return s.get<std::int64_t>() >= 0 && std::uint64_t(s.get<std::int64_t>()) == u.get<std::uint64_t>();
    }
    return a.get<std::int64_t>() == b.get<std::int64_t>();
  }
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !jsonDeepEquals(it.value(), *other)) return false;
      }
      return true;
    }
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!jsonDeepEquals(a[i], b[i])) return false;
      return true;
    }
    default:
      return a == b;
  }
}

std::size_t jsonDeepHash(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return kAbsentHash;
    case Json::value_t::boolean:
      return std::hash<bool>{}(v.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return hashOf(v.get<double>());  // agrees with numeric equality across kinds
    case Json::value_t::string:
      return std::hash<std::string>{}(v.get_ref<const std::string&>());
    case Json::value_t::array: {
      std::size_t h = kEmptyListHash;
      for (const auto& e : v) h = hashCombine(h, jsonDeepHash(e));
      return h;
    }
    case Json::value_t::object: {
      std::size_t h = kEmptyMapHash;
      for (auto it = v.begin(); it != v.end(); ++it)
        h += mixHash(hashCombine(std::hash<std::string>{}(it.key()), jsonDeepHash(it.value())));
      return h;
    }
    default:
      return 0;
  }
}

}  // namespace records
}  // namespace korvel
