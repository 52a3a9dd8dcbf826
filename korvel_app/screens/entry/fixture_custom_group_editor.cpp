// The editor of a custom profile's "Streaming" group in its sheet: a fallback group whose
// members name a deleted proxy and whose empty fallback names a group, so that its banner lists
// both issues, with its icon, members and options.

#include <QByteArray>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/database.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/groups/edit_proxy_group_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kGroupEditorProfileId = 1061;

// A small square in the accent blue, drawn without the network.
std::string groupEditorIcon() {
  const QByteArray svg =
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><rect width='24' height='24' rx='6' "
      "fill='#2f6fdb'/><path d='M7 12h10M12 7v10' stroke='white' stroke-width='2.5'/></svg>";
  return "data:image/svg+xml;base64," + svg.toBase64().toStdString();
}

models::ProxyGroup groupEditorGroup() {
  models::ProxyGroup group{.profileId = kGroupEditorProfileId,
                           .id = 1072,
                           .name = "Streaming",
                           .type = models::GroupType::Fallback,
                           .proxies = List<std::string>{"🇯🇵 Tokyo relay", "Old relay", "🇺🇸 Seattle"},
                           .interval = 300,
                           .url = std::string(models::kDefaultTestUrl),
                           .emptyFallback = "Media",
                           .order = "a1"};
  group.icon = groupEditorIcon();
  return group;
}

// The bare page the sheet opens over.
class GroupEditorEntryHost final : public QWidget {
 public:
  explicit GroupEditorEntryHost(container::ProviderContainer& container) : _container(container) {}

  void open() {
    async::detach(custom::openProxyGroupEditor(this, _container, kGroupEditorProfileId, groupEditorGroup()));
    korvel::testing::processEventsUntil(
        [this] { return brisel::childOfType<custom::EditProxyGroupView>(window()) != nullptr; },
        std::chrono::seconds(3));
  }

 private:
  container::ProviderContainer& _container;
};

}  // namespace

bool isCustomGroupEditorPage(EntryPage page) { return page == EntryPage::customGroupEditor; }

void seedCustomGroupEditor(ScreensFixture& fixture, EntryPage) {
  database::Database& db = fixture.database();
  models::Profile profile = models::Profile::create(std::string("My rules"));
  profile.id = kGroupEditorProfileId;
  profile.type = models::ProfileType::custom;
  fixture.setProfiles({profile}, profile.id);
  int order = 0;
  for (const auto& [name, type] :
       std::vector<std::pair<std::string, std::string>>{{"🇯🇵 Tokyo relay", "vmess"}, {"🇺🇸 Seattle", "trojan"}}) {
    const models::CustomProxy stored{
        .id = 1081 + order,
        .definition = custom::definitionOf(Json{{"name", name}, {"type", type}, {"server", "example.net"}})};
    korvel::testing::runUntilComplete(db.customProxiesDao().upsertProxy("a" + std::to_string(order++), stored));
  }
  korvel::testing::runUntilComplete(db.batch([&](database::Batch& b) {
    db.profilesDao().putAll(b, {database::toCompanion(profile)});
    db.proxyGroupsDao().putAll(b, {models::ProxyGroup{.profileId = kGroupEditorProfileId,
                                                      .id = 1071,
                                                      .name = "Media",
                                                      .type = models::GroupType::Selector,
                                                      .proxies = List<std::string>{"🇯🇵 Tokyo relay"},
                                                      .order = "a0"},
                                   groupEditorGroup()});
  }));
}

QWidget* makeCustomGroupEditorEntryPage(container::ProviderContainer& container, EntryPage) {
  return new GroupEditorEntryHost(container);
}

void openCustomGroupEditorOverlay(EntryPage, brisel::BriselApp& root) {
  if (auto* host = brisel::childOfType<GroupEditorEntryHost>(&root)) host->open();
}

}  // namespace korvel::screens::entry
