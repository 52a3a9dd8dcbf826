#include "korvel_app/screens/components/form/filter_regex_text.h"

#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/form/rule_item.h"

namespace korvel::screens::form {

FilterRegexText::FilterRegexText(const QString& pattern, QWidget* parent) : brisel::StyledText(pattern, parent) {
  setAppStyle(brisel::AppTextStyle::footnote);
  setFontFamily(kRuleFontFamily);
  setMaxLines(2);
  _colorWatcher = new brisel::ScopeWatcher(
      this, [this] { setColor(brisel::Theme::dataOf(*_colorWatcher)->colorScheme().tertiary); });
  _colorWatcher->refreshNow();
}

}  // namespace korvel::screens::form
