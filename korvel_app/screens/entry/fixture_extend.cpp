// The extension page of a subscription as its user sees it: in standard mode with a few added
// rules, a match target naming one of its groups and the apply button of a stale set-up; in
// script mode with two scripts, the second chosen; and the switches of the global rules for
// the profile, one of them off.

#include "korvel_app/database/database.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/profiles/extend/extend_view.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kExtendEntryScriptA = 811;
constexpr std::int64_t kExtendEntryScriptB = 812;

// The core's digest of the profile's document.
const char* const kExtendEntryOutbounds = R"({
  "proxy-groups": [{"name": "Proxies", "type": "select", "proxies": ["HK 01", "JP 02"]},
                   {"name": "Auto", "type": "url-test", "proxies": ["HK 01", "JP 02"]}],
  "proxies": [{"name": "HK 01", "type": "Shadowsocks"}, {"name": "JP 02", "type": "Trojan"}],
  "rules": ["MATCH,Proxies"]})";

const char* const kExtendEntryProfileRules[] = {
    "DOMAIN-SUFFIX,openai.com,Proxies",
    "DOMAIN-KEYWORD,tracker,REJECT",
    "MATCH,MATCH",
};

const char* const kExtendEntryGlobalRules[] = {
    "DOMAIN-SUFFIX,lan,DIRECT",
    "GEOIP,CN,DIRECT,no-resolve",
    "DOMAIN-KEYWORD,ads,REJECT",
};

}  // namespace

bool isExtendPage(EntryPage page) {
  return page == EntryPage::extendStandard || page == EntryPage::extendScript ||
         page == EntryPage::extendGlobalRules;
}

void seedExtend(ScreensFixture& fixture, EntryPage page) {
  database::Database& db = fixture.database();
  models::Profile profile = models::Profile::create(std::string("Work VPN"), "https://sub.example.com/api/v1/client");
  profile.id = kExtendEntryProfileId;
  profile.lastUpdateDate = DateTime::now();
  if (page == EntryPage::extendScript) {
    profile.extendType = models::ExtendType::script;
    profile.scriptId = kExtendEntryScriptB;
  } else {
    profile.matchTarget = "Proxies";
  }
  fixture.setProfiles({profile}, profile.id);
  fixture.core().answer(core::CoreMethod::profileOutbounds, kExtendEntryOutbounds);
  const DateTime updated = DateTime::fromSecondsSinceEpoch(1'790'000'000);
  std::vector<models::Rule> globals;
  int index = 0;
  for (const char* line : kExtendEntryGlobalRules) {
    models::Rule rule = models::Rule::parse(line, 900 + index);
    rule.order = std::string("a") + char('0' + index++);
    globals.push_back(rule);
  }
  korvel::testing::runUntilComplete(db.batch([&](database::Batch& b) {
    // The rows of the profile's rules refer to its row.
    db.profilesDao().putAll(b, {database::toCompanion(profile)});
    db.scriptsDao().putAll(b, {models::Script{.id = kExtendEntryScriptA, .label = "Rename nodes", .lastUpdateTime = updated, .order = 0},
                               models::Script{.id = kExtendEntryScriptB, .label = "Add streaming groups",
                                              .lastUpdateTime = updated, .order = 1}});
    db.rulesDao().putAll(b, List<models::Rule>(globals),
                         {models::DisabledRule{.profileId = kExtendEntryProfileId, .ruleId = 901}});
  }));
  index = 0;
  for (const char* line : kExtendEntryProfileRules) {
    models::Rule rule = models::Rule::parse(line, 950 + index);
    rule.order = std::string("a") + char('0' + index++);
    korvel::testing::runUntilComplete(db.rulesDao().upsertRule(rule, kExtendEntryProfileId));
  }
}

QWidget* makeExtendPage(container::ProviderContainer& container, EntryPage page) {
  if (page == EntryPage::extendGlobalRules) return new detail::EditGlobalAddedRules(container, kExtendEntryProfileId);
  // The standard page opens on a stale set-up: the apply button shows.
  const bool stale = page == EntryPage::extendStandard;
  ExtendSetup setup{.isAppliedSetupCurrent = [stale]() -> QCoro::Task<bool> { co_return !stale; },
                    .apply = []() -> QCoro::Task<bool> { co_return true; },
                    .scheduleApply = [] {}};
  return new ExtendView(container, kExtendEntryProfileId, std::move(setup));
}

}  // namespace korvel::screens::entry
