#include "codeloom/editor_theme.h"

#include <QFont>

namespace korvel::codeloom {

namespace {

// One class of a published theme: its colour and decoration.
struct ThemeEntry {
  const char* className;
  QRgb color;
  bool italic = false;
  bool bold = false;
  bool underline = false;
};

// The class colours of the two one-themes (dark and light), as they publish them.
struct OneThemeColours {
  QRgb foreground, background, comment, keyword, name, literal, string, number, title, builtIn;
};
constexpr OneThemeColours kOneDark{0xABB2BF, 0x282C34, 0x5C6370, 0xC678DD, 0xE06C75,
                                   0x56B6C2, 0x98C379, 0xD19A66, 0x61AEEE, 0xE6C07B};
constexpr OneThemeColours kOneLight{0x383A42, 0xFAFAFA, 0xA0A1A7, 0xA626A4, 0xE45649,
                                    0x0184BB, 0x50A14F, 0x986801, 0x4078F2, 0xC18401};

std::vector<ThemeEntry> oneThemeEntries(const OneThemeColours& c) {
  return {
      {"comment", c.comment, true},       {"quote", c.comment, true},
      {"doctag", c.keyword},              {"keyword", c.keyword},
      {"formula", c.keyword},             {"section", c.name},
      {"name", c.name},                   {"selector-tag", c.name},
      {"deletion", c.name},               {"subst", c.name},
      {"literal", c.literal},             {"string", c.string},
      {"regexp", c.string},               {"addition", c.string},
      {"attribute", c.string},            {"meta-string", c.string},
      {"attr", c.number},                 {"variable", c.number},
      {"template-variable", c.number},    {"type", c.number},
      {"selector-class", c.number},       {"selector-attr", c.number},
      {"selector-pseudo", c.number},      {"number", c.number},
      {"symbol", c.title},                {"bullet", c.title},
      {"link", c.title, false, false, true}, {"meta", c.title},
      {"selector-id", c.title},           {"title", c.title},
      {"built_in", c.builtIn},            {"title.class_", c.builtIn},
      {"emphasis", c.foreground, true},   {"strong", c.foreground, false, true},
  };
}

SyntaxTheme oneTheme(const OneThemeColours& colours) {
  SyntaxTheme theme;
  TextStyle root;
  root.color = QColor(colours.foreground);
  root.backgroundColor = QColor(colours.background);
  theme.emplace(QStringLiteral("root"), root);
  for (const ThemeEntry& entry : oneThemeEntries(colours)) {
    TextStyle style;
    // Emphasis and strong keep the text's colour.
    if (entry.color != colours.foreground) style.color = QColor(entry.color);
    if (entry.italic) style.italic = true;
    if (entry.bold) style.fontWeight = QFont::Bold;
    style.underline = entry.underline;
    theme.emplace(QString::fromLatin1(entry.className), style);
  }
  return theme;
}

// `to` takes the style of `from` when the theme has one.
void remap(SyntaxTheme& theme, const char* to, const char* from) {
  const auto source = theme.find(QString::fromLatin1(from));
  if (source != theme.end()) theme.insert_or_assign(QString::fromLatin1(to), TextStyle(source->second));
}

}  // namespace

SyntaxTheme editorThemeMap(bool dark, bool json, QColor onSurface, QColor surface) {
  SyntaxTheme theme = oneTheme(dark ? kOneDark : kOneLight);
  // Our lexers' class names, styled as the names the themes know.
  remap(theme, "attr", "name");
  remap(theme, "property", "name");
  remap(theme, "title.function", "title");
  remap(theme, "title.class", "title.class_");
  remap(theme, "title.class.inherited", "title.class_");
  remap(theme, "variable.language", "built_in");
  if (json) remap(theme, "keyword", "literal");
  TextStyle& root = theme[QStringLiteral("root")];
  if (onSurface.isValid()) root.color = onSurface;
  if (surface.isValid()) root.backgroundColor = surface;
  return theme;
}

}  // namespace korvel::codeloom
