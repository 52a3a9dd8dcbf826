// The proxy groups of a custom profile as its user meets them under the profile's bar: six
// groups of every type, two with icons of their own and the rest with their monograms, one
// named so long that it takes two lines, and one that lists a proxy deleted since, its row
// marked with the issue button.

#include "brisel_ui/app/app.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/database.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/groups/proxy_groups_section.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kGroupsEntryProfileId = 1101;

// Drawn without the network, as inline base64 SVG: a blue globe and an amber bolt.
const char kGroupsEntryGlobe[] =
    "data:image/svg+xml;base64,"
    "PHN2ZyB4bWxucz0naHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmcnIHZpZXdCb3g9JzAgMCAyNCAyNCc+PGNpcmNsZSBjeD0nMTInIGN5PScx"
    "Micgcj0nMTEnIGZpbGw9JyMyZjZmZGInLz48cGF0aCBkPSdNMS41IDEyaDIxTTEyIDEuNWM0LjUgNC41IDQuNSAxNi41IDAgMjFNMTIgMS41"
    "Yy00LjUgNC41LTQuNSAxNi41IDAgMjEnIHN0cm9rZT0nd2hpdGUnIHN0cm9rZS13aWR0aD0nMS42JyBmaWxsPSdub25lJy8+PC9zdmc+";
const char kGroupsEntryBolt[] =
    "data:image/svg+xml;base64,"
    "PHN2ZyB4bWxucz0naHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmcnIHZpZXdCb3g9JzAgMCAyNCAyNCc+PHJlY3Qgd2lkdGg9JzI0JyBoZWln"
    "aHQ9JzI0JyByeD0nNicgZmlsbD0nI2UwOGExZScvPjxwYXRoIGQ9J00xMy41IDMgNiAxMy41aDVMMTAgMjFsNy41LTEwLjVoLTV6JyBmaWxs"
    "PSd3aGl0ZScvPjwvc3ZnPg==";

constexpr const char* kGroupsEntryTokyo = "🇯🇵 Tokyo relay";
constexpr const char* kGroupsEntrySeattle = "🇺🇸 Seattle";

models::ProxyGroup groupsEntryGroup(std::int64_t id, std::string name, models::GroupType type,
                                    std::vector<std::string> members, std::optional<std::string> icon = std::nullopt) {
  models::ProxyGroup group{.profileId = kGroupsEntryProfileId,
                           .id = id,
                           .name = std::move(name),
                           .type = type,
                           .proxies = List<std::string>(std::move(members)),
                           .order = "a" + std::to_string(id)};
  group.icon = std::move(icon);
  return group;
}

// The profile's page: its bar over the section.
class GroupsEntryPage final : public QWidget {
 public:
  explicit GroupsEntryPage(container::ProviderContainer& container)
      : _scaffold(new Scaffold(new custom::CustomProxyGroupsSection(container, kGroupsEntryProfileId),
                               ScaffoldOptions{.title = QStringLiteral("My rules")}, this)) {}

 protected:
  void resizeEvent(QResizeEvent*) override { _scaffold->setGeometry(rect()); }

 private:
  Scaffold* _scaffold;
};

}  // namespace

bool isCustomGroupsPage(EntryPage page) { return page == EntryPage::customGroups; }

void seedCustomGroups(ScreensFixture& fixture, EntryPage) {
  database::Database& db = fixture.database();
  models::Profile profile = models::Profile::create(std::string("My rules"));
  profile.id = kGroupsEntryProfileId;
  profile.type = models::ProfileType::custom;
  fixture.setProfiles({profile}, profile.id);
  int order = 0;
  for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{{kGroupsEntryTokyo, "vmess"},
                                                                                   {kGroupsEntrySeattle, "trojan"}}) {
    const models::CustomProxy stored{
        .id = 1111 + order,
        .definition = custom::definitionOf(Json{{"name", name}, {"type", type}, {"server", "example.net"}})};
    korvel::testing::runUntilComplete(db.customProxiesDao().upsertProxy("a" + std::to_string(order++), stored));
  }
  using models::GroupType;
  korvel::testing::runUntilComplete(db.batch([&](database::Batch& b) {
    db.profilesDao().putAll(b, {database::toCompanion(profile)});
    db.proxyGroupsDao().putAll(
        b,
        {groupsEntryGroup(1121, "Proxies", GroupType::Selector, {"Auto", kGroupsEntryTokyo, kGroupsEntrySeattle},
                          kGroupsEntryGlobe),
         groupsEntryGroup(1122, "Auto", GroupType::URLTest, {kGroupsEntryTokyo, kGroupsEntrySeattle}, kGroupsEntryBolt),
         groupsEntryGroup(1123, "Streaming", GroupType::Fallback, {kGroupsEntrySeattle, kGroupsEntryTokyo}),
         groupsEntryGroup(1124,
                          "Apple, iCloud, App Store and Apple Music through the Hong Kong and Tokyo relays at night, "
                          "the Singapore line when both are slow, and direct connections while all three are down for "
                          "their weekly maintenance window",
                          GroupType::LoadBalance, {kGroupsEntryTokyo, kGroupsEntrySeattle}),
         // Its second member was deleted: the profile check flags it.
         groupsEntryGroup(1125, "Office chain", GroupType::Relay, {kGroupsEntryTokyo, "Old relay"}),
         groupsEntryGroup(1126, "日本 Japan", GroupType::Selector, {kGroupsEntryTokyo, "DIRECT"})});
  }));
}

QWidget* makeCustomGroupsEntryPage(container::ProviderContainer& container, EntryPage) {
  return new GroupsEntryPage(container);
}

void openCustomGroupsOverlay(EntryPage, brisel::BriselApp&) {}

}  // namespace korvel::screens::entry
