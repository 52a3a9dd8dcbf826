#include "korvel_app/common/keyboard.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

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

bool isModifierKey(std::int64_t physicalKey) {
  return std::find(kModifierKeys.begin(), kModifierKeys.end(), physicalKey) != kModifierKeys.end();
}

}  // namespace korvel::common
