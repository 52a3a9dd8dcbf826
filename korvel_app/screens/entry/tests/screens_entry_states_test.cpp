// What a few application pages say, as a user reads them: the rule editors' field names, the
// empty lists' titles, one expiry date for one subscription, the intranet address from the
// fixture, and a profile editor that closes without a failure in the log.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <ostream>

#include "brisel_ui/app/app.h"
#include "brisel_ui/tests/gallery/drawn_text.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {
namespace {

QStringList shownTexts(EntryPage page) {
  ShownEntryPage shown(page, false);
  shown.render();
  QStringList texts;
  for (const brisel::test::DrawnText& text : brisel::test::recordDrawnText(shown.root()))
    if (text.widget && text.widget->isVisible() && brisel::test::isShown(text)) texts << text.text;
  return texts;
}

// A rule's fields are its type and its policy, in the custom profile's editor and in the form
// of the added rules alike.
TEST(EntryStates, TheRuleEditorsNameTheRulesTypeAndPolicy) {
  for (const EntryPage page : {EntryPage::customRuleEditor, EntryPage::ruleFormError}) {
    SCOPED_TRACE(entryPageId(page).toStdString());
    const QStringList texts = shownTexts(page);
    EXPECT_TRUE(texts.contains(QStringLiteral("Rule type"))) << texts.join(u" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Policy"))) << texts.join(u" | ").toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Proxy type")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Split strategy")));
  }
}

// Each empty list says so in its own words, not through one pattern over a capitalised title.
TEST(EntryStates, EmptyListsSayItInTheirOwnWords) {
  struct Case {
    EntryPage page;
    const char* title;
  };
  for (const Case& c : {Case{EntryPage::profilesEmpty, "No profiles yet"},
                        Case{EntryPage::addedRulesEmpty, "No rules yet"},
                        Case{EntryPage::dashboard, "No proxy groups yet"},
                        Case{EntryPage::iconSetsEmpty, "No icon sets yet"},
                        Case{EntryPage::ruleProvidersEmpty, "No rule providers yet"},
                        Case{EntryPage::filtersEmpty, "No filters yet"},
                        Case{EntryPage::scriptsEmpty, "No scripts yet"},
                        Case{EntryPage::customProxiesEmpty, "No proxies yet"}}) {
    SCOPED_TRACE(entryPageId(c.page).toStdString());
    const QStringList texts = shownTexts(c.page);
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.title))) << texts.join(u" | ").toStdString();
    static const QRegularExpression kPattern(QStringLiteral("^No [A-Z][a-z].* yet$"));
    for (const QString& text : texts) EXPECT_FALSE(kPattern.match(text).hasMatch()) << text.toStdString();
  }
}

// The subscription's page names its one expiry date wherever it shows it.
TEST(EntryStates, TheSubscriptionPageNamesOneExpiryDate) {
  static const QRegularExpression kDate(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  QSet<QString> dates;
  for (const QString& text : shownTexts(EntryPage::subscriptionViews))
    if (kDate.match(text).hasMatch()) dates.insert(text);
  EXPECT_EQ(dates.size(), 1) << QStringList(dates.begin(), dates.end()).join(u", ").toStdString();
}

// The intranet IP card shows the address the fixture gives, not its loading bar.
TEST(EntryStates, TheIntranetIpCardShowsTheFixturesAddress) {
  for (const EntryPage page : {EntryPage::home, EntryPage::dashboard}) {
    SCOPED_TRACE(entryPageId(page).toStdString());
    EXPECT_TRUE(shownTexts(page).contains(QStringLiteral("192.168.1.20")));
  }
}

// Closing the profile editor applies the profile, as the application does, through a build
// the fixture has; an empty callable failed it with bad_function_call.
TEST(EntryStates, ClosingTheProfileEditorCallsNoEmptyCallable) {
  for (const EntryPage page : {EntryPage::editProfileFile, EntryPage::editProfileError}) {
    SCOPED_TRACE(entryPageId(page).toStdString());
    common::testing::LogCapture log;
    {
      ShownEntryPage shown(page, false);
      shown.render();
    }
    settleEntry(300);
    const auto lines = log.lines();
    for (const auto& line : lines) EXPECT_EQ(line.text.find("bad_function_call"), std::string::npos) << line.text;
  }
}

}  // namespace
}  // namespace korvel::screens::entry
