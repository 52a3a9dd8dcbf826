// The user-agent page over the two defaults, a chosen one and a long one, in its normal and
// its sort mode; and a gallery of resource rows in each of their states.

#include <QDateTime>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/resource_item.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/user_agents/user_agents_view.h"

namespace korvel::screens::entry {

bool isUserAgentsPage(EntryPage page) {
  return page == EntryPage::userAgents || page == EntryPage::userAgentsSort || page == EntryPage::resourceItems;
}

void seedUserAgents(ScreensFixture& fixture, EntryPage page) {
  if (page != EntryPage::userAgents && page != EntryPage::userAgentsSort) return;
  container::ProviderContainer& container = fixture.container();
  container.read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.userAgents = List<std::string>(std::vector<std::string>{
        "clash-verge/v2.4.2", "ClashforWindows/0.19.23",
        "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 "
        "Edg/131.0.0.0 with a long tail of extra product tokens that the subscription server wants to see"});
    return settings;
  });
  container.read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    patch.globalUa = "ClashforWindows/0.19.23";
    return patch;
  });
}

namespace {

QWidget* makeResourceItemsPage(container::ProviderContainer& container) {
  const QDateTime written = QDateTime::currentDateTime().addSecs(-2 * 3600);
  const auto sync = []() -> QCoro::Task<void> { co_return; };
  std::vector<QWidget*> rows{
      new ResourceItem(container, {.label = QStringLiteral("Never downloaded"), .sync = sync}),
      new ResourceItem(container, {.label = QStringLiteral("Reading its file"), .loading = true, .sync = sync}),
      new ResourceItem(container, {.label = QStringLiteral("Advertising and tracking domains from the community list"),
                                   .link = QStringLiteral("https://rules.example/ads.yaml"),
                                   .chip = QStringLiteral("128.4KB"),
                                   .lastUpdate = written,
                                   .sync = sync,
                                   .edit = [] {}}),
      new ResourceItem(container, {.label = QStringLiteral("Being synchronised"),
                                   .chip = QStringLiteral("2.1MB"),
                                   .lastUpdate = written,
                                   .updating = true,
                                   .sync = sync}),
  };
  return new BaseScaffold(QStringLiteral("Resources"),
                          makeSettingsSectionBody({buildListSection(std::move(rows), {.title = QStringLiteral("Rows")})}));
}

}  // namespace

QWidget* makeUserAgentsPage(container::ProviderContainer& container, EntryPage page) {
  if (page == EntryPage::resourceItems) return makeResourceItemsPage(container);
  return new UserAgentsView(container);
}

void openUserAgentsOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page != EntryPage::userAgentsSort) return;
  if (auto* view = brisel::childOfType<UserAgentsView>(&root)) view->scaffold()->toggleSorting();
}

}  // namespace korvel::screens::entry
