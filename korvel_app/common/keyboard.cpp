#include "korvel_app/common/keyboard.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>

#include <QtCore/qnamespace.h>

#include "platform/records/enums.h"

namespace korvel::common {

namespace {

// The physical keys of each modifier, in the modifiers' declaration order.
constexpr std::int64_t kAltKeys[] = {0x000700e2, 0x000700e6};
constexpr std::int64_t kCapsLockKeys[] = {0x00070039};
constexpr std::int64_t kControlKeys[] = {0x000700e0, 0x000700e4};
constexpr std::int64_t kFnKeys[] = {0x00ff0003};
constexpr std::int64_t kMetaKeys[] = {0x000700e3, 0x000700e7};
constexpr std::int64_t kShiftKeys[] = {0x000700e1, 0x000700e5};

// Keyboard-page usage ids by evdev code (the scan code less 8); 0 where the code has none.
// Codes past the table are looked up in kScanCodeExtras.
constexpr std::uint8_t kEvdevUsages[] = {
    0x00, 0x29, 0x1e, 0x1f, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2d, 0x2e, 0x2a, 0x2b,  // 0-15
    0x14, 0x1a, 0x08, 0x15, 0x17, 0x1c, 0x18, 0x0c, 0x12, 0x13, 0x2f, 0x30, 0x28, 0xe0, 0x04, 0x16,  // 16-31
    0x07, 0x09, 0x0a, 0x0b, 0x0d, 0x0e, 0x0f, 0x33, 0x34, 0x35, 0xe1, 0x31, 0x1d, 0x1b, 0x06, 0x19,  // 32-47
    0x05, 0x11, 0x10, 0x36, 0x37, 0x38, 0xe5, 0x55, 0xe2, 0x2c, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e,  // 48-63
    0x3f, 0x40, 0x41, 0x42, 0x43, 0x53, 0x47, 0x5f, 0x60, 0x61, 0x56, 0x5c, 0x5d, 0x5e, 0x57, 0x59,  // 64-79
    0x5a, 0x5b, 0x62, 0x63, 0x00, 0x00, 0x64, 0x44, 0x45, 0x87, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 80-95
    0x58, 0xe4, 0x54, 0x46, 0xe6, 0x00, 0x4a, 0x52, 0x4b, 0x50, 0x4f, 0x4d, 0x51, 0x4e, 0x49, 0x4c,  // 96-111
    0x00, 0x7f, 0x81, 0x80, 0x00, 0x67, 0x00, 0x48, 0x00, 0x85, 0x00, 0x00, 0x00, 0xe3, 0xe7, 0x65,  // 112-127
};

struct ScanCodeUsage {
  std::uint32_t evdev;
  std::int64_t usage;
};
// Media keys (consumer page), F13 to F24 and fn.
constexpr ScanCodeUsage kScanCodeExtras[] = {
    {163, 0xc00b5}, {164, 0xc00cd}, {165, 0xc00b6}, {166, 0xc00b7}, {183, 0x70068}, {184, 0x70069},
    {185, 0x7006a}, {186, 0x7006b}, {187, 0x7006c}, {188, 0x7006d}, {189, 0x7006e}, {190, 0x7006f},
    {191, 0x70070}, {192, 0x70071}, {193, 0x70072}, {194, 0x70073}, {464, 0xff0003},
};

struct QtKeyUsage {
  int key;
  std::int64_t usage;
};
// The keys the letter, digit and function key ranges do not cover.
constexpr QtKeyUsage kQtKeyUsages[] = {
    {Qt::Key_Return, 0x70028},     {Qt::Key_Enter, 0x70058},      {Qt::Key_Escape, 0x70029},
    {Qt::Key_Backspace, 0x7002a},  {Qt::Key_Tab, 0x7002b},        {Qt::Key_Backtab, 0x7002b},
    {Qt::Key_Space, 0x7002c},      {Qt::Key_Minus, 0x7002d},      {Qt::Key_Equal, 0x7002e},
    {Qt::Key_BracketLeft, 0x7002f}, {Qt::Key_BracketRight, 0x70030}, {Qt::Key_Backslash, 0x70031},
    {Qt::Key_Semicolon, 0x70033},  {Qt::Key_Apostrophe, 0x70034}, {Qt::Key_QuoteLeft, 0x70035},
    {Qt::Key_Comma, 0x70036},      {Qt::Key_Period, 0x70037},     {Qt::Key_Slash, 0x70038},
    {Qt::Key_CapsLock, 0x70039},   {Qt::Key_Print, 0x70046},      {Qt::Key_ScrollLock, 0x70047},
    {Qt::Key_Pause, 0x70048},      {Qt::Key_Insert, 0x70049},     {Qt::Key_Home, 0x7004a},
    {Qt::Key_PageUp, 0x7004b},     {Qt::Key_Delete, 0x7004c},     {Qt::Key_End, 0x7004d},
    {Qt::Key_PageDown, 0x7004e},   {Qt::Key_Right, 0x7004f},      {Qt::Key_Left, 0x70050},
    {Qt::Key_Down, 0x70051},       {Qt::Key_Up, 0x70052},         {Qt::Key_NumLock, 0x70053},
    {Qt::Key_Menu, 0x70065},       {Qt::Key_VolumeMute, 0x7007f}, {Qt::Key_VolumeUp, 0x70080},
    {Qt::Key_VolumeDown, 0x70081}, {Qt::Key_MediaNext, 0xc00b5},  {Qt::Key_MediaPrevious, 0xc00b6},
    {Qt::Key_MediaStop, 0xc00b7},  {Qt::Key_MediaTogglePlayPause, 0xc00cd}, {Qt::Key_MediaPlay, 0xc00cd},
    {Qt::Key_Control, 0x700e0},    {Qt::Key_Shift, 0x700e1},      {Qt::Key_Alt, 0x700e2},
    {Qt::Key_AltGr, 0x700e6},      {Qt::Key_Meta, 0x700e3},       {Qt::Key_Super_L, 0x700e3},
    {Qt::Key_Super_R, 0x700e7},
};

struct KeyName {
  std::int64_t usage;
  std::string_view label;
};

// Consulted first with the other system's symbols.
constexpr KeyName kMacKeyLabels[] = {
    {0x70028, "↩"}, {0x70058, "⌤"}, {0x70029, "⎋"}, {0x7002a, "⌫"}, {0x7004c, "⌦"}, {0x7002b, "⇥"},
    {0x70039, "⇪"}, {0x7004a, "↖"}, {0x7004d, "↘"}, {0x7004b, "⇞"}, {0x7004e, "⇟"},
};

constexpr KeyName kKeyLabels[] = {
    {0x70028, "Enter"},      {0x70058, "Enter"},        {0x70029, "Esc"},         {0x7002a, "Backspace"},
    {0x7004c, "Del"},        {0x70049, "Ins"},          {0x7002b, "Tab"},         {0x7002c, "Space"},
    {0x70039, "Caps Lock"},  {0x7004a, "Home"},         {0x7004d, "End"},         {0x7004b, "PgUp"},
    {0x7004e, "PgDn"},       {0x70046, "PrtSc"},        {0x70047, "ScrLk"},       {0x70048, "Pause"},
    {0x70053, "NumLk"},      {0x70065, "Menu"},         {0xc00cd, "Play/Pause"},  {0xc00b7, "Stop"},
    {0xc00b5, "Next Track"}, {0xc00b6, "Previous Track"}, {0x70080, "Volume Up"}, {0x70081, "Volume Down"},
    {0x70052, "↑"},          {0x70051, "↓"},            {0x70050, "←"},           {0x7004f, "→"},
    {0x7002d, "-"},          {0x7002e, "="},            {0x7002f, "["},           {0x70030, "]"},
    {0x70031, "\\"},         {0x70033, ";"},            {0x70034, "'"},           {0x70035, "`"},
    {0x70036, ","},          {0x70037, "."},            {0x70038, "/"},           {0x70054, "Num /"},
    {0x70055, "Num *"},      {0x70056, "Num -"},        {0x70057, "Num +"},       {0x70063, "Num ."},
    {0x70067, "Num ="},      {0x7007f, "Mute"},
};

// The display order, with each modifier's symbol and name.
struct ModifierName {
  models::KeyboardModifier modifier;
  std::string_view symbol;
  std::string_view name;
};
constexpr ModifierName kModifierNames[] = {
    {models::KeyboardModifier::fn, "fn", "Fn"},        {models::KeyboardModifier::capsLock, "⇪", "Caps Lock"},
    {models::KeyboardModifier::control, "⌃", "Ctrl"},  {models::KeyboardModifier::alt, "⌥", "Alt"},
    {models::KeyboardModifier::shift, "⇧", "Shift"},   {models::KeyboardModifier::meta, "⌘", "Super"},
};

template <std::size_t N>
std::optional<std::string_view> labelIn(const KeyName (&table)[N], std::int64_t usage) {
  for (const KeyName& entry : table) {
    if (entry.usage == usage) return entry.label;
  }
  return std::nullopt;
}

}  // namespace

std::string ShortcutLabels::keyLabel(std::int64_t usage) const {
  if (macSymbols) {
    if (auto label = labelIn(kMacKeyLabels, usage)) return std::string(*label);
  }
  if (auto label = labelIn(kKeyLabels, usage)) return std::string(*label);
  if (usage >= 0x70004 && usage <= 0x7001d) return std::string(1, char('A' + (usage - 0x70004)));
  if (usage >= 0x7001e && usage <= 0x70026) return std::to_string(usage - 0x7001d);
  if (usage == 0x70027) return "0";
  if (usage >= 0x7003a && usage <= 0x70045) return "F" + std::to_string(usage - 0x70039);
  if (usage >= 0x70068 && usage <= 0x70073) return "F" + std::to_string(usage - 0x7005b);
  if (usage >= 0x70059 && usage <= 0x70061) return "Num " + std::to_string(usage - 0x70058);
  if (usage == 0x70062) return "Num 0";
  char hex[24];
  std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(usage));
  return hex;
}

std::vector<std::string> ShortcutLabels::modifierSymbols(const Set<models::KeyboardModifier>& modifiers) const {
  std::vector<std::string> out;
  for (const ModifierName& entry : kModifierNames) {
    if (modifiers.contains(entry.modifier)) out.emplace_back(macSymbols ? entry.symbol : entry.name);
  }
  return out;
}

std::vector<std::string> ShortcutLabels::comboParts(const Set<models::KeyboardModifier>& modifiers,
                                                    std::optional<std::int64_t> key) const {
  std::vector<std::string> parts = modifierSymbols(modifiers);
  if (key) parts.push_back(keyLabel(*key));
  return parts;
}

std::string ShortcutLabels::comboText(const Set<models::KeyboardModifier>& modifiers,
                                      std::optional<std::int64_t> key) const {
  std::string text;
  for (const std::string& part : comboParts(modifiers, key)) {
    if (!text.empty() && !macSymbols) text += '+';
    text += part;
  }
  return text;
}

std::span<const std::int64_t> modifierKeysOf(models::KeyboardModifier modifier) {
  switch (modifier) {
    case models::KeyboardModifier::alt: return kAltKeys;
    case models::KeyboardModifier::capsLock: return kCapsLockKeys;
    case models::KeyboardModifier::control: return kControlKeys;
    case models::KeyboardModifier::fn: return kFnKeys;
    case models::KeyboardModifier::meta: return kMetaKeys;
    case models::KeyboardModifier::shift: return kShiftKeys;
  }
  return {};
}

bool isModifierKey(std::int64_t physicalKey) {
  return std::any_of(records::enumValues<models::KeyboardModifier>().begin(),
                     records::enumValues<models::KeyboardModifier>().end(), [physicalKey](models::KeyboardModifier m) {
                       const auto keys = modifierKeysOf(m);
                       return std::find(keys.begin(), keys.end(), physicalKey) != keys.end();
                     });
}

std::optional<std::int64_t> hidUsageOfScanCode(std::uint32_t nativeScanCode) {
  if (nativeScanCode < 8) return std::nullopt;
  const std::uint32_t evdev = nativeScanCode - 8;
  if (evdev < std::size(kEvdevUsages)) {
    if (kEvdevUsages[evdev] == 0) return std::nullopt;
    return 0x70000 + kEvdevUsages[evdev];
  }
  for (const ScanCodeUsage& entry : kScanCodeExtras) {
    if (entry.evdev == evdev) return entry.usage;
  }
  return std::nullopt;
}

std::optional<std::int64_t> hidUsageOfQtKey(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 0x70004 + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9) return 0x7001e + (qtKey - Qt::Key_1);
  if (qtKey == Qt::Key_0) return 0x70027;
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return 0x7003a + (qtKey - Qt::Key_F1);
  if (qtKey >= Qt::Key_F13 && qtKey <= Qt::Key_F24) return 0x70068 + (qtKey - Qt::Key_F13);
  for (const QtKeyUsage& entry : kQtKeyUsages) {
    if (entry.key == qtKey) return entry.usage;
  }
  return std::nullopt;
}

std::optional<std::int64_t> physicalKeyOf(std::uint32_t nativeScanCode, int qtKey) {
  if (nativeScanCode != 0) return hidUsageOfScanCode(nativeScanCode);
  return hidUsageOfQtKey(qtKey);
}

}  // namespace korvel::common
