// The options of a proxy provider: the override record's JSON and configuration entry, what
// each option writes when added and clears when removed, the stored map, and the options page
// driven as a user drives it in its nested sheet: adding, typing, switching, the IP version
// sheet and Save.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/animated_entries.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/form/tests/form_page_steps.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/custom/group_members/members_sliver.h"
#include "korvel_app/screens/custom/provider_options/provider_options_view.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::custom {
namespace provider_options_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using models::IpVersion;
using models::ProfileOverrides;
using models::ProviderOverride;
using models::ProxyProviderOptions;

void settleProvider() {
  processEventsUntil([] { return false; }, 60ms);
}

// ---- the record ----

TEST(ProviderOverrideRecord, JsonWritesEveryKeyAndReadsBack) {
  EXPECT_EQ(
      ProviderOverride{}.toJson().dump(),
      R"({"additional-prefix":null,"additional-suffix":null,"udp":null,"skip-cert-verify":null,"ip-version":null})");
  const ProviderOverride set{.additionalPrefix = "[HK] ", .udp = false, .ipVersion = IpVersion::ipv6Prefer};
  const Json json = set.toJson();
  EXPECT_EQ(json.dump(), R"({"additional-prefix":"[HK] ","additional-suffix":null,"udp":false,"skip-cert-verify":null,)"
                         R"("ip-version":"ipv6-prefer"})");
  EXPECT_EQ(ProviderOverride::fromJson(json), set);
  EXPECT_EQ(ProviderOverride::fromJson(ProviderOverride{}.toJson()), ProviderOverride{});
  for (IpVersion version : records::enumValues<IpVersion>())
    EXPECT_EQ(ProviderOverride::fromJson(ProviderOverride{.ipVersion = version}.toJson()).ipVersion, version);
}

TEST(ProviderOverrideRecord, TheConfigurationGetsOnlyPresentKeys) {
  struct Case {
    ProviderOverride proxyOverride;
    const char* expected;  // the options' entry
  };
  const Case cases[] = {
      {{}, "{}"},
      // Empty texts count as absent there: no override at all.
      {{.additionalPrefix = "", .additionalSuffix = ""}, "{}"},
      {{.ipVersion = IpVersion::ipv6Prefer}, R"({"override":{"ip-version":"ipv6-prefer"}})"},
      {{.additionalSuffix = " ·", .skipCertVerify = true},
       R"({"override":{"additional-suffix":" ·","skip-cert-verify":true}})"},
      {{.additionalPrefix = "HK-",
        .additionalSuffix = "",
        .udp = false,
        .skipCertVerify = false,
        .ipVersion = IpVersion::dual},
       R"({"override":{"additional-prefix":"HK-","udp":false,"skip-cert-verify":false,"ip-version":"dual"}})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProxyProviderOptions{.proxyOverride = c.proxyOverride}.toConfigMap().dump(), c.expected) << c.expected;
}

struct DefaultCase {
  ProviderOption option;
  const char* label;
  const char* category;
  std::function<void(ProxyProviderOptions&)> expected;
};

TEST(ProviderOptions, EachOptionWritesItsDefaultAndClearsOnlyItsField) {
  const std::string testUrl(models::kDefaultTestUrl);
  const DefaultCase cases[] = {
      {ProviderOption::url, "Test URL", "Health check", [&](ProxyProviderOptions& o) { o.healthCheck.url = testUrl; }},
      {ProviderOption::interval, "Test interval", "Health check",
       [](ProxyProviderOptions& o) { o.healthCheck.interval = 300; }},
      {ProviderOption::timeout, "Timeout", "Health check",
       [](ProxyProviderOptions& o) { o.healthCheck.timeout = 5000; }},
      {ProviderOption::lazy, "Test when used", "Health check",
       [](ProxyProviderOptions& o) { o.healthCheck.lazy = true; }},
      {ProviderOption::expectedStatus, "Expected status", "Health check",
       [](ProxyProviderOptions& o) { o.healthCheck.expectedStatus = ""; }},
      {ProviderOption::additionalPrefix, "Name prefix", "Name",
       [](ProxyProviderOptions& o) { o.proxyOverride.additionalPrefix = ""; }},
      {ProviderOption::additionalSuffix, "Name suffix", "Name",
       [](ProxyProviderOptions& o) { o.proxyOverride.additionalSuffix = ""; }},
      {ProviderOption::udp, "UDP", "Connection", [](ProxyProviderOptions& o) { o.proxyOverride.udp = true; }},
      {ProviderOption::skipCertVerify, "Skip certificate verification", "Connection",
       [](ProxyProviderOptions& o) { o.proxyOverride.skipCertVerify = true; }},
      {ProviderOption::ipVersion, "IP version", "Connection",
       [](ProxyProviderOptions& o) { o.proxyOverride.ipVersion = IpVersion::dual; }},
  };
  ASSERT_EQ(std::size(cases), providerOptions().size());
  const ProxyProviderOptions bare{.filter = "HK", .memberLayout = List<std::string>{"filter"}};
  ProxyProviderOptions full = bare;
  full.healthCheck = {
      .url = "https://probe.example/204", .interval = 60, .timeout = 900, .lazy = false, .expectedStatus = "204"};
  full.proxyOverride = {.additionalPrefix = "a",
                        .additionalSuffix = "b",
                        .udp = false,
                        .skipCertVerify = false,
                        .ipVersion = IpVersion::ipv4};
  std::size_t index = 0;
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(providerOptions()[index++], c.option) << "option order";
    EXPECT_EQ(label(c.option), QString::fromUtf8(c.label));
    EXPECT_EQ(category(c.option), QString::fromUtf8(c.category));
    ProxyProviderOptions expected = bare;
    c.expected(expected);
    const ProxyProviderOptions added = reset(c.option, bare);
    EXPECT_EQ(added, expected);
    EXPECT_EQ(shownOptionsOf(added), std::set<ProviderOption>{c.option});
    EXPECT_EQ(clear(c.option, added), bare);
    ProxyProviderOptions fullExpected = full;
    c.expected(fullExpected);
    EXPECT_EQ(reset(c.option, full), fullExpected);
    EXPECT_FALSE(isSet(c.option, clear(c.option, full)));
    EXPECT_EQ(shownOptionsOf(clear(c.option, full)).size(), providerOptions().size() - 1);
  }
}

TEST(ProviderOptions, StoringPutsTheEntryLastOrDropsIt) {
  ProfileOverrides overrides;
  overrides.ntp.enable = true;
  overrides.proxyProviders = {{"A", ProxyProviderOptions{.filter = "a"}},
                              {"Sub", ProxyProviderOptions{.filter = "old"}},
                              {"C", ProxyProviderOptions{.filter = "c"}}};
  const ProfileOverrides stored = withProviderOptions(overrides, "Sub", ProxyProviderOptions{.filter = "new"});
  ASSERT_EQ(stored.proxyProviders.size(), 3u);
  EXPECT_EQ(stored.proxyProviders.entries()[0].first, "A");
  EXPECT_EQ(stored.proxyProviders.entries()[1].first, "C");
  EXPECT_EQ(stored.proxyProviders.entries()[2].first, "Sub");
  EXPECT_EQ(stored.proxyProviders.at("Sub").filter, "new");
  EXPECT_EQ(stored.ntp.enable, true) << "the other overrides stay";
  const ProfileOverrides dropped = withProviderOptions(overrides, "Sub", ProxyProviderOptions{});
  EXPECT_EQ(dropped.proxyProviders.size(), 2u);
  EXPECT_FALSE(dropped.proxyProviders.contains("Sub"));
  EXPECT_EQ(withProviderOptions(ProfileOverrides{}, "New", ProxyProviderOptions{}), ProfileOverrides{});
}

// ---- the page ----

class ProviderOptionsPageTest : public KitRootTest, public form::testing::FormPageSteps {
 protected:
  QWidget& sheetRoot() override { return root; }
  void settleSheet() override { settleProvider(); }

  void TearDown() override {
    // The sheet's scope is a child of `scope`: the sheet goes first.
    for (auto* host : brisel::childrenOfType<form::NestedFormSheetHost>(&root)) form::closeSheetAround(host);
    processEventsUntil([&] { return brisel::childOfType<form::NestedFormSheetHost>(&root) == nullptr; }, 3s);
    root.setHome(new QWidget);
    settleProvider();
    scope.reset();
    KitRootTest::TearDown();
  }

  // Opens the page as the external resources page does: its save stores into `overrides`.
  ProxyProviderOptionsView* open(ProxyProviderOptions start) {
    scope = std::make_unique<container::ProviderContainer>();
    overrides.proxyProviders = {{"Sub", start}, {"Other", ProxyProviderOptions{.filter = "x"}}};
    ProviderOptionsSave onSave = [this](container::ProviderContainer& pageScope) -> QCoro::Task<bool> {
      ++saves;
      overrides = withProviderOptions(overrides, "Sub", pageScope.read(providers::proxyProviderOptionsProvider));
      co_return storing;
    };
    async::detach(form::showNestedFormSheet<ProxyProviderOptions>(
        root.home(), *scope, 7, {providers::seededWith(providers::proxyProviderOptionsProvider, start)},
        [this, onSave](container::ProviderContainer& sheetScope) -> QWidget* {
          inner = &sheetScope;
          return new ProxyProviderOptionsView(sheetScope, QStringLiteral("Sub"), onSave);
        },
        [](container::ProviderContainer& sheetScope) {
          return sheetScope.read(providers::proxyProviderOptionsProvider);
        }));
    auto* view = shownChildOver<ProxyProviderOptionsView>(&root);
    settleProvider();
    return view;
  }
  ProxyProviderOptions edited() { return inner->read(providers::proxyProviderOptionsProvider); }
  bool closed() {
    return processEventsUntil([&] { return brisel::childOfType<ProxyProviderOptionsView>(&root) == nullptr; }, 3s);
  }

  static std::vector<QString> keysOf(ProxyProviderOptionsView* view) {
    std::vector<QString> keys;
    for (const QString& key : view->optionsSection()->shownKeys())
      if (!view->optionsSection()->entries()->isLeaving(key)) keys.push_back(key);
    return keys;
  }
  void clickSave(ProxyProviderOptionsView* view) {
    for (auto* button : brisel::childrenOfType<brisel::StyledButton>(view->scaffold()->appBar()))
      if (button->accessibleName() == QStringLiteral("Save")) {
        clickWhereUserWould(button);
        settleProvider();
        return;
      }
    ADD_FAILURE() << "no Save";
  }

  void pickOption(const QString& text) {
    pick<ProviderOption>(
        sheet<ProviderOption>(), [](const ProviderOption& o) { return label(o); }, text);
  }
  static QString versionText(const IpVersion& version) {
    const std::string_view wire = records::enumWireName(version);
    return QString::fromUtf8(wire.data(), qsizetype(wire.size()));
  }

  std::unique_ptr<container::ProviderContainer> scope;
  container::ProviderContainer* inner = nullptr;
  ProfileOverrides overrides;
  int saves = 0;
  bool storing = true;
};

TEST_F(ProviderOptionsPageTest, EmptyOptionsShowOnlyAddSettingAndSaveToNoEntry) {
  ProxyProviderOptionsView* view = open(ProxyProviderOptions{});
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->scaffold()->options().title, QStringLiteral("Sub"));
  EXPECT_NE(brisel::childOfType<ProxyProviderFiltersSliver>(view), nullptr);
  EXPECT_EQ(keysOf(view), std::vector<QString>{"add"});
  clickLabel(view->addRow());
  auto* adding = sheet<ProviderOption>();
  ASSERT_NE(adding, nullptr);
  EXPECT_EQ(contentsOf<ProviderOption>(adding, [](const ProviderOption& o) { return label(o); }),
            (std::vector<std::pair<QString, std::vector<QString>>>{
                {"Health check", {"Test URL", "Test interval", "Timeout", "Test when used", "Expected status"}},
                {"Name", {"Name prefix", "Name suffix"}},
                {"Connection", {"UDP", "Skip certificate verification", "IP version"}}}));
  EXPECT_EQ(adding->located(), std::nullopt);
  back<ProviderOption>();

  clickSave(view);
  ASSERT_TRUE(closed());
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(overrides.proxyProviders.contains("Sub"));
  EXPECT_TRUE(overrides.proxyProviders.contains("Other"));
}

TEST_F(ProviderOptionsPageTest, AddedOptionsAreStoredAsTypedAndSaved) {
  ProxyProviderOptionsView* view = open(ProxyProviderOptions{});
  ASSERT_NE(view, nullptr);
  clickLabel(view->addRow());
  pickOption(QStringLiteral("Test interval"));
  pickOption(QStringLiteral("Expected status"));
  pickOption(QStringLiteral("Name prefix"));
  back<ProviderOption>();
  EXPECT_EQ(keysOf(view), (std::vector<QString>{"interval", "expectedStatus", "additionalPrefix", "add"}));
  EXPECT_EQ(fieldTextOf(view->rowOf(ProviderOption::interval)), QStringLiteral("300"));
  auto* unit = brisel::childOfType<EmojiText>(view->rowOf(ProviderOption::interval));
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->text(), QStringLiteral("s"));
  EXPECT_EQ(fieldTextOf(view->rowOf(ProviderOption::expectedStatus)), QString());
  type(view->rowOf(ProviderOption::additionalPrefix), QStringLiteral("[HK] "));
  EXPECT_EQ(edited().proxyOverride.additionalPrefix, "[HK] ");

  clickSave(view);
  ASSERT_TRUE(closed());
  ASSERT_TRUE(overrides.proxyProviders.contains("Sub"));
  const ProxyProviderOptions& saved = overrides.proxyProviders.at("Sub");
  EXPECT_EQ(saved.healthCheck.interval, 300);
  EXPECT_EQ(saved.healthCheck.expectedStatus, "") << "left empty, still set";
  // The configuration: the interval with the default test URL, no expected status.
  EXPECT_EQ(saved.toConfigMap().dump(), R"({"health-check":{"enable":true,"url":")" +
                                            std::string(models::kDefaultTestUrl) +
                                            R"(","interval":300},"override":{"additional-prefix":"[HK] "}})");
  EXPECT_EQ(overrides.proxyProviders.entries().back().first, "Sub");

  // Opened again, the empty expected status has its row.
  view = open(saved);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(keysOf(view), (std::vector<QString>{"interval", "expectedStatus", "additionalPrefix", "add"}));
}

TEST_F(ProviderOptionsPageTest, RemovingAndClearingFields) {
  ProxyProviderOptionsView* view =
      open(ProxyProviderOptions{.healthCheck = {.url = "https://probe.example/204", .interval = 60, .lazy = false}});
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(keysOf(view), (std::vector<QString>{"url", "interval", "lazy", "add"}));
  EXPECT_FALSE(switchOf(view->rowOf(ProviderOption::lazy)));
  clickSwitch(view->rowOf(ProviderOption::lazy));
  EXPECT_EQ(edited().healthCheck.lazy, true);
  clickLabel(view->rowOf(ProviderOption::lazy));
  EXPECT_EQ(edited().healthCheck.lazy, false);

  clickRemove(view->rowOf(ProviderOption::lazy));
  EXPECT_EQ(edited().healthCheck.lazy, std::nullopt);
  EXPECT_EQ(keysOf(view), (std::vector<QString>{"url", "interval", "add"}));
  EXPECT_FALSE(edited().toConfigMap()["health-check"].contains("lazy"));

  // A cleared text is absent while its row stays; digits only in a number.
  type(view->rowOf(ProviderOption::url), QString(), true);
  EXPECT_EQ(edited().healthCheck.url, std::nullopt);
  EXPECT_NE(view->rowOf(ProviderOption::url), nullptr);
  type(view->rowOf(ProviderOption::interval), QStringLiteral("9a0"), true);
  EXPECT_EQ(edited().healthCheck.interval, 90);
  type(view->rowOf(ProviderOption::interval), QString(), true);
  EXPECT_EQ(edited().healthCheck.interval, std::nullopt);

  // Removed and added again: the default, not the typed value.
  clickRemove(view->rowOf(ProviderOption::interval));
  clickLabel(view->addRow());
  pickOption(QStringLiteral("Test interval"));
  back<ProviderOption>();
  EXPECT_EQ(fieldTextOf(view->rowOf(ProviderOption::interval)), QStringLiteral("300"));
}

TEST_F(ProviderOptionsPageTest, TheConnectionOptionsOneAfterAnotherThenNothingToAdd) {
  ProxyProviderOptions start;
  for (ProviderOption option : providerOptions())
    if (category(option) != QStringLiteral("Connection")) start = reset(option, start);
  ProxyProviderOptionsView* view = open(start);
  ASSERT_NE(view, nullptr);
  clickLabel(view->addRow());
  auto* adding = sheet<ProviderOption>();
  ASSERT_NE(adding, nullptr);
  EXPECT_EQ(contentsOf<ProviderOption>(adding, [](const ProviderOption& o) { return label(o); }),
            (std::vector<std::pair<QString, std::vector<QString>>>{
                {"Connection", {"UDP", "Skip certificate verification", "IP version"}}}));
  pickOption(QStringLiteral("UDP"));
  pickOption(QStringLiteral("Skip certificate verification"));
  EXPECT_NE(brisel::childOfType<form::SelectionSheet<ProviderOption>>(&root), nullptr) << "one left: it stays";
  pickOption(QStringLiteral("IP version"));
  ASSERT_TRUE(sheetGone<ProviderOption>());
  settleProvider();
  EXPECT_EQ(view->addRow(), nullptr) << "every option is shown";
  EXPECT_TRUE(switchOf(view->rowOf(ProviderOption::udp)));
  EXPECT_TRUE(switchOf(view->rowOf(ProviderOption::skipCertVerify)));
  EXPECT_EQ(summaryTextOf(view->rowOf(ProviderOption::ipVersion)), QStringLiteral("dual"));
  EXPECT_EQ(edited().proxyOverride, (ProviderOverride{.additionalPrefix = "",
                                                      .additionalSuffix = "",
                                                      .udp = true,
                                                      .skipCertVerify = true,
                                                      .ipVersion = IpVersion::dual}));
}

TEST_F(ProviderOptionsPageTest, TheIpVersionSheetStoresAPickAndNothingOnLeaving) {
  ProxyProviderOptionsView* view =
      open(ProxyProviderOptions{.proxyOverride = {.udp = false, .ipVersion = IpVersion::ipv4}});
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(summaryTextOf(view->rowOf(ProviderOption::ipVersion)), QStringLiteral("ipv4"));
  clickLabel(view->rowOf(ProviderOption::ipVersion));
  auto* versions = sheet<IpVersion>();
  ASSERT_NE(versions, nullptr);
  EXPECT_EQ(versions->scaffold()->options().title, QStringLiteral("IP version"));
  EXPECT_EQ(contentsOf<IpVersion>(versions, versionText),
            (std::vector<std::pair<QString, std::vector<QString>>>{
                {"", {"dual", "ipv4", "ipv6", "ipv4-prefer", "ipv6-prefer"}}}));
  EXPECT_EQ(versions->located(), (form::SelectionPlace{0, 1}));
  back<IpVersion>();
  EXPECT_EQ(edited().proxyOverride.ipVersion, IpVersion::ipv4);

  clickLabel(view->rowOf(ProviderOption::ipVersion));
  pick<IpVersion>(sheet<IpVersion>(), versionText, QStringLiteral("ipv6-prefer"));
  ASSERT_TRUE(sheetGone<IpVersion>());
  settleProvider();
  EXPECT_EQ(edited().proxyOverride, (ProviderOverride{.udp = false, .ipVersion = IpVersion::ipv6Prefer}));
  EXPECT_EQ(summaryTextOf(view->rowOf(ProviderOption::ipVersion)), QStringLiteral("ipv6-prefer"));
  EXPECT_EQ(edited().proxyOverride.toJson()["ip-version"], "ipv6-prefer");
}

TEST_F(ProviderOptionsPageTest, AFailedStoreKeepsThePageAndItsEdits) {
  ProxyProviderOptionsView* view = open(ProxyProviderOptions{});
  ASSERT_NE(view, nullptr);
  clickLabel(view->addRow());
  pickOption(QStringLiteral("Timeout"));
  back<ProviderOption>();
  storing = false;
  clickSave(view);
  EXPECT_EQ(saves, 1);
  EXPECT_NE(brisel::childOfType<ProxyProviderOptionsView>(&root), nullptr);
  EXPECT_EQ(edited().healthCheck.timeout, 5000);
  storing = true;
  clickSave(view);
  ASSERT_TRUE(closed());
  EXPECT_EQ(overrides.proxyProviders.at("Sub").healthCheck.timeout, 5000);
}

}  // namespace provider_options_test
}  // namespace korvel::screens::custom
