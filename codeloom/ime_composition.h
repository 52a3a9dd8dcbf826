#pragma once

#include <cstdint>

#include <QString>

namespace korvel::codeloom {

// Text the input method is composing. It stays outside the document until committed; the view
// draws it at `offset`.
struct ImeComposition {
  std::int64_t offset = 0;  // characters; where the text would be inserted
  QString text;             // as the input method sends it
  std::int64_t cursor = 0;  // the input method's caret inside `text`, 0 … its length
  QString displayText;      // what the view shows
  bool operator==(const ImeComposition&) const = default;
};

}  // namespace korvel::codeloom
