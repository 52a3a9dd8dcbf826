#include "korvel_app/core/hot_key_spec.h"

#include <gtest/gtest.h>

#include "korvel_app/models/config.h"

namespace korvel::core {
namespace {

using models::HotAction;
using models::HotKeyAction;
using models::KeyboardModifier;

// GCC 12 at -O1 warns that the unwinding path of the case table below reads an uninitialised
// shared pointer of an earlier case; it cannot, every case is fully built before the next.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(HotKeySpecOf, MapsABindingOrGivesNothing) {
  struct Case {
    const char* name;
    HotKeyAction binding;
    std::optional<tarn::HotKeySpec> expected;
  };
  const Case cases[] = {
      {"key and modifiers",
       {.action = HotAction::proxy, .key = 0x00070013, .modifiers = {KeyboardModifier::meta, KeyboardModifier::shift}},
       tarn::HotKeySpec{.id = 3, .keyCode = 0x00070013,
                        .modifiers = {tarn::HotKeyModifier::meta, tarn::HotKeyModifier::shift}}},
      {"every modifier by name, in the binding's order",
       {.action = HotAction::exit,
        .key = 0x00070004,
        .modifiers = {KeyboardModifier::shift, KeyboardModifier::fn, KeyboardModifier::capsLock, KeyboardModifier::alt,
                      KeyboardModifier::control, KeyboardModifier::meta}},
       tarn::HotKeySpec{.id = 11, .keyCode = 0x00070004,
                        .modifiers = {tarn::HotKeyModifier::shift, tarn::HotKeyModifier::fn,
                                      tarn::HotKeyModifier::capsLock, tarn::HotKeyModifier::alt,
                                      tarn::HotKeyModifier::control, tarn::HotKeyModifier::meta}}},
      {"a key without modifiers is never registered", {.action = HotAction::view, .key = 0x00070019, .modifiers = {}},
       std::nullopt},
      {"modifiers without a key", {.action = HotAction::view, .key = std::nullopt, .modifiers = {KeyboardModifier::alt}},
       std::nullopt},
      {"a key wider than 32 bits", {.action = HotAction::view, .key = 0x100000000LL, .modifiers = {KeyboardModifier::alt}},
       std::nullopt},
      {"a key above the signed 32-bit range", {.action = HotAction::view, .key = 0x80000000LL, .modifiers = {KeyboardModifier::alt}},
       std::nullopt},
      {"a negative key", {.action = HotAction::view, .key = -1, .modifiers = {KeyboardModifier::alt}}, std::nullopt},
      {"the widest key", {.action = HotAction::view, .key = 0x7fffffffLL, .modifiers = {KeyboardModifier::alt}},
       tarn::HotKeySpec{.id = 1, .keyCode = 0x7fffffff, .modifiers = {tarn::HotKeyModifier::alt}}},
  };
  for (const auto& c : cases) EXPECT_EQ(hotKeySpecOf(c.binding), c.expected) << c.name;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace
}  // namespace korvel::core
