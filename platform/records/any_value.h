#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/records/ordered_index_map.h"

namespace korvel {

// JSON as used by records and wire formats: key order is kept, because it is part of the
// documents we write, and keys are looked up through an index (ordered_index_map.h).
using Json = nlohmann::basic_json<records::OrderedIndexMap>;

// A field of no fixed type (a decoded JSON value), shared immutably. Equality is deep and
// ignores the key order of objects; numbers compare by value (1 equals 1.0).
class AnyValue {
 public:
  AnyValue();  // JSON null
  AnyValue(Json value);  // NOLINT: any JSON converts
  AnyValue(const AnyValue&) = default;
  AnyValue(AnyValue&&) noexcept = default;
  AnyValue& operator=(const AnyValue&) = default;
  AnyValue& operator=(AnyValue&&) noexcept = default;
  ~AnyValue();

  const Json& json() const { return *_value; }
  const Json* operator->() const { return _value.get(); }
  bool isNull() const;

  friend bool operator==(const AnyValue& a, const AnyValue& b);
  std::size_t contentHash() const;
  // Compact JSON, every value under a secret-bearing key shown as "***" (isSecretKey).
  std::string text() const;

 private:
  std::shared_ptr<const Json> _value;
};

namespace records {
// The deepest nesting of lists and maps that a document read from outside or from storage may
// have. Copying, comparing, writing and decoding a value recurse over its depth, so a deeper
// document is refused while it is read, before any value is built.
inline constexpr std::size_t kMaxNestingDepth = 512;

// A copy whose values under secret-bearing keys, at any depth, read "***".
Json maskedSecrets(const Json& value);
bool jsonDeepEquals(const Json& a, const Json& b);
std::size_t jsonDeepHash(const Json& v);
}  // namespace records

}  // namespace korvel
