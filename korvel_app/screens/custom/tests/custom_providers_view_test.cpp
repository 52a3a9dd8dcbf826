// The external resources page of a custom profile over a database file: which names are rows,
// in which section and order, which are marked unknown and what each row shows; and the options
// editor a valid proxy provider opens, with what its Save leaves in the profile.

#include "korvel_app/screens/custom/providers/custom_providers_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <chrono>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/database/database.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/database/rules.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/subscription_views.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/custom/provider_options/provider_options_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::custom {
namespace providers_view_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using models::ProxyProviderOptions;

constexpr std::int64_t kMine = 1;
constexpr std::int64_t kAirport = 2;
constexpr std::int64_t kHome = 3;
constexpr std::int64_t kBare = 4;

void settleProvidersView() {
  processEventsUntil([] { return false; }, 60ms);
}

// What a row shows: its title, its subtitle ("" for none), its info message ("" for none),
// whether it has the edit button and the error look.
struct ShownRow {
  QString title;
  QString subtitle;
  QString info;
  bool editable = false;
  bool marked = false;
  friend bool operator==(const ShownRow&, const ShownRow&) = default;
  friend void PrintTo(const ShownRow& row, std::ostream* os) {
    *os << '{' << row.title.toStdString() << " | " << row.subtitle.toStdString() << " | " << row.info.toStdString()
        << (row.editable ? " | edit" : "") << (row.marked ? " | marked" : "") << '}';
  }
};

ShownRow shownRowOf(brisel::DecorationListItem* row, const brisel::Color& plain) {
  ShownRow shown;
  if (auto* title = brisel::childOfType<brisel::TooltipLabel>(row)) shown.title = title->text();
  if (auto* time = brisel::childOfType<LastUpdateTimeText>(row)) shown.subtitle = time->text();
  if (auto* info = brisel::childOfType<InfoMessageButton>(row)) shown.info = info->message();
  shown.editable = brisel::childOfType<brisel::ElasticButton>(row) != nullptr;
  shown.marked = row->card().shownFill() != plain;
  return shown;
}

class CustomProvidersViewTest : public KitRootTest {
 protected:
  explicit CustomProvidersViewTest(std::vector<container::Override> overrides = {}) : fixture(std::move(overrides)) {}

  void SetUp() override {
    KitRootTest::SetUp();
    seed();
  }
  void TearDown() override {
    for (auto* host : brisel::childrenOfType<form::NestedFormSheetHost>(&root)) form::closeSheetAround(host);
    processEventsUntil([&] { return brisel::childOfType<form::NestedFormSheetHost>(&root) == nullptr; }, 3s);
    root.setHome(new QWidget);
    settleProvidersView();
    KitRootTest::TearDown();
  }

  // Mine's groups use Airport twice (once in each group) and a name no profile has; its rules
  // name Fresh (never fetched), Missing (unknown) and Ads, and its DNS overrides Ads again and
  // Dns (unknown). Bare uses nothing.
  void seed() {
    database::Database& db = fixture.database();
    models::Profile mine = entry::entryProfileOf(kMine, "Mine", models::ProfileType::custom);
    mine.overrides.dnsOverrideKeys = Set<models::DnsOverrideKey>{models::DnsOverrideKey::nameserverPolicy};
    mine.overrides.dns.nameserverPolicy = Map<std::string, std::string>{{"rule-set:Ads,Dns", "1.1.1.1"}};
    ProxyProviderOptions airportOptions{.filter = "HK"};
    airportOptions.healthCheck.interval = 60;
    mine.overrides.proxyProviders = {{"Airport", airportOptions}, {"Home", ProxyProviderOptions{.filter = "x"}}};
    models::Profile airport = entry::entryProfileOf(kAirport, "Airport", models::ProfileType::url);
    airport.lastUpdateDate = DateTime::now().add(-std::chrono::microseconds(std::chrono::hours(3)));
    const std::vector<models::Profile> profiles{mine, airport,
                                                entry::entryProfileOf(kHome, "Home", models::ProfileType::file),
                                                entry::entryProfileOf(kBare, "Bare", models::ProfileType::custom)};
    fixture.setProfiles(profiles);
    runUntilComplete(db.batch([&](database::Batch& b) {
      std::vector<database::ProfilesCompanion> rows;
      for (const models::Profile& profile : profiles) rows.push_back(database::toCompanion(profile));
      db.profilesDao().putAll(b, rows);
      db.proxyGroupsDao().putAll(b, {entry::entryUsingGroup(kMine, 1, "Proxies", {"Airport", "Gone", "Airport"}),
                                     entry::entryUsingGroup(kMine, 2, "Auto", {"Home", "Airport"})});
    }));
    int order = 0;
    for (const char* line : {"RULE-SET,Fresh,DIRECT", "RULE-SET,Missing,DIRECT", "RULE-SET,Ads,REJECT"}) {
      models::Rule rule = models::Rule::parse(line, 10 + order);
      rule.order = "a" + std::to_string(order++);
      runUntilComplete(db.rulesDao().upsertRule(rule, kMine));
    }
    entry::storeEntryRuleProvider(fixture, {.id = 101, .label = "Ads", .url = "https://rules.example/ads.yaml"}, 90min);
    entry::storeEntryRuleProvider(fixture, {.id = 102, .label = "Fresh", .url = "https://rules.example/new.yaml"},
                                  std::nullopt);
  }

  CustomProvidersView* show(std::int64_t profileId, std::size_t proxies, std::size_t rules) {
    auto* view = new CustomProvidersView(fixture.container(), profileId);
    root.setHome(view);
    EXPECT_TRUE(processEventsUntil(
        [&] {
          if (view->proxyRows().size() != proxies || view->ruleRows().size() != rules) return false;
          for (detail::RuleProviderItem* row : view->ruleRows())
            if (row->isReading()) return false;
          return true;
        },
        3s));
    settleProvidersView();
    return view;
  }
  // The fill of a row without the error look.
  brisel::Color plainFill() {
    auto* plain = new brisel::DecorationListItem(QStringLiteral("plain"), root.home());
    plain->show();
    settleProvidersView();
    const brisel::Color fill = plain->card().shownFill();
    delete plain;
    return fill;
  }
  std::vector<ShownRow> proxyRowsOf(CustomProvidersView* view) {
    const brisel::Color plain = plainFill();
    std::vector<ShownRow> rows;
    for (detail::ProxyProviderItem* row : view->proxyRows()) rows.push_back(shownRowOf(row->decoration(), plain));
    return rows;
  }
  std::vector<ShownRow> ruleRowsOf(CustomProvidersView* view) {
    const brisel::Color plain = plainFill();
    std::vector<ShownRow> rows;
    for (detail::RuleProviderItem* row : view->ruleRows()) rows.push_back(shownRowOf(row->decoration(), plain));
    return rows;
  }
  detail::ProxyProviderItem* proxyRow(CustomProvidersView* view, const std::string& name) {
    for (detail::ProxyProviderItem* row : view->proxyRows())
      if (row->name() == name) return row;
    ADD_FAILURE() << "no row " << name;
    return nullptr;
  }

  ProxyProviderOptionsView* openedOptions() { return shownChildOver<ProxyProviderOptionsView>(&root); }
  bool optionsClosed() {
    return processEventsUntil([&] { return brisel::childOfType<ProxyProviderOptionsView>(&root) == nullptr; }, 3s);
  }
  void clickSave(ProxyProviderOptionsView* options) {
    for (auto* button : brisel::childrenOfType<brisel::StyledButton>(options->scaffold()->appBar()))
      if (button->accessibleName() == QStringLiteral("Save")) {
        clickWhereUserWould(button);
        settleProvidersView();
        return;
      }
    ADD_FAILURE() << "no Save";
  }
  // Mine as the database holds it.
  models::Profile storedMine() {
    for (const models::Profile& profile : runUntilComplete(fixture.database().profilesDao().selectAll().get()))
      if (profile.id == kMine) return profile;
    ADD_FAILURE() << "no stored profile";
    return {};
  }

  entry::ScreensFixture fixture;
};

TEST_F(CustomProvidersViewTest, EachNameIsOneRowInItsSectionAndUnknownNamesAreMarked) {
  CustomProvidersView* view = show(kMine, 3, 4);
  EXPECT_EQ(view->scaffold()->options().title, QStringLiteral("External resources"));
  EXPECT_EQ(view->status()->slot(), brisel::NullStatusSlot::content);
  const std::vector<ShownRow> proxies = proxyRowsOf(view);
  ASSERT_EQ(proxies.size(), 3u);
  EXPECT_EQ(proxies[0].title, "Airport");
  EXPECT_FALSE(proxies[0].subtitle.isEmpty()) << "the profile's last update";
  EXPECT_TRUE(proxies[0].editable);
  EXPECT_FALSE(proxies[0].marked);
  EXPECT_EQ(proxies[1], (ShownRow{"Gone", "", "Gone is an invalid proxy provider", false, true}));
  EXPECT_EQ(proxies[2], (ShownRow{"Home", "", "", true, false})) << "a profile never updated has no time";

  // Ads is named by a rule and by the DNS overrides: one row, where the rule names it.
  const std::vector<ShownRow> rules = ruleRowsOf(view);
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[0], (ShownRow{"Fresh", "", "", false, false})) << "a file never fetched: no time, no error";
  EXPECT_EQ(rules[1], (ShownRow{"Missing", "", "Missing is an invalid rule set", false, true}));
  EXPECT_EQ(rules[2].title, "Ads");
  EXPECT_FALSE(rules[2].subtitle.isEmpty()) << "the file's time";
  EXPECT_EQ(rules[2].info, "");
  EXPECT_EQ(rules[3], (ShownRow{"Dns", "", "Dns is an invalid rule set", false, true}));
  EXPECT_TRUE(view->ruleRows()[2]->lastModified().has_value());
  EXPECT_FALSE(view->ruleRows()[0]->lastModified().has_value());

  // A tap on an unknown provider opens nothing.
  clickWhereUserWould(proxyRow(view, "Gone")->decoration());
  settleProvidersView();
  EXPECT_EQ(brisel::childOfType<form::NestedFormSheetHost>(&root), nullptr);

  // A profile list change that leaves the rule sets as they were reads no file again.
  const int reads = view->ruleRows()[2]->reads();
  detail::RuleProviderItem* ads = view->ruleRows()[2];
  fixture.container().read(providers::profilesProvider.notifier())->updateProfile(kAirport, [](models::Profile p) {
    p.label = "Gone";
    return p;
  });
  ASSERT_TRUE(processEventsUntil([&] { return !proxyRow(view, "Gone")->invalid(); }, 3s));
  EXPECT_EQ(view->ruleRows()[2], ads);
  EXPECT_EQ(ads->reads(), reads);
}

TEST_F(CustomProvidersViewTest, AProfileThatReferencesNothingShowsTheEmptyState) {
  auto* view = new CustomProvidersView(fixture.container(), kBare);
  root.setHome(view);
  ASSERT_TRUE(processEventsUntil([&] { return view->status()->slot() == brisel::NullStatusSlot::empty; }, 3s));
  auto* empty = brisel::childOfType<brisel::NullStatus>(view);
  ASSERT_NE(empty, nullptr);
  QStringList texts;
  for (QWidget* item : empty->items())
    for (QWidget* text : item->findChildren<QWidget*>())
      if (!text->accessibleName().isEmpty()) texts << text->accessibleName();
  EXPECT_EQ(texts, QStringList{QStringLiteral("No external resources yet")});
  EXPECT_TRUE(view->proxyRows().empty());
  EXPECT_TRUE(view->ruleRows().empty());
}

TEST_F(CustomProvidersViewTest, SavingTheOptionsWritesTheProfilesOverridesAndUnchangedWritesNothing) {
  CustomProvidersView* view = show(kMine, 3, 4);
  int writes = 0;
  auto counting = fixture.container().listen(providers::profilesProvider, [&writes](const auto&) { ++writes; });

  // The edit button opens the stored options; Save without a change writes nothing.
  QWidget* edit = brisel::childOfType<brisel::ElasticButton>(proxyRow(view, "Airport")->decoration());
  ASSERT_NE(edit, nullptr);
  clickWhereUserWould(edit);
  ProxyProviderOptionsView* options = openedOptions();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->scaffold()->options().title, QStringLiteral("Airport"));
  clickSave(options);
  ASSERT_TRUE(optionsClosed());
  settleProvidersView();
  EXPECT_EQ(writes, 0);

  // A tap on the row; removing "Test interval" and saving stores the entry again, last.
  clickWhereUserWould(proxyRow(view, "Airport")->decoration(), QPoint(40, 20));
  options = openedOptions();
  ASSERT_NE(options, nullptr);
  QWidget* interval = options->rowOf(ProviderOption::interval);
  ASSERT_NE(interval, nullptr);
  auto* remove = brisel::childOfType<EntryButton>(interval);
  ASSERT_NE(remove, nullptr);
  clickWhereUserWould(remove->button());
  settleProvidersView();
  clickSave(options);
  ASSERT_TRUE(optionsClosed());
  ASSERT_TRUE(
      processEventsUntil([&] { return storedMine().overrides.proxyProviders.entries().front().first == "Home"; }, 3s));
  EXPECT_EQ(writes, 1);
  const Map<std::string, ProxyProviderOptions> expected{{"Home", ProxyProviderOptions{.filter = "x"}},
                                                        {"Airport", ProxyProviderOptions{.filter = "HK"}}};
  EXPECT_EQ(storedMine().overrides.proxyProviders, expected);
  EXPECT_EQ(fixture.container().read(providers::profileProvider(kMine))->overrides.proxyProviders, expected);
  EXPECT_EQ(storedMine().overrides.dns.nameserverPolicy.size(), 1u) << "the other overrides stay";
}

// Before the profile's data has loaded no name is known to be missing.
class CustomProvidersViewBeforeDataTest : public CustomProvidersViewTest {
 protected:
  CustomProvidersViewBeforeDataTest()
      : CustomProvidersViewTest({providers::customProfileDataProvider(kMine).overrideWithBuild(
            [](container::Ref) -> std::optional<models::CustomProfileData> { return std::nullopt; })}) {}
};

TEST_F(CustomProvidersViewBeforeDataTest, EveryRowIsValid) {
  CustomProvidersView* view = show(kMine, 3, 4);
  for (detail::ProxyProviderItem* row : view->proxyRows()) EXPECT_FALSE(row->invalid()) << row->name();
  for (detail::RuleProviderItem* row : view->ruleRows()) EXPECT_FALSE(row->invalid()) << row->name();
  for (const ShownRow& row : proxyRowsOf(view)) {
    EXPECT_TRUE(row.info.isEmpty()) << row.title.toStdString();
    EXPECT_FALSE(row.marked) << row.title.toStdString();
  }
  for (const ShownRow& row : ruleRowsOf(view)) EXPECT_TRUE(row.info.isEmpty()) << row.title.toStdString();
}

}  // namespace providers_view_test
}  // namespace korvel::screens::custom
