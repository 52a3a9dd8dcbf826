#include "korvel_app/l10n/labels.h"

#include <gtest/gtest.h>

#include "korvel_app/l10n/l10n.h"

namespace korvel::l10n {
namespace {

using namespace models;

class Labels : public ::testing::Test {
 protected:
  void SetUp() override { AppLocalizations::load("en"); }
  void TearDown() override { AppLocalizations::load("en"); }
};

template <class E, class Fn>
void expectEveryValueLabelled(Fn fn) {
  for (E value : records::enumValues<E>()) {
    EXPECT_FALSE(fn(value).isEmpty()) << records::enumName(value);
  }
}

TEST_F(Labels, EveryEnumerationValueHasALabelInEveryLocale) {
  for (const char* locale : {"en", "zh_CN"}) {
    SCOPED_TRACE(locale);
    AppLocalizations::load(locale);
    expectEveryValueLabelled<PageLabel>([](auto v) { return label(v); });
    expectEveryValueLabelled<HotAction>([](auto v) { return label(v); });
    expectEveryValueLabelled<ProxyCardType>([](auto v) { return label(v); });
    expectEveryValueLabelled<ExtendType>([](auto v) { return label(v); });
    expectEveryValueLabelled<ServiceProbeStatus>([](auto v) { return label(v); });
    expectEveryValueLabelled<GroupOption>([](auto v) { return label(v); });
    expectEveryValueLabelled<GroupOption>([](auto v) { return section(v); });
    expectEveryValueLabelled<ProviderOption>([](auto v) { return label(v); });
    expectEveryValueLabelled<ProviderOption>([](auto v) { return section(v); });
    expectEveryValueLabelled<SnifferOverrideKey>([](auto v) { return sectionLabel(v); });
    expectEveryValueLabelled<Mode>([](auto v) { return outboundModeLabel(v); });
    for (ChangelogType type : records::enumValues<ChangelogType>()) {
      EXPECT_EQ(changelogHeading(type).has_value(), type != ChangelogType::unknown);
      if (auto heading = changelogHeading(type)) {
        EXPECT_FALSE(heading->isEmpty());
      }
    }
    // The protocol's name is not translated.
    EXPECT_EQ(label(ProviderOption::udp), "UDP");
  }
}

TEST_F(Labels, PageTitlesFollowTheLanguageWhenFetchedAgain) {
  const QString before = label(PageLabel::dashboard);
  EXPECT_EQ(before, "Dashboard");
  AppLocalizations::load("zh_CN");
  EXPECT_EQ(before, "Dashboard");  // a title fetched earlier stays as it was
  EXPECT_EQ(label(PageLabel::dashboard), QStringLiteral("仪表盘"));
  EXPECT_EQ(label(PageLabel::dns), QStringLiteral("DNS 查询"));
  // The order of the pages is their index.
  EXPECT_EQ(int(PageLabel::dashboard), 0);
  EXPECT_EQ(int(PageLabel::dns), 7);
}

TEST_F(Labels, TheHelpersPlaceTheNameInTheirMessage) {
  const AppLocalizations& t = currentAppLocalizations();
  EXPECT_EQ(t.nullTip(t.dnsQueries()), "No DNS queries yet");
  EXPECT_EQ(t.emptyTip("Label"), "Label cannot be empty");
  EXPECT_EQ(t.details("Proxy"), "Proxy details");
  EXPECT_EQ(t.existsTip("Name"), "Name already exists");
  AppLocalizations::load("zh_CN");
  EXPECT_EQ(t.nullTip("X"), QStringLiteral("暂无X"));
}

TEST_F(Labels, EnglishLabels) {
  struct Case {
    QString text;
    const char* expected;
  };
  const Case cases[] = {
      {label(PageLabel::dns), "DNS queries"},
      {label(PageLabel::profiles), "Profiles"},
      {label(HotAction::start), "Start/Stop"},
      {label(HotAction::copyEnv), "Copy environment variables"},
      {label(HotAction::exit), "Exit"},
      {label(ServiceProbeStatus::timeout), "Timeout"},
      {label(ServiceProbeStatus::failed), "Check failed"},
      {label(ServiceProbeStatus::unsupportedRegion), "Region not supported"},
      {label(GroupOption::lazy), "Test when used"},
      {section(GroupOption::lazy), "Health check"},
      {section(GroupOption::hidden), "Other"},
      {section(ProviderOption::additionalPrefix), "Name"},
      {section(ProviderOption::udp), "Connection"},
      {label(ProxyCardType::compact), "Compact"},
      {label(ExtendType::script), "Script"},
      {enabledLabel(false), "Disabled"},
      {dialerChoiceLabel(QString()), "None"},
      {dialerChoiceLabel(QStringLiteral(" ")), " "},
      {sectionLabel(SnifferOverrideKey::sniffQuic), "Protocols"},
      {sectionLabel(SnifferOverrideKey::skipDstAddress), "Options"},
      {kindLabel(QStringLiteral("url-rewrite")), "URL rewrite"},
      {kindLabel(QStringLiteral("URL-rewrite")), "URL-rewrite"},
      {kindLabel(QStringLiteral("reject")), "reject"},
      {targetLabel(QStringLiteral("MATCH")), "MATCH-TARGET"},
      {targetLabel(QStringLiteral("match")), "match"},
      {exchangeStatusText(200, true), "200"},
      {exchangeStatusText(0, true), "In progress"},
      {exchangeStatusText(0, false), ""},
      {urlFieldLabel(std::nullopt), "URL"},
      {urlFieldLabel(QStringLiteral("Icon URL")), "Icon URL"},
      {firstNonBlankOrIconSets(QStringLiteral(" "), QStringLiteral("  Emoji  "), QStringLiteral("file")), "Emoji"},
      {firstNonBlankOrIconSets(QString(), QStringLiteral("\t"), QStringLiteral(" ")), "Icon sets"},
      {*changelogHeading(ChangelogType::breaking), "Breaking changes"},
      {outboundModeLabel(Mode::rule), "Rule"},
      {outboundModeLabel(Mode::global), "Global"},
      {outboundModeLabel(Mode::direct), "Direct"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, QString::fromUtf8(c.expected));
}

TEST_F(Labels, LabelsFollowTheCurrentLocale) {
  AppLocalizations::load("zh_CN");
  EXPECT_EQ(label(HotAction::tun), QStringLiteral("虚拟网卡"));
  EXPECT_EQ(label(HotAction::start), QStringLiteral("启动/停止"));
  EXPECT_NE(dialerChoiceLabel(QString()), "None");
}

}  // namespace
}  // namespace korvel::l10n
