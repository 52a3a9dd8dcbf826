#include "korvel_app/l10n/l10n.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <QDateTime>
#include <QLocale>
#include <memory>
#include <stdexcept>
#include <set>

#include "korvel_app/common/network_error.h"
#include "korvel_app/l10n/app_ui_localizations.h"
#include "korvel_app/l10n/current_text.h"
#include "korvel_app/l10n/intl/messages_all.h"
#include "korvel_app/l10n/relative_time.h"

namespace korvel::l10n {
namespace {

class L10n : public ::testing::Test {
 protected:
  void SetUp() override { AppLocalizations::load("en"); }
  void TearDown() override { AppLocalizations::load("en"); }
  static const AppLocalizations& l() { return currentAppLocalizations(); }
};

TEST_F(L10n, LocaleNamesSelectTheirTables) {
  struct Case {
    const char* name;
    const char* table;  // "" for none: the English defaults answer
    const char* actionStart;
  };
  const Case cases[] = {
      {"zh_CN", "zh_CN", "启动/停止"},     {"zh_Hans_CN", "zh_CN", "启动/停止"}, {"zh-CN", "zh_CN", "启动/停止"},
      {"zh-cn", "zh_CN", "启动/停止"},     {"zh", "", "Start/Stop"},            {"zh_TW", "", "Start/Stop"},
      {"zh_Hant_TW", "", "Start/Stop"},    {"en_US", "en", "Start/Stop"},       {"en", "en", "Start/Stop"},
      {"de", "", "Start/Stop"},            {"pt_BR", "", "Start/Stop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppLocalizations::load(c.name);
    EXPECT_EQ(currentTableName(), c.table);
    EXPECT_EQ(l().actionStart(), QString::fromUtf8(c.actionStart));
  }
}

TEST_F(L10n, LoadsFromTheToolkitsLocale) {
  AppLocalizations::load(QLocale(QLocale::Chinese, QLocale::China));
  EXPECT_EQ(currentTableName(), "zh_CN");
  AppLocalizations::load(QLocale(QLocale::Chinese, QLocale::Taiwan));
  EXPECT_EQ(currentTableName(), "");
  EXPECT_EQ(currentLocaleName(), "zh_TW");
  AppLocalizations::load(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(currentTableName(), "en");
}

TEST_F(L10n, VerificationTriesRelatedNamesInOrder) {
  struct Case {
    const char* name;
    std::set<std::string> accepted;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"zh_Hans_CN", {"zh_CN", "zh"}, "zh_CN"},
      {"zh-cn", {"zh_CN"}, "zh_CN"},
      {"en_US", {"en"}, "en"},
      // Legacy language codes, both ways.
      {"iw_IL", {"he"}, "he"},
      {"he", {"iw"}, "iw"},
      {"in_ID", {"id"}, "id"},
      {"tl", {"fil"}, "fil"},
      {"nb_NO", {"no"}, "no"},
      {"de_DE", {"fallback"}, "fallback"},
      {"de_DE", {}, std::nullopt},
      {"zh_cn", {"zh_cn", "zh_CN"}, "zh_cn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verifiedLocaleName(c.name, [&](std::string_view n) { return c.accepted.count(std::string(n)) > 0; }),
              c.expected);
  }
  // Availability compares exactly; verification around it finds the table.
  EXPECT_TRUE(messagesAvailableFor("zh_CN"));
  for (const char* name : {"zh", "zh_cn", "en_US"}) EXPECT_FALSE(messagesAvailableFor(name)) << name;
}

TEST_F(L10n, SupportedLocalesGoByTheirCanonicalLanguage) {
  for (const char* name : {"en", "en_GB", "EN_us", "zh", "zh_CN", "zh_TW", "zh-Hant-TW", "ru", "ja_JP", "ko", "es_MX",
                           "fr_CA"}) {
    EXPECT_TRUE(AppLocalizationDelegate::isSupported(name)) << name;
  }
  // "iw" and "iw_IL" read as Hebrew, which has no messages; "" and "x" name no language.
  for (const char* name : {"de", "pt", "pt_BR", "iw", "iw_IL", "he", "", "x"}) {
    EXPECT_FALSE(AppLocalizationDelegate::isSupported(name)) << name;
  }
  EXPECT_TRUE(AppLocalizationDelegate::isSupported(QLocale(QLocale::Chinese, QLocale::Taiwan)));
  EXPECT_FALSE(AppLocalizationDelegate::isSupported(QLocale(QLocale::Portuguese, QLocale::Brazil)));
  EXPECT_TRUE(isSupportedLocale("en_GB"));
}

TEST_F(L10n, LoadingTwiceOrWithoutATableKeepsWorking) {
  EXPECT_TRUE(initializeMessages("zh_CN"));
  EXPECT_TRUE(initializeMessages("zh_CN"));
  EXPECT_TRUE(initializeMessages("en_US"));
  EXPECT_FALSE(initializeMessages("zh_TW"));
  AppLocalizations::load("de");
  EXPECT_EQ(l().urlTip("Icon"), "Icon must be a URL");
}

TEST_F(L10n, AKeyTheTableLacksGivesTheEnglishTextWithItsArguments) {
  // A table with one message, "删除" followed by its argument.
  const MessageTable decoded = decodedTable("zh_CN", std::vector<EncodedMessage>{{1, u"删除\001" u"0"}});
  MessageTable partial("zh_CN");
  partial.messages.resize(kMessageCount);
  partial.messages[int(MessageKey::deleteTip)] = decoded.messages.front();
  const MessageArg icon[] = {QStringLiteral("icon")};
  EXPECT_EQ(lookupText(&partial, MessageKey::deleteTip, icon), QStringLiteral("删除icon"));
  EXPECT_EQ(lookupText(&partial, MessageKey::urlTip, icon), "icon must be a URL");
  EXPECT_EQ(lookupText(nullptr, MessageKey::urlTip, icon), "icon must be a URL");
}

TEST_F(L10n, ArgumentsAreInsertedAsGiven) {
  struct Case {
    const char* locale;
    QString text;
    const char* expected;
  };
  const Case cases[] = {
      {"en", l().deleteTip(QString()), "Are you sure you want to delete this ?"},
      {"en", l().urlTip(QStringLiteral("  Icon ")), "  Icon  must be a URL"},
      {"en", l().failedCount(1500), "1500 items failed. Tap to view"},
      {"en", l().customIssueDialerLoop("A", "B"), "A dials through B, which leads back to A, so the dial loops"},
      {"en", l().numberRangeTip("Port", 1, 65535), "Port must be between 1 and 65535"},
      {"en", l().delete_(), "Delete"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, QString::fromUtf8(c.expected));

  AppLocalizations::load("zh_CN");
  EXPECT_EQ(l().failedCount(1500), QStringLiteral("1500 项失败，点击查看"));
  EXPECT_EQ(l().invalidOfCount(3, 10), QStringLiteral("10 条中 3 条无效"));
  EXPECT_EQ(l().customIssueDialerLoop("A", "B"), QStringLiteral("A 经 B 拨号，而 B 又会回到 A，形成环路"));
  EXPECT_EQ(l().maxLengthTip("名称", 64), QStringLiteral("名称最多64个字符"));
  EXPECT_EQ(l().safeModeAppTitle("Vornix"), QStringLiteral("Vornix（安全模式）"));
}

TEST_F(L10n, TablesHoldEveryKeyInOrder) {
  for (const char* locale : {"en", "zh_CN"}) {
    const MessageTable* table = exactLocaleTable(locale);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->localeName, locale);
    ASSERT_EQ(table->messages.size(), std::size_t(kMessageCount));
    for (int i = 0; i < kMessageCount; ++i) {
      ASSERT_TRUE(table->messages[std::size_t(i)]) << keyInfo(MessageKey(i)).name;
      EXPECT_EQ(table->messages[std::size_t(i)]->arity, keyInfo(MessageKey(i)).arity);
    }
  }
  EXPECT_STREQ(keyInfo(MessageKey(0)).name, "about");
  EXPECT_STREQ(keyInfo(MessageKey(kMessageCount - 1)).name, "zhCN");
}

TEST_F(L10n, ChineseRowsThatFixTheVocabulary) {
  AppLocalizations::load("zh_CN");
  const std::pair<QString, const char*> rows[] = {
      {l().zhCN(), "中文简体"},
      {l().en(), "英语"},
      {l().stop(), "暂停"},
      {l().actionStart(), "启动/停止"},
      {l().tun(), "虚拟网卡"},
      {l().actionTun(), "虚拟网卡"},
      {l().profile(), "配置"},
      {l().profiles(), "配置"},
      {l().loading(), "加载中…"},
      {l().coreStatus(), "核心状态"},
      {l().disclaimerNoServiceStatement(),
       "本软件自身不提供任何代理服务器、节点、订阅、机场或网络接入服务，也不与任何此类服务的提供者存在合作、代理或担保关系。"},
      {l().customImportDroppedSubRules(1, "1"), "自定义配置不支持子规则，已丢弃 1 条 SUB-RULE 规则"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(text, QString::fromUtf8(expected));
  EXPECT_EQ(l().daysAgo(4), l().daysAgoShort(4));
}

TEST_F(L10n, EnglishPluralOnlyForExactlyOne) {
  EXPECT_EQ(l().customImportDroppedSubRules(1, "one"),
            "1 SUB-RULE rule was dropped, since custom profiles do not support sub-rules");
  EXPECT_EQ(l().customImportDroppedSubRules(3, "three"),
            "three SUB-RULE rules were dropped, since custom profiles do not support sub-rules");
  EXPECT_EQ(l().customIssuesSummary(1), "1 items have problems, and applying this profile may fail");
  EXPECT_EQ(l().loading(), QStringLiteral("Loading…"));
}

TEST_F(L10n, MultiLineTextsKeepTheirLineBreaks) {
  const QStringList lines = l().locationPermissionGuide("Korvel").split(u'\n');
  ASSERT_EQ(lines.size(), 5);
  EXPECT_TRUE(lines[2].contains(u"Korvel"));
  EXPECT_TRUE(lines[3].isEmpty());
}

// The category ICU gives a count in a language: what the messages must follow.
std::string icuCategory(const char* language, double count) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(language), status));
  std::string out;
  rules->select(count).toUTF8String(out);
  return out;
}

TEST_F(L10n, PluralFormsFollowTheLocalesCategories) {
  ASSERT_EQ(icuCategory("en", 1), "one");
  for (double n : {0.0, 2.0, 1.5}) ASSERT_EQ(icuCategory("en", n), "other") << n;
  for (double n : {0.0, 1.0, 2.0, 1.5}) ASSERT_EQ(icuCategory("zh", n), "other") << n;

  struct Case {
    double count;
    const char* en;
    const char* zh;
  };
  const Case yearsAgo[] = {
      {0, "0 years ago", "0 年前"}, {1, "1 year ago", "1 年前"}, {2, "2 years ago", "2 年前"},
      {1.5, "1.5 years ago", "1.5 年前"}, {1500, "1500 years ago", "1500 年前"}};
  const Case rulesCount[] = {
      {0, "shown rules", "shown 条规则"}, {1, "1 rule", "shown 条规则"}, {2, "shown rules", "shown 条规则"},
      {1.5, "shown rules", "shown 条规则"}};
  const Case yearsAgoShort[] = {{0, "0y ago", "0 年前"}, {1, "1y ago", "1 年前"}, {1.5, "1.5y ago", "1.5 年前"}};
  const Case expires[] = {{0, "Expires d, 0 days left", "d 到期，剩余 0 天"},
                          {1, "Expires d, 1 day left", "d 到期，剩余 1 天"},
                          {2, "Expires d, 2 days left", "d 到期，剩余 2 天"},
                          {1.5, "Expires d, 1.5 days left", "d 到期，剩余 1.5 天"},
                          {1500, "Expires d, 1500 days left", "d 到期，剩余 1500 天"}};
  for (const char* locale : {"en", "zh_CN"}) {
    SCOPED_TRACE(locale);
    AppLocalizations::load(locale);
    const bool en = std::string_view(locale) == "en";
    for (const auto& c : yearsAgo) EXPECT_EQ(l().yearsAgo(c.count), QString::fromUtf8(en ? c.en : c.zh)) << c.count;
    for (const auto& c : yearsAgoShort) {
      EXPECT_EQ(l().yearsAgoShort(c.count), QString::fromUtf8(en ? c.en : c.zh)) << c.count;
    }
    for (const auto& c : rulesCount) {
      EXPECT_EQ(l().rulesCount(c.count, "shown"), QString::fromUtf8(en ? c.en : c.zh)) << c.count;
    }
    for (const auto& c : expires) {
      EXPECT_EQ(l().profileExpiresIn("d", c.count), QString::fromUtf8(en ? c.en : c.zh)) << c.count;
    }
  }
}

TEST_F(L10n, EveryPluralMessageAnswersEveryCount) {
  for (const char* locale : {"en", "zh_CN", "de"}) {
    AppLocalizations::load(locale);
    for (int i = 0; i < kMessageCount; ++i) {
      const KeyInfo& info = keyInfo(MessageKey(i));
      if (info.pluralSelector < 0) continue;
      for (double count : {0.0, 1.0, 2.0, 1.5}) {
        std::vector<MessageArg> args(std::size_t(info.arity), MessageArg(QStringLiteral("x")));
        args[std::size_t(info.pluralSelector)] = MessageArg(count);
        EXPECT_FALSE(AppLocalizations::text(MessageKey(i), args).isEmpty()) << locale << " " << info.name << " " << count;
      }
    }
  }
}

TEST_F(L10n, TextLookupAnswersKnownKeysOfTheCurrentTable) {
  const common::TextLookup lookup = appTextLookup();
  AppLocalizations::load("zh_CN");
  EXPECT_EQ(lookup("lineIssueTip", {"3", "坏"}), std::optional<std::string>("第 3 行：坏"));
  EXPECT_EQ(lookup("rulesCount", {"1500", "1,500"}), std::optional<std::string>("1,500 条规则"));
  EXPECT_EQ(lookup("noSuchKey", {}), std::nullopt);
  EXPECT_EQ(lookup("lineIssueTip", {"3"}), std::nullopt);
  EXPECT_EQ(lookup("rulesCount", {"many", "many"}), std::nullopt);
  EXPECT_EQ(common::localizedText(lookup, "noSuchKey", {}, "English"), "English");
  AppLocalizations::load("de");
  EXPECT_EQ(lookup("lineIssueTip", {"3", "bad"}), std::nullopt);
}

// A file failure is told in the current language, never by the path it names.
TEST_F(L10n, AFileFailureIsToldInEveryLanguageWithoutItsPath) {
  const auto failure = std::make_exception_ptr(
      std::runtime_error("cannot read /home/me/.local/share/Vornix/profiles/17.yaml: No such file or directory"));
  const std::pair<const char*, const char*> cases[] = {
      {"en", "The file 17.yaml was not found"},    {"zh_CN", "找不到文件 17.yaml"},
      {"ja", "ファイル 17.yaml が見つかりません"},  {"ko", "17.yaml 파일을 찾을 수 없습니다"},
      {"es", "No se encontró el archivo 17.yaml"}, {"fr", "Le fichier 17.yaml est introuvable"},
      {"ru", "Файл 17.yaml не найден"}};
  for (const auto& [locale, shown] : cases) {
    AppLocalizations::load(locale);
    EXPECT_EQ(common::localizedErrorText(failure, appTextLookup()), shown) << locale;
  }
}

TEST_F(L10n, RelativeTimes) {
  const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
  struct Case {
    qint64 secondsAgo;
    bool compact;
    const char* expected;
  };
  const qint64 day = 86400;
  const Case cases[] = {
      {59, false, "Just now"},          {60, false, "1 minute ago"},     {60, true, "1m ago"},
      {3600 * 5, false, "5 hours ago"}, {29 * day, false, "29 days ago"}, {30 * day, false, "1 month ago"},
      {364 * day, false, "12 months ago"}, {365 * day, false, "1 year ago"}, {730 * day, false, "2 years ago"},
      {730 * day, true, "2y ago"},      {-120, false, "Just now"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(relativeTimeText(now.addSecs(-c.secondsAgo), now, c.compact), c.expected) << c.secondsAgo;
  }
  EXPECT_EQ(relativeTimeText(QDateTime::fromSecsSinceEpoch(0, Qt::UTC), now, false), "Unknown");
  AppLocalizations::load("zh_CN");
  EXPECT_EQ(relativeTimeText(now.addSecs(-3 * day), now, false), relativeTimeText(now.addSecs(-3 * day), now, true));
  EXPECT_EQ(relativeTimeText(now.addSecs(-3 * day), now, false), QStringLiteral("3 天前"));
}

TEST_F(L10n, KitTextsComeFromTheCatalogue) {
  const AppUiLocalizations app(l());
  const brisel::EnglishUiLocalizations english;
  using Member = QString (brisel::UiLocalizations::*)() const;
  const Member members[] = {
      &brisel::UiLocalizations::close,        &brisel::UiLocalizations::more,
      &brisel::UiLocalizations::select,       &brisel::UiLocalizations::selectAll,
      &brisel::UiLocalizations::cut,          &brisel::UiLocalizations::copy,
      &brisel::UiLocalizations::paste,        &brisel::UiLocalizations::cancel,
      &brisel::UiLocalizations::back,         &brisel::UiLocalizations::search,
      &brisel::UiLocalizations::sort,         &brisel::UiLocalizations::clearSearch,
      &brisel::UiLocalizations::noSearchResults, &brisel::UiLocalizations::showMore,
      &brisel::UiLocalizations::showLess,     &brisel::UiLocalizations::hidePassword,
      &brisel::UiLocalizations::showPassword, &brisel::UiLocalizations::submit,
      &brisel::UiLocalizations::reset,        &brisel::UiLocalizations::dialog,
  };
  for (Member m : members) EXPECT_EQ((app.*m)(), (english.*m)());
  AppLocalizations::load("zh_CN");
  for (Member m : members) EXPECT_NE((app.*m)(), (english.*m)());
}

// A text the catalogue made is made again in the current language, whichever language made
// it; a text of the same wording from anywhere else is none of the catalogue's.
TEST_F(L10n, ACatalogueTextIsMadeAgainInTheCurrentLanguage) {
  const QString start = l().actionStart();
  const QString tip = l().nullTip(l().httpRequests());
  const QString count = l().itemsCount(3);
  const QString typed = QString::fromUtf8("Start/Stop");
  AppLocalizations::load("zh_CN");
  struct Case {
    QString shown;
    std::optional<QString> current;
  };
  const Case cases[] = {
      {start, QStringLiteral("启动/停止")},
      {tip, QStringLiteral("暂无HTTP 请求")},  // its argument follows too
      {count, QStringLiteral("3 项")},
      {typed, std::nullopt},
      {start + QStringLiteral(" "), std::nullopt},
      {start.left(5), std::nullopt},
      {QString(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(currentTextOf(c.shown), c.current) << c.shown.toStdString();
  // And back from what Chinese made, and from the English a locale without a table shows.
  const QString chineseStart = *currentTextOf(start);
  const QString chineseCount = *currentTextOf(count);
  AppLocalizations::load("de");
  const QString german = l().actionStart();
  AppLocalizations::load("en");
  EXPECT_EQ(currentTextOf(chineseStart), QStringLiteral("Start/Stop"));
  EXPECT_EQ(currentTextOf(chineseCount), QStringLiteral("3 items"));
  EXPECT_EQ(currentTextOf(german), QStringLiteral("Start/Stop"));
}

}  // namespace
}  // namespace korvel::l10n
