// Every registered table held against English: a table joins these checks by its data file alone.

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <QRegularExpression>
#include <QSet>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "korvel_app/l10n/intl/messages_all.h"
#include "korvel_app/l10n/l10n.h"

namespace korvel::l10n {
namespace {

std::vector<std::string> registeredNames() {
  std::vector<std::string> names;
  for (const LocaleEntry& entry : registeredLocales()) names.emplace_back(entry.name);
  return names;
}

std::string languageOf(const std::string& locale) { return locale.substr(0, locale.find('_')); }

const char* categoryName(PluralCategory category) {
  static constexpr const char* kNames[] = {"zero", "one", "two", "few", "many", "other"};
  return kNames[static_cast<int>(category)];
}

// What a message's pieces use: the arguments shown or selecting, the selectors, the selections.
struct Uses {
  std::set<int> arguments;
  std::set<int> selectors;
  std::vector<const MessagePiece*> plurals;
};

void collect(const std::vector<MessagePiece>& pieces, Uses& uses) {
  for (const MessagePiece& piece : pieces) {
    if (piece.kind == MessagePiece::Kind::literal) continue;
    uses.arguments.insert(piece.argument);
    if (piece.kind != MessagePiece::Kind::plural) continue;
    uses.selectors.insert(piece.argument);
    uses.plurals.push_back(&piece);
    for (const auto& [category, branch] : piece.branches) collect(branch, uses);
  }
}

Uses usesOf(const Message& message) {
  Uses uses;
  collect(message.pieces, uses);
  return uses;
}

// The argument English shows in place of the count (the count as a display text), if any.
std::optional<int> displayArgument(const Message& english, int selector) {
  for (const MessagePiece& piece : english.pieces) {
    if (piece.kind != MessagePiece::Kind::plural || piece.argument != selector) continue;
    for (const auto& [category, branch] : piece.branches) {
      if (category != PluralCategory::other) continue;
      Uses uses;
      collect(branch, uses);
      if (uses.arguments.count(selector)) return std::nullopt;
      for (int a : uses.arguments) return a;
    }
  }
  return std::nullopt;
}

std::unique_ptr<icu::PluralRules> icuRules(const std::string& language) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(language.c_str()), status));
  EXPECT_TRUE(U_SUCCESS(status)) << language;
  return rules;
}

std::set<std::string> icuCategoriesOfWholeNumbers(const std::string& language, int upTo) {
  const auto rules = icuRules(language);
  std::set<std::string> categories;
  for (int n = 0; n <= upTo; ++n) {
    std::string name;
    rules->select(double(n)).toUTF8String(name);
    categories.insert(name);
  }
  return categories;
}

std::set<std::string> icuCategories(const std::string& language) {
  const auto rules = icuRules(language);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
  std::set<std::string> categories;
  while (const char* keyword = keywords->next(nullptr, status)) categories.insert(keyword);
  return categories;
}

// Arguments of a key that no wording holds: letters only, so a number in the text is the count's.
std::vector<MessageArg> markerArguments(const KeyInfo& info) {
  static const QString kMarkers[] = {QStringLiteral("‹x›"), QStringLiteral("‹y›"), QStringLiteral("‹z›")};
  std::vector<MessageArg> args;
  for (int a = 0; a < info.arity; ++a) args.emplace_back(kMarkers[a]);
  return args;
}

QString numberText(double count) { return QString::number(count, 'f', QLocale::FloatingPointShortest); }

QSet<QString> numbersIn(const QString& text) {
  static const QRegularExpression kDigits(QStringLiteral("[0-9]+"));
  QSet<QString> numbers;
  for (auto it = kDigits.globalMatch(text); it.hasNext();) numbers.insert(it.next().captured());
  return numbers;
}

class EveryTable : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { AppLocalizations::load(GetParam()); }
  void TearDown() override { AppLocalizations::load("en"); }
  const MessageTable& table() const { return *exactLocaleTable(GetParam()); }
  static const Message& english(int key) { return *englishTable().messages[std::size_t(key)]; }
};

TEST_P(EveryTable, HoldsEveryKeyInOrderWithItsArity) {
  const MessageTable* found = exactLocaleTable(GetParam());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->localeName, GetParam());
  ASSERT_EQ(found->messages.size(), std::size_t(kMessageCount));
  for (int i = 0; i < kMessageCount; ++i) {
    ASSERT_TRUE(found->messages[std::size_t(i)]) << keyInfo(MessageKey(i)).name;
    EXPECT_EQ(found->messages[std::size_t(i)]->arity, keyInfo(MessageKey(i)).arity) << keyInfo(MessageKey(i)).name;
  }
}

TEST_P(EveryTable, UsesEveryArgumentEnglishUsesAndSelectsOnEnglishsOnly) {
  for (int i = 0; i < kMessageCount; ++i) {
    const Message& message = *table().messages[std::size_t(i)];
    if (message.isFixed()) continue;
    SCOPED_TRACE(keyInfo(MessageKey(i)).name);
    const Uses theirs = usesOf(english(i));
    const Uses ours = usesOf(message);
    for (int a : theirs.arguments) EXPECT_TRUE(ours.arguments.count(a)) << "argument {" << a + 1 << "} unused";
    for (int s : ours.selectors) EXPECT_TRUE(theirs.selectors.count(s)) << "selects on {" << s + 1 << "}";
  }
}

TEST_P(EveryTable, SelectionsGiveTheLanguagesCategories) {
  const std::string language = languageOf(GetParam());
  const std::set<std::string> known = icuCategories(language);
  const std::set<std::string> wholeNumbers = icuCategoriesOfWholeNumbers(language, 1000);
  for (int i = 0; i < kMessageCount; ++i) {
    SCOPED_TRACE(keyInfo(MessageKey(i)).name);
    for (const MessagePiece* plural : usesOf(*table().messages[std::size_t(i)]).plurals) {
      std::set<std::string> given;
      for (const auto& [category, branch] : plural->branches) given.insert(categoryName(category));
      EXPECT_TRUE(given.count("other"));
      for (const std::string& category : given) EXPECT_TRUE(known.count(category)) << language << " has no " << category;
      if (given.size() == 1) continue;
      for (const std::string& category : wholeNumbers) EXPECT_TRUE(given.count(category)) << "no " << category << " form";
    }
  }
}

TEST_P(EveryTable, CountsAreShownWithTheirOwnDigits) {
  const double counts[] = {0, 1.5, 2, 5, 11, 21, 22, 101, 1000000};
  for (int i = 0; i < kMessageCount; ++i) {
    const KeyInfo& info = keyInfo(MessageKey(i));
    if (info.pluralSelector < 0) continue;
    SCOPED_TRACE(info.name);
    const std::optional<int> display = displayArgument(english(i), info.pluralSelector);
    for (double count : counts) {
      std::vector<MessageArg> args = markerArguments(info);
      args[std::size_t(info.pluralSelector)] = MessageArg(count);
      // The display text as a view writes it: grouped, so that it differs from the plain digits.
      if (display) args[std::size_t(*display)] = MessageArg(QLocale::c().toString(count, 'f', count == 1.5 ? 1 : 0));
      const QString shown = AppLocalizations::text(MessageKey(i), args);
      const QString expected = display ? args[std::size_t(*display)].text() : numberText(count);
      EXPECT_TRUE(shown.contains(expected)) << count << ": " << shown.toStdString();
    }
  }
}

TEST_P(EveryTable, FixedTextsKeepTheProductWordAndTheirNumbers) {
  for (int i = 0; i < kMessageCount; ++i) {
    const KeyInfo& info = keyInfo(MessageKey(i));
    SCOPED_TRACE(info.name);
    std::vector<MessageArg> args = markerArguments(info);
    if (info.pluralSelector >= 0) args[std::size_t(info.pluralSelector)] = MessageArg(5);
    const QString ours = lookupText(&table(), MessageKey(i), args);
    const QString theirs = lookupText(&englishTable(), MessageKey(i), args);
    EXPECT_EQ(ours.contains(u"Korvel"), theirs.contains(u"Korvel")) << ours.toStdString();
    if (info.arity != 0) continue;
    EXPECT_FALSE(ours.isEmpty());
    for (const char16_t c : {u'{', u'%', u'$'}) EXPECT_FALSE(ours.contains(QChar(c))) << ours.toStdString();
    const QSet<QString> numbers = numbersIn(ours);
    for (const QString& number : numbersIn(theirs))
      EXPECT_TRUE(numbers.contains(number)) << number.toStdString() << " missing in " << ours.toStdString();
  }
}

// A column's heading tells it from the others of its table.
TEST_P(EveryTable, TableHeadingsDiffer) {
  const AppLocalizations& l = currentAppLocalizations();
  const std::vector<std::vector<QString>> tables = {
      {l.time(), l.process(), l.target(), l.protocol(), l.rule(), l.outboundExit(), l.download(), l.upload(),
       l.totalDownload(), l.totalUpload(), l.traffic(), l.duration()},
      {l.time(), l.domain(), l.ipType(), l.initiatorShort(), l.result(), l.source(), l.elapsed()}};
  for (const auto& headings : tables) {
    const QSet<QString> distinct(headings.begin(), headings.end());
    EXPECT_EQ(distinct.size(), qsizetype(headings.size()))
        << QStringList(headings.begin(), headings.end()).join(u", ").toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Registered, EveryTable, ::testing::ValuesIn(registeredNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

class RussianTable : public ::testing::Test {
 protected:
  void SetUp() override { AppLocalizations::load("ru"); }
  void TearDown() override { AppLocalizations::load("en"); }
  static const AppLocalizations& l() { return currentAppLocalizations(); }
};

TEST_F(RussianTable, CountsTakeTheirFormByTheirLastDigits) {
  using Getter = QString (AppLocalizations::*)(double) const;
  struct Forms {
    Getter getter;
    const char* one;
    const char* few;
    const char* many;
  };
  const Forms forms[] = {
      {&AppLocalizations::daysAgo, " день назад", " дня назад", " дней назад"},
      {&AppLocalizations::hoursAgo, " час назад", " часа назад", " часов назад"},
      {&AppLocalizations::minutesAgo, " минуту назад", " минуты назад", " минут назад"},
      {&AppLocalizations::monthsAgo, " месяц назад", " месяца назад", " месяцев назад"},
      {&AppLocalizations::yearsAgo, " год назад", " года назад", " лет назад"},
      {&AppLocalizations::secondsCount, " секунда", " секунды", " секунд"},
      {&AppLocalizations::itemsCount, " элемент", " элемента", " элементов"},
      {&AppLocalizations::settingsCount, " настройка", " настройки", " настроек"},
      // The short years: one text for one and few.
      {&AppLocalizations::yearsAgoShort, " г. назад", " г. назад", " л. назад"},
  };
  const std::pair<double, int> counts[] = {{1, 0},  {21, 0}, {101, 0}, {2, 1},  {3, 1},  {4, 1},  {22, 1},
                                           {24, 1}, {0, 2},  {5, 2},   {11, 2}, {12, 2}, {14, 2}, {20, 2},
                                           {25, 2}, {112, 2}, {1.5, 1}};
  for (const Forms& f : forms) {
    for (const auto& [count, form] : counts) {
      const char* suffix = form == 0 ? f.one : form == 1 ? f.few : f.many;
      EXPECT_EQ((l().*f.getter)(count), numberText(count) + QString::fromUtf8(suffix)) << count;
    }
  }
}

TEST_F(RussianTable, DisplayTextsAndFixedOrders) {
  const std::pair<QString, const char*> rows[] = {
      {l().rulesCount(21, "d"), "d правило"},
      {l().rulesCount(12, "d"), "d правил"},
      {l().rulesCount(3, "d"), "d правила"},
      {l().proxyGroupsCount(21, "d"), "d группа прокси"},
      {l().proxyGroupsCount(5, "d"), "d групп прокси"},
      {l().customImportDroppedSubRules(2, "d"),
       "Пользовательские профили не поддерживают подправила, поэтому отброшено d правила SUB-RULE"},
      {l().proxiesCount(1, "d"), "d прокси"},
      {l().proxiesCount(5, "d"), "d прокси"},
      {l().groupCount(1), "Групп: 1"},
      {l().profileDaysLeft(1), "Осталось дней: 1"},
      {l().serviceAbnormalCount(1), "Проблем: 1"},
      {l().accessControlSelectedCount(1), "Выбрано: 1"},
      {l().daysAgoShort(1), "1 дн. назад"},
      {l().hoursAgoShort(5), "5 ч назад"},
      {l().minutesAgoShort(2), "2 мин назад"},
      {l().monthsAgoShort(21), "21 мес. назад"},
      {l().profileExpiresIn("d", 1), "Истекает d, осталось дней: 1"},
      {l().invalidOfCount(3, 10), "Недействительно: 3 из 10"},
      {l().customIssueDialerLoop("A", "B"), "A подключается через B, а B снова ведёт к A, поэтому подключение зацикливается"},
      {l().failedItem("a", "b"), "a: b"},
      {l().entries(), " записей"},
      {l().connectivity(), "Подключение: "},
      {l().ipv6Timeout(), "Тайм-аут IPv6 (мс)"},
      {l().tun(), "TUN"},
      {l().actionTun(), "TUN"},
      {l().url(), "URL"},
      {l().custom(), "Вручную"},
      {l().customProfile(), "Пользовательский"},
      {l().customResources(), "Пользовательские"},
      {l().no(), "Нет"},
      {l().none(), "Нет"},
      {l().send(), "Отправить"},
      {l().submit(), "Отправить"},
      {l().disclaimerNoServiceStatement(),
       "Сама Программа не предоставляет прокси-серверы, узлы, подписки или услуги доступа к сети и не состоит в "
       "партнёрских, агентских или гарантийных отношениях с поставщиками таких услуг."},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(text, QString::fromUtf8(expected));
  const QStringList guide = l().locationPermissionGuide("K").split(u'\n');
  ASSERT_EQ(guide.size(), 5);
  EXPECT_TRUE(guide[2].contains(u'K'));
  EXPECT_TRUE(guide[3].isEmpty());
}

TEST_F(RussianTable, StatementsKeepTheirParagraphsAndNoTextQuotesStraight) {
  const char* statements[] = {"disclaimerAcceptContent",     "disclaimerChangesContent",
                              "disclaimerLiabilityContent",  "disclaimerLicenseContent",
                              "disclaimerNoServiceStatement", "disclaimerPrivacyContent",
                              "disclaimerResponsibilityContent", "disclaimerSoftwareContent",
                              "disclaimerThirdPartyContent", "disclaimerUsageContent",
                              "disclaimerWarrantyContent"};
  int breaks = 0;
  for (const char* name : statements) {
    SCOPED_TRACE(name);
    const auto key = messageKeyNamed(name);
    ASSERT_TRUE(key);
    const QString russian = lookupText(exactLocaleTable("ru"), *key, {});
    const QString english = lookupText(&englishTable(), *key, {});
    EXPECT_EQ(russian.count(u"\n\n"), english.count(u"\n\n"));
    EXPECT_EQ(russian.count(u'\n'), english.count(u'\n'));
    breaks += int(english.count(u"\n\n"));
    for (const char16_t* name : {u"GPL-3.0", u"Clash.Meta"}) EXPECT_EQ(russian.contains(name), english.contains(name));
  }
  EXPECT_EQ(breaks, 7) << "six statements run over several paragraphs";
  for (int i = 0; i < kMessageCount; ++i) {
    const KeyInfo& info = keyInfo(MessageKey(i));
    std::vector<MessageArg> args = markerArguments(info);
    if (info.pluralSelector >= 0) args[std::size_t(info.pluralSelector)] = MessageArg(5);
    EXPECT_FALSE(AppLocalizations::text(MessageKey(i), args).contains(u'"')) << info.name;
  }
}

// Every text of the loaded table with letter-only arguments and a count of 5.
std::vector<std::pair<const char*, QString>> currentTexts() {
  std::vector<std::pair<const char*, QString>> all;
  for (int i = 0; i < kMessageCount; ++i) {
    const KeyInfo& info = keyInfo(MessageKey(i));
    std::vector<MessageArg> args = markerArguments(info);
    if (info.pluralSelector >= 0) args[std::size_t(info.pluralSelector)] = MessageArg(5);
    all.emplace_back(info.name, AppLocalizations::text(MessageKey(i), args));
  }
  return all;
}

// The texts of Korean and Japanese: counts without singular forms, their own argument orders,
// the statements word for word, and the writing rules of each script.
class KoreanAndJapanese : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { AppLocalizations::load(GetParam()); }
  void TearDown() override { AppLocalizations::load("en"); }
  static const AppLocalizations& l() { return currentAppLocalizations(); }
  static std::vector<std::pair<const char*, QString>> texts() { return currentTexts(); }
  static QString english(int key, std::span<const MessageArg> args) {
    return lookupText(&englishTable(), MessageKey(key), args);
  }
};

TEST_P(KoreanAndJapanese, ZeroOneAndTwoReadAlike) {
  for (int i = 0; i < kMessageCount; ++i) {
    const KeyInfo& info = keyInfo(MessageKey(i));
    if (info.pluralSelector < 0) continue;
    SCOPED_TRACE(info.name);
    std::vector<QString> shapes;
    for (const int count : {0, 1, 2}) {
      std::vector<MessageArg> args = markerArguments(info);
      args[std::size_t(info.pluralSelector)] = MessageArg(count);
      shapes.push_back(AppLocalizations::text(MessageKey(i), args).replace(QString::number(count), QStringLiteral("#")));
    }
    EXPECT_EQ(shapes[1].toStdString(), shapes[0].toStdString()) << "no singular text for 1";
    EXPECT_EQ(shapes[2].toStdString(), shapes[0].toStdString());
  }
}

TEST_P(KoreanAndJapanese, FixedRowsAndOrders) {
  const bool ko = GetParam() == "ko";
  const std::pair<QString, const char*> rows[] = {
      {l().invalidOfCount(3, 10), ko ? "10개 중 3개 무효" : "10 件中 3 件が無効"},
      {l().customIssueDialerLoop("A", "B"), ko ? "A이(가) B을(를) 거쳐 다시 A(으)로 돌아오므로 다이얼이 순환합니다"
                                                : "A は B 経由で接続しますが、B から再び A に戻るため、ループになります"},
      {l().rulesCount(1, "d"), ko ? "규칙 d개" : "ルール d 件"},
      {l().customImportDroppedSubRules(1, "d"),
       ko ? "사용자 지정 프로필은 하위 규칙을 지원하지 않아 SUB-RULE 규칙 d개를 제외했습니다"
          : "カスタム設定はサブルールに対応していないため、SUB-RULE ルール d 件を破棄しました"},
      {l().profileExpiresIn("d", 1), ko ? "d 만료, 1일 남음" : "d に期限切れ、残り 1 日"},
      {l().numberRangeTip("a", "b", "c"), ko ? "a은(는) b에서 c 사이여야 합니다" : "aはbからcの範囲で指定してください"},
      {l().failedItem("a", "b"), ko ? "a: b" : "a：b"},
      {l().entries(), ko ? "개 항목" : " 件"},
      {l().connectivity(), ko ? "연결 상태: " : "接続状態："},
      {l().startVpn(), ko ? "VPN 시작 중…" : "VPNを起動しています…"},
      {l().hex(), ko ? "16진수" : "16進数"},
      {l().exit(), ko ? "종료" : "終了"},
      {l().outboundExit(), ko ? "출구" : "出口"},
      {l().tun(), "TUN"},
      {l().root(), "Root"},
      {l().confirm(), ko ? "확인" : "OK"},
      {l().disclaimerNoServiceStatement(),
       ko ? "본 소프트웨어 자체는 프록시 서버, 노드, 구독, 네트워크 접속 서비스를 일절 제공하지 않으며, 이러한 서비스의 "
            "어떤 제공자와도 제휴, 대리 또는 보증 관계가 없습니다."
          : "本ソフトウェア自体は、プロキシサーバー、ノード、サブスクリプション、ネットワーク接続サービスを一切提供して"
            "おらず、それらのサービス提供者と提携、代理、保証の関係はありません。"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(text.toStdString(), expected);
  EXPECT_EQ(l().yearsAgo(1), l().yearsAgoShort(1));
  EXPECT_EQ(l().daysAgo(7), l().daysAgoShort(7));
  const QStringList guide = l().locationPermissionGuide("K").split(u'\n');
  ASSERT_EQ(guide.size(), 5);
  EXPECT_TRUE(guide[2].contains(u'K'));
  EXPECT_TRUE(guide[3].isEmpty());
}

TEST_P(KoreanAndJapanese, StatementsKeepTheirParagraphs) {
  for (int i = 0; i < kMessageCount; ++i) {
    const KeyInfo& info = keyInfo(MessageKey(i));
    if (info.arity != 0) continue;
    SCOPED_TRACE(info.name);
    const QString ours = AppLocalizations::text(MessageKey(i));
    const QString theirs = english(i, {});
    EXPECT_EQ(ours.count(u"\n\n"), theirs.count(u"\n\n"));
    EXPECT_EQ(ours.count(u'\n'), theirs.count(u'\n'));
    for (const char16_t* name : {u"GPL-3.0", u"Clash.Meta"}) EXPECT_EQ(ours.contains(name), theirs.contains(name));
  }
}

TEST_P(KoreanAndJapanese, WritingRules) {
  static const QRegularExpression kLatin(QStringLiteral("[A-Za-z]+"));
  static const QRegularExpression kNotKorean(
      QStringLiteral("[\\x{3040}-\\x{30FF}\\x{3130}-\\x{318F}\\x{4E00}-\\x{9FFF}]"));
  const bool ko = GetParam() == "ko";
  const auto all = texts();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& [name, text] = all[i];
    SCOPED_TRACE(name);
    for (const char16_t c : {u'\t', u'\r', u'\u00A0'}) EXPECT_FALSE(text.contains(QChar(c)));
    if (!ko) {
      EXPECT_FALSE(text.contains(QChar(u'\u3000'))) << "an ideographic space";
      continue;
    }
    const KeyInfo& info = keyInfo(MessageKey(int(i)));
    std::vector<MessageArg> args = markerArguments(info);
    if (info.pluralSelector >= 0) args[std::size_t(info.pluralSelector)] = MessageArg(5);
    const QString theirs = english(int(i), args);
    for (auto it = kLatin.globalMatch(text); it.hasNext();) {
      const QString run = it.next().captured();
      EXPECT_TRUE(theirs.contains(run, Qt::CaseInsensitive)) << run.toStdString() << " is not in the English text";
    }
    if (info.arity == 0) {
      EXPECT_FALSE(text.contains(u" (")) << "a space before the parenthesis";
    }
    EXPECT_FALSE(text.contains(kNotKorean)) << "kana, Han or a separate jamo";
    // The name ends in a consonant: 이, 을, 은 follow it.
    for (const char16_t* wrong : {u"Korvel가", u"Korvel를", u"Korvel는"})
      EXPECT_FALSE(text.contains(wrong)) << text.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, KoreanAndJapanese, ::testing::Values("ko", "ja"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The Spanish texts: one forms for exactly one, the texts fixed word for word, and the writing
// rules: every question opened by "¿", no "¡", the user addressed as tú.
class SpanishTable : public ::testing::Test {
 protected:
  void SetUp() override { AppLocalizations::load("es"); }
  void TearDown() override { AppLocalizations::load("en"); }
  static const AppLocalizations& l() { return currentAppLocalizations(); }
  static std::vector<std::pair<const char*, QString>> texts() { return currentTexts(); }
};

TEST_F(SpanishTable, OneFormsAnswerExactlyOne) {
  const std::pair<QString, const char*> rows[] = {
      {l().daysAgo(0), "hace 0 días"},
      {l().daysAgo(1), "hace 1 día"},
      {l().daysAgo(2), "hace 2 días"},
      // A whole million is ICU's "many", which the table leaves to the other form.
      {l().daysAgo(1000000), "hace 1000000 días"},
      {l().daysAgo(1.0), "hace 1 día"},
      {l().daysAgo(1.5), "hace 1.5 días"},
      {l().daysAgoShort(1), "hace 1 d"},
      {l().yearsAgoShort(1), "hace 1 a"},
      {l().proxiesCount(1, "T"), "1 proxy"},
      {l().proxiesCount(2000, "2 mil"), "2 mil proxies"},
      {l().rulesCount(0, "0"), "0 reglas"},
      {l().accessControlSelectedCount(0), "0 seleccionadas"},
      {l().accessControlSelectedCount(1), "1 seleccionada"},
      {l().profileExpiresIn("D", 1), "Vence el D, queda 1 día"},
      {l().profileExpiresIn("D", 3), "Vence el D, quedan 3 días"},
      {l().customImportDroppedSubRules(1, "T"),
       "Se descartó 1 regla SUB-RULE, porque los perfiles personalizados no admiten subreglas"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(text.toStdString(), expected);
}

TEST_F(SpanishTable, ArgumentsStandWhereTheTextPutsThem) {
  const std::pair<QString, const char*> rows[] = {
      {l().failedItem("X", "Y"), "X: Y"},
      {l().hotkeyConflictWith("A"), "Ya lo usa “A”. Al guardar, pasará a este."},
      {l().customIssueDialerLoop("A", "B"),
       "A marca a través de B, que lleva de vuelta a A, por lo que la marcación entra en bucle"},
      {l().numberRangeTip("a", "b", "c"), "a debe estar entre b y c"},
      {l().portTip("P"), "P debe estar entre 1024 y 49151"},
      // Quotes and line breaks of an argument go in as they are.
      {l().details("«a»\n“b”"), "Detalles de «a»\n“b”"},
      {l().createProfileFromUrlTip("«u»\nv"), "¿Quieres crear un perfil a partir de «u»\nv?"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(text.toStdString(), expected);
  const QStringList guide = l().locationPermissionGuide("K").split(u'\n');
  ASSERT_EQ(guide.size(), 5);
  EXPECT_TRUE(guide[0].startsWith(u"1. "));
  EXPECT_TRUE(guide[1].startsWith(u"2. "));
  EXPECT_TRUE(guide[2].startsWith(u"3. ") && guide[2].contains(u'K'));
  EXPECT_TRUE(guide[3].isEmpty());
  EXPECT_FALSE(guide[4].isEmpty());
}

TEST_F(SpanishTable, SharedAndFixedTexts) {
  const std::pair<std::vector<QString>, const char*> rows[] = {
      {{l().actionProxy(), l().systemProxy()}, "Proxy del sistema"},
      {{l().actionTun(), l().tun()}, "TUN"},
      {{l().autoUpdateInterval(), l().resourceUpdateInterval()}, "Intervalo de actualización automática"},
      {{l().blockQuic(), l().rulePresetBlockQuic()}, "Bloquear QUIC"},
      {{l().custom(), l().customProfile(), l().customResources()}, "Personalizado"},
      {{l().destination(), l().target()}, "Destino"},
      {{l().fontSize(), l().size()}, "Tamaño"},
      {{l().key(), l().secretKey()}, "Clave"},
      {{l().outbound(), l().outboundExit()}, "Salida"},
      {{l().send(), l().submit()}, "Enviar"},
      {{l().connectivity()}, "Conectividad: "},
      {{l().entries()}, " entradas"},
      {{l().en()}, "Inglés"},
      {{l().es()}, "Español"},
      {{l().fr()}, "Francés"},
      {{l().zhCN()}, "Chino simplificado"},
      {{l().ruleActionAndDesc()}, "Regla lógica AND"},
      {{l().startVpn()}, "Iniciando VPN…"},
      // The statement the user types back, character for character.
      {{l().disclaimerNoServiceStatement()},
       "El Software en sí no proporciona ningún servidor proxy, nodo, suscripción ni servicio de acceso a la red, "
       "y no mantiene ninguna relación de asociación, representación ni garantía con ningún proveedor de dichos "
       "servicios."},
  };
  for (const auto& [texts, expected] : rows)
    for (const QString& text : texts) EXPECT_EQ(text.toStdString(), expected);

  // Texts equal to English are these and no others: anything else left in English is untranslated.
  const std::set<std::string> kept = {
      "actionTun", "app", "color", "error", "general", "geoResources", "global", "hex", "host", "http2",
      "internet", "ipAsn", "ipFlagProxy", "ipFlagTor", "ipFlagVpn", "ipQualityNormal", "liquidGlass", "local",
      "logcat", "matchTarget", "mitm", "no", "proxies", "restoreStrategyCompatible", "root", "script", "sniffer",
      "total", "tun", "ultra", "url", "userAgent"};
  ASSERT_EQ(kept.size(), 32u);
  std::set<std::string> same;
  for (int i = 0; i < kMessageCount; ++i) {
    const KeyInfo& info = keyInfo(MessageKey(i));
    if (info.arity != 0) continue;
    if (AppLocalizations::text(MessageKey(i)) == lookupText(&englishTable(), MessageKey(i), {}))
      same.insert(std::string(info.name));
  }
  EXPECT_EQ(same, kept);
}

TEST_F(SpanishTable, WritingRules) {
  static const QRegularExpression kFormal(QStringLiteral("\\busted(es)?\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
  int questions = 0;
  for (const auto& [name, text] : texts()) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(text.contains(u'¡')) << text.toStdString();
    EXPECT_FALSE(text.contains(kFormal)) << text.toStdString();
    EXPECT_FALSE(text.contains(u'"')) << text.toStdString();
    EXPECT_FALSE(text.contains(u"...")) << text.toStdString();
    // Each "?" closes a question that "¿" opened; a "?" after a space is a wildcard character.
    bool open = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] == u'¿') {
        EXPECT_FALSE(open) << "a question opened twice: " << text.toStdString();
        open = true;
      } else if (text[i] == u'?' && i > 0 && text[i - 1] != u' ') {
        EXPECT_TRUE(open) << "a question without its ¿: " << text.toStdString();
        open = false;
        ++questions;
      }
    }
    EXPECT_FALSE(open) << "a ¿ without its ?: " << text.toStdString();
  }
  EXPECT_GT(questions, 20);
}

// The French table: its stated rows, counts whose singular takes 0 and 1 and shows the count,
// and the writing rules of its apostrophes, no-break spaces and ellipses.
class FrenchTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(exactLocaleTable("fr"), nullptr);
    AppLocalizations::load("fr");
  }
  void TearDown() override { AppLocalizations::load("en"); }
  static const AppLocalizations& l() { return currentAppLocalizations(); }
  static QString fixedText(const char* name) {
    const auto key = messageKeyNamed(name);
    EXPECT_TRUE(key) << name;
    return key ? AppLocalizations::text(*key) : QString();
  }
};

TEST_F(FrenchTable, TheSameTableAnswersEveryTime) {
  const MessageTable* first = exactLocaleTable("fr");
  AppLocalizations::load("en");
  AppLocalizations::load("fr_CA");
  EXPECT_EQ(exactLocaleTable("fr"), first);
  EXPECT_EQ(currentTableName(), "fr");
  EXPECT_EQ(l().about(), QStringLiteral("À propos"));
}

TEST_F(FrenchTable, StatedRowsAndCounts) {
  const QString nbsp(QChar(0x00A0));
  const std::pair<QString, QString> rows[] = {
      {l().about(), QStringLiteral("À propos")},
      {l().fr(), QStringLiteral("Français")},
      {l().cancel(), QStringLiteral("Annuler")},
      {l().undo(), QStringLiteral("Annuler")},
      {l().minutes(), QStringLiteral("minutes")},
      {l().accessControlSelectedCount(0), QStringLiteral("0 sélectionnée")},
      {l().accessControlSelectedCount(1), QStringLiteral("1 sélectionnée")},
      {l().accessControlSelectedCount(2), QStringLiteral("2 sélectionnées")},
      // No singular form: the other one, even for 1.
      {l().daysAgoShort(1), QStringLiteral("il y a 1 j")},
      // 0 is singular in French, and shows itself; whole millions fall to the other form.
      {l().yearsAgo(0), QStringLiteral("il y a 0 an")},
      {l().yearsAgo(1), QStringLiteral("il y a 1 an")},
      {l().yearsAgo(2), QStringLiteral("il y a 2 ans")},
      {l().yearsAgo(1000000), QStringLiteral("il y a 1000000 ans")},
      {l().daysAgo(0), QStringLiteral("il y a 0 jour")},
      {l().daysAgo(1.5), QStringLiteral("il y a 1.5 jour")},
      {l().itemsCount(0), QStringLiteral("0 élément")},
      // The number picks the form, the display text is what is shown.
      {l().rulesCount(2500, QStringLiteral("2 500")), QStringLiteral("2 500 règles")},
      {l().rulesCount(0, QStringLiteral("zéro")), QStringLiteral("zéro règle")},
      {l().proxiesCount(1, QStringLiteral("un")), QStringLiteral("un proxy")},
      {l().profileExpiresIn(QStringLiteral("3 mars"), 0), QStringLiteral("Expire le 3 mars, 0 jour restant")},
      {l().profileExpiresIn(QStringLiteral("3 mars"), 1), QStringLiteral("Expire le 3 mars, 1 jour restant")},
      {l().profileExpiresIn(QStringLiteral("3 mars"), 2), QStringLiteral("Expire le 3 mars, 2 jours restants")},
      {l().customIssueDialerLoop("A", "B"), "A se connecte via B, qui renvoie à A" + nbsp + "; la connexion boucle"},
      {l().portTip(QStringLiteral("Le port mixte")), QStringLiteral("Le port mixte doit être compris entre 1024 et 49151")},
      {l().portTip(QString()), QStringLiteral(" doit être compris entre 1024 et 49151")},
      {l().connectivity(), "Connectivité" + nbsp + ": "},
      {l().entries(), QStringLiteral(" entrées")},
      {l().failedItem("a", "b"), "a" + nbsp + ": b"},
      {l().hotkeyConflictWith("X"), "Déjà utilisé par «" + nbsp + "X" + nbsp + "». L’enregistrer le déplace ici."},
      {l().ruleActionAndDesc(), QStringLiteral("Règle logique ET")},
      {l().loading(), QStringLiteral("Chargement…")},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(text.toStdString(), expected.toStdString());
  const QStringList guide = l().locationPermissionGuide("K").split(u'\n');
  ASSERT_EQ(guide.size(), 5);
  EXPECT_TRUE(guide[2].contains(u'K'));
  EXPECT_TRUE(guide[3].isEmpty());
}

// Texts that the French spell as the English, and texts that several keys share.
TEST_F(FrenchTable, KeptAndSharedTexts) {
  const char* kept[] = {"action", "actionTun", "app", "arguments", "auto", "cache", "compact", "destination",
                        "direct", "geoResources", "global", "hex", "http2", "internet", "ipAsn", "ipFlagProxy",
                        "ipFlagTor", "ipFlagVpn", "ipQualitySources", "ipType", "liquidGlass", "local", "logcat",
                        "matchTarget", "minutes", "mitm", "mitmModule", "mitmModules", "mode", "monochromeScheme",
                        "obfs", "options", "plugin", "port", "ports", "regex", "restoreStrategyCompatible", "root",
                        "saturation", "script", "sniffer", "source", "standard", "style", "total", "transport",
                        "tun", "ultra", "url", "userAgent"};
  EXPECT_EQ(std::size(kept), 50u);
  for (const char* name : kept) {
    const auto key = messageKeyNamed(name);
    ASSERT_TRUE(key) << name;
    EXPECT_EQ(AppLocalizations::text(*key), lookupText(&englishTable(), *key, {})) << name;
  }
  const std::vector<std::vector<const char*>> shared = {
      {"actionProxy", "systemProxy"},   {"actionTun", "tun"},          {"autoUpdateInterval", "resourceUpdateInterval"},
      {"blockQuic", "rulePresetBlockQuic"}, {"cancel", "undo"},         {"custom", "customProfile", "customResources"},
      {"duration", "elapsed"},          {"fontSize", "size"},          {"key", "secretKey"},
      {"minimize", "showLess"},         {"overview", "preview"},       {"restore", "unmaximize"},
      {"show", "view"},                 {"trafficUsage", "usedTraffic"}};
  int keys = 0;
  for (const auto& group : shared) {
    keys += int(group.size());
    for (const char* name : group) EXPECT_EQ(fixedText(name), fixedText(group.front())) << name;
  }
  EXPECT_EQ(keys, 29);
  const std::pair<const char*, const char*> languages[] = {{"en", "Anglais"}, {"es", "Espagnol"}, {"fr", "Français"},
                                                           {"ja", "Japonais"}, {"ko", "Coréen"},   {"ru", "Russe"},
                                                           {"zhCN", "Chinois simplifié"}};
  for (const auto& [name, text] : languages) EXPECT_EQ(fixedText(name), QString::fromUtf8(text));
}

TEST_F(FrenchTable, StatementsKeepTheirParagraphs) {
  for (int i = 0; i < kMessageCount; ++i) {
    const KeyInfo& info = keyInfo(MessageKey(i));
    if (info.arity != 0) continue;
    SCOPED_TRACE(info.name);
    const QString ours = AppLocalizations::text(MessageKey(i));
    const QString theirs = lookupText(&englishTable(), MessageKey(i), {});
    EXPECT_EQ(ours.count(u"\n\n"), theirs.count(u"\n\n"));
    EXPECT_EQ(ours.count(u'\n'), theirs.count(u'\n'));
    for (const char16_t* name : {u"GPL-3.0", u"Clash.Meta"}) EXPECT_EQ(ours.contains(name), theirs.contains(name));
  }
}

// The apostrophe and the spaces before ":", ";", "?" and inside « »: typographic and no-break in
// every text but the listed ones, which keep the ASCII apostrophe or ordinary spaces; no text
// mixes the two spaces. A no-break space that an editor turned into an ordinary one shows here.
TEST_F(FrenchTable, WritingRules) {
  const QSet<QString> asciiApostrophe{
      "disclaimerAcceptContent", "disclaimerAcknowledgeLabel", "disclaimerChangesContent", "disclaimerDesc",
      "disclaimerLicenseContent", "disclaimerUsageContent", "disclaimerUsageTitle", "httpRequestCleared",
      "httpRequestsMissing", "mitmScriptNoOutput", "mitmScriptRisk", "mitmSkipEvent", "mitmSkipScriptType",
      "originalUrl", "sendFromPhoneNoNetwork", "sendFromPhonePageHint", "sendFromPhonePageSent",
      "sendFromPhonePermissionDenied", "sendFromPhoneTip", "updateInstallFailed", "updateNotVerified"};
  const QSet<QString> ordinarySpaces{
      "disclaimerAcknowledgeTip", "disclaimerChangesContent", "disclaimerDesc", "disclaimerLicenseContent",
      "generalOverrideDesc", "httpBodyProtobufGuess", "mitmCertutilMissing", "mitmDecryptHostTip",
      "mitmExcludeHostTip", "mitmInstallSystemCaTip", "mitmInstallUserCaTip", "mitmMissingStores",
      "mitmModuleScriptsChanged", "mitmModuleSystemTip", "mitmOldSystemCertificateLeftTip", "mitmRuleCopiedForStash",
      "mitmScriptRiskTitle", "mitmSkipRelativeData", "sendFromPhoneConfirmTitle", "stopUpdateDownloadTip",
      "tunOverrideDesc"};
  ASSERT_EQ(asciiApostrophe.size(), 21);
  ASSERT_EQ(ordinarySpaces.size(), 21);
  // A space before the mark, or a space inside the quotes.
  static const QRegularExpression kOrdinary(QStringLiteral("( [:;?]|« | »)"));
  static const QRegularExpression kNoBreak(QStringLiteral("(\\x{00A0}[:;?]|«\\x{00A0}|\\x{00A0}»)"));
  // A mark that ends a clause with no space before it; ":" inside addresses and URLs is no such mark.
  static const QRegularExpression kBare(QStringLiteral("([^ \\x{00A0}][;?]|[^ \\x{00A0}]:( |$)|«[^ \\x{00A0}]|[^ \\x{00A0}]»)"));
  QSet<QString> withAscii, withOrdinary;
  for (int i = 0; i < kMessageCount; ++i) {
    const KeyInfo& info = keyInfo(MessageKey(i));
    std::vector<MessageArg> args = markerArguments(info);
    if (info.pluralSelector >= 0) args[std::size_t(info.pluralSelector)] = MessageArg(5);
    const QString text = AppLocalizations::text(MessageKey(i), args);
    const QString name = QString::fromLatin1(info.name);
    SCOPED_TRACE(info.name);
    if (text.contains(u'\'')) withAscii.insert(name);
    if (asciiApostrophe.contains(name)) {
      EXPECT_FALSE(text.contains(QChar(0x2019))) << text.toStdString();
    }
    const bool ordinary = text.contains(kOrdinary);
    const bool noBreak = text.contains(kNoBreak);
    if (ordinary) withOrdinary.insert(name);
    EXPECT_FALSE(ordinary && noBreak) << "both spaces: " << text.toStdString();
    if (noBreak) {
      EXPECT_FALSE(ordinarySpaces.contains(name)) << text.toStdString();
    }
    EXPECT_FALSE(text.contains(kBare)) << "no space before the mark: " << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("..."))) << text.toStdString();
    for (const QChar c : {QChar(u'"'), QChar(0x202F), QChar(u'\t')}) EXPECT_FALSE(text.contains(c)) << text.toStdString();
  }
  EXPECT_EQ(withAscii, asciiApostrophe);
  EXPECT_EQ(withOrdinary, ordinarySpaces);
}

class Fallback : public ::testing::Test {
 protected:
  void TearDown() override { AppLocalizations::load("en"); }
};

// English texts pick their forms as English does, whatever language is current.
TEST_F(Fallback, EnglishTextsTakeEnglishPluralForms) {
  AppLocalizations::load("pt_BR");
  EXPECT_EQ(currentTableName(), "");
  const AppLocalizations& l = currentAppLocalizations();
  EXPECT_EQ(l.yearsAgo(0), "0 years ago");
  EXPECT_EQ(l.yearsAgo(1), "1 year ago");
  EXPECT_EQ(l.rulesCount(0, "0"), "0 rules");

  // A table lacking the key, in a language whose "one" takes 21.
  AppLocalizations::load("ru");
  MessageTable partial("ru");
  partial.messages.resize(kMessageCount);
  const MessageArg twentyOne[] = {MessageArg(21)};
  EXPECT_EQ(lookupText(&partial, MessageKey::yearsAgo, twentyOne), "21 years ago");
  const MessageArg one[] = {MessageArg(1)};
  EXPECT_EQ(lookupText(&partial, MessageKey::yearsAgo, one), "1 year ago");

  // A French table lacking the key: French would take 0 as one ("1 year ago"), English does not.
  if (!exactLocaleTable("fr")) return;
  AppLocalizations::load("fr");
  MessageTable french("fr");
  french.messages.resize(kMessageCount);
  french.messages[int(MessageKey::daysAgo)] = exactLocaleTable("fr")->messages[int(MessageKey::daysAgo)];
  const MessageArg zero[] = {MessageArg(0)};
  EXPECT_EQ(lookupText(&french, MessageKey::yearsAgo, zero), "0 years ago");
  EXPECT_EQ(lookupText(&french, MessageKey::yearsAgo, one), "1 year ago");
  EXPECT_EQ(lookupText(&french, MessageKey::daysAgo, zero), QStringLiteral("il y a 0 jour"));
}

TEST_F(Fallback, SystemLocalesSelectTheirTables) {
  const std::pair<QLocale, const char*> cases[] = {{QLocale(QLocale::Russian, QLocale::Russia), "ru"},
                                                   {QLocale(QLocale::Korean, QLocale::SouthKorea), "ko"},
                                                   {QLocale(QLocale::Japanese, QLocale::Japan), "ja"},
                                                   {QLocale(QLocale::French, QLocale::Canada), "fr"},
                                                   {QLocale(QLocale::French, QLocale::France), "fr"},
                                                   {QLocale(QLocale::Spanish, QLocale::Mexico), "es"},
                                                   {QLocale(QLocale::Spanish, QLocale::Spain), "es"}};
  for (const auto& [locale, table] : cases) {
    if (!exactLocaleTable(table)) continue;  // a language without its file yet
    AppLocalizations::load(locale);
    EXPECT_EQ(currentTableName(), table) << locale.name().toStdString();
  }
}

// A language's table answers for the language with any region, spelt with "_" or "-", and the
// current name stays the one asked for; a language without a table answers in English.
TEST_F(Fallback, RegionalNamesSelectTheLanguagesTable) {
  const std::pair<const char*, const char*> cases[] = {{"fr", "fr"},       {"fr_CA", "fr"}, {"fr-CA", "fr"},
                                                       {"fr_FR", "fr"},    {"fr_ch", "fr"}, {"es", "es"},
                                                       {"es_MX", "es"},    {"es-MX", "es"}, {"es_ES", "es"},
                                                       {"es_419", "es"}};
  for (const auto& [name, table] : cases) {
    if (!exactLocaleTable(table)) continue;  // a language without its file yet
    SCOPED_TRACE(name);
    AppLocalizations::load(name);
    EXPECT_EQ(currentTableName(), table);
    EXPECT_EQ(currentLocaleName(), canonicalLocaleName(name));
    AppLocalizations::load("en");
  }
  AppLocalizations::load("pt_PT");
  EXPECT_EQ(currentTableName(), "");
}

}  // namespace
}  // namespace korvel::l10n
