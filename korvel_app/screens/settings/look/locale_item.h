#pragma once

// The language row: one of the languages the application ships, or the system's choice.

#include <QLocale>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/screens/components/config_item.h"

namespace korvel::screens {

// One option of the language row: the locale it stands for (none: the system's) and the text
// stored for it. Options are equal when their locales are.
struct LocaleChoice {
  std::optional<QLocale> locale;
  std::optional<std::string> text;
  friend bool operator==(const LocaleChoice& a, const LocaleChoice& b) { return a.locale == b.locale; }
};

// The stored text parsed: none stays none, as does a text that is no locale.
LocaleChoice localeChoiceOf(const std::optional<std::string>& text);
// "Default", then English, Spanish, French, Japanese, Korean, Russian and Simplified Chinese.
const std::vector<LocaleChoice>& localeChoices();
// The name of a shipped language in that language itself, whatever language is loaded; any
// other locale's stored text as it stands.
QString localeLabel(const std::string& text);

namespace detail {

// "Language": the options menu over the choices, the current one marked; a choice is stored
// as its text in the application settings.
class LocaleItem final : public ConfigRowHost {
 public:
  explicit LocaleItem(container::ProviderContainer& container);
};

}  // namespace detail

}  // namespace korvel::screens
