// The hub of a custom profile as its user meets it after a while: a few groups, one naming a
// proxy that is gone, rules with one sent to a policy that does not exist and one using a rule
// set nobody provides, the sniffer switched on and two TUN settings overridden. And its "More"
// page.

#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/database.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/database/rules.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/profile/custom_profile_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kHubEntryProfileId = 961;

models::ProxyGroup hubEntryGroup(std::int64_t id, const char* name, models::GroupType type,
                                 std::vector<std::string> members) {
  return {.profileId = kHubEntryProfileId,
          .id = id,
          .name = name,
          .type = type,
          .proxies = List<std::string>(std::move(members)),
          .order = "a" + std::to_string(id)};
}

models::Rule hubEntryRule(std::int64_t id, models::RuleAction action, std::optional<std::string> content,
                          std::string target, std::optional<std::string> ruleSet = std::nullopt) {
  return {.id = id,
          .profileId = kHubEntryProfileId,
          .ruleAction = action,
          .content = std::move(content),
          .ruleTarget = std::move(target),
          .ruleProvider = std::move(ruleSet),
          .order = "a" + std::to_string(id)};
}

}  // namespace

bool isCustomProfilePage(EntryPage page) {
  return page == EntryPage::customProfile || page == EntryPage::customProfileMore;
}

void seedCustomProfile(ScreensFixture& fixture, EntryPage page) {
  if (!isCustomProfilePage(page)) return;
  database::Database& db = fixture.database();
  models::Profile profile = models::Profile::create(std::string("Home lab"));
  profile.id = kHubEntryProfileId;
  profile.type = models::ProfileType::custom;
  profile.overrides.snifferOverrideKeys = Set<models::SnifferOverrideKey>{models::SnifferOverrideKey::enable};
  profile.overrides.sniffer.enable = true;
  profile.overrides.tunOverrideKeys =
      Set<models::TunOverrideKey>{models::TunOverrideKey::mtu, models::TunOverrideKey::strictRoute};
  fixture.setProfiles({profile}, profile.id);
  const char* proxies[] = {"🇯🇵 Tokyo", "🇺🇸 Seattle", "🇩🇪 Frankfurt"};
  int order = 0;
  for (const char* name : proxies) {
    const models::CustomProxy stored{
        .id = 971 + order,
        .definition = custom::definitionOf(Json{{"name", name}, {"type", "trojan"}, {"server", "example.net"}})};
    korvel::testing::runUntilComplete(db.customProxiesDao().upsertProxy("a" + std::to_string(order++), stored));
  }
  using models::GroupType;
  using models::RuleAction;
  korvel::testing::runUntilComplete(db.batch([&](database::Batch& b) {
    db.profilesDao().putAll(b, {database::toCompanion(profile)});
    db.proxyGroupsDao().putAll(
        b, {hubEntryGroup(981, "Proxies", GroupType::Selector, {"Auto", "🇯🇵 Tokyo", "🇺🇸 Seattle"}),
            hubEntryGroup(982, "Auto", GroupType::URLTest, {"🇯🇵 Tokyo", "🇺🇸 Seattle"}),
            hubEntryGroup(983, "Streaming", GroupType::Fallback, {"🇩🇪 Frankfurt", "🇸🇬 Singapore"}),
            hubEntryGroup(984, "Home", GroupType::Selector, {"DIRECT", "Proxies"})});
  }));
  for (const models::Rule& rule :
       {hubEntryRule(991, RuleAction::DOMAIN_SUFFIX, "example.org", "Proxies"),
        hubEntryRule(992, RuleAction::DOMAIN_KEYWORD, "video", "Streaming"),
        hubEntryRule(993, RuleAction::IP_CIDR, "192.168.0.0/16", "Home"),
        hubEntryRule(994, RuleAction::DOMAIN, "old.example.net", "Legacy"),
        hubEntryRule(995, RuleAction::RULE_SET, std::nullopt, "Proxies", std::string("ads")),
        hubEntryRule(996, RuleAction::MATCH, std::nullopt, "Proxies")})
    korvel::testing::runUntilComplete(db.rulesDao().upsertRule(rule));
}

QWidget* makeCustomProfileEntryPage(container::ProviderContainer& container, EntryPage page) {
  if (page == EntryPage::customProfileMore) return new custom::detail::MoreSectionsView(container, kHubEntryProfileId);
  return new custom::CustomProfileView(container, kHubEntryProfileId, false);
}

}  // namespace korvel::screens::entry
