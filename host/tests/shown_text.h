#pragma once

// A text as the program shows it: the panel build speaks the panel's one language; the build
// without the panel (the day-one walk) speaks `locale`.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel_app/l10n/l10n.h"

namespace korvel::testing {

inline std::string shownText(std::string_view key, const std::vector<std::string>& arguments = {},
                             const std::string& locale = "zh_CN") {
  const std::string before = l10n::currentLocaleName();
  l10n::AppLocalizations::load(locale);
  const std::optional<std::string> text = l10n::appTextLookup()(key, arguments);
  l10n::AppLocalizations::load(before);
  EXPECT_TRUE(text) << key;
  return text.value_or(std::string(key));
}

}  // namespace korvel::testing
