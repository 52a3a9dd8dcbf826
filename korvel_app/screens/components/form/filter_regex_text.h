#pragma once

// A filter pattern (of a group member or a provider filter) as the user typed it: footnote
// text in the monospace face and the scheme's tertiary colour, on at most two lines.

#include <QString>

#include "brisel_ui/controls/card.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::screens::form {

class FilterRegexText final : public brisel::StyledText {
 public:
  explicit FilterRegexText(const QString& pattern, QWidget* parent = nullptr);

 private:
  brisel::ScopeWatcher* _colorWatcher;
};

}  // namespace korvel::screens::form
