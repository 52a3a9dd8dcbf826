// The external resources of a custom profile as its user meets it: two proxy providers that are
// profiles of the app (one updated a while ago), one whose profile is gone (marked); rule sets
// fetched minutes and days ago, one never fetched, one that no longer exists (marked), the last
// named only by the DNS overrides.

#include <chrono>

#include "korvel_app/database/database.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/database/rules.h"
#include "korvel_app/screens/custom/providers/custom_providers_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kProvidersEntryProfileId = 961;

}  // namespace

models::Profile entryProfileOf(std::int64_t id, const std::string& label, models::ProfileType type) {
  models::Profile profile = models::Profile::create(label);
  profile.id = id;
  profile.type = type;
  return profile;
}

models::ProxyGroup entryUsingGroup(std::int64_t profileId, std::int64_t id, const std::string& name,
                                   std::vector<std::string> use) {
  return {.profileId = profileId,
          .id = id,
          .name = name,
          .type = models::GroupType::Selector,
          .use = List<std::string>(std::move(use)),
          .order = "a" + std::to_string(id)};
}

void seedCustomProviders(ScreensFixture& fixture, EntryPage page) {
  if (page != EntryPage::customProviders) return;
  using namespace std::chrono_literals;
  models::Profile mine = entryProfileOf(kProvidersEntryProfileId, "My rules", models::ProfileType::custom);
  mine.overrides.dnsOverrideKeys = Set<models::DnsOverrideKey>{models::DnsOverrideKey::nameserverPolicy};
  mine.overrides.dns.nameserverPolicy =
      Map<std::string, std::string>{{"rule-set:Ad blocking,China domains", "https://dns.example/dns-query"}};
  models::Profile airport = entryProfileOf(962, "🌐 Airport subscription", models::ProfileType::url);
  airport.lastUpdateDate = DateTime::now().add(-std::chrono::duration_cast<std::chrono::microseconds>(2h));
  const List<models::Profile> profiles{
      mine, airport,
      entryProfileOf(963, "Home servers behind the harbour exchange, second line through Jurong East",
                     models::ProfileType::file)};
  fixture.setProfiles(profiles, mine.id);
  database::Database& db = fixture.database();
  korvel::testing::runUntilComplete(db.batch([&](database::Batch& b) {
    std::vector<database::ProfilesCompanion> rows;
    for (const models::Profile& profile : profiles) rows.push_back(database::toCompanion(profile));
    db.profilesDao().putAll(b, rows);
    db.proxyGroupsDao().putAll(
        b, {entryUsingGroup(kProvidersEntryProfileId, 971, "Proxies", {"🌐 Airport subscription", "Old airport"}),
            entryUsingGroup(kProvidersEntryProfileId, 972, "Home",
                            {"Home servers behind the harbour exchange, second line through Jurong East"})});
  }));
  int order = 0;
  for (const char* line :
       {"RULE-SET,Ad blocking,REJECT", "RULE-SET,Streaming services,Proxies", "RULE-SET,Deleted set,DIRECT"}) {
    models::Rule rule = models::Rule::parse(line, 981 + order);
    rule.order = "a" + std::to_string(order++);
    korvel::testing::runUntilComplete(db.rulesDao().upsertRule(rule, mine.id));
  }
  storeEntryRuleProvider(fixture, {.id = 991, .label = "Ad blocking", .url = "https://rules.example.com/ads.yaml"},
                         5min);
  storeEntryRuleProvider(fixture,
                         {.id = 992, .label = "Streaming services", .url = "https://rules.example.com/streaming.yaml"},
                         std::nullopt);
  storeEntryRuleProvider(fixture, {.id = 993, .label = "China domains", .url = "https://rules.example.com/cn.yaml"},
                         3 * 24 * 60min);
}

QWidget* makeCustomProvidersEntryPage(container::ProviderContainer& container) {
  return new custom::CustomProvidersView(container, kProvidersEntryProfileId);
}

}  // namespace korvel::screens::entry
