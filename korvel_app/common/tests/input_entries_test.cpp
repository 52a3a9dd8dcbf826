#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "korvel_app/common/input_entries.h"

namespace {

using korvel::common::describeInputIssues;
using korvel::common::EntryTips;
using korvel::common::InputIssue;
using korvel::common::InputIssueKind;
using korvel::common::MapEntry;
using korvel::common::normalizeEntryLine;
using korvel::common::parseInputEntries;
using korvel::common::parseMapEntries;
using korvel::common::parseMapEntry;
using korvel::common::parseUrlEntries;
using korvel::common::unquoteEntry;
using korvel::common::ParsedEntries;
using korvel::common::SingleEntryOptions;
using korvel::common::singleEntryValidator;
namespace detail = korvel::common::detail;

// A small stand-in for the form kit's parser: lines and commas, trimmed, too long is an issue.
ParsedEntries splitEntries(const std::string& text, std::optional<int> maxLength) {
  ParsedEntries parsed;
  for (const QString& line : QString::fromStdString(text).split(detail::lineSeparator())) {
    for (const QString& piece : line.split(detail::listSeparator())) {
      const QString value = piece.trimmed();
      if (value.isEmpty()) continue;
      if (maxLength && value.size() > *maxLength) {
        parsed.hasIssues = true;
      } else {
        parsed.values.push_back(value.toStdString());
      }
    }
  }
  return parsed;
}

EntryTips englishTips() {
  return EntryTips{
      .maxLengthTip = [](const std::string& label, int n) {
        return label + " must be at most " + std::to_string(n) + " characters";
      },
      .emptyTip = [](const std::string& label) { return label + " cannot be empty"; },
      .singleValueTip = [](const std::string& label) { return label + " must be a single item"; },
      .existsTip = [](const std::string& label) { return label + " already exists"; },
  };
}

SingleEntryOptions domainOptions(std::optional<std::string> editing) {
  return SingleEntryOptions{
      .label = "Domain",
      .tips = englishTips(),
      .items = {"a.com", "b.com"},
      .editing = std::move(editing),
      .itemMaxLength = 8,
      .itemValidator = [](const std::optional<std::string>& v) -> std::optional<std::string> {
        if (v && v->find('.') == std::string::npos) return "Domain is not valid";
        return std::nullopt;
      },
      .parse = splitEntries,
  };
}

struct ValidatorCase {
  const char* name;
  std::optional<std::string> editing;
  std::optional<std::string> text;
  std::optional<std::string> expected;
};
void PrintTo(const ValidatorCase& c, std::ostream* os) { *os << c.name; }

class SingleEntryValidator : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(SingleEntryValidator, AcceptsExactlyOneNewOrUnchangedEntry) {
  const ValidatorCase& c = GetParam();
  EXPECT_EQ(singleEntryValidator(domainOptions(c.editing))(c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    InputEntries, SingleEntryValidator,
    ::testing::Values(
        ValidatorCase{"NewEntry", std::nullopt, " c.com ", std::nullopt},
        ValidatorCase{"TwoEntries", std::nullopt, "a, b", "Domain must be a single item"},
        ValidatorCase{"TwoLines", std::nullopt, "c.com\r\nd.com", "Domain must be a single item"},
        ValidatorCase{"ExistingEntry", std::nullopt, "a.com", "Domain already exists"},
        ValidatorCase{"ExistingEntryWhileEditingAnother", "b.com", "a.com", "Domain already exists"},
        ValidatorCase{"UnchangedEditedEntry", "a.com", "a.com", std::nullopt},
        ValidatorCase{"Blank", std::nullopt, "  ,  ", "Domain cannot be empty"},
        ValidatorCase{"Absent", std::nullopt, std::nullopt, "Domain cannot be empty"},
        ValidatorCase{"TooLong", std::nullopt, "long-name.com", "Domain must be at most 8 characters"},
        ValidatorCase{"ItemValidatorDecides", std::nullopt, "local", "Domain is not valid"},
        ValidatorCase{"ItemValidatorAlsoForEditedEntry", "nodot", "nodot", "Domain is not valid"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SingleEntryValidator, WithoutItemValidatorANewEntryIsValid) {
  SingleEntryOptions options = domainOptions(std::nullopt);
  options.itemValidator = nullptr;
  EXPECT_EQ(singleEntryValidator(options)(std::string("local")), std::nullopt);
}

TEST(InputEntries, SeparatorsAndRuleKeywords) {
  EXPECT_EQ(QStringLiteral(u"a,b\uFF0Cc").split(detail::listSeparator()), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(QStringLiteral("a\r\nb\nc\r").split(detail::lineSeparator()), (QStringList{"a", "b", "c\r"}));
  EXPECT_EQ(QStringLiteral(u"a \t\u3000b").split(detail::whitespaces()), (QStringList{"a", "b"}));

  EXPECT_EQ(detail::ruleTypes().size(), 37);
  for (const char* keyword : {"DOMAIN", "DOMAIN-SUFFIX", "IP-CIDR6", "PROCESS-NAME-WILDCARD", "SUB-RULE", "MATCH"}) {
    EXPECT_TRUE(detail::ruleTypes().contains(QString::fromLatin1(keyword))) << keyword;
  }
  EXPECT_FALSE(detail::ruleTypes().contains(QStringLiteral("domain")));
  EXPECT_FALSE(detail::ruleTypes().contains(QStringLiteral("FINAL")));
}

// ---- the form kit's parsers ----

using Values = std::vector<std::string>;
using Issues = std::vector<InputIssue>;

TEST(InputEntries, LinesAreCleanedBeforeQuotesGo) {
  EXPECT_EQ(normalizeEntryLine("  - 'a',  "), "'a'");
  EXPECT_EQ(normalizeEntryLine("\uFEFF a \u3000"), "a");
  EXPECT_EQ(normalizeEntryLine("-a,"), "-a");
  EXPECT_EQ(unquoteEntry("' a '"), "a");
  EXPECT_EQ(unquoteEntry("\"a'"), "\"a'");
  EXPECT_EQ(unquoteEntry("'"), "'");
  EXPECT_EQ(unquoteEntry("\"\"x\"\""), "\"x\"");  // one pair only
}

struct ListCase {
  const char* name;
  const char* text;
  std::optional<int> maxLength;
  Values values;
  Issues issues;
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListEntries : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListEntries, SplitCleanAndReport) {
  const ListCase& c = GetParam();
  const auto parsed = parseInputEntries(c.text, {.maxLength = c.maxLength});
  EXPECT_EQ(parsed.values, c.values);
  EXPECT_EQ(parsed.issues, c.issues);
  EXPECT_EQ(parsed.skippedExisting, 0);
}

INSTANTIATE_TEST_SUITE_P(
    InputEntries, ListEntries,
    ::testing::Values(
        ListCase{"Empty", "", std::nullopt, {}, {}},
        ListCase{"BlankLines", " \n\r\n\t", std::nullopt, {}, {}},
        ListCase{"BothCommas", "a, b\uFF0Cc", std::nullopt, {"a", "b", "c"}, {}},
        ListCase{"MarkerQuotesAndTrailingComma", "- 'a',", std::nullopt, {"a"}, {}},
        ListCase{"RuleLineInLowerCase", "domain-suffix,example.com,DIRECT", std::nullopt,
                 {"domain-suffix,example.com,DIRECT"}, {}},
        ListCase{"PlainWordsWithAComma", "alpha,beta", std::nullopt, {"alpha", "beta"}, {}},
        ListCase{"TooLong", "abcd, ab", 3, {"ab"}, {{1, "abcd", InputIssueKind::valueTooLong}}},
        ListCase{"RepeatsDroppedCaseKept", "a\na\nA", std::nullopt, {"a", "A"}, {}},
        ListCase{"LinesCountBlankOnes", "a\n\nb\nc\nlonger", 3, {"a", "b", "c"},
                 {{5, "longer", InputIssueKind::valueTooLong}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputEntries, ValidityAndExistingEntries) {
  const auto parsed = parseInputEntries("a.com, bad, b.com\na.com, c.com", {
                                            .isValid = [](const std::string& v) { return v.find('.') != std::string::npos; },
                                            .existing = {"b.com"},
                                        });
  EXPECT_EQ(parsed.values, (Values{"a.com", "c.com"}));
  EXPECT_EQ(parsed.skippedExisting, 1);
  EXPECT_EQ(parsed.issues, (Issues{{1, "bad", InputIssueKind::invalidValue}}));
}

TEST(InputEntries, MapLinesGiveOnePairWhateverTheSeparator) {
  for (const char* line : {"k=v", "k v", "k: v", "k : v", "\"k\" = 'v'", "k = v", "k\tv"}) {
    EXPECT_EQ(parseMapEntry(line), (MapEntry{"k", "v"})) << line;
  }
  for (const char* line : {"k:v", "k=", "k", "=v", "k ="}) EXPECT_EQ(parseMapEntry(line), std::nullopt) << line;
  EXPECT_EQ(parseMapEntry("k :v"), (MapEntry{"k", ":v"}));
  EXPECT_EQ(parseMapEntry("Accept text/html, */*"), (MapEntry{"Accept", "text/html, */*"}));
}

TEST(InputEntries, MapEntriesReportAndKeepTheFirstKey) {
  const std::string longKey(5, 'k');
  const auto parsed = parseMapEntries("Host a\nhost b\nk:v\n\n" + longKey + " v\nx " + std::string(9, 'v') + "\n- y: 1,",
                                      {.ignoreKeyCase = true, .maxKeyLength = 4, .maxValueLength = 8, .existing = {"Y"}});
  EXPECT_EQ(parsed.values, (std::vector<MapEntry>{{"Host", "a"}}));
  EXPECT_EQ(parsed.skippedExisting, 1);
  EXPECT_EQ(parsed.issues, (Issues{{3, "k:v", InputIssueKind::missingValue},
                                  {5, longKey, InputIssueKind::keyTooLong},
                                  {6, std::string(9, 'v'), InputIssueKind::valueTooLong}}));

  const auto caseKept = parseMapEntries("Host a\nhost b");
  EXPECT_EQ(caseKept.values, (std::vector<MapEntry>{{"Host", "a"}, {"host", "b"}}));
}

TEST(InputEntries, UrlEntriesKeepShareLinksWhole) {
  const auto isUrl = [](const std::string& v) { return v.rfind("https://", 0) == 0 || v.rfind("ss://", 0) == 0; };
  const auto parsed = parseUrlEntries(
      "ss://YWVz@hk.example:8388#Hong Kong 01\nhttps://a.example/x https://b.example/y\n'https://a.example/x'\n"
      "ftp://c.example https://old.example",
      {"https://old.example"}, isUrl);
  EXPECT_EQ(parsed.values, (Values{"ss://YWVz@hk.example:8388#Hong Kong 01", "https://a.example/x", "https://b.example/y"}));
  EXPECT_EQ(parsed.skippedExisting, 1);
  EXPECT_EQ(parsed.issues, (Issues{{4, "ftp://c.example", InputIssueKind::invalidUrl}}));
}

TEST(InputEntries, TheSummaryNamesTheFirstThreeIssues) {
  const auto message = [](const InputIssue& issue) { return issue.text + " is too long"; };
  EXPECT_EQ(describeInputIssues({}, message), std::nullopt);
  const Issues four{{1, "a", InputIssueKind::valueTooLong},
                    {2, "b", InputIssueKind::valueTooLong},
                    {5, "c", InputIssueKind::valueTooLong},
                    {7, "d", InputIssueKind::valueTooLong}};
  EXPECT_EQ(describeInputIssues(four, message), "Line 1: a is too long\nLine 2: b is too long\nLine 5: c is too long");
  const auto german = [](std::string_view key, const std::vector<std::string>& args) -> std::optional<std::string> {
    if (key != "lineIssueTip") return std::nullopt;
    return "Zeile " + args[0] + ": " + args[1];
  };
  EXPECT_EQ(describeInputIssues({four[2]}, message, german), "Zeile 5: c is too long");
}

}  // namespace
