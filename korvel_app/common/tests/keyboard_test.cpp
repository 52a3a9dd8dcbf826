#include "korvel_app/common/keyboard.h"

#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>
#include <optional>

#include "platform/records/enums.h"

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

namespace korvel::common {
namespace {

using models::KeyboardModifier;

TEST(ShortcutLabels, NamesKeysFromTheTablesAndTheComputedRanges) {
  struct Case {
    std::int64_t usage;
    const char* desktop;
    const char* mac;
  };
  const Case cases[] = {
      {0x70004, "A", "A"},           {0x7001d, "Z", "Z"},          {0x7001e, "1", "1"},
      {0x70027, "0", "0"},           {0x7003a, "F1", "F1"},        {0x70045, "F12", "F12"},
      {0x70068, "F13", "F13"},       {0x70073, "F24", "F24"},      {0x70059, "Num 1", "Num 1"},
      {0x70062, "Num 0", "Num 0"},   {0x70028, "Enter", "↩"},      {0x70029, "Esc", "⎋"},
      {0x7004e, "PgDn", "⇟"},        {0x70031, "\\", "\\"},        {0x70035, "`", "`"},
      {0xc00cd, "Play/Pause", "Play/Pause"}, {0x70052, "↑", "↑"},  {0x70064, "0x70064", "0x70064"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortcutLabels{}.keyLabel(c.usage), c.desktop) << std::hex << c.usage;
    EXPECT_EQ(ShortcutLabels{.macSymbols = true}.keyLabel(c.usage), c.mac) << std::hex << c.usage;
  }
}

TEST(ShortcutLabels, ModifiersShowInTheFixedOrderBeforeTheKey) {
  const Set<KeyboardModifier> all{KeyboardModifier::meta, KeyboardModifier::shift, KeyboardModifier::alt,
                                  KeyboardModifier::control, KeyboardModifier::capsLock, KeyboardModifier::fn};
  EXPECT_EQ(ShortcutLabels{}.modifierSymbols(all),
            (std::vector<std::string>{"Fn", "Caps Lock", "Ctrl", "Alt", "Shift", "Super"}));
  EXPECT_EQ(ShortcutLabels{.macSymbols = true}.modifierSymbols(all),
            (std::vector<std::string>{"fn", "⇪", "⌃", "⌥", "⇧", "⌘"}));

  const Set<KeyboardModifier> ctrlAlt{KeyboardModifier::alt, KeyboardModifier::control};
  EXPECT_EQ(ShortcutLabels{}.comboParts(ctrlAlt, 0x70019), (std::vector<std::string>{"Ctrl", "Alt", "V"}));
  EXPECT_EQ(ShortcutLabels{}.comboText(ctrlAlt, 0x70019), "Ctrl+Alt+V");
  EXPECT_EQ(ShortcutLabels{.macSymbols = true}.comboText(ctrlAlt, 0x70019), "⌃⌥V");
  EXPECT_EQ(ShortcutLabels{}.comboText(ctrlAlt, std::nullopt), "Ctrl+Alt") << "modifiers held, no key yet";
  EXPECT_EQ(ShortcutLabels{}.comboText({}, std::nullopt), "");
}

TEST(PhysicalKeys, ScanCodesDecideAndQtKeysStandInOnlyWithoutOne) {
  struct Case {
    std::uint32_t scan;
    int qtKey;
    std::optional<std::int64_t> usage;
  };
  const Case cases[] = {
      {38, Qt::Key_A, 0x70004},    {52, Qt::Key_Z, 0x7001d},      {19, Qt::Key_0, 0x70027},
      {96, Qt::Key_F12, 0x70045},  {191, Qt::Key_F13, 0x70068},   {90, Qt::Key_0, 0x70062},
      {9, Qt::Key_Escape, 0x70029}, {104, Qt::Key_Enter, 0x70058}, {37, Qt::Key_Control, 0x700e0},
      {105, Qt::Key_Control, 0x700e4}, {133, Qt::Key_Super_L, 0x700e3}, {472, 0, 0xff0003},
      {172, Qt::Key_MediaTogglePlayPause, 0xc00cd},
      // A key laid out as another letter is still the physical key of its place.
      {38, Qt::Key_Q, 0x70004},
      // No usage for the code: the Qt key does not decide.
      {8, Qt::Key_A, std::nullopt},
      {0, Qt::Key_A, 0x70004},     {0, Qt::Key_Alt, 0x700e2},     {0, Qt::Key_F24, 0x70073},
      {0, Qt::Key_unknown, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(physicalKeyOf(c.scan, c.qtKey), c.usage) << c.scan << " " << c.qtKey;
}

TEST(PhysicalKeys, EachModifiersKeysAreModifierKeys) {
  EXPECT_EQ(std::vector<std::int64_t>(modifierKeysOf(KeyboardModifier::shift).begin(),
                                      modifierKeysOf(KeyboardModifier::shift).end()),
            (std::vector<std::int64_t>{0x700e1, 0x700e5}));
  for (KeyboardModifier modifier : records::enumValues<KeyboardModifier>())
    for (std::int64_t key : modifierKeysOf(modifier)) EXPECT_TRUE(isModifierKey(key)) << std::hex << key;
  EXPECT_FALSE(isModifierKey(0x70004));
}

}  // namespace
}  // namespace korvel::common
