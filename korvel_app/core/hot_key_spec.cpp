#include "korvel_app/core/hot_key_spec.h"

#include <limits>
#include <vector>

#include "korvel_app/models/config.h"

namespace korvel::core {

std::optional<tarn::HotKeySpec> hotKeySpecOf(const models::HotKeyAction& binding) {
  if (!binding.key || binding.modifiers.empty()) return std::nullopt;
  // The key code travels as a signed 32-bit integer; anything wider is no key, never wrapped.
  if (*binding.key < 0 || *binding.key > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  std::vector<tarn::HotKeyModifier> modifiers;
  for (models::KeyboardModifier modifier : binding.modifiers) {
    modifiers.push_back(*records::enumFromName<tarn::HotKeyModifier>(records::enumName(modifier)));
  }
  return tarn::HotKeySpec{
      .id = static_cast<std::int32_t>(records::enumIndex(binding.action)),
      .keyCode = static_cast<std::int32_t>(*binding.key),
      .modifiers = std::move(modifiers),
  };
}

}  // namespace korvel::core
