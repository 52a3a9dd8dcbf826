#include "korvel_app/common/keyboard.h"

#include <algorithm>
#include <array>

namespace korvel::common {

namespace {

// The physical keys of the modifiers alt, caps lock, control, fn, meta and shift.
constexpr std::array<std::int64_t, 10> kModifierKeys{
    0x000700e2, 0x000700e6,  // alt left, right
    0x00070039,              // caps lock
    0x000700e0, 0x000700e4,  // control left, right
    0x00ff0003,              // fn
    0x000700e3, 0x000700e7,  // meta left, right
    0x000700e1, 0x000700e5,  // shift left, right
};

}  // namespace

bool isModifierKey(std::int64_t physicalKey) {
  return std::find(kModifierKeys.begin(), kModifierKeys.end(), physicalKey) != kModifierKeys.end();
}

}  // namespace korvel::common
