#pragma once

// Keyboard helpers of the hotkey recorder.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvel_app/models/enums.h"
#include "platform/records/collections.h"

namespace korvel::common {

// Whether `physicalKey` (a USB HID usage: page in the upper 16 bits, usage id in the lower)
// is one of the keys of a modifier: either alt, caps lock, either control, fn, either meta
// or either shift. Fn has no usage on the keyboard page; it is the vendor-page usage
// 0x00ff0003 that Apple keyboards report.
bool isModifierKey(std::int64_t physicalKey);
// The physical keys that stand for `modifier`: it is held while any of them is.
std::span<const std::int64_t> modifierKeysOf(models::KeyboardModifier modifier);

// The USB HID usage of a physical key from the platform's scan code, an X11 (and Wayland)
// key code, which is the evdev code plus 8; none for 0 and for codes with no usage here.
std::optional<std::int64_t> hidUsageOfScanCode(std::uint32_t nativeScanCode);
// The usage from the Qt key alone, for platforms that give no scan code: the left-hand key of a
// pair of modifiers.
std::optional<std::int64_t> hidUsageOfQtKey(int qtKey);
// The scan code decides when there is one; the Qt key otherwise.
std::optional<std::int64_t> physicalKeyOf(std::uint32_t nativeScanCode, int qtKey);

// How a key combination is written for the user, one entry per key cap. This desktop writes
// keys and modifiers by name ("Ctrl", "Alt", "Shift", "Super", "Enter") and joins them with
// "+"; with `macSymbols` the symbols of that system (⌃ ⌥ ⇧ ⌘, ↩ ⎋ …) are used and joined with
// nothing. Modifiers always show in the order fn, caps lock, control, alt, shift, meta.
struct ShortcutLabels {
  bool macSymbols = false;

  // A key by its USB HID usage: a table name, a letter, digit, F-key or keypad digit, else
  // "0x" and the usage in lower-case hexadecimal.
  std::string keyLabel(std::int64_t usage) const;
  std::vector<std::string> modifierSymbols(const Set<models::KeyboardModifier>& modifiers) const;
  // The modifiers, then the key when there is one.
  std::vector<std::string> comboParts(const Set<models::KeyboardModifier>& modifiers,
                                      std::optional<std::int64_t> key) const;
  std::string comboText(const Set<models::KeyboardModifier>& modifiers, std::optional<std::int64_t> key) const;
};

}  // namespace korvel::common
