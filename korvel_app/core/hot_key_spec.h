#pragma once

#include <optional>

#include "tarn_api/types.h"

namespace korvel::models {
struct HotKeyAction;
}

namespace korvel::core {

// What the native library registers for a hotkey binding: nothing when the binding has no
// key or no modifiers; otherwise the index of its action in HotAction as the id, its key
// and its modifiers (in the binding's order).
std::optional<tarn::HotKeySpec> hotKeySpecOf(const models::HotKeyAction& binding);

}  // namespace korvel::core
