// The options of a proxy group: what each option writes when added and clears when removed,
// where it applies, and the Options section driven as a user drives it inside the editor's
// nested sheet: adding from "Add setting", removing, the switches and the three picker sheets.

#include "korvel_app/screens/custom/group_options/group_options.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>

#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/animated_entries.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/form/custom_issues_banner.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/form/tests/form_page_steps.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::custom {
namespace group_options_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using models::GroupType;
using models::LoadBalanceStrategy;
using models::ProxyGroup;

void settleOptions() {
  processEventsUntil([] { return false; }, 60ms);
}

// ---- the table ----

struct DefaultCase {
  GroupOption option;
  const char* title;
  const char* category;
  std::function<void(ProxyGroup&)> expected;
};

TEST(GroupOptions, EachOptionWritesItsDefaultAndClearsOnlyItsField) {
  const std::string testUrl(models::kDefaultTestUrl);
  const DefaultCase cases[] = {
      {GroupOption::emptyFallback, "Empty fallback", "Other", [](ProxyGroup& g) { g.emptyFallback = "COMPATIBLE"; }},
      {GroupOption::url, "Test URL", "Health check", [&](ProxyGroup& g) { g.url = testUrl; }},
      {GroupOption::interval, "Test interval", "Health check", [](ProxyGroup& g) { g.interval = 300; }},
      {GroupOption::timeout, "Timeout", "Health check", [](ProxyGroup& g) { g.timeout = 5000; }},
      {GroupOption::maxFailedTimes, "Max failures", "Health check", [](ProxyGroup& g) { g.maxFailedTimes = 5; }},
      {GroupOption::lazy, "Test when used", "Health check", [](ProxyGroup& g) { g.lazy = true; }},
      {GroupOption::expectedStatus, "Expected status", "Health check", [](ProxyGroup& g) { g.expectedStatus = ""; }},
      {GroupOption::tolerance, "Tolerance", "Health check", [](ProxyGroup& g) { g.tolerance = 0; }},
      {GroupOption::defaultSelected, "Default selection", "Other", [](ProxyGroup& g) { g.defaultSelected = ""; }},
      {GroupOption::strategy, "Strategy", "Other",
       [](ProxyGroup& g) { g.strategy = LoadBalanceStrategy::consistentHashing; }},
      {GroupOption::hashKey, "Hash by inbound user", "Other", [](ProxyGroup& g) { g.hashKey = ""; }},
      {GroupOption::hidden, "Hide from list", "Other", [](ProxyGroup& g) { g.hidden = false; }},
      {GroupOption::disableUDP, "Disable UDP", "Other", [](ProxyGroup& g) { g.disableUDP = false; }},
  };
  ASSERT_EQ(std::size(cases), groupOptions().size());
  const ProxyGroup bare{.id = 4, .name = "Auto", .type = GroupType::URLTest, .proxies = List<std::string>{"a"}};
  // Every option set to something that is not its default.
  ProxyGroup full = bare;
  full.emptyFallback = "DIRECT";
  full.url = "https://probe.example/204";
  full.interval = 60;
  full.timeout = 800;
  full.maxFailedTimes = 2;
  full.lazy = false;
  full.expectedStatus = "204";
  full.tolerance = 50;
  full.defaultSelected = "a";
  full.strategy = LoadBalanceStrategy::roundRobin;
  full.hashKey = "in-user";
  full.hidden = true;
  full.disableUDP = true;

  std::size_t index = 0;
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(groupOptions()[index++], c.option) << "option order";
    EXPECT_EQ(title(c.option), QString::fromUtf8(c.title));
    EXPECT_EQ(category(c.option), QString::fromUtf8(c.category));
    ProxyGroup expected = bare;
    c.expected(expected);
    const ProxyGroup added = reset(c.option, bare);
    EXPECT_EQ(added, expected);
    EXPECT_TRUE(isSet(c.option, added));
    EXPECT_EQ(shownOptionsOf(added), std::set<GroupOption>{c.option});
    EXPECT_EQ(clear(c.option, added), bare);
    // From a group with every option: only this field moves.
    ProxyGroup fullExpected = full;
    c.expected(fullExpected);
    EXPECT_EQ(reset(c.option, full), fullExpected);
    const ProxyGroup cleared = clear(c.option, full);
    EXPECT_FALSE(isSet(c.option, cleared));
    EXPECT_EQ(shownOptionsOf(cleared).size(), groupOptions().size() - 1);
  }
  EXPECT_EQ(shownOptionsOf(full).size(), groupOptions().size());
  EXPECT_TRUE(shownOptionsOf(bare).empty());
}

TEST(GroupOptions, ApplyByTypeAndStrategy) {
  struct Case {
    GroupType type;
    std::optional<LoadBalanceStrategy> strategy;
    std::set<GroupOption> restricted;  // of the four options that do not apply everywhere
  };
  const Case cases[] = {
      {GroupType::Selector, std::nullopt, {GroupOption::defaultSelected}},
      {GroupType::URLTest, std::nullopt, {GroupOption::tolerance}},
      {GroupType::Fallback, std::nullopt, {}},
      {GroupType::LoadBalance, std::nullopt, {GroupOption::strategy, GroupOption::hashKey}},
      {GroupType::LoadBalance, LoadBalanceStrategy::consistentHashing, {GroupOption::strategy, GroupOption::hashKey}},
      {GroupType::LoadBalance, LoadBalanceStrategy::stickySessions, {GroupOption::strategy, GroupOption::hashKey}},
      {GroupType::LoadBalance, LoadBalanceStrategy::roundRobin, {GroupOption::strategy}},
      // A strategy left in a group of another type changes nothing.
      {GroupType::Selector, LoadBalanceStrategy::consistentHashing, {GroupOption::defaultSelected}},
  };
  const std::set<GroupOption> narrow{GroupOption::tolerance, GroupOption::defaultSelected, GroupOption::strategy,
                                     GroupOption::hashKey};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(records::enumName(c.type)) + " " +
                 (c.strategy ? std::string(records::enumName(*c.strategy)) : "unset"));
    for (GroupOption option : groupOptions()) {
      const bool expected = !narrow.contains(option) || c.restricted.contains(option);
      EXPECT_EQ(appliesTo(option, c.type, c.strategy), expected) << records::enumName(option);
    }
  }
}

TEST(GroupOptions, TheEmptyFallbackProxiesAreTheCustomProxiesSomeGroupLists) {
  models::CustomProfileData data;
  data.proxies = {"tokyo", "osaka", "spare"};
  data.proxyGroups = {ProxyGroup{.id = 1, .name = "A", .proxies = List<std::string>{"osaka", "DIRECT", "B"}},
                      ProxyGroup{.id = 2, .name = "B", .proxies = List<std::string>{"tokyo", "osaka", "gone"}},
                      ProxyGroup{.id = 3, .name = "C"}};
  EXPECT_EQ(namedProxyNamesOf(data), (std::vector<std::string>{"osaka", "tokyo"}));
  EXPECT_TRUE(namedProxyNamesOf(models::CustomProfileData{}).empty());
}

// ---- the section in its sheet ----

// The editor's page as far as the options go: the section in a scrolled column.
class GroupOptionsPage final : public QWidget {
 public:
  explicit GroupOptionsPage(container::ProviderContainer& scope) {
    auto* column = new ListColumn;
    section = new GroupOptionsSection(scope);
    column->addChild(section);
    auto* body = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) { return sheetPaddingOf(watcher); });
    _scaffold = new Scaffold(body, ScaffoldOptions{.title = QStringLiteral("Edit proxy group")}, this);
  }
  GroupOptionsSection* section = nullptr;

 protected:
  void resizeEvent(QResizeEvent*) override { _scaffold->setGeometry(rect()); }

 private:
  Scaffold* _scaffold;
};

constexpr std::int64_t kProfileId = 7;

class GroupOptionsSectionTest : public KitRootTest, public form::testing::FormPageSteps {
 protected:
  QWidget& sheetRoot() override { return root; }
  void settleSheet() override { settleOptions(); }

  void TearDown() override {
    // The sheet's scope is a child of `scope`: the sheet goes first.
    for (auto* host : brisel::childrenOfType<form::NestedFormSheetHost>(&root)) form::closeSheetAround(host);
    processEventsUntil([&] { return brisel::childOfType<form::NestedFormSheetHost>(&root) == nullptr; }, 3s);
    root.setHome(new QWidget);
    settleOptions();
    scope.reset();
    KitRootTest::TearDown();
  }

  GroupOptionsSection* open(ProxyGroup group) {
    models::CustomProfileData data;
    data.proxies = {"tokyo", "osaka", "spare"};
    data.proxyGroups = {ProxyGroup{.id = 1, .name = "Pool", .proxies = List<std::string>{"osaka", "tokyo"}}};
    scope = std::make_unique<container::ProviderContainer>(std::vector<container::Override>{
        providers::customProfileDataProvider(kProfileId).overrideWithBuild([data](container::Ref) {
          return std::optional<models::CustomProfileData>(data);
        })});
    async::detach(form::showNestedFormSheet<ProxyGroup>(
        root.home(), *scope, kProfileId, {providers::seededWith(providers::proxyGroupProvider, group)},
        [this](container::ProviderContainer& sheetScope) -> QWidget* {
          inner = &sheetScope;
          return new GroupOptionsPage(sheetScope);
        },
        [](container::ProviderContainer& sheetScope) { return sheetScope.read(providers::proxyGroupProvider); }));
    GroupOptionsPage* page = shownChildOver<GroupOptionsPage>(&root);
    settleOptions();
    return page ? page->section : nullptr;
  }
  ProxyGroup edited() { return inner->read(providers::proxyGroupProvider); }
  void replaceGroup(const ProxyGroup& group) {
    inner->read(providers::proxyGroupProvider.notifier())->update([&](const ProxyGroup&) { return group; });
    settleOptions();
  }

  // The rows shown, leaving ones left out, by key.
  static std::vector<QString> keysOf(GroupOptionsSection* section) {
    std::vector<QString> keys;
    for (const QString& key : section->section()->shownKeys())
      if (!section->section()->entries()->isLeaving(key)) keys.push_back(key);
    return keys;
  }
  static QString unitOf(QWidget* row) {
    auto* unit = row ? brisel::childOfType<EmojiText>(row) : nullptr;
    return unit ? unit->text() : QString();
  }

  void pickOption(const QString& label) {
    pick<GroupOption>(
        sheet<GroupOption>(), [](const GroupOption& o) { return title(o); }, label);
  }
  static QString text(const std::string& item) { return QString::fromStdString(item); }

  std::unique_ptr<container::ProviderContainer> scope;
  container::ProviderContainer* inner = nullptr;
};

TEST_F(GroupOptionsSectionTest, ANewSelectorOffersItsOptionsByCategory) {
  GroupOptionsSection* section = open(ProxyGroup{.id = -1, .name = "", .type = GroupType::Selector});
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(keysOf(section), std::vector<QString>{"add"});
  clickLabel(section->addRow());
  auto* adding = sheet<GroupOption>();
  ASSERT_NE(adding, nullptr);
  using Contents = std::vector<std::pair<QString, std::vector<QString>>>;
  const auto titleOf = [](const GroupOption& o) { return title(o); };
  EXPECT_EQ(
      contentsOf<GroupOption>(adding, titleOf),
      (Contents{{"Other", {"Empty fallback", "Default selection", "Hide from list", "Disable UDP"}},
                {"Health check",
                 {"Test URL", "Test interval", "Timeout", "Max failures", "Test when used", "Expected status"}}}));
  EXPECT_EQ(adding->located(), std::nullopt) << "nothing is marked";
  back<GroupOption>();

  // A URL test group adds Tolerance under the health check; a load balancer Strategy and the hash.
  replaceGroup(ProxyGroup{.id = -1, .type = GroupType::URLTest});
  clickLabel(section->addRow());
  adding = sheet<GroupOption>();
  EXPECT_EQ(contentsOf<GroupOption>(adding, titleOf),
            (Contents{{"Other", {"Empty fallback", "Hide from list", "Disable UDP"}},
                      {"Health check",
                       {"Test URL", "Test interval", "Timeout", "Max failures", "Test when used", "Expected status",
                        "Tolerance"}}}));
  back<GroupOption>();
  replaceGroup(ProxyGroup{.id = -1, .type = GroupType::LoadBalance});
  clickLabel(section->addRow());
  adding = sheet<GroupOption>();
  EXPECT_EQ(contentsOf<GroupOption>(adding, titleOf)[0],
            (std::pair<QString, std::vector<QString>>{
                "Other", {"Empty fallback", "Strategy", "Hash by inbound user", "Hide from list", "Disable UDP"}}));
  back<GroupOption>();
  EXPECT_EQ(edited().type, GroupType::LoadBalance) << "leaving the sheet adds nothing";
  EXPECT_TRUE(section->shown().empty());
}

TEST_F(GroupOptionsSectionTest, AddedOptionsShowTheirDefaults) {
  GroupOptionsSection* section = open(ProxyGroup{.id = 3, .name = "Auto", .type = GroupType::URLTest});
  ASSERT_NE(section, nullptr);
  clickLabel(section->addRow());
  // The sheet stays while options are left, each pick leaving it.
  for (const char* label :
       {"Test interval", "Timeout", "Max failures", "Tolerance", "Test when used", "Empty fallback", "Test URL"})
    pickOption(QString::fromUtf8(label));
  auto* adding = sheet<GroupOption>();
  ASSERT_NE(adding, nullptr);
  EXPECT_EQ(contentsOf<GroupOption>(adding, [](const GroupOption& o) { return title(o); }),
            (std::vector<std::pair<QString, std::vector<QString>>>{{"Other", {"Hide from list", "Disable UDP"}},
                                                                   {"Health check", {"Expected status"}}}));
  back<GroupOption>();

  EXPECT_EQ(keysOf(section), (std::vector<QString>{"emptyFallback", "url", "interval", "timeout", "maxFailedTimes",
                                                   "lazy", "tolerance", "add"}));
  EXPECT_EQ(fieldTextOf(section->rowOf(GroupOption::interval)), QStringLiteral("300"));
  EXPECT_EQ(unitOf(section->rowOf(GroupOption::interval)), QStringLiteral("s"));
  EXPECT_EQ(fieldTextOf(section->rowOf(GroupOption::timeout)), QStringLiteral("5000"));
  EXPECT_EQ(unitOf(section->rowOf(GroupOption::timeout)), QStringLiteral("ms"));
  EXPECT_EQ(fieldTextOf(section->rowOf(GroupOption::maxFailedTimes)), QStringLiteral("5"));
  EXPECT_EQ(unitOf(section->rowOf(GroupOption::maxFailedTimes)), QString());
  EXPECT_EQ(fieldTextOf(section->rowOf(GroupOption::tolerance)), QStringLiteral("0"));
  EXPECT_TRUE(switchOf(section->rowOf(GroupOption::lazy)));
  EXPECT_EQ(pickerTextOf(section->rowOf(GroupOption::emptyFallback)), QStringLiteral("COMPATIBLE"));
  EXPECT_EQ(fieldTextOf(section->rowOf(GroupOption::url)), QString::fromUtf8(models::kDefaultTestUrl.data()));
  const ProxyGroup group = edited();
  EXPECT_EQ(group.interval, 300);
  EXPECT_EQ(group.emptyFallback, "COMPATIBLE");
  EXPECT_EQ(group.lazy, true);

  // Typing: digits only; an emptied field leaves the option unset, its row still there.
  type(section->rowOf(GroupOption::interval), QStringLiteral("60x"), true);
  EXPECT_EQ(edited().interval, 60);
  type(section->rowOf(GroupOption::url), QString(), true);
  EXPECT_EQ(edited().url, std::nullopt);
  EXPECT_NE(section->rowOf(GroupOption::url), nullptr);
  type(section->rowOf(GroupOption::url), QStringLiteral("https://probe.example/204"));
  EXPECT_EQ(edited().url, "https://probe.example/204");
  clickSwitch(section->rowOf(GroupOption::lazy));
  EXPECT_EQ(edited().lazy, false);
  EXPECT_FALSE(switchOf(section->rowOf(GroupOption::lazy)));
}

// A test URL longer than its row shows from its scheme on and ends in "…" until it is edited.
TEST_F(GroupOptionsSectionTest, ALongTestUrlEndsInAnEllipsis) {
  const std::string url = "https://probe.example/generate_204/and/a/path/far/longer/than/the/row/can/show/whole";
  GroupOptionsSection* section = open(ProxyGroup{.id = 3, .name = "Auto", .type = GroupType::URLTest, .url = url});
  ASSERT_NE(section, nullptr);
  auto* field = brisel::childOfType<brisel::TextField>(section->rowOf(GroupOption::url));
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->shownText().startsWith(QStringLiteral("https://probe.example/"))) << field->shownText().toStdString();
  EXPECT_TRUE(field->shownText().endsWith(QChar(0x2026))) << field->shownText().toStdString();
}

TEST_F(GroupOptionsSectionTest, RemovingAndAddingAgainGivesTheDefault) {
  const ProxyGroup start{.id = 3, .name = "Auto", .type = GroupType::URLTest, .interval = 120, .timeout = 900};
  GroupOptionsSection* section = open(start);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(keysOf(section), (std::vector<QString>{"interval", "timeout", "add"}));
  EXPECT_EQ(fieldTextOf(section->rowOf(GroupOption::interval)), QStringLiteral("120"));
  type(section->rowOf(GroupOption::interval), QStringLiteral("45"), true);
  ASSERT_EQ(edited().interval, 45);

  clickRemove(section->rowOf(GroupOption::interval));
  EXPECT_EQ(edited().interval, std::nullopt);
  EXPECT_EQ(edited().timeout, 900) << "other options stay";
  EXPECT_EQ(keysOf(section), (std::vector<QString>{"timeout", "add"}));
  ASSERT_TRUE(section->removedSnapshotOf(GroupOption::interval));
  EXPECT_EQ(section->removedSnapshotOf(GroupOption::interval)->interval, 45);
  EXPECT_FALSE(section->shown().contains(GroupOption::interval));

  clickLabel(section->addRow());
  pickOption(QStringLiteral("Test interval"));
  back<GroupOption>();
  EXPECT_EQ(edited().interval, 300);
  EXPECT_EQ(fieldTextOf(section->rowOf(GroupOption::interval)), QStringLiteral("300"));
}

TEST_F(GroupOptionsSectionTest, PickingTheLastAddableOptionClosesTheSheet) {
  ProxyGroup almost{.id = 3, .name = "Pick", .type = GroupType::Fallback};
  for (GroupOption option : groupOptions())
    if (option != GroupOption::disableUDP) almost = reset(option, almost);
  GroupOptionsSection* section = open(almost);
  ASSERT_NE(section, nullptr);
  // Options that do not apply to a fallback group keep their values and show no row.
  EXPECT_EQ(section->rowOf(GroupOption::tolerance), nullptr);
  EXPECT_EQ(section->rowOf(GroupOption::strategy), nullptr);
  clickLabel(section->addRow());
  pickOption(QStringLiteral("Disable UDP"));
  EXPECT_TRUE(sheetGone<GroupOption>());
  settleOptions();
  EXPECT_EQ(edited().disableUDP, false);
  EXPECT_EQ(section->addRow(), nullptr) << "nothing left to add";
  EXPECT_FALSE(switchOf(section->rowOf(GroupOption::disableUDP)));
  // The switch and a tap on the row both turn it over.
  clickSwitch(section->rowOf(GroupOption::disableUDP));
  EXPECT_EQ(edited().disableUDP, true);
  clickLabel(section->rowOf(GroupOption::disableUDP));
  EXPECT_EQ(edited().disableUDP, false);
  clickLabel(section->rowOf(GroupOption::hidden));
  EXPECT_EQ(edited().hidden, true);
}

TEST_F(GroupOptionsSectionTest, TheHashSwitchAndTheStrategySheet) {
  GroupOptionsSection* section = open(ProxyGroup{.id = 3,
                                                 .name = "Balance",
                                                 .type = GroupType::LoadBalance,
                                                 .strategy = LoadBalanceStrategy::stickySessions,
                                                 .hashKey = ""});
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(keysOf(section), (std::vector<QString>{"strategy", "hashKey", "add"}));
  EXPECT_EQ(pickerTextOf(section->rowOf(GroupOption::strategy)), QStringLiteral("sticky-sessions"));
  EXPECT_FALSE(switchOf(section->rowOf(GroupOption::hashKey)));
  clickSwitch(section->rowOf(GroupOption::hashKey));
  EXPECT_EQ(edited().hashKey, "in-user");
  EXPECT_EQ(edited().toConfigMap().value("hash-key", ""), "in-user");
  clickSwitch(section->rowOf(GroupOption::hashKey));
  EXPECT_EQ(edited().hashKey, "") << "off is the empty text";
  EXPECT_FALSE(edited().toConfigMap().contains("hash-key"));
  EXPECT_NE(section->rowOf(GroupOption::hashKey), nullptr) << "the row stays";

  // The strategy sheet: the current one marked; leaving it changes nothing.
  clickLabel(section->rowOf(GroupOption::strategy));
  const auto strategyText = [](const LoadBalanceStrategy& s) {
    const std::string_view wire = records::enumWireName(s);
    return QString::fromUtf8(wire.data(), qsizetype(wire.size()));
  };
  auto* strategies = sheet<LoadBalanceStrategy>();
  ASSERT_NE(strategies, nullptr);
  EXPECT_EQ(contentsOf<LoadBalanceStrategy>(strategies, strategyText),
            (std::vector<std::pair<QString, std::vector<QString>>>{
                {"", {"consistent-hashing", "round-robin", "sticky-sessions"}}}));
  EXPECT_EQ(strategies->located(), (form::SelectionPlace{0, 2}));
  back<LoadBalanceStrategy>();
  EXPECT_EQ(edited().strategy, LoadBalanceStrategy::stickySessions);

  // Round robin: the hash option no longer applies; its value stays.
  clickSwitch(section->rowOf(GroupOption::hashKey));
  ASSERT_EQ(edited().hashKey, "in-user");
  clickLabel(section->rowOf(GroupOption::strategy));
  pick<LoadBalanceStrategy>(sheet<LoadBalanceStrategy>(), strategyText, QStringLiteral("round-robin"));
  ASSERT_TRUE(sheetGone<LoadBalanceStrategy>());
  settleOptions();
  EXPECT_EQ(edited().strategy, LoadBalanceStrategy::roundRobin);
  EXPECT_EQ(edited().hashKey, "in-user");
  EXPECT_EQ(pickerTextOf(section->rowOf(GroupOption::strategy)), QStringLiteral("round-robin"));
  EXPECT_EQ(keysOf(section), (std::vector<QString>{"strategy", "add"}));
  clickLabel(section->addRow());
  auto* adding = sheet<GroupOption>();
  ASSERT_NE(adding, nullptr);
  for (const auto& [heading, labels] : contentsOf<GroupOption>(adding, [](const GroupOption& o) { return title(o); }))
    EXPECT_EQ(std::count(labels.begin(), labels.end(), QStringLiteral("Hash by inbound user")), 0);
  back<GroupOption>();

  // An unset strategy shows as consistent hashing.
  clickRemove(section->rowOf(GroupOption::strategy));
  EXPECT_EQ(edited().strategy, std::nullopt);
  EXPECT_NE(section->rowOf(GroupOption::hashKey), nullptr);
  clickLabel(section->addRow());
  pickOption(QStringLiteral("Strategy"));
  back<GroupOption>();
  EXPECT_EQ(pickerTextOf(section->rowOf(GroupOption::strategy)), QStringLiteral("consistent-hashing"));
}

TEST_F(GroupOptionsSectionTest, TheDefaultSelectionSheet) {
  GroupOptionsSection* section = open(ProxyGroup{.id = 3,
                                                 .name = "Pick",
                                                 .type = GroupType::Selector,
                                                 .proxies = List<std::string>{"tokyo", "Pool", "osaka"},
                                                 .defaultSelected = "gone"});
  ASSERT_NE(section, nullptr);
  // A proxy no longer among the members still shows.
  EXPECT_EQ(pickerTextOf(section->rowOf(GroupOption::defaultSelected)), QStringLiteral("gone"));
  clickLabel(section->rowOf(GroupOption::defaultSelected));
  const auto label = [](const std::string& item) { return item.empty() ? QStringLiteral("Default") : text(item); };
  auto* choices = sheet<std::string>();
  ASSERT_NE(choices, nullptr);
  EXPECT_EQ(choices->scaffold()->options().title, QStringLiteral("Default selection"));
  EXPECT_EQ(contentsOf<std::string>(choices, label), (std::vector<std::pair<QString, std::vector<QString>>>{
                                                         {"", {"Default"}}, {"Proxies", {"tokyo", "Pool", "osaka"}}}));
  EXPECT_EQ(choices->located(), std::nullopt);
  pick<std::string>(choices, label, QStringLiteral("osaka"));
  ASSERT_TRUE(sheetGone<std::string>());
  settleOptions();
  EXPECT_EQ(edited().defaultSelected, "osaka");
  EXPECT_EQ(pickerTextOf(section->rowOf(GroupOption::defaultSelected)), QStringLiteral("osaka"));

  clickLabel(section->rowOf(GroupOption::defaultSelected));
  choices = sheet<std::string>();
  EXPECT_EQ(choices->located(), (form::SelectionPlace{1, 2}));
  pick<std::string>(choices, label, QStringLiteral("Default"));
  ASSERT_TRUE(sheetGone<std::string>());
  settleOptions();
  EXPECT_EQ(edited().defaultSelected, "");
  EXPECT_EQ(pickerTextOf(section->rowOf(GroupOption::defaultSelected)), QStringLiteral("Default"));
  clickLabel(section->rowOf(GroupOption::defaultSelected));
  EXPECT_EQ(sheet<std::string>()->located(), (form::SelectionPlace{0, 0}));
  back<std::string>();
  EXPECT_EQ(edited().defaultSelected, "");
}

TEST_F(GroupOptionsSectionTest, TheEmptyFallbackSheetAndItsIssues) {
  GroupOptionsSection* section =
      open(ProxyGroup{.id = 3, .name = "Fall", .type = GroupType::Fallback, .emptyFallback = "spare"});
  ASSERT_NE(section, nullptr);
  QWidget* row = section->rowOf(GroupOption::emptyFallback);
  EXPECT_EQ(pickerTextOf(row), QStringLiteral("spare"));
  EXPECT_FALSE(dynamic_cast<form::FormRow*>(row)->hasError());
  EXPECT_EQ(brisel::childOfType<form::CustomIssueButton>(row), nullptr);

  // The editor hands in its visible issues; the row takes the empty-fallback ones.
  section->setIssues(models::CustomIssues{models::CustomIssue(models::EmptyNameIssue{}),
                                          models::CustomIssue(models::InvalidEmptyFallbackIssue{.name = "spare"})});
  settleOptions();
  row = section->rowOf(GroupOption::emptyFallback);
  EXPECT_TRUE(dynamic_cast<form::FormRow*>(row)->hasError());
  auto* issues = brisel::childOfType<form::CustomIssueButton>(row);
  ASSERT_NE(issues, nullptr);
  EXPECT_EQ(issues->message(),
            QStringLiteral("The empty fallback must be a proxy, but spare does not exist or is a proxy group"));

  clickLabel(row);
  auto* choices = sheet<std::string>();
  ASSERT_NE(choices, nullptr);
  EXPECT_EQ(choices->scaffold()->options().title, QStringLiteral("Empty fallback"));
  EXPECT_EQ(contentsOf<std::string>(choices, text),
            (std::vector<std::pair<QString, std::vector<QString>>>{
                {"Basic strategies", {"DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE", "PASS", "PASS-RULE"}},
                {"Proxies", {"osaka", "tokyo"}}}));
  EXPECT_EQ(choices->located(), std::nullopt);
  pick<std::string>(choices, text, QStringLiteral("tokyo"));
  ASSERT_TRUE(sheetGone<std::string>());
  settleOptions();
  EXPECT_EQ(edited().emptyFallback, "tokyo");
  section->setIssues({});
  settleOptions();
  EXPECT_FALSE(dynamic_cast<form::FormRow*>(section->rowOf(GroupOption::emptyFallback))->hasError());

  // COMPATIBLE is stored as such; leaving the sheet stores nothing.
  clickLabel(section->rowOf(GroupOption::emptyFallback));
  pick<std::string>(sheet<std::string>(), text, QStringLiteral("COMPATIBLE"));
  ASSERT_TRUE(sheetGone<std::string>());
  settleOptions();
  EXPECT_EQ(edited().emptyFallback, "COMPATIBLE");
  clickLabel(section->rowOf(GroupOption::emptyFallback));
  EXPECT_EQ(sheet<std::string>()->located(), (form::SelectionPlace{0, 3}));
  back<std::string>();
  EXPECT_EQ(edited().emptyFallback, "COMPATIBLE");
}

TEST_F(GroupOptionsSectionTest, AReplacedGroupShowsItsOwnOptionsOnceRecomputed) {
  GroupOptionsSection* section = open(ProxyGroup{.id = 3, .name = "Auto", .type = GroupType::URLTest, .interval = 60});
  ASSERT_NE(section, nullptr);
  ProxyGroup replaced = edited();
  replaced.interval = 90;
  replaced.expectedStatus = "204";
  replaceGroup(replaced);
  // Until the editor asks, the fields keep what the user sees.
  EXPECT_EQ(keysOf(section), (std::vector<QString>{"interval", "add"}));
  section->recomputeShown();
  settleOptions();
  EXPECT_EQ(keysOf(section), (std::vector<QString>{"interval", "expectedStatus", "add"}));
  EXPECT_EQ(fieldTextOf(section->rowOf(GroupOption::interval)), QStringLiteral("90"));
  EXPECT_EQ(fieldTextOf(section->rowOf(GroupOption::expectedStatus)), QStringLiteral("204"));
}

}  // namespace group_options_test
}  // namespace korvel::screens::custom
