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

using korvel::common::EntryTips;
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

}  // namespace
