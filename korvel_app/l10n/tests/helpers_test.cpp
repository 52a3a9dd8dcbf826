#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "korvel_app/l10n/catalogue_helpers.h"
#include "korvel_app/l10n/custom_profile_helpers.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/l10n/update_notes.h"
#include "korvel_app/models/format_error.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/rule.h"

namespace korvel::l10n {
namespace {

class Helpers : public ::testing::Test {
 protected:
  void SetUp() override { AppLocalizations::load("en"); }
};

std::string formatErrorOf(std::string_view text) {
  try {
    readIconSetDocument(text);
  } catch (const models::FormatError& e) {
    return e.what();
  }
  return "no error";
}

TEST_F(Helpers, IconSetDocuments) {
  const auto doc = readIconSetDocument(R"({"name": " Flags ", "icons": [
      {"url": "https://example.com/icons/us.png", "name": " USA "},
      {"url": "https://example.com/icons/us.png", "name": "again"},
      {"url": "HTTPS://example.com/icons/US.png"},
      {"url": "https://example.com/icons/de/"},
      {"url": "ftp://example.com/x.png"},
      {"url": "https:///nohost.png"},
      {"url": 3}, "text",
      {"url": "http://example.com/a%20b.png", "name": "  "}]})");
  EXPECT_EQ(doc.name, "Flags");
  std::vector<std::pair<std::string, std::string>> icons;
  for (const auto& icon : doc.icons) icons.emplace_back(icon.name, icon.url);
  EXPECT_EQ(icons, (std::vector<std::pair<std::string, std::string>>{
                       {"USA", "https://example.com/icons/us.png"},
                       {"US.png", "HTTPS://example.com/icons/US.png"},
                       {"de", "https://example.com/icons/de/"},
                       {"a b.png", "http://example.com/a%20b.png"}}));
  EXPECT_EQ(formatErrorOf(R"({"icons": [{"url": "ftp://example.com/a.png"}]})"), "An icon set without icons");
  EXPECT_EQ(formatErrorOf(R"({"icons": {"url": "https://example.com/a.png"}})"), "Not an icon set");
  EXPECT_EQ(formatErrorOf("[1]"), "Not an icon set");
  EXPECT_NE(formatErrorOf("not json"), "no error");
}

TEST_F(Helpers, RuleIssues) {
  struct Case {
    const char* line;
    std::optional<const char*> issue;
  };
  const Case cases[] = {
      {"MATCH,DIRECT", std::nullopt},
      {"DOMAIN,example.com,DIRECT", std::nullopt},
      {"DOMAIN,example.com", "Policy cannot be empty"},
      {"RULE-SET", "Rule set cannot be empty"},
      {"SUB-RULE,(DOMAIN,a.com),inner", "inner is an invalid SUB_RULE"},
      {"NETWORK,icmp,DIRECT", "Only tcp or udp is supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto issue = ruleIssueText(models::Rule::parse(c.line));
    ASSERT_EQ(issue.has_value(), c.issue.has_value()) << (issue ? issue->toStdString() : "");
    if (issue) {
      EXPECT_EQ(*issue, QString::fromUtf8(*c.issue));
    }
  }
}

TEST_F(Helpers, RequiredProxyOptions) {
  EXPECT_EQ(requiredProxyOptions("hysteria2"), std::set<std::string>{"server"});
  EXPECT_EQ(requiredProxyOptions("tuic"), (std::set<std::string>{"server", "port"}));
  EXPECT_TRUE(requiredProxyOptions("Trojan").empty());
  EXPECT_TRUE(requiredProxyOptions("").empty());
}

TEST_F(Helpers, ReplacedShareLinksKeepWhatTheUserAdded) {
  using nlohmann::json;
  const json previous = json::parse(R"({"type": "vmess", "server": "a", "port": 1, "ws-opts": {"path": "/"}})");
  const json current = json::parse(
      R"({"type": "vmess", "server": "edited", "port": 1, "udp": true, "ws-opts": {"path": "/", "headers": {"Host": "h"}}})");
  const json parsed = json::parse(R"({"type": "vmess", "server": "b", "port": 2, "ws-opts": {"path": "/new"}})");
  EXPECT_EQ(rebaseParsedProxy(parsed, previous, current),
            json::parse(R"({"type": "vmess", "server": "b", "port": 2, "udp": true,
                            "ws-opts": {"path": "/new", "headers": {"Host": "h"}}})"));
  const json trojan = json::parse(R"({"type": "trojan", "server": "c", "port": 3, "password": "p"})");
  EXPECT_EQ(rebaseParsedProxy(trojan, previous, current), trojan);
  EXPECT_EQ(rebaseParsedProxy(parsed, std::nullopt, current), parsed);
}

TEST_F(Helpers, ReleaseNotes) {
  using Span = ReleaseNoteSpan;
  const std::string bullets = "Intro\n- first\n\t-  second  \n-missing space\n";
  const auto plain = releaseNotesText(QStringLiteral("v1.2"), bullets);
  ASSERT_EQ(plain.size(), 4u);
  EXPECT_EQ(plain[0], (Span{.text = QStringLiteral("v1.2 \n"), .style = Span::Style::title2}));
  EXPECT_EQ(plain[1].text, "\n");
  EXPECT_EQ(plain[3].text, "- second \n");
  EXPECT_EQ(releaseNotesText(QStringLiteral("v1"), std::nullopt).size(), 2u);

  const std::string structured =
      "<!-- korvel:changelog:json\n"
      R"({"schemaVersion": 2, "versions": [{"version": "1.2.0", "tag": "v1.2", "groups": [)"
      R"({"type": "feat", "entries": [{"id": "a", "text": "Dark mode"}]},)"
      R"({"type": "chore", "entries": [{"id": "b", "text": "hidden"}]},)"
      R"({"type": "fix", "entries": []},)"
      R"({"type": "breaking", "entries": [{"id": "c", "text": "Old files go"}]}]}]})"
      "\n-->\n- bullet\n";
  const auto spans = releaseNotesText(QStringLiteral("v1.2"), structured);
  ASSERT_EQ(spans.size(), 5u);
  EXPECT_EQ(spans[1], (Span{.text = QStringLiteral("\nNew features\n"), .emphasized = true, .colour = Span::Colour::primary}));
  EXPECT_EQ(spans[2].text, QStringLiteral("• Dark mode\n"));
  EXPECT_EQ(spans[3].colour, Span::Colour::error);
  EXPECT_EQ(spans[3].text, QStringLiteral("\nBreaking changes\n"));
}

TEST_F(Helpers, DisclaimerByEnvironment) {
  struct Case {
    const char* value;
    bool accepted;
  };
  for (const Case& c : {Case{"1", true}, Case{" 1", false}, Case{"1 ", false}, Case{"yes", false}, Case{"", false}}) {
    qputenv("KORVEL_ACCEPT_DISCLAIMER", c.value);
    EXPECT_EQ(disclaimerAcceptedByEnvironment(), c.accepted) << '"' << c.value << '"';
  }
  qunsetenv("KORVEL_ACCEPT_DISCLAIMER");
  EXPECT_FALSE(disclaimerAcceptedByEnvironment());
}

TEST_F(Helpers, TrayIconPaths) {
  struct Case {
    bool running, monochrome, safeMode, tun;
    const char* path;
  };
  const Case cases[] = {
      {true, false, false, false, "assets/images/tray/unix/status_2.png"},
      {true, false, false, true, "assets/images/tray/unix/status_3.png"},
      {false, false, false, true, "assets/images/tray/unix/status_1.png"},
      {true, true, false, true, "assets/images/tray/macos/status_1.png"},
      {true, false, true, true, "assets/images/tray/unix/status_4.png"},
      {false, true, true, false, "assets/images/tray/macos/status_4.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(trayIconPath(c.running, c.monochrome, c.safeMode, c.tun), c.path);
}

}  // namespace
}  // namespace korvel::l10n
