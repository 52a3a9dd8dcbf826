// The global rules page as a user who keeps a few rules of each kind sees it: direct and reject
// targets, a MATCH rule, a rule naming a proxy group (flagged, the added rules know no groups)
// and a long regular expression; the page without rules; and the rule form after a submit whose
// port range it refuses.

#include <QPointer>
#include <chrono>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/sheets.h"
#include "korvel_app/database/database.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/rule_form.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/rules/added_rules_view.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

const char* const kEntryRuleLines[] = {
    "DOMAIN-SUFFIX,google.com,Proxies",
    "DOMAIN-KEYWORD,ads,REJECT",
    "GEOIP,CN,DIRECT,no-resolve",
    "IP-CIDR,192.168.0.0/16,DIRECT,no-resolve",
    "DST-PORT,443,REJECT-DROP",
    "PROCESS-NAME-REGEX,(?i)^(qbittorrent|transmission.*|deluge.*|aria2c)(\\.exe)?$,DIRECT",
    "NETWORK,udp,GLOBAL",
    "MATCH,MATCH",
};

}  // namespace

void seedAddedRules(ScreensFixture& fixture, EntryPage page) {
  if (page != EntryPage::addedRules) return;
  database::Database& db = fixture.database();
  int index = 0;
  for (const char* line : kEntryRuleLines) {
    models::Rule rule = models::Rule::parse(line, 1000 + index);
    // Keys in list order.
    rule.order = std::string("a") + char('0' + index++);
    korvel::testing::runUntilComplete(db.rulesDao().upsertRule(rule));
  }
}

QWidget* makeRulesEntryPage(container::ProviderContainer& container, EntryPage page) {
  if (page == EntryPage::ruleFormError) {
    const models::Rule rule{.id = 7, .ruleAction = models::RuleAction::DST_PORT, .content = "443 or 8443", .ruleTarget = "Proxies"};
    return new form::RuleForm(rule, [](models::Rule) {});
  }
  return new settings::AddedRulesView(container);
}

void openRulesEntryOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page == EntryPage::addedRules || page == EntryPage::addedRulesEmpty) {
    // The rules come from the database's worker: on a busy machine they take longer than the
    // entry's settling time, and the picture would show the page still loading.
    auto* view = brisel::childOfType<settings::AddedRulesView>(&root);
    if (view) korvel::testing::processEventsUntil([view] { return view->shownCount().has_value(); }, std::chrono::seconds(20));
    return;
  }
  if (page != EntryPage::ruleFormError) return;
  // Words are no port range: the submit shows the message and marks the content row.
  if (auto* form = brisel::childOfType<form::RuleForm>(&root)) form->page()->submit();
}

}  // namespace korvel::screens::entry
