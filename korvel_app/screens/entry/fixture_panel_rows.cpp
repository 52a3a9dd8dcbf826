// The account tab's rows that lead outside the tab: the official site and the support chat, each
// idle and while it opens, and the about row without and with a published update.

#include <QVBoxLayout>

#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/tabs/mine/xb_site_about_rows.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_support_row.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "panelkit/src/api/models/app_update_model.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace {

using namespace xboard;

container::ProviderContainer* rowsContainer(bool update) {
  auto* made = new container::ProviderContainer(
      {providers::seededWith(authStateProvider, AuthState::authenticated)});
  if (update) {
    auto model = std::make_shared<panelkit::AppUpdateModel>();
    model->versionCode = 58;
    model->versionName = "1.3.0";
    made->read(availableUpdateProvider.notifier())->publish(model, false);
  }
  return made;
}

// What the opening rows wait for: never answered while the picture is taken.
async::Completer<void>& never() {
  static async::Completer<void> pending;
  return pending;
}

QWidget* rowsBody() {
  static container::ProviderContainer* plain = rowsContainer(false);
  static container::ProviderContainer* updated = rowsContainer(true);
  auto* opening = new XbOfficialSiteRow(
      {.container = plain, .siteUrl = [](std::function<bool()>, bool) -> QCoro::Task<XbResult<std::string>> {
         co_await never().future();
         co_return XbSuccess<std::string>{"https://www.example.org"};
       }});
  opening->tap();
  auto* chatting = new XbSupportRow({.readAccount = []() -> QCoro::Task<XbDomainSubscription> {
    co_await never().future();
    co_return XbDomainSubscription{};
  }});
  chatting->tap();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 12, 0, 0);
  column->addWidget(new XbGroupLabel(QStringLiteral("空闲")));
  column->addWidget(new XbListCard({new XbOfficialSiteRow({.container = plain}), new XbSupportRow({}),
                                    new XbAboutRow({.container = plain})}));
  column->addWidget(new XbGroupLabel(QStringLiteral("正在打开 / 有新版本")));
  column->addWidget(new XbListCard({opening, chatting, new XbAboutRow({.container = updated})}));
  column->addStretch(1);
  return new XbBrandScaffold({.title = QStringLiteral("我的"), .body = body});
}

}  // namespace

bool isPanelRowsPage(EntryPage page) { return page == EntryPage::panelMineRows; }

QWidget* makePanelRowsPage(EntryPage) { return rowsBody(); }

}  // namespace korvel::screens::entry
