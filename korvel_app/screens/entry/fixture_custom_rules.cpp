// The rules of a custom profile as its user meets them: rules to its groups and the built-in
// policies, one sent to a relay that no longer exists (its row flagged); and the editor of that
// rule in its sheet, a source match whose target row shows the problem.

#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/database.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/database/rules.h"
#include "korvel_app/screens/components/form/rule_item.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/rules/custom_rules_view.h"
#include "korvel_app/screens/custom/rules/edit_rule_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kRulesEntryProfileId = kCustomRulesEntryProfile;
constexpr std::int64_t kRulesEntryFirst = 1171;
constexpr std::int64_t kRulesEntryFlagged = 1175;

// In list order.
constexpr const char* kRulesEntryLines[] = {
    "DOMAIN-SUFFIX,netflix.com,Streaming",
    "DOMAIN-KEYWORD,adservice,REJECT",
    "GEOSITE,category-ads-all,REJECT-DROP",
    "PROCESS-NAME,Telegram,Proxies",
    "IP-CIDR,10.0.0.0/8,Old relay,src",
    "IP-CIDR,192.168.0.0/16,DIRECT,no-resolve",
    "DST-PORT,8000-9000,🇯🇵 Tokyo relay",
    "GEOIP,CN,DIRECT",
    "MATCH,Proxies",
};

models::ProxyGroup rulesEntryGroup(std::int64_t id, const char* name, models::GroupType type) {
  return {.profileId = kRulesEntryProfileId,
          .id = id,
          .name = name,
          .type = type,
          .proxies = List<std::string>{"🇯🇵 Tokyo relay"},
          .order = "a" + std::to_string(id)};
}

models::Rule rulesEntryRule(std::size_t index) {
  models::Rule rule = models::Rule::parse(kRulesEntryLines[index], kRulesEntryFirst + std::int64_t(index));
  rule.profileId = kRulesEntryProfileId;
  rule.order = "a" + std::to_string(index);
  return rule;
}

}  // namespace

bool isCustomRulesPage(EntryPage page) { return page == EntryPage::customRules || page == EntryPage::customRuleEditor; }

void seedCustomRules(ScreensFixture& fixture, EntryPage page) {
  if (!isCustomRulesPage(page)) return;
  database::Database& db = fixture.database();
  models::Profile profile = models::Profile::create(std::string("My rules"));
  profile.id = kRulesEntryProfileId;
  profile.type = models::ProfileType::custom;
  fixture.setProfiles({profile}, profile.id);
  korvel::testing::runUntilComplete(db.customProxiesDao().upsertProxy(
      "a0", models::CustomProxy{.id = 1181,
                                .definition = custom::definitionOf(
                                    Json{{"name", "🇯🇵 Tokyo relay"}, {"type", "vmess"}, {"server", "example.net"}})}));
  korvel::testing::runUntilComplete(db.batch([&](database::Batch& b) {
    db.profilesDao().putAll(b, {database::toCompanion(profile)});
    db.proxyGroupsDao().putAll(b, {rulesEntryGroup(1191, "Proxies", models::GroupType::Selector),
                                   rulesEntryGroup(1192, "Streaming", models::GroupType::URLTest)});
  }));
  for (std::size_t i = 0; i < std::size(kRulesEntryLines); ++i)
    korvel::testing::runUntilComplete(db.rulesDao().upsertRule(rulesEntryRule(i), kRulesEntryProfileId));
}

QWidget* makeCustomRulesEntryPage(container::ProviderContainer& container) {
  return new custom::CustomRulesView(container, kRulesEntryProfileId);
}

void openCustomRulesOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page != EntryPage::customRuleEditor) return;
  auto* view = brisel::childOfType<custom::CustomRulesView>(&root);
  if (!view) return;
  // The user taps the flagged rule; its editor slides in.
  const int flagged = int(kRulesEntryFlagged - kRulesEntryFirst);
  form::RuleItem* row = nullptr;
  korvel::testing::processEventsUntil([&] { return (row = view->rowAt(flagged)) != nullptr; }, std::chrono::seconds(3));
  if (!row) return;
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(100));
  QWidget* target = row->item();
  QPoint at = target->rect().center();
  while (QWidget* child = target->childAt(at)) {
    at = child->mapFrom(target, at);
    target = child;
  }
  QTest::mouseClick(target, Qt::LeftButton, {}, at);
  korvel::testing::processEventsUntil(
      [&root] { return brisel::childOfType<custom::detail::AddOrEditRuleView>(&root) != nullptr; },
      std::chrono::seconds(3));
}

}  // namespace korvel::screens::entry
