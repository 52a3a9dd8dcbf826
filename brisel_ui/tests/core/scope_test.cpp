#include "brisel_ui/core/scope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/text/emoji_font.h"
#include "brisel_ui/text/input_decoration_theme.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

using test::Reader;
using test::settle;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A scope whose readers never refresh, whatever it carries.
class GroupToken final : public InheritedValue<GroupToken, int, NeverNotify> {
 public:
  using InheritedValue::InheritedValue;
};

// Whether a reader of an S refreshes when the scope's value goes from `before` to `after`.
template <class S>
bool readerRefreshes(typename S::Value before, typename S::Value after) {
  QWidget host;
  auto* scope = new S(&host, std::move(before));
  auto* reader = new Reader(&host, [](ScopeWatcher& w) { w.dependOn<S>(); });
  settle();
  const int refreshes = reader->refreshes();
  scope->setValue(std::move(after));
  settle();
  return reader->refreshes() > refreshes;
}

struct RuleCase {
  const char* name;
  std::function<bool()> refreshes;
  bool expected;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class NotifyRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(NotifyRules, DecideWhetherReadersRefresh) { EXPECT_EQ(GetParam().refreshes(), GetParam().expected); }

const ThemeDataPtr kTheme = ThemeData::create();

// Scopes that carry objects compare them by identity: these are one object each, or two
// made alike.
const korvel::Callback<void()> kPop = [] {};
const korvel::Callback<void()> kPopAlike = [] {};
const auto kOverhang = std::make_shared<OverhangNotifier>();
const auto kDismiss = std::make_shared<SheetDismissNotifier>();
// Scroll controllers are not made here: an empty function is still one callback object.
const CreateSheetScrollController kCreateScroll = std::function<std::unique_ptr<ScrollController>(double)>();
const auto kDecoration = std::make_shared<const InputDecorationThemeData>();
const QRegularExpression kEmoji(QStringLiteral("\\p{Extended_Pictographic}"));

// A measurer is only compared here, never used: a distinct address is all it needs.
std::shared_ptr<Measure> distinctMeasure() {
  auto owner = std::make_shared<int>();
  return {owner, reinterpret_cast<Measure*>(owner.get())};
}
const std::shared_ptr<Measure> kMeasure = distinctMeasure();

// Whether a reader of the presence refreshes when the scope is given `next` (0: the same
// controller, 1: another).
bool presenceReaderRefreshes(int next) {
  test::ManualFrames frames;
  AnimationController first(frames.frames, std::chrono::milliseconds(300));
  AnimationController second(frames.frames, std::chrono::milliseconds(300));
  return readerRefreshes<ActivityPresence>(&first, next ? &second : &first);
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, NotifyRules,
    ::testing::Values(
        RuleCase{"BottomInsetSameNumber", [] { return readerRefreshes<BottomInsetScope>(8, 8); }, false},
        RuleCase{"BottomInsetNewNumber", [] { return readerRefreshes<BottomInsetScope>(8, 12); }, true},
        RuleCase{"BottomInsetNaNAlways", [] { return readerRefreshes<BottomInsetScope>(kNaN, kNaN); }, true},
        RuleCase{"FloatingBarSameNumber", [] { return readerRefreshes<FloatingBarScope>(64, 64); }, false},
        RuleCase{"TopInsetNoneToNumber", [] { return readerRefreshes<TopInsetScope>(std::nullopt, 20.0); }, true},
        RuleCase{"TopInsetSameNumber", [] { return readerRefreshes<TopInsetScope>(20.0, 20.0); }, false},
        RuleCase{"PageActivitySameFlag", [] { return readerRefreshes<PageActivityScope>(true, true); }, false},
        RuleCase{"PageActivityNewFlag", [] { return readerRefreshes<PageActivityScope>(true, false); }, true},
        RuleCase{"ItemPositionNew",
                 [] { return readerRefreshes<ItemPositionProvider>(ItemPosition::start, ItemPosition::end); }, true},
        RuleCase{"ProxyDecoratorFlagOnly",
                 [] { return readerRefreshes<ProxyDecoratorProvider>({false, 0.5}, {true, 0.5}); }, false},
        RuleCase{"ProxyDecoratorProgress",
                 [] { return readerRefreshes<ProxyDecoratorProvider>({true, 0.5}, {true, 0.75}); }, true},
        RuleCase{"NeverNotifyingToken", [] { return readerRefreshes<GroupToken>(1, 2); }, false},
        RuleCase{"ThemeSameObject", [] { return readerRefreshes<Theme>(kTheme, kTheme); }, false},
        // Theme data has no value equality: a new object with the same values is a new theme.
        RuleCase{"ThemeEqualButNewObject", [] { return readerRefreshes<Theme>(kTheme, ThemeData::create()); }, true},
        RuleCase{"SheetSameFacts",
                 [] {
                   return readerRefreshes<SheetProvider>({SheetType::formSheet, kPop, {}},
                                                         {SheetType::formSheet, kPop, {}});
                 },
                 false},
        RuleCase{"SheetNewType",
                 [] { return readerRefreshes<SheetProvider>({SheetType::formSheet}, {SheetType::bottomSheet}); }, true},
        RuleCase{"SheetCallbackAlikeButNew",
                 [] {
                   return readerRefreshes<SheetProvider>({SheetType::page, kPop, {}}, {SheetType::page, kPopAlike, {}});
                 },
                 true},
        RuleCase{"SheetBackCallbackNew",
                 [] { return readerRefreshes<SheetProvider>({SheetType::page, {}, kPop}, {SheetType::page, {}, {}}); },
                 true},
        RuleCase{"OverhangSameNotifierAndFlag",
                 [] { return readerRefreshes<SheetOverhangScope>({kOverhang, true}, {kOverhang, true}); }, false},
        RuleCase{"OverhangNewNotifier",
                 [] {
                   return readerRefreshes<SheetOverhangScope>({kOverhang, true},
                                                              {std::make_shared<OverhangNotifier>(), true});
                 },
                 true},
        RuleCase{"OverhangNewFlag",
                 [] { return readerRefreshes<SheetOverhangScope>({kOverhang, true}, {kOverhang, false}); }, true},
        RuleCase{"DismissSameNotifier", [] { return readerRefreshes<SheetDismissScope>(kDismiss, kDismiss); }, false},
        RuleCase{"DismissNewNotifier",
                 [] { return readerRefreshes<SheetDismissScope>(kDismiss, std::make_shared<SheetDismissNotifier>()); },
                 true},
        RuleCase{"SheetScrollSameCallback",
                 [] { return readerRefreshes<SheetScrollScope>(kCreateScroll, kCreateScroll); }, false},
        RuleCase{"SheetScrollNewCallback", [] { return readerRefreshes<SheetScrollScope>(kCreateScroll, {}); }, true},
        RuleCase{"GlassSameSettings",
                 [] {
                   return readerRefreshes<LiquidGlassScope>({true, LiquidGlassQuality::standard},
                                                            {true, LiquidGlassQuality::standard});
                 },
                 false},
        RuleCase{"GlassNewQuality",
                 [] {
                   return readerRefreshes<LiquidGlassScope>({true, LiquidGlassQuality::standard},
                                                            {true, LiquidGlassQuality::ultra});
                 },
                 true},
        RuleCase{"GlassTurnedOff", [] { return readerRefreshes<LiquidGlassScope>({true}, {false}); }, true},
        RuleCase{"GlassGroupNewToken", [] { return readerRefreshes<LiquidGlassGroup>(&kPop, &kPopAlike); }, false},
        RuleCase{"PresenceSameAnimation", [] { return presenceReaderRefreshes(0); }, false},
        RuleCase{"PresenceNewAnimation", [] { return presenceReaderRefreshes(1); }, true},
        RuleCase{"MeasureSameObject", [] { return readerRefreshes<MeasureScope>(kMeasure, kMeasure); }, false},
        RuleCase{"MeasureNewObject", [] { return readerRefreshes<MeasureScope>(kMeasure, distinctMeasure()); }, true},
        RuleCase{"SortModeSameFlag", [] { return readerRefreshes<SortModeScope>(true, true); }, false},
        RuleCase{"SortModeNewFlag", [] { return readerRefreshes<SortModeScope>(false, true); }, true},
        RuleCase{"DecorationSameObject",
                 [] { return readerRefreshes<InputDecorationTheme>(kDecoration, kDecoration); }, false},
        // Like theme data, decoration data is compared by identity.
        RuleCase{"DecorationEqualButNewObject",
                 [] {
                   return readerRefreshes<InputDecorationTheme>(
                       kDecoration, std::make_shared<const InputDecorationThemeData>(*kDecoration));
                 },
                 true},
        RuleCase{"EmojiEqualPattern",
                 [] {
                   return readerRefreshes<EmojiFont>({QStringLiteral("Noto Color Emoji"), kEmoji},
                                                     {QStringLiteral("Noto Color Emoji"),
                                                      QRegularExpression(kEmoji.pattern())});
                 },
                 false},
        RuleCase{"EmojiNewPattern",
                 [] {
                   return readerRefreshes<EmojiFont>({QStringLiteral("Noto Color Emoji"), kEmoji},
                                                     {QStringLiteral("Noto Color Emoji"), QRegularExpression(QStringLiteral("x"))});
                 },
                 true},
        RuleCase{"EmojiNewFamily",
                 [] {
                   return readerRefreshes<EmojiFont>({QStringLiteral("Noto Color Emoji"), kEmoji},
                                                     {QStringLiteral("Twemoji"), kEmoji});
                 },
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewScope, ReadersOfOnePartRefreshOnlyWhenThatPartChanges) {
  QWidget host;
  auto* scope = new ViewScope(&host, {QSizeF(800, 600), false, QSizeF(70, 28)});
  QSizeF size;
  auto* sizeReader = new Reader(&host, [&](ScopeWatcher& w) { size = ViewScope::sizeOf(w); });
  auto* mobileReader = new Reader(&host, [](ScopeWatcher& w) { ViewScope::isMobileOf(w); });
  auto* controlsReader = new Reader(&host, [](ScopeWatcher& w) { ViewScope::windowControlsOf(w); });
  auto* wholeReader = new Reader(&host, [](ScopeWatcher& w) { ViewScope::of(w); });
  const std::vector<Reader*> readers{sizeReader, mobileReader, controlsReader, wholeReader};
  settle();
  const auto refreshedAfter = [&](const ViewFacts& facts) {
    std::vector<int> before;
    for (Reader* r : readers) before.push_back(r->refreshes());
    scope->setFacts(facts);
    settle();
    std::vector<bool> refreshed;
    for (std::size_t i = 0; i < readers.size(); ++i) refreshed.push_back(readers[i]->refreshes() > before[i]);
    return refreshed;
  };

  EXPECT_EQ(refreshedAfter({QSizeF(800, 600), false, QSizeF(0, 0)}), (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(refreshedAfter({QSizeF(1024, 600), false, QSizeF(0, 0)}), (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(size, QSizeF(1024, 600));
  EXPECT_EQ(refreshedAfter({QSizeF(1024, 600), true, QSizeF(0, 0)}), (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(refreshedAfter({QSizeF(1024, 600), true, QSizeF(0, 0)}), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(korvel::records::textOf(ViewScopeAspect::windowControls), "ViewScopeAspect.windowControls");
}

TEST(Scopes, TheNearestScopeAboveWinsAndAHostReadsTheOneAboveItself) {
  QWidget outer;
  new BottomInsetScope(&outer, 1);
  auto* inner = new QWidget(&outer);
  new BottomInsetScope(inner, 2);
  double seenBelow = -1;
  new Reader(inner, [&](ScopeWatcher& w) { seenBelow = BottomInsetScope::of(w); });
  auto* innerWatcher = new ScopeWatcher(inner, {});
  EXPECT_EQ(BottomInsetScope::of(*innerWatcher), 1);
  EXPECT_EQ(seenBelow, 2);
}

TEST(Scopes, ReadersFallBackWhenTheirScopeGoes) {
  QWidget outer;
  new BottomInsetScope(&outer, 1);
  auto* middle = new QWidget(&outer);
  auto* scope = new BottomInsetScope(middle, 2);
  double seen = -1;
  auto* reader = new Reader(middle, [&](ScopeWatcher& w) { seen = BottomInsetScope::of(w); });
  EXPECT_EQ(seen, 2);
  delete scope;
  settle();
  EXPECT_EQ(seen, 1);
  (void)reader;
}

TEST(Scopes, MovingAReaderOrItsAncestorFollowsTheNewScopes) {
  QWidget first;
  new BottomInsetScope(&first, 10);
  QWidget second;
  test::showOffscreen(second, {200, 200});
  new BottomInsetScope(&second, 20);
  double seen = -1;
  auto* container = new QWidget(&first);
  auto* reader = new Reader(container, [&](ScopeWatcher& w) { seen = BottomInsetScope::of(w); });
  EXPECT_EQ(seen, 10);

  // The reader itself moves.
  reader->setParent(&second);
  settle();
  EXPECT_EQ(seen, 20);

  // Its ancestor moves; the reader learns of it when it is shown there.
  reader->setParent(container);
  settle();
  EXPECT_EQ(seen, 10);
  container->setParent(&second);
  container->show();
  settle();
  EXPECT_EQ(seen, 20);
}

// Under the same parents, a show still finds a scope made above the reader while it was hidden.
TEST(Scopes, AScopeMadeAboveAHiddenReaderIsReadWhenItShows) {
  QWidget top;
  new BottomInsetScope(&top, 10);
  auto* middle = new QWidget(&top);
  auto* container = new QWidget(middle);
  double seen = -1;
  auto* reader = new Reader(container, [&](ScopeWatcher& w) { seen = BottomInsetScope::of(w); });
  test::showOffscreen(top, {200, 200});
  settle();
  const int before = reader->refreshes();

  container->hide();
  container->show();
  settle();
  EXPECT_EQ(reader->refreshes(), before);

  container->hide();
  new BottomInsetScope(middle, 30);
  container->show();
  settle();
  EXPECT_EQ(seen, 30);
}

// A reader of two kinds, each read more than once: a show refreshes it only where one of the
// nearest scopes differs from what it read.
TEST(Scopes, AShowRefreshesOnlyWhereANearestScopeDiffers) {
  QWidget top;
  new BottomInsetScope(&top, 10);
  new Theme(&top, ThemeData::create());
  auto* plain = new QWidget(&top);
  auto* themed = new QWidget(&top);
  const ThemeDataPtr other = ThemeData::create();
  new Theme(themed, other);
  auto* container = new QWidget(&top);
  double inset = -1;
  const ThemeData* theme = nullptr;
  auto* reader = new Reader(container, [&](ScopeWatcher& w) {
    inset = BottomInsetScope::of(w);
    theme = &Theme::of(w);
    inset = BottomInsetScope::of(w);
  });
  test::showOffscreen(top, {200, 200});
  const int before = reader->refreshes();

  container->hide();
  container->setParent(plain);
  container->show();
  settle();
  EXPECT_EQ(reader->refreshes(), before);

  container->hide();
  container->setParent(themed);
  container->show();
  settle();
  EXPECT_EQ(reader->refreshes(), before + 1);
  EXPECT_EQ(theme, other.get());
  EXPECT_EQ(inset, 10);
}

TEST(Scopes, ChangesInOneTurnGiveOneRefresh) {
  QWidget host;
  auto* scope = new BottomInsetScope(&host, 0);
  auto* theme = new Theme(&host, ThemeData::create());
  auto* reader = new Reader(&host, [](ScopeWatcher& w) {
    BottomInsetScope::of(w);
    Theme::of(w);
  });
  const int before = reader->refreshes();
  scope->setValue(1);
  scope->setValue(2);
  theme->setValue(ThemeData::create());
  settle();
  EXPECT_EQ(reader->refreshes(), before + 1);
}

TEST(Scopes, ThemeAndTextsWithAndWithoutAScope) {
  QWidget host;
  auto* reader = new Reader(&host, [](ScopeWatcher&) {});
  EXPECT_EQ(&Theme::of(*reader->watcher), ThemeData::fallback().get());

  const ThemeDataPtr dark = ThemeData::create({.brightness = Brightness::dark});
  new Theme(&host, dark);
  auto texts = std::make_shared<EnglishUiLocalizations>();
  new Localizations(&host, texts);
  EXPECT_EQ(&Theme::of(*reader->watcher), dark.get());
  EXPECT_EQ(Theme::iconColorOf(*reader->watcher), Color(0xFFFFFFFF));
  EXPECT_EQ(&Localizations::of(*reader->watcher), texts.get());
  EXPECT_EQ(Localizations::of(*reader->watcher).noSearchResults(), QStringLiteral("No matching results"));
}

TEST(Scopes, LookupsWithoutAScopeGiveTheirDefaults) {
  QWidget host;
  auto* reader = new Reader(&host, [](ScopeWatcher&) {});
  ScopeWatcher& w = *reader->watcher;
  EXPECT_FALSE(glassEnabledOf(w));
  EXPECT_EQ(glassQualityOf(w), LiquidGlassQuality::ultra);
  EXPECT_FALSE(SortModeScope::sortingOf(w));
  EXPECT_EQ(SheetProvider::typeOf(w), std::nullopt);
  EXPECT_EQ(ActivityPresence::animationOf(w), nullptr);
  EXPECT_EQ(EmojiFont::maybeOf(w), nullptr);
  EXPECT_EQ(LiquidGlassGroup::tokenOf(reader), nullptr);
  const InputDecorationThemeData& decoration = InputDecorationTheme::of(w);
  EXPECT_EQ(decoration.border, InputBorder(AppInputBorder{BorderSide{Color(0xFF000000), 1, -1}, 16}));
  EXPECT_FALSE(decoration.enabledBorder || decoration.contentPadding || decoration.fillColor);
  EXPECT_FALSE(decoration.filled || decoration.isDense || decoration.isCollapsed);
}

TEST(Scopes, LookupsReadTheNearestScope) {
  QWidget host;
  new LiquidGlassScope(&host, {true});
  new SortModeScope(&host, true);
  new SheetProvider(&host, {SheetType::sideSheet});
  new MeasureScope(&host, kMeasure);
  new LiquidGlassGroup(&host, &kPop);
  new InputDecorationTheme(&host, kDecoration);
  auto* reader = new Reader(&host, [](ScopeWatcher&) {});
  ScopeWatcher& w = *reader->watcher;
  EXPECT_TRUE(glassEnabledOf(w));
  EXPECT_EQ(glassQualityOf(w), LiquidGlassQuality::ultra) << "a scope without a quality";
  EXPECT_TRUE(SortModeScope::sortingOf(w));
  EXPECT_EQ(SheetProvider::typeOf(w), SheetType::sideSheet);
  EXPECT_EQ(MeasureScope::measureOf(w), kMeasure.get());
  EXPECT_EQ(&InputDecorationTheme::of(w), kDecoration.get());
  EXPECT_EQ(korvel::records::textOf(SheetType::bottomSheet), "SheetType.bottomSheet");
  EXPECT_EQ(korvel::records::textOf(LiquidGlassQuality::standard), "LiquidGlassQuality.standard");

  // The group token is read at paint time: reading it follows nothing.
  const int refreshes = reader->refreshes();
  EXPECT_EQ(LiquidGlassGroup::tokenOf(reader), &kPop);
  delete ScopeBase::nearest<LiquidGlassGroup>(reader);
  settle();
  EXPECT_EQ(reader->refreshes(), refreshes);
  EXPECT_EQ(LiquidGlassGroup::tokenOf(reader), nullptr);
}

}  // namespace
}  // namespace brisel
