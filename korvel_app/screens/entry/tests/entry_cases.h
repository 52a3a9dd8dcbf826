#pragma once

// The cases of the tests over every entry page: each page, light and dark.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

struct EntryCase {
  EntryPage page;
  bool dark;
};

inline void PrintTo(const EntryCase& c, std::ostream* out) {
  *out << entryPageId(c.page).toStdString() << (c.dark ? ", dark" : ", light");
}

inline std::vector<EntryCase> allEntryCases() {
  std::vector<EntryCase> cases;
  for (const QString& id : entryPageIds())
    for (bool dark : {false, true}) cases.push_back({*entryPageNamed(id), dark});
  return cases;
}

inline std::string entryCaseName(const ::testing::TestParamInfo<EntryCase>& info) {
  QString name = entryPageId(info.param.page).replace(QLatin1Char('-'), QLatin1Char('_'));
  return (name + (info.param.dark ? QStringLiteral("_dark") : QStringLiteral("_light"))).toStdString();
}

}  // namespace korvel::screens::entry
