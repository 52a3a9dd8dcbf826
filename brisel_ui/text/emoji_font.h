#pragma once

#include <QRegularExpression>
#include <QString>

#include "brisel_ui/core/scope.h"

namespace brisel {

// Where text shows emoji in a family of their own: every match of `pattern` is drawn in
// `fontFamily`, the rest in the text's style. `mayMatch`, when given, is a cheap test that
// answers true for every text that holds a match: a text it turns down is not searched, and
// most texts hold no emoji.
struct EmojiFontData {
  QString fontFamily;
  QRegularExpression pattern;
  bool (*mayMatch)(QStringView text) = nullptr;

  friend bool operator==(const EmojiFontData&, const EmojiFontData&) = default;
};

// Readers refresh when the family or the pattern changes. `maybeOf` gives null without a
// scope: text is then drawn in one run.
class EmojiFont final : public InheritedValue<EmojiFont, EmojiFontData> {
 public:
  using InheritedValue::InheritedValue;
};

}  // namespace brisel
