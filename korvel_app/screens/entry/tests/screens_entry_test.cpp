// Every entry page matches its reference picture, light and dark.

#include <gtest/gtest.h>

#include <ostream>

#include "brisel_ui/testing/screenshot.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {
namespace {

struct Case {
  EntryPage page;
  bool dark;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << entryPageId(c.page).toStdString() << (c.dark ? ", dark" : ", light");
}

class EntryPages : public ::testing::TestWithParam<Case> {};

QString referenceOf(const Case& c) {
  return QStringLiteral(KORVEL_SOURCE_DIR "/korvel_app/screens/entry/tests/data/") + entryPageId(c.page) +
         (c.dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"));
}

TEST_P(EntryPages, MatchTheirReferences) {
  const Case c = GetParam();
  const QImage image = renderEntryPage(c.page, c.dark);
  const QString reference = referenceOf(c);
  if (qEnvironmentVariableIsSet("KORVEL_WRITE_REFERENCES")) {
    ASSERT_TRUE(brisel::screenshot::writePng(image, reference));
    return;
  }
  const brisel::screenshot::Verdict verdict = brisel::screenshot::checkAgainstReference(image, reference);
  EXPECT_TRUE(verdict.matches) << verdict.message.toStdString() << "\nredraw: KORVEL_WRITE_REFERENCES=1, or korvel_screens --render "
                               << reference.toStdString() << " --page " << entryPageId(c.page).toStdString()
                               << (c.dark ? " --dark" : "");
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (const QString& id : entryPageIds())
    for (bool dark : {false, true}) cases.push_back({*entryPageNamed(id), dark});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Screenshots, EntryPages, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           QString name = entryPageId(info.param.page).replace(QLatin1Char('-'), QLatin1Char('_'));
                           return (name + (info.param.dark ? QStringLiteral("_dark") : QStringLiteral("_light"))).toStdString();
                         });

}  // namespace
}  // namespace korvel::screens::entry
