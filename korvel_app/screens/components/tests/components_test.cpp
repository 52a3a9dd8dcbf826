// The pieces several page families share, drawn as a user sees them.

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "korvel_app/screens/components/chip_title.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/page_activity_scope.h"
#include "korvel_app/screens/components/small_views.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/core/scope.h"
#include "korvel_app/l10n/app_ui_localizations.h"
#include "korvel_app/l10n/l10n.h"

namespace korvel::screens {
namespace {

TEST(PageActivityScope, IsTrueOutsideAnyPageAndFollowsTheNearestScope) {
  QWidget outer;
  auto* page = new QWidget(&outer);
  auto* view = new QWidget(page);
  EXPECT_TRUE(PageActivityScope::isActive(view));
  auto* scope = new PageActivityScope(page, false);
  EXPECT_FALSE(PageActivityScope::isActive(view));
  scope->setValue(true);
  EXPECT_TRUE(PageActivityScope::isActive(view));
}

TEST(EmojiText, EndsWithAnEllipsisOnlyWhenItIsCut) {
  EmojiText text(QStringLiteral("Hong Kong 01 through the tunnel"), std::nullopt, 1, TextOverflow::ellipsis);
  text.resize(2000, 30);
  EXPECT_FALSE(text.isCut());
  EXPECT_EQ(text.shownLines(), QStringList{text.text()});
  text.resize(60, 30);
  EXPECT_TRUE(text.isCut());
  ASSERT_EQ(text.shownLines().size(), 1);
  EXPECT_TRUE(text.shownLines().front().endsWith(QStringLiteral("…")));
  EXPECT_TRUE(text.text().startsWith(text.shownLines().front().chopped(1)));
}

TEST(EmojiText, TakesTheColourOfTheSurfaceItLiesOnWhenItsStyleHasNone) {
  QWidget card;
  new brisel::DefaultTextStyle(&card, brisel::TextStyle{.fontSize = 13, .color = brisel::Color(0xff123456)});
  auto* plain = new EmojiText(QStringLiteral("a"), std::nullopt, 1, std::nullopt, &card);
  auto* styled = new EmojiText(QStringLiteral("b"), brisel::TextStyle{.fontSize = 20}, 1, std::nullopt, &card);
  auto* coloured = new EmojiText(QStringLiteral("c"), brisel::TextStyle{.color = brisel::Color(0xffabcdef)}, 1, std::nullopt, &card);
  EXPECT_EQ(plain->effectiveStyle().fontSize, 13);
  EXPECT_EQ(plain->effectiveStyle().color, brisel::Color(0xff123456));
  EXPECT_EQ(styled->effectiveStyle().fontSize, 20) << "its own style, the ambient colour";
  EXPECT_EQ(styled->effectiveStyle().color, brisel::Color(0xff123456));
  EXPECT_EQ(coloured->effectiveStyle().color, brisel::Color(0xffabcdef));
}

TEST(EmojiText, WrapsUpToItsLinesAndCutsTheLast) {
  EmojiText text(QStringLiteral("one two three four five six seven eight nine ten"), std::nullopt, 2,
                 TextOverflow::ellipsis);
  text.resize(90, 200);
  const QStringList lines = text.shownLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_FALSE(lines.front().endsWith(QLatin1Char(' '))) << "the space it breaks at would shift a centred line";
  EXPECT_TRUE(lines.back().endsWith(QStringLiteral("…")));
  EXPECT_GT(text.heightForWidth(90), text.heightForWidth(2000));
}

TEST(ProfileIdProvider, ReadersRefreshOnlyWhenTheIdChanges) {
  QWidget editor;
  auto* field = new QWidget(&editor);
  std::optional<std::int64_t> seen;
  brisel::ScopeWatcher* watcher = nullptr;
  watcher = new brisel::ScopeWatcher(field, [&] { seen = ProfileIdProvider::of(*watcher); });
  watcher->refreshNow();
  EXPECT_EQ(seen, std::nullopt);
  auto* provider = new ProfileIdProvider(&editor, 7);
  watcher->refreshNow();
  EXPECT_EQ(seen, 7);
  const int refreshes = watcher->refreshCount();
  provider->setValue(7);
  EXPECT_FALSE(watcher->isRefreshScheduled()) << "the same id again";
  provider->setValue(8);
  EXPECT_TRUE(watcher->isRefreshScheduled());
  watcher->refreshNow();
  EXPECT_EQ(seen, 8);
  EXPECT_EQ(watcher->refreshCount(), refreshes + 1);
}

TEST(RecordFilterScope, HandsItsCallbackDownAndNeverRefreshesItsReaders) {
  QWidget list;
  auto* row = new QWidget(&list);
  std::vector<models::RecordFilter> added;
  const AddRecordFilter* callback = nullptr;
  brisel::ScopeWatcher* watcher = nullptr;
  watcher = new brisel::ScopeWatcher(row, [&] { callback = RecordFilterScope::maybeOf(*watcher); });
  auto* scope = new RecordFilterScope(&list, [&](const models::RecordFilter& filter) { added.push_back(filter); });
  watcher->refreshNow();
  ASSERT_TRUE(callback && *callback);
  (*callback)(models::RecordFilter{.kind = models::RecordFacetKind::type, .value = "A"});
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].value, "A");

  std::vector<models::RecordFilter> elsewhere;
  scope->setValue([&](const models::RecordFilter& filter) { elsewhere.push_back(filter); });
  EXPECT_FALSE(watcher->isRefreshScheduled());
  (*RecordFilterScope::maybeOf(*watcher))(models::RecordFilter{.value = "B"});
  EXPECT_EQ(elsewhere.size(), 1u);
}

TEST(AppLocalizationsOf, FollowsTheLanguageOfTheApplicationRoot) {
  struct EnglishAgain {
    EnglishAgain() { l10n::AppLocalizations::load("en"); }
    ~EnglishAgain() { l10n::AppLocalizations::load("en"); }
  } english;
  QWidget root;
  auto* view = new QWidget(&root);
  auto* texts = new brisel::Localizations(
      &root, std::make_shared<l10n::AppUiLocalizations>(l10n::currentAppLocalizations()));
  QString title;
  brisel::ScopeWatcher* watcher = nullptr;
  watcher = new brisel::ScopeWatcher(view, [&] { title = appLocalizationsOf(*watcher).dnsQueries(); });
  watcher->refreshNow();
  EXPECT_EQ(title, "DNS queries");

  // The root hands out new texts when the language changes; the view refreshes with them.
  l10n::AppLocalizations::load("zh_CN");
  texts->setValue(std::make_shared<l10n::AppUiLocalizations>(l10n::currentAppLocalizations()));
  EXPECT_TRUE(watcher->isRefreshScheduled());
  watcher->refreshNow();
  EXPECT_EQ(title, QStringLiteral("DNS 查询"));
}

class PressCounter final : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(ChipTitle, OnlyAShownExpiryChipOffersItsTooltipAndPressesPassThrough) {
  PressCounter row;
  row.setAttribute(Qt::WA_DontShowOnScreen);
  auto* title = new ChipTitle({.title = QStringLiteral("Work"),
                               .tag = QStringLiteral("Local"),
                               .expireTime = QDateTime::currentDateTime().addDays(30)},
                              &row);
  row.resize(500, 40);
  row.show();
  title->setGeometry(0, 0, 500, 40);
  ASSERT_TRUE(title->showsExpire());
  ASSERT_TRUE(title->expireTarget()->isVisible());
  EXPECT_EQ(title->childAt(title->expireTarget()->geometry().center()), title->expireTarget())
      << "the pointer finds the chip";
  QTest::mouseClick(title->expireTarget(), Qt::LeftButton);
  EXPECT_EQ(row.presses, 1) << "the row under the title takes the press";

  title->setGeometry(0, 0, 60, 40);
  EXPECT_FALSE(title->showsExpire());
  EXPECT_FALSE(title->expireTarget()->isVisible()) << "no tooltip for a chip that is not drawn";
}

}  // namespace
}  // namespace korvel::screens
