#include "korvel_app/core/hot_key_spec.h"

#include <vector>

#include "korvel_app/models/config.h"

namespace korvel::core {

std::optional<tarn::HotKeySpec> hotKeySpecOf(const models::HotKeyAction& binding) {
  if (!binding.key || binding.modifiers.empty()) return std::nullopt;
  // A HID usage is 32 bits (page and id); anything wider is no key.
  if (*binding.key < 0 || *binding.key > 0xffffffffLL) return std::nullopt;
  std::vector<tarn::HotKeyModifier> modifiers;
  for (models::KeyboardModifier modifier : binding.modifiers) {
    modifiers.push_back(*records::enumFromName<tarn::HotKeyModifier>(records::enumName(modifier)));
  }
  return tarn::HotKeySpec{
      .id = static_cast<std::int32_t>(records::enumIndex(binding.action)),
      .keyCode = static_cast<std::int32_t>(static_cast<std::uint32_t>(*binding.key)),
      .modifiers = std::move(modifiers),
  };
}

}  // namespace korvel::core
