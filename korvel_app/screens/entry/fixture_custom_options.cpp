// The optional settings of the custom profile editors, each in its sheet over a bare page: the
// Options section of a load-balance group (its empty fallback marked as not a proxy), and the
// options page of a proxy provider with a health check, a name prefix and connection overrides.

#include <chrono>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/custom/group_options/group_options.h"
#include "korvel_app/screens/custom/provider_options/provider_options_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kOptionsProfileId = 61;

models::ProxyGroup entryBalanceGroup() {
  return models::ProxyGroup{.profileId = kOptionsProfileId,
                            .id = 62,
                            .name = "Balance",
                            .type = models::GroupType::LoadBalance,
                            .proxies = List<std::string>{"Tokyo 01", "Osaka 02"},
                            .interval = 300,
                            .lazy = false,
                            .url = std::string(models::kDefaultTestUrl),
                            .strategy = models::LoadBalanceStrategy::consistentHashing,
                            .hashKey = "in-user",
                            .emptyFallback = "Seoul 03"};
}

models::ProxyProviderOptions entryProviderOptions() {
  return models::ProxyProviderOptions{
      .healthCheck = {.interval = 600, .lazy = true},
      .proxyOverride = {.additionalPrefix = "[HK] ", .udp = true, .ipVersion = models::IpVersion::ipv4Prefer}};
}

// A sheet page holding the group editor's Options section.
class GroupOptionsEntrySheet final : public QWidget {
 public:
  explicit GroupOptionsEntrySheet(container::ProviderContainer& scope) {
    auto* column = new ListColumn;
    auto* section = new custom::GroupOptionsSection(scope);
    section->setIssues({models::CustomIssue(models::InvalidEmptyFallbackIssue{.name = "Seoul 03"})});
    column->addChild(section);
    auto* body = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
      const QMarginsF sides = sheetPaddingOf(watcher);
      return QMarginsF(sides.left(), topInsetInsidePaddingOf(watcher), sides.right(),
                       bottomInsetOf(watcher) + sides.bottom());
    });
    _scaffold = new Scaffold(body, ScaffoldOptions{.title = QStringLiteral("Balance")}, this);
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _scaffold->setGeometry(rect()); }

 private:
  Scaffold* _scaffold;
};

// The bare page the sheet opens over.
class CustomOptionsEntryHost final : public QWidget {
 public:
  CustomOptionsEntryHost(container::ProviderContainer& container, EntryPage page)
      : _container(container), _page(page) {}

  void open() {
    if (_page == EntryPage::customGroupOptions) {
      async::detach(form::showNestedFormSheet<models::ProxyGroup>(
          this, _container, kOptionsProfileId,
          {providers::seededWith(providers::proxyGroupProvider, entryBalanceGroup())},
          [](container::ProviderContainer& scope) -> QWidget* { return new GroupOptionsEntrySheet(scope); },
          [](container::ProviderContainer& scope) { return scope.read(providers::proxyGroupProvider); }));
    } else {
      async::detach(form::showNestedFormSheet<models::ProxyProviderOptions>(
          this, _container, kOptionsProfileId,
          {providers::seededWith(providers::proxyProviderOptionsProvider, entryProviderOptions())},
          [](container::ProviderContainer& scope) -> QWidget* {
            return new custom::ProxyProviderOptionsView(
                scope, QStringLiteral("HK subscription"),
                [](container::ProviderContainer&) -> QCoro::Task<bool> { co_return true; });
          },
          [](container::ProviderContainer& scope) { return scope.read(providers::proxyProviderOptionsProvider); }));
    }
    korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(100));
  }

 private:
  container::ProviderContainer& _container;
  EntryPage _page;
};

}  // namespace

bool isCustomOptionsPage(EntryPage page) {
  return page == EntryPage::customGroupOptions || page == EntryPage::customProviderOptions;
}

QWidget* makeCustomOptionsEntryPage(container::ProviderContainer& container, EntryPage page) {
  return new CustomOptionsEntryHost(container, page);
}

void openCustomOptionsOverlay(EntryPage page, brisel::BriselApp& root) {
  if (!isCustomOptionsPage(page)) return;
  if (auto* host = brisel::childOfType<CustomOptionsEntryHost>(&root)) host->open();
}

}  // namespace korvel::screens::entry
