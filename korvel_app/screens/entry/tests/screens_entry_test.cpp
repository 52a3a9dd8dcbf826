// Every entry page matches its reference picture, light and dark.

#include <gtest/gtest.h>

#include <ostream>

#include "brisel_ui/testing/screenshot.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/entry/tests/entry_cases.h"

namespace korvel::screens::entry {
namespace {

class EntryPages : public ::testing::TestWithParam<EntryCase> {};

QString referenceOf(const EntryCase& c) {
  return QStringLiteral(KORVEL_SOURCE_DIR "/korvel_app/screens/entry/tests/data/") + entryPageId(c.page) +
         (c.dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"));
}

TEST_P(EntryPages, MatchTheirReferences) {
  const EntryCase c = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Screenshots, EntryPages, ::testing::ValuesIn(allEntryCases()), entryCaseName);

}  // namespace
}  // namespace korvel::screens::entry
