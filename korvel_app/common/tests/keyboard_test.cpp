#include "korvel_app/common/keyboard.h"

#include <gtest/gtest.h>

namespace korvel::common {
namespace {

TEST(IsModifierKey, TellsModifierKeysOnBothSidesFromOtherKeys) {
  struct Case {
    const char* name;
    std::int64_t key;
    bool modifier;
  };
  const Case cases[] = {
      {"shift left", 0x000700e1, true},    {"shift right", 0x000700e5, true},
      {"control left", 0x000700e0, true},  {"control right", 0x000700e4, true},
      {"alt left", 0x000700e2, true},      {"alt right", 0x000700e6, true},
      {"meta left", 0x000700e3, true},     {"meta right", 0x000700e7, true},
      {"caps lock", 0x00070039, true},     {"fn", 0x00ff0003, true},
      {"letter A", 0x00070004, false},     {"F1", 0x0007003a, false},
      {"escape", 0x00070029, false},       {"shift's usage id on another page", 0x000c00e1, false},
      {"nothing", 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isModifierKey(c.key), c.modifier) << c.name;
}

}  // namespace
}  // namespace korvel::common
