// The dialer page of a custom profile as its user meets it: four listed proxies, two dialing
// through a group and a proxy, one through a relay that no longer exists (its row marked); a
// fifth proxy no group lists. And the dialer choice of the Tokyo proxy over the page.

#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/database.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/dialers/custom_proxy_dialers_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kDialersEntryProfileId = 931;
constexpr std::int64_t kDialersEntryTokyo = 941;

struct DialersEntryProxy {
  std::int64_t id;
  const char* name;
  const char* type;
  const char* dialer;  // null for none
};

// In their global order.
constexpr DialersEntryProxy kDialersEntryProxies[] = {
    {kDialersEntryTokyo, "🇯🇵 Tokyo relay", "vmess", nullptr},
    {942, "🇺🇸 Seattle", "trojan", "Europe"},
    {943, "🇩🇪 Frankfurt", "ss", "🇸🇬 Singapore backup line through the harbour exchange, Jurong East"},
    {944, "🇸🇬 Singapore backup line through the harbour exchange, Jurong East", "hysteria2", "Old relay"},
    {945, "Home NAS", "wireguard", "Auto"},
};

models::ProxyGroup dialersEntryGroup(std::int64_t id, const char* name, models::GroupType type,
                                     std::vector<std::string> members) {
  return {.profileId = kDialersEntryProfileId,
          .id = id,
          .name = name,
          .type = type,
          .proxies = List<std::string>(std::move(members)),
          .order = "a" + std::to_string(id)};
}

}  // namespace

bool isCustomDialersPage(EntryPage page) {
  return page == EntryPage::customDialers || page == EntryPage::customDialersSheet;
}

void seedCustomDialers(ScreensFixture& fixture, EntryPage page) {
  if (!isCustomDialersPage(page)) return;
  database::Database& db = fixture.database();
  models::Profile profile = models::Profile::create(std::string("My rules"));
  profile.id = kDialersEntryProfileId;
  profile.type = models::ProfileType::custom;
  fixture.setProfiles({profile}, profile.id);
  int order = 0;
  for (const DialersEntryProxy& proxy : kDialersEntryProxies) {
    const models::CustomProxy stored{.id = proxy.id,
                                     .definition = custom::definitionOf(
                                         Json{{"name", proxy.name}, {"type", proxy.type}, {"server", "example.net"}})};
    korvel::testing::runUntilComplete(db.customProxiesDao().upsertProxy("a" + std::to_string(order++), stored));
  }
  const std::string tokyo = kDialersEntryProxies[0].name;
  const std::string seattle = kDialersEntryProxies[1].name;
  const std::string frankfurt = kDialersEntryProxies[2].name;
  const std::string singapore = kDialersEntryProxies[3].name;
  using models::GroupType;
  korvel::testing::runUntilComplete(db.batch([&](database::Batch& b) {
    db.profilesDao().putAll(b, {database::toCompanion(profile)});
    db.proxyGroupsDao().putAll(
        b, {dialersEntryGroup(951, "Proxies", GroupType::Selector, {tokyo, seattle, frankfurt, singapore}),
            dialersEntryGroup(952, "Auto", GroupType::URLTest, {tokyo, seattle}),
            dialersEntryGroup(953, "Europe", GroupType::Fallback, {frankfurt})});
  }));
  for (const DialersEntryProxy& proxy : kDialersEntryProxies)
    if (proxy.dialer)
      korvel::testing::runUntilComplete(
          db.proxyDialersDao().setDialer(kDialersEntryProfileId, proxy.id, std::string(proxy.dialer)));
}

QWidget* makeCustomDialersEntryPage(container::ProviderContainer& container) {
  return new custom::CustomProxyDialersView(container, kDialersEntryProfileId);
}

void openCustomDialersOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page != EntryPage::customDialersSheet) return;
  auto* view = brisel::childOfType<custom::CustomProxyDialersView>(&root);
  if (!view) return;
  // The user taps the Tokyo row; its choices slide in.
  custom::detail::ProxyDialerItem* row = nullptr;
  korvel::testing::processEventsUntil([&] { return (row = view->rowOf(kDialersEntryTokyo)) != nullptr; },
                                      std::chrono::seconds(3));
  if (!row) return;
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(100));
  QWidget* target = row->decoration();
  QPoint at = target->rect().center();
  while (QWidget* child = target->childAt(at)) {
    at = child->mapFrom(target, at);
    target = child;
  }
  QTest::mouseClick(target, Qt::LeftButton, {}, at);
}

}  // namespace korvel::screens::entry
