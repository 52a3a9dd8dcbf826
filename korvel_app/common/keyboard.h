#pragma once

// Keyboard helpers of the hotkey recorder.

#include <cstdint>

namespace korvel::common {

// Whether `physicalKey` (a USB HID usage: page in the upper 16 bits, usage id in the lower)
// is one of the keys of a modifier: either alt, caps lock, either control, fn, either meta
// or either shift. Fn has no usage on the keyboard page; it is the vendor-page usage
// 0x00ff0003 that Apple keyboards report.
bool isModifierKey(std::int64_t physicalKey);

}  // namespace korvel::common
