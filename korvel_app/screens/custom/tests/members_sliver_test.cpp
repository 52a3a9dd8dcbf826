// The members block of the group editor and the filters block of the provider options, and
// the member picker they open, driven as a user drives them over the edited record in its own
// scope: what each action stores.

#include "korvel_app/screens/custom/group_members/members_sliver.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/collapsible_header.h"
#include "brisel_ui/lists/collapsible_section.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/lists/sortable.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/screens/components/form/filter_regex_text.h"
#include "korvel_app/screens/components/form/rule_item.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/small_views.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/components/tests/language_switch.h"
#include "korvel_app/screens/custom/group_members/member_picker.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::custom {
namespace members_sliver_test {

using namespace std::chrono_literals;
using detail::Member;
using detail::MemberHostKind;
using detail::MembersList;
using korvel::testing::processEventsUntil;
using models::ProxyGroup;
using models::detail::MemberKind;

void settle() {
  processEventsUntil([] { return false; }, 60ms);
}

Member proxy(std::string name) { return {MemberKind::proxy, std::move(name)}; }
Member provider(std::string name) { return {MemberKind::provider, std::move(name)}; }
Member filter(std::string name) { return {MemberKind::filter, std::move(name)}; }

constexpr std::int64_t kProfileId = 42;

// With motion: removed rows are seen on their way out.
class MembersSliverTest : public KitRootTest {
 protected:
  MembersSliverTest() : KitRootTest(false) {}
  void open(ProxyGroup group, std::vector<container::Override> extra = {}) {
    extra.push_back(providers::proxyGroupProvider.overrideWithBuild(
        [group](container::Ref, providers::ProxyGroupProvider&) { return group; }));
    scope = std::make_unique<container::ProviderContainer>(std::move(extra));
  }
  MembersList* show(MemberHostKind host = MemberHostKind::group) {
    auto* page = new QWidget;
    new ProfileIdProvider(page, kProfileId);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* block = host == MemberHostKind::group ? static_cast<QWidget*>(new ProxyGroupMembersSliver(*scope))
                                                   : static_cast<QWidget*>(new ProxyProviderFiltersSliver(*scope));
    layout->addWidget(block);
    layout->addStretch(1);
    auto* home = new QVBoxLayout(root.home());
    home->setContentsMargins(0, 0, 0, 0);
    home->addWidget(page);
    settle();
    return host == MemberHostKind::group ? static_cast<ProxyGroupMembersSliver*>(block)->list()
                                         : static_cast<ProxyProviderFiltersSliver*>(block)->list();
  }
  void TearDown() override {
    delete root.home()->layout();
    qDeleteAll(root.home()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    scope.reset();
    KitRootTest::TearDown();
  }
  ProxyGroup group() const { return scope->read(providers::proxyGroupProvider); }
  static bool settled(MembersList* list) { return list->entries().size() == list->members().size(); }

  std::unique_ptr<container::ProviderContainer> scope;
};

ProxyGroup groupWith(List<std::string> proxies, List<std::string> use = {},
                     std::optional<Map<std::string, std::int64_t>> positions = std::nullopt) {
  ProxyGroup group{.name = "Auto"};
  if (!proxies.empty()) group.proxies = std::move(proxies);
  if (!use.empty()) group.use = std::move(use);
  group.usePosition = std::move(positions);
  return group;
}

TEST_F(MembersSliverTest, ProvidersStandAtTheirPositionAndAMoveToTheEndDropsThePosition) {
  open(groupWith({"A", "B"}, {"X"}, Map<std::string, std::int64_t>{{"X", 1}}));
  MembersList* list = show();
  EXPECT_EQ(list->entries(), (std::vector<Member>{proxy("A"), provider("X"), proxy("B")}));

  // A drag by X's handle below B's middle.
  auto* handle = brisel::childOfType<brisel::SortHandle>(list->rowOf(provider("X")));
  ASSERT_NE(handle, nullptr);
  QWidget* lastRow = list->rowOf(proxy("B"));
  QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
  const QPoint below = lastRow->mapTo(list->list(), QPoint(lastRow->width() / 2, lastRow->height()));
  for (int step = 1; step <= 4; ++step)
    QTest::mouseMove(list->list(), handle->mapTo(list->list(), handle->rect().center()) +
                                       (below - handle->mapTo(list->list(), handle->rect().center())) * step / 4);
  QTest::mouseRelease(list->list(), Qt::LeftButton, {}, below);
  settle();

  EXPECT_EQ(group().usePosition, std::nullopt);
  EXPECT_EQ(group().memberLayout, std::nullopt);
  EXPECT_EQ(list->entries(), (std::vector<Member>{proxy("A"), proxy("B"), provider("X")}));
}

TEST_F(MembersSliverTest, APressThatMovesOnARowsTitleLiftsThePictureOfTheRow) {
  open(groupWith({"A", "B"}));
  MembersList* list = show();
  QWidget* row = list->rowOf(proxy("A"));
  QWidget* title = brisel::childOfType<brisel::TooltipLabel>(row);
  ASSERT_NE(title, nullptr);
  const QPoint at = title->rect().center();
  QTest::mousePress(title, Qt::LeftButton, {}, at);
  for (int dy : {10, 20, 30}) QTest::mouseMove(title, at + QPoint(0, dy));
  ASSERT_EQ(list->list()->draggedIndex(), 0) << "no handle needed";
  EXPECT_FALSE(row->isVisible()) << "its picture stands in for it";
  EXPECT_TRUE(processEventsUntil([&] { return list->list()->liftProgress() == 1; }, 2s)) << "and rises";
  QTest::mouseRelease(list->list(), Qt::LeftButton, {}, list->list()->mapFromGlobal(title->mapToGlobal(at)));
  EXPECT_TRUE(row->isVisible());
  EXPECT_EQ(list->list()->liftProgress(), 0);
}

TEST_F(MembersSliverTest, ARemovedEntryLeavesInPlaceAndTheLastProxyClearsTheField) {
  open(groupWith({"A"}, {"X"}));
  MembersList* list = show();
  auto* remove = brisel::childOfType<EntryButton>(list->rowOf(proxy("A")));
  ASSERT_NE(remove, nullptr);
  clickWhereUserWould(remove->button());

  EXPECT_EQ(group().proxies, std::nullopt);
  EXPECT_EQ(group().use, (List<std::string>{"X"}));
  // Still shown while it animates out.
  ASSERT_TRUE(processEventsUntil([&] { return list->isLeaving(proxy("A")); }, 2s));
  EXPECT_EQ(list->entries(), (std::vector<Member>{proxy("A"), provider("X")}));
  ASSERT_TRUE(processEventsUntil([&] { return settled(list); }, 3s));
  EXPECT_EQ(list->rowOf(proxy("A")), nullptr);
}

TEST_F(MembersSliverTest, ADropCountsOnlyTheEntriesThatStay) {
  ProxyGroup start = groupWith({"A", "B", "C"});
  open(start);
  MembersList* list = show();
  clickWhereUserWould(brisel::childOfType<EntryButton>(list->rowOf(proxy("A")))->button());
  ASSERT_TRUE(processEventsUntil([&] { return list->isLeaving(proxy("A")); }, 2s));
  // Shown: A (leaving), B, C. C dropped at index 1 lands before B, the first staying entry.
  list->_handleReorder(2, 1);
  EXPECT_EQ(group().proxies, (List<std::string>{"C", "B"}));
}

TEST_F(MembersSliverTest, RowsTellWhatEachEntryIsAndMarkWhatNoLongerExists) {
  ProxyGroup start = groupWith({"DIRECT", "gone", "hk"}, {"feed"});
  start.filter = "(?i)hk`jp";
  start.includeAllProxies = true;
  models::CustomProfileData data;
  data.ruleTargets = {"DIRECT", "Auto"};
  data.proxies = {"hk"};
  models::AppSettingProps settings;
  settings.filters = {{.label = "Hong Kong", .regex = "(?i)hk"}};
  open(start, {providers::customProfileDataProvider(kProfileId).overrideWithBuild([data](container::Ref) {
                 return std::optional<models::CustomProfileData>(data);
               }),
               providers::customProfileProxyProviderIsValidProvider({kProfileId, std::string("feed")})
                   .overrideWithBuild([](container::Ref) { return false; }),
               providers::seededWith(providers::appSettingProvider, settings)});
  MembersList* list = show();
  settle();

  struct Case {
    Member entry;
    QString title;
    std::optional<QString> chip;
    bool invalid;
  };
  const auto& t = l10n::currentAppLocalizations();
  for (const Case& c : std::vector<Case>{
           {proxy("DIRECT"), "DIRECT", t.basicStrategy(), false},
           {proxy("gone"), "gone", std::nullopt, true},
           {provider("feed"), "feed", t.proxyProviders(), true},
           {{MemberKind::allProxies, "*"}, t.allReferencedProxies(), t.autoInclude(), false},
           {filter("(?i)hk"), "Hong Kong", t.filters(), false},
           {filter("jp"), "jp", t.filters(), false},
       }) {
    SCOPED_TRACE(c.entry.name);
    const detail::MemberRowSpec* spec = list->specOf(c.entry);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->title, c.title);
    EXPECT_EQ(spec->chip, c.chip);
    EXPECT_EQ(spec->invalidMessage.has_value(), c.invalid);
    auto* tip = brisel::childOfType<InfoMessageButton>(list->rowOf(c.entry));
    EXPECT_EQ(tip != nullptr, c.invalid);
  }
  EXPECT_EQ(list->specOf(proxy("gone"))->invalidMessage, t.invalidProxy("gone"));
}

TEST_F(MembersSliverTest, ProviderFiltersSplitAtBackticksAndJoinBack) {
  models::ProxyProviderOptions options;
  options.filter = "a`b";
  options.excludeFilter = "c";
  scope = std::make_unique<container::ProviderContainer>(
      std::vector<container::Override>{providers::proxyProviderOptionsProvider.overrideWithBuild(
          [options](container::Ref, providers::ProxyProviderOptionsProvider&) { return options; })});
  MembersList* list = show(MemberHostKind::providerFilters);
  EXPECT_EQ(list->entries(), (std::vector<Member>{filter("a"), filter("b"), {MemberKind::excludeFilter, "c"}}));
  // The exclusion moved first: the layout keeps it there.
  list->_handleReorder(2, 0);
  const auto stored = scope->read(providers::proxyProviderOptionsProvider);
  EXPECT_EQ(stored.filter, "a`b");
  EXPECT_EQ(stored.memberLayout, (List<std::string>{"excludeFilter"}));
}

TEST_F(MembersSliverTest, FilterPatternsShowInTheMonospaceFaceAndTheTertiaryColour) {
  auto* text = new form::FilterRegexText(QStringLiteral("(?i)netflix|nf"), root.home());
  text->show();
  settle();
  const brisel::TextStyle style = text->shownStyle();
  EXPECT_EQ(style.fontFamily, form::kRuleFontFamily);
  brisel::ScopeWatcher watcher(root.home(), [] {});
  EXPECT_EQ(style.color, brisel::Theme::colorSchemeOf(watcher).tertiary);
}

// ---- the picker ----

using detail::CurrentNames;
using detail::PickerCategory;
using detail::PickerSources;

std::vector<std::string> namesIn(const std::vector<PickerCategory>& categories, const QString& title) {
  std::vector<std::string> names;
  for (const PickerCategory& category : categories)
    if (category.title == title)
      for (const auto& item : category.items) names.push_back(item.name);
  return names;
}

TEST(MemberPickerCategories, OfferWhatTheGroupDoesNotHoldYet) {
  const auto& t = l10n::currentAppLocalizations();
  PickerSources sources{.groupName = "Auto",
                        .customProxies = {{"hk", "ss"}, {"Media", "vmess"}},
                        .groups = {{"Auto", "select"}, {"Media", "url-test"}, {"Held", "select"}},
                        .providers = {{"feed", "URL"}},
                        .savedFilters = {{.label = "HK or JP", .regex = "hk`jp"}, {.label = "US", .regex = "us"}}};
  CurrentNames current{{MemberKind::proxy, {"DIRECT", "Held"}}, {MemberKind::filter, {"hk"}}};
  auto categories = detail::pickerCategories(MemberHostKind::group, current, sources, common::SearchQuery());
  EXPECT_EQ(namesIn(categories, t.basicStrategy()),
            (std::vector<std::string>{"REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE"}));
  EXPECT_EQ(namesIn(categories, t.autoInclude()), (std::vector<std::string>{"*", "*"}));
  // A custom proxy and a group of one name each in their own category; never the group itself.
  EXPECT_EQ(namesIn(categories, t.localProxies()), (std::vector<std::string>{"hk", "Media"}));
  EXPECT_EQ(namesIn(categories, t.proxyGroup()), (std::vector<std::string>{"Media"}));
  EXPECT_EQ(namesIn(categories, t.proxyProviders()), (std::vector<std::string>{"feed"}));
  // A saved filter still missing one of its patterns is offered.
  EXPECT_EQ(namesIn(categories, t.filters()), (std::vector<std::string>{"hk`jp", "us"}));

  current[MemberKind::allProxies] = {"*"};
  current[MemberKind::allProviders] = {"*"};
  current[MemberKind::filter] = {"hk", "jp"};
  categories = detail::pickerCategories(MemberHostKind::group, current, sources, common::SearchQuery());
  EXPECT_TRUE(namesIn(categories, t.autoInclude()).empty());
  EXPECT_EQ(namesIn(categories, t.filters()), (std::vector<std::string>{"us"}));

  // The search keeps what matches a title or subtitle and drops empty categories.
  categories = detail::pickerCategories(MemberHostKind::group, current, sources, common::SearchQuery("vmess"));
  ASSERT_EQ(categories.size(), 1u);
  EXPECT_EQ(namesIn(categories, t.localProxies()), (std::vector<std::string>{"Media"}));
}

TEST(MemberPickerCategories, PicksAddOnlyWhatIsMissingOnceEach) {
  ProxyGroup origin = groupWith({"A"});
  origin.filter = "hk";
  const ProxyGroup picked = detail::withPicks(origin, detail::GroupMembers::kinds(),
                                              {proxy("B"), filter("hk`jp"), provider("feed"), proxy("A")});
  EXPECT_EQ(picked.proxies, (List<std::string>{"A", "B"}));
  EXPECT_EQ(picked.filter, "hk`jp");
  EXPECT_EQ(picked.use, (List<std::string>{"feed"}));
  EXPECT_EQ(detail::withPicks(origin, detail::GroupMembers::kinds(), {}), origin);
}

class MemberPickerTest : public MembersSliverTest {
 protected:
  detail::MemberPicker* openPicker(MembersList* list) {
    clickWhereUserWould(list->addRow());
    detail::MemberPicker* picker = nullptr;
    processEventsUntil([&] { return (picker = shownChildOver<detail::MemberPicker>(&root)) != nullptr; }, 3s);
    settle();
    return picker;
  }
};

TEST_F(MemberPickerTest, ATapPicksAndASecondTapRestoresTheOrigin) {
  models::AppSettingProps noSavedFilters;
  noSavedFilters.filters = {};
  open(groupWith({"A"}), {providers::seededWith(providers::appSettingProvider, noSavedFilters)});
  MembersList* list = show();
  detail::MemberPicker* picker = openPicker(list);
  ASSERT_NE(picker, nullptr);
  // The six strategies alone: few enough for no search.
  EXPECT_FALSE(picker->offersSearch());
  ASSERT_FALSE(picker->categories().empty());
  EXPECT_EQ(picker->categories()[0].title, l10n::currentAppLocalizations().basicStrategy());

  // Unfold the strategies and tap REJECT.
  brisel::CollapsibleHeader* header = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (header = picker->groups()->headerOf(0)) != nullptr; }, 2s));
  clickWhereUserWould(header);
  brisel::DecorationListItem* reject = nullptr;
  ASSERT_TRUE(processEventsUntil(
      [&] {
        for (auto* row : picker->groups()->findChildren<brisel::DecorationListItem*>())
          if (auto* label = brisel::childOfType<brisel::TooltipLabel>(row);
              label && label->text() == "REJECT" && row->isVisible())
            reject = row;
        return reject != nullptr;
      },
      3s));
  settle();
  clickWhereUserWould(reject);
  EXPECT_EQ(group().proxies, (List<std::string>{"A", "REJECT"}));
  EXPECT_EQ(picker->picked(), (std::vector<Member>{proxy("REJECT")}));
  clickWhereUserWould(reject);
  EXPECT_EQ(group(), groupWith({"A"}));
}

// The saved filters are offered, under their labels, for both the filter and the exclude filter;
// a tap on one adds its patterns to that one, and a filter whose patterns are all there is no
// longer offered for it.
TEST_F(MemberPickerTest, TheSavedFiltersArePresetsOfTheFilterAndTheExcludeFilter) {
  models::AppSettingProps settings;
  settings.filters = {{.label = "Hong Kong", .regex = "(?i)hk"}, {.label = "Japan", .regex = "jp`tokyo"}};
  open(groupWith({"A"}), {providers::seededWith(providers::appSettingProvider, settings)});
  MembersList* list = show();
  detail::MemberPicker* picker = openPicker(list);
  ASSERT_NE(picker, nullptr);
  const auto& t = l10n::currentAppLocalizations();
  const auto indexOf = [&](const QString& title) {
    for (std::size_t i = 0; i < picker->categories().size(); ++i)
      if (picker->categories()[i].title == title) return int(i);
    return -1;
  };
  // The row titled `label` in the category at `index`, unfolded with a click first.
  const auto tap = [&](const QString& category, const QString& label) {
    const int index = indexOf(category);
    ASSERT_GE(index, 0) << category.toStdString();
    brisel::CollapsibleHeader* header = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (header = picker->groups()->headerOf(index)) != nullptr; }, 2s));
    clickWhereUserWould(header);
    ASSERT_TRUE(processEventsUntil(
        [&] { return picker->groups()->isUnfolded(index) && !picker->groups()->isRunning(index); }, 3s));
    // Both categories may show the label: the first row below this header is this category's.
    brisel::DecorationListItem* row = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] {
          row = nullptr;
          const int below = header->mapTo(picker, QPoint(0, 0)).y();
          for (auto* item : picker->groups()->findChildren<brisel::DecorationListItem*>()) {
            auto* title = brisel::childOfType<brisel::TooltipLabel>(item);
            const int y = item->mapTo(picker, QPoint(0, 0)).y();
            if (title && title->text() == label && item->isVisible() && y > below &&
                (!row || y < row->mapTo(picker, QPoint(0, 0)).y()))
              row = item;
          }
          return row != nullptr;
        },
        3s))
        << label.toStdString();
    settle();
    clickWhereUserWould(row);
    settle();
  };
  const auto titlesIn = [&](const QString& category) {
    std::vector<QString> titles;
    for (const auto& c : picker->categories())
      if (c.title == category)
        for (const auto& item : c.items) titles.push_back(item.title);
    return titles;
  };
  EXPECT_EQ(titlesIn(t.filters()), (std::vector<QString>{"Hong Kong", "Japan"}));
  EXPECT_EQ(titlesIn(t.excludeFilter()), (std::vector<QString>{"Hong Kong", "Japan"}));

  tap(t.excludeFilter(), QStringLiteral("Hong Kong"));
  EXPECT_EQ(group().excludeFilter, std::optional<std::string>("(?i)hk"));
  EXPECT_FALSE(group().filter.has_value());
  tap(t.filters(), QStringLiteral("Japan"));
  EXPECT_EQ(group().filter, std::optional<std::string>("jp`tokyo"));
  EXPECT_EQ(group().excludeFilter, std::optional<std::string>("(?i)hk"));
  EXPECT_EQ(group().proxies, (List<std::string>{"A"}));
  EXPECT_EQ(picker->picked(),
            (std::vector<Member>{{MemberKind::excludeFilter, "(?i)hk"}, filter("jp`tokyo")}));
}

// With the filters unfolded above it, the exclude filter's category unfolds below them and a
// click on its first row, where the user sees it, picks that row for the exclude filter.
TEST_F(MemberPickerTest, ARowOfTheExcludeFilterUnderUnfoldedFiltersTakesTheClick) {
  models::AppSettingProps settings;
  settings.filters = {{.label = "Hong Kong", .regex = "(?i)hk"}, {.label = "Japan", .regex = "jp`tokyo"}};
  open(groupWith({"A"}), {providers::seededWith(providers::appSettingProvider, settings)});
  detail::MemberPicker* picker = openPicker(show());
  ASSERT_NE(picker, nullptr);
  const auto& t = l10n::currentAppLocalizations();
  const auto unfold = [&](const QString& title) {
    int index = -1;
    for (std::size_t i = 0; i < picker->categories().size(); ++i)
      if (picker->categories()[i].title == title) index = int(i);
    ASSERT_GE(index, 0) << title.toStdString();
    brisel::CollapsibleHeader* header = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (header = picker->groups()->headerOf(index)) != nullptr; }, 2s));
    clickWhereUserWould(picker, header->mapTo(picker, header->rect().center()));
    ASSERT_TRUE(processEventsUntil(
        [&] { return picker->groups()->isUnfolded(index) && !picker->groups()->isRunning(index); }, 3s));
    settle();
  };
  unfold(t.filters());
  unfold(t.excludeFilter());
  brisel::CollapsibleHeader* exclude = picker->groups()->headerOf(int(picker->categories().size()) - 1);
  ASSERT_NE(exclude, nullptr);
  ASSERT_TRUE(exclude->isVisible());
  const QPoint below = exclude->mapTo(picker, QPoint(exclude->width() / 2, exclude->height() + 28));
  ASSERT_LT(below.y(), picker->height()) << "the first row under the header is in view";
  clickWhereUserWould(picker, below);
  settle();
  EXPECT_EQ(group().excludeFilter, std::optional<std::string>("(?i)hk"));
  EXPECT_FALSE(group().filter.has_value());
}

// What the picker shows as text: its bar's title, its categories' headers (with their counts)
// and its rows.
std::vector<QString> shownPickerTexts(detail::MemberPicker* picker) {
  std::vector<QString> texts;
  for (QWidget* widget : picker->findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    if (auto* bar = dynamic_cast<brisel::AppBar*>(widget)) texts.push_back(bar->title());
    if (auto* header = dynamic_cast<brisel::CollapsibleHeader*>(widget)) texts.push_back(header->shownTitle());
    if (auto* label = dynamic_cast<brisel::TooltipLabel*>(widget)) texts.push_back(label->text());
  }
  return texts;
}

// Open with a category unfolded, the picker takes the new language in place: the bar and the
// headers change, the category stays unfolded.
TEST_F(MemberPickerTest, FollowsAChangeOfLanguageInPlace) {
  LanguageSwitch language(root);
  open(groupWith({"A"}));
  detail::MemberPicker* picker = openPicker(show());
  ASSERT_NE(picker, nullptr);
  const auto& english = l10n::currentAppLocalizations();
  const std::vector<QString> englishTexts{english.addNodes(), english.basicStrategy(), english.filters(),
                                          english.excludeFilter()};
  brisel::CollapsibleHeader* header = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (header = picker->groups()->headerOf(0)) != nullptr; }, 2s));
  clickWhereUserWould(header);
  settle();
  ASSERT_TRUE(picker->groups()->isUnfolded(0));

  // The setting changes first, as the language row changes it; the picker reads the settings.
  scope->read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps props) {
    props.locale = "zh_CN";
    return props;
  });
  language.to("zh_CN");
  settle();
  const auto& chinese = l10n::currentAppLocalizations();
  EXPECT_TRUE(picker->groups()->isUnfolded(0)) << "the unfolded category stays unfolded";
  const std::vector<QString> shown = shownPickerTexts(picker);
  const auto shows = [&](const QString& text) {
    return std::any_of(shown.begin(), shown.end(),
                       [&](const QString& one) { return one == text || one.startsWith(text + QStringLiteral(" (")); });
  };
  for (const QString& text : englishTexts) EXPECT_FALSE(shows(text)) << text.toStdString() << " left in English";
  for (const QString& text : {chinese.addNodes(), chinese.basicStrategy(), chinese.excludeFilter()})
    EXPECT_TRUE(shows(text)) << text.toStdString() << " not shown";
}

}  // namespace members_sliver_test
}  // namespace korvel::screens::custom
