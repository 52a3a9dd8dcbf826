// The members of a custom profile's "Streaming" group as its user meets them in the group's
// sheet: two proxies with a provider between them, a nested group, a strategy, a member whose
// proxy was deleted (marked), the all-proxies switch and two filters, one a saved filter. And
// the member picker over them with its strategies unfolded and one of them picked.

#include <QPointer>
#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/collapsible_header.h"
#include "brisel_ui/lists/collapsible_section.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/database.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/group_members/member_picker.h"
#include "korvel_app/screens/custom/group_members/members_sliver.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kMembersEntryProfileId = 961;

models::ProxyGroup membersEntryGroup() {
  models::ProxyGroup group{.profileId = kMembersEntryProfileId,
                           .id = 972,
                           .name = "Streaming",
                           .type = models::GroupType::Selector,
                           .proxies = List<std::string>{"🇯🇵 Tokyo relay", "Media", "🇺🇸 Seattle", "DIRECT", "Old relay"},
                           .use = List<std::string>{"Home feed"},
                           .usePosition = Map<std::string, std::int64_t>{{"Home feed", 1}},
                           .order = "a1"};
  group.includeAllProxies = true;
  group.filter = "(?i)netflix|nf`^HK";
  return group;
}

// The sheet's page at the size of a group editor's.
class MembersEntryPage final : public QWidget {
 public:
  explicit MembersEntryPage(QWidget* content) : _content(content) { content->setParent(this); }
  QSize sizeHint() const override { return {440, 640}; }

 protected:
  void resizeEvent(QResizeEvent*) override { _content->setGeometry(rect()); }

 private:
  QWidget* _content;
};

// The bare page the sheet opens over.
class MembersEntryHost final : public QWidget {
 public:
  MembersEntryHost(container::ProviderContainer& container, EntryPage page) : _container(container), _page(page) {}

  void open() {
    const models::ProxyGroup group = membersEntryGroup();
    async::detach(form::showNestedFormSheet<models::ProxyGroup>(
        this, _container, kMembersEntryProfileId, {providers::seededWith(providers::proxyGroupProvider, group)},
        [](container::ProviderContainer& scope) -> QWidget* {
          auto* column = new ListColumn;
          column->addChild(new custom::ProxyGroupMembersSliver(scope));
          auto* body = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
            const QMarginsF sides = sheetPaddingOf(watcher);
            return QMarginsF(sides.left(), topInsetInsidePaddingOf(watcher), sides.right(),
                             bottomInsetOf(watcher) + sides.bottom());
          });
          return new MembersEntryPage(new Scaffold(body, {.title = QStringLiteral("Streaming")}));
        },
        [](container::ProviderContainer& scope) { return scope.read(providers::proxyGroupProvider); }));
    if (_page != EntryPage::customMemberPicker) return;
    custom::detail::MembersList* list = nullptr;
    korvel::testing::processEventsUntil(
        [&] { return (list = brisel::childOfType<custom::detail::MembersList>(window())) != nullptr; },
        std::chrono::seconds(3));
    if (!list) return;
    korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(100));
    // The user taps "Add nodes", unfolds the strategies and picks REJECT.
    QWidget* target = list->addRow();
    QPoint at = target->rect().center();
    while (QWidget* child = target->childAt(at)) {
      at = child->mapFrom(target, at);
      target = child;
    }
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QPointer<custom::detail::MemberPicker> picker;
    korvel::testing::processEventsUntil(
        [&] { return (picker = brisel::childOfType<custom::detail::MemberPicker>(window())) != nullptr; },
        std::chrono::seconds(3));
    if (!picker) return;
    // The picker builds its groups again as its lists arrive: the header is the one there once
    // it has settled, not one from before.
    korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(400));
    QPointer<brisel::CollapsibleHeader> header;
    korvel::testing::processEventsUntil(
        [&] { return picker && (header = picker->groups()->headerOf(0)) != nullptr; }, std::chrono::seconds(3));
    if (!header) return;
    QTest::mouseClick(header, Qt::LeftButton, {}, header->rect().center());
    korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(400));
    // DIRECT is held: REJECT comes first.
    if (picker && !picker->categories().empty() && !picker->categories()[0].items.empty())
      picker->_toggle(picker->categories()[0].items[0]);
  }

 private:
  container::ProviderContainer& _container;
  EntryPage _page;
};

}  // namespace

bool isCustomMembersPage(EntryPage page) {
  return page == EntryPage::customMembers || page == EntryPage::customMemberPicker;
}

void seedCustomMembers(ScreensFixture& fixture, EntryPage page) {
  if (!isCustomMembersPage(page)) return;
  database::Database& db = fixture.database();
  models::Profile profile = models::Profile::create(std::string("My rules"));
  profile.id = kMembersEntryProfileId;
  profile.type = models::ProfileType::custom;
  models::Profile feed = models::Profile::create(std::string("Home feed"));
  feed.id = 962;
  feed.type = models::ProfileType::url;
  feed.url = "https://sub.example.net/home";
  fixture.setProfiles({profile, feed}, profile.id);
  int order = 0;
  for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
           {"🇯🇵 Tokyo relay", "vmess"}, {"🇺🇸 Seattle", "trojan"}, {"Home NAS", "wireguard"}}) {
    const models::CustomProxy stored{
        .id = 981 + order,
        .definition = custom::definitionOf(Json{{"name", name}, {"type", type}, {"server", "example.net"}})};
    korvel::testing::runUntilComplete(db.customProxiesDao().upsertProxy("a" + std::to_string(order++), stored));
  }
  korvel::testing::runUntilComplete(db.batch([&](database::Batch& b) {
    db.profilesDao().putAll(b, {database::toCompanion(profile), database::toCompanion(feed)});
    db.proxyGroupsDao().putAll(b, {models::ProxyGroup{.profileId = kMembersEntryProfileId,
                                                      .id = 971,
                                                      .name = "Media",
                                                      .type = models::GroupType::URLTest,
                                                      .proxies = List<std::string>{"🇯🇵 Tokyo relay"},
                                                      .order = "a0"},
                                   membersEntryGroup()});
  }));
  fixture.container().read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.filters = {{.label = "Netflix", .regex = "(?i)netflix|nf"}, {.label = "Japan", .regex = "(?i)jp|japan"}};
    return settings;
  });
}

QWidget* makeCustomMembersEntryPage(container::ProviderContainer& container, EntryPage page) {
  return new MembersEntryHost(container, page);
}

void openCustomMembersOverlay(EntryPage page, brisel::BriselApp& root) {
  if (!isCustomMembersPage(page)) return;
  if (auto* host = brisel::childOfType<MembersEntryHost>(&root)) host->open();
}

}  // namespace korvel::screens::entry
