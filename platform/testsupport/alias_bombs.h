#pragma once

// YAML documents whose aliases (or anchors) would make their value far larger than their text,
// for the readers' alias budget, each with a twin of the same size and shape without them
// (every alias "*a" written as the plain scalar "aa"), so that what reading costs compares.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::testing {

struct AliasBomb {
  std::string name;
  std::string text;
  std::string plainTwin;
  int line = 0;  // where the reader refuses it, from 1; 0 when that depends on the budget
};

// `text` with each alias ("*" and a one-letter name) as a plain two-letter scalar.
inline std::string withoutAliases(std::string_view text) {
  std::string out(text);
  for (std::size_t at = out.find('*'); at != std::string::npos; at = out.find('*', at + 2)) out[at] = out[at + 1];
  return out;
}

// One scalar of `scalarBytes` anchored and aliased `aliases` times, all in one flow list on
// the second line.
inline AliasBomb largeScalarBomb(std::size_t scalarBytes = 1 << 20, std::size_t aliases = 2000) {
  std::string text = "big: &a " + std::string(scalarBytes, 'x') + "\nall: [";
  for (std::size_t i = 0; i < aliases; ++i) text += i ? ", *a" : "*a";
  text += "]\n";
  return {"a large scalar aliased many times", text, withoutAliases(text), 2};
}

// Mappings of ten entries, each level's entries aliasing the level before it: ten levels
// would be ten billion entries.
inline AliasBomb chainedMappingBomb() {
  std::string text = "a: &a {k0: v, k1: v, k2: v, k3: v, k4: v, k5: v, k6: v, k7: v, k8: v, k9: v}\n";
  for (char level = 'b'; level <= 'j'; ++level) {
    const char previous = static_cast<char>(level - 1);
    text += std::string(1, level) + ": &" + level + " {";
    for (int i = 0; i < 10; ++i) text += std::string(i ? ", " : "") + "k" + std::to_string(i) + ": *" + previous;
    text += "}\n";
  }
  return {"chained mappings", text, withoutAliases(text), 4};
}

// A large scalar inside `depth` lists, each anchored: no alias at all, but keeping a copy of
// every anchored node would copy the scalar once per level.
inline AliasBomb nestedAnchorsBomb(std::size_t scalarBytes = 1 << 20, std::size_t depth = 200) {
  std::string text;
  std::string plain;
  for (std::size_t i = 0; i < depth; ++i) {
    const std::string anchor = "&n" + std::to_string(i);
    const std::string indent(2 * (i + 1), ' ');
    text += "- " + anchor + "\n" + indent;
    plain += "- " + std::string(anchor.size(), ' ') + "\n" + indent;
  }
  text += std::string(scalarBytes, 'x') + "\n";
  plain += std::string(scalarBytes, 'x') + "\n";
  return {"nested anchors", text, plain, 0};
}

}  // namespace korvel::testing
