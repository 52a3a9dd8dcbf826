// The panel's update dialog in each of its states, forced and not, over a panel page, and the
// home tab's update pill in its two sizes. The dialog's region lookup, line probe, network and
// browser are the fixture's own, so that each state holds still for its picture.

#include <QHBoxLayout>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <string>

#include "brisel_ui/app/app.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/providers/xb_exit_ip_provider.h"
#include "korvel_app/xboard/providers/xb_update_providers.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/xb_update_probe.h"
#include "korvel_app/xboard/services/xb_update_region.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_update_dialog.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace {

using namespace xboard;

// A lookup that answers no country, or none until the dialog cancels it.
class EntryLookup final : public XbUpdateRegionLookup {
 public:
  explicit EntryLookup(bool waits) : _waits(waits) {}
  QCoro::Task<std::optional<std::string>> lookup() override {
    if (!_waits) co_return std::nullopt;
    auto waiting = _answer.future();
    co_return co_await std::move(waiting);
  }
  void cancel() override { _answer.complete(std::nullopt); }

 private:
  bool _waits;
  async::Completer<std::optional<std::string>> _answer;
};

class EntryMonitor final : public ConnectivityMonitor {
 public:
  explicit EntryMonitor(bool offline) : _offline(offline) {}
  InterfaceKinds currentKinds() override { return _offline ? InterfaceKinds{"none"} : InterfaceKinds{"wifi"}; }
  async::Stream<InterfaceKinds> changes() override { return {}; }

 private:
  bool _offline;
};

panelkit::AppUpdateModel entryUpdate(bool forced) {
  panelkit::AppUpdateModel model;
  model.versionCode = 58;
  model.versionName = "1.5.8";
  model.changelog = "🚀 新增线路自动选择\n修复部分节点延迟显示不准的问题\n优化启动速度与内存占用";
  model.force = forced;
  for (const char* host : {"https://dl-hk.mirror.example.net", "https://dl-sg.mirror.example.net",
                           "https://dl-us.mirror.example.net"})
    model.downloads.push_back({std::string(host) + "/korvel-1.5.8.dmg", "unknown"});
  return model;
}

// A new container of the dialog's services for `page`; one page is shown at a time.
container::ProviderContainer& entryServices(EntryPage page) {
  static std::unique_ptr<container::ProviderContainer> services;
  const bool offline = page == EntryPage::panelUpdateFailed;
  const bool waits = page == EntryPage::panelUpdateSelecting;
  services = std::make_unique<container::ProviderContainer>(std::vector<container::Override>{
      xboardConnectivityClientProvider.overrideWithBuild([offline](container::Ref) -> std::shared_ptr<ConnectivityMonitor> {
        return std::make_shared<EntryMonitor>(offline);
      }),
      xbUpdateRegionLookupFactoryProvider.overrideWithBuild([waits](container::Ref) -> XbUpdateRegionLookupFactory {
        return [waits] { return std::make_shared<EntryLookup>(waits); };
      }),
      xbUpdateSourceProbeFactoryProvider.overrideWithBuild([](container::Ref) -> XbUpdateSourceProbeFactory {
        return [] {
          return std::make_unique<XbUpdateSourceProbe>(XbUpdateSourceProbeOptions{
              .check = [](std::string, http::CancelToken) -> QCoro::Task<bool> { co_return false; }});
        };
      })});
  return *services;
}

XbUpdateDialogContext entryContext(EntryPage page) {
  // The first line fails to open and the second opens: the browser state shows line 2/3.
  auto tries = std::make_shared<int>(0);
  return {.container = &entryServices(page),
          .launch = [tries](QUrl) -> QCoro::Task<bool> { co_return ++*tries > 1; },
          .random = [](std::size_t) { return std::size_t(0); }};
}

QWidget* pillsBody(container::ProviderContainer& services) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(18);
  for (bool large : {false, true}) {
    auto* row = new QHBoxLayout;
    row->addWidget(new xboard::detail::HomeUpdatePill(XbUpdateDialogContext{.container = &services},
                                              large));
    row->addStretch(1);
    column->addLayout(row);
  }
  column->addStretch(1);
  return body;
}

}  // namespace

bool isPanelUpdatePage(EntryPage page) {
  switch (page) {
    case EntryPage::panelUpdate:
    case EntryPage::panelUpdateForced:
    case EntryPage::panelUpdateSelecting:
    case EntryPage::panelUpdateFailed:
    case EntryPage::panelUpdateBrowser:
    case EntryPage::panelUpdatePill: return true;
    default: return false;
  }
}

QWidget* makePanelUpdatePage(EntryPage page) {
  if (page != EntryPage::panelUpdatePill) return new XbBrandScaffold({.title = QStringLiteral("首页"), .body = new QWidget});
  container::ProviderContainer& services = entryServices(page);
  services.read(availableUpdateProvider.notifier())
      ->publish(std::make_shared<const panelkit::AppUpdateModel>(entryUpdate(false)));
  QWidget* body = pillsBody(services);
  return new XbBrandScaffold({.title = QStringLiteral("首页"), .body = body});
}

void openPanelUpdateOverlay(EntryPage page, brisel::BriselApp& root) {
  if (!isPanelUpdatePage(page) || page == EntryPage::panelUpdatePill) return;
  const bool forced = page == EntryPage::panelUpdateForced;
  async::detach(showXbUpdateDialog(&root, entryUpdate(forced), entryContext(page)));
  if (page == EntryPage::panelUpdate || forced) return;
  // "立即更新" once the dialog stands.
  QPointer<QWidget> window(root.window());
  QTimer::singleShot(150, &root, [window] {
    if (!window) return;
    const std::optional<XbOpenSheet> sheet = xbOpenSheetIn(window);
    if (!sheet) return;
    for (QWidget* child : sheet->frame->findChildren<QWidget*>())
      if (auto* dialog = dynamic_cast<xboard::detail::UpdateDialog*>(child))
        if (QWidget* update = dialog->button(QStringLiteral("立即更新")))
          QTest::mouseClick(update, Qt::LeftButton, {}, update->rect().center());
  });
}

}  // namespace korvel::screens::entry
