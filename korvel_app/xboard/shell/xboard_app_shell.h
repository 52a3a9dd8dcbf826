#pragma once

// The panel build's main screen: the four tabs (home, nodes, shop, mine) on a bottom bar with
// swipeable pages up to 600 wide, and on a navigation rail with a fifth settings tab wider than
// that. Tab pages open their sub-pages on the shell's own content navigator, whose first page
// holds the tabs, so rebuilding the shell never rebuilds a page. The shell also carries the
// hand-overs between tabs (a line to show on the nodes tab, a shop request), answers an expired
// login and offers an available update once per offer.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "brisel_ui/motion/change_notifier.h"
#include "korvel_app/xboard/shell/xb_shell_tabs.h"
#include "platform/base/callback_list.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container
namespace korvel::panelkit {
struct AppUpdateModel;
}
namespace brisel {
class Navigator;
}

namespace korvel::xboard {

class XbBottomBar;
class XbBrandTheme;
class XbNavRail;
class XbErrorBoundary;

namespace detail {
class ShellPager;

// The index is the page index and the slot of the bar and the rail.
enum class ShellTab { home = 0, nodes = 1, shop = 2, mine = 3, settings = 4 };
inline constexpr int kShellTabCount = 5;
// The name of the tab's page boundary.
QString shellTabLabel(ShellTab tab);

// What the tab host builds from: the tab, the shop intent waiting, the nodes hand-over count.
struct ShellValue {
  ShellTab tab = ShellTab::home;
  XbShopIntentPtr pendingShopIntent;
  int nodesTargetSerial = 0;
  bool operator==(const ShellValue&) const = default;
};
}  // namespace detail

class XboardAppShell final : public QWidget {
 public:
  using ShellTab = detail::ShellTab;
  using ShowUpdate = std::function<QCoro::Task<void>(QWidget* context, panelkit::AppUpdateModel update)>;

  struct Options {
    // The tab pages; placeholders until the tabs are built.
    XbShellTabPages pages = XbShellTabPages::placeholders();
    // Opens the login sheet over the shell; none: nothing to open yet.
    std::function<void(QWidget* context)> login;
    // Shows an offered update and ends when its dialog closed; none: the panel's update dialog.
    ShowUpdate showUpdate;
    // Runs a callback once the window's first frame is out. Given, the first tab page is made
    // then: the first frame comes before its layout anyway, and would only wait for its making.
    std::function<void(std::function<void()>)> afterFirstFrame;
  };

  explicit XboardAppShell(container::ProviderContainer& container, QWidget* parent = nullptr);
  XboardAppShell(container::ProviderContainer& container, Options options, QWidget* parent = nullptr);
  ~XboardAppShell() override;

  ShellTab tab() const { return _tab; }
  // The tab the bar and the rail show: the last main tab while narrow on settings.
  ShellTab effectiveTab() const;
  bool narrow() const { return _narrow; }
  bool contentCanPop() const { return _contentCanPop; }
  brisel::Navigator* contentNavigator() const { return _contentNavigator; }
  detail::ShellPager* pager() const { return _pager; }
  // The boundary of a tab's page; null for the settings tab before its first visit.
  XbErrorBoundary* boundary(ShellTab tab) const;
  XbBottomBar* bottomBar() const { return _bar; }
  XbNavRail* rail() const { return _rail; }
  const detail::ShellValue& shellValue() const { return _shellValue.value(); }
  XbNodesTarget nodesTarget() const;
  // The action of the bar's and the rail's items.
  void selectTab(int index) { _onTabSelected(index); }
  // The system back request: pops the content navigator's top page; false when it has none.
  bool handleBack();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void _refresh();
  void _rebuild();
  void _layoutBody();
  void _buildPages();
  QWidget* _buildSettingsPage();
  void _publish();
  void _setTab(ShellTab tab);
  void _switchTab(ShellTab tab, bool closeSubpages = true);
  void _onTabSelected(int index);
  void _onPageChanged(int index);
  void _onTapToNodes(const QString& group, const QString& proxy);
  void _openShop(XbShopIntentPtr intent);
  void _consumeShopIntent(const XbShopIntentPtr& intent);
  void _closeSubpages();
  void _contentRoutesChanged();
  void _afterFrame(std::function<void()> callback);
  void _expiryNoticeChanged(std::int64_t value);
  void _handleExpiry(std::int64_t value);
  void _closeRoutesAboveShell();
  bool _shellRouteCovered() const;
  void _checkUpdateOffer();
  QCoro::Task<void> _offerUpdate();
  void _syncPages();
  void _login();

  container::ProviderContainer& _container;
  Options _options;
  ShellTab _tab = ShellTab::home;
  ShellTab _lastMainTab = ShellTab::home;
  brisel::ValueNotifier<detail::ShellValue> _shellValue;
  Subscription _shellValueListener;
  // The tab host's rebuilds, which the pages follow.
  CallbackList<> _hostChanged;
  XbShopIntentPtr _pendingShopIntent;
  bool _contentCanPop = false;
  std::optional<QString> _nodesTargetGroup;
  std::optional<QString> _nodesTargetProxy;
  int _nodesTargetSerial = 0;
  bool _settingsVisited = false;
  bool _updatePromptInFlight = false;
  std::int64_t _lastExpiryNotice = 0;
  bool _narrow = false;
  // Whether the stored view size decides the layout yet, rather than the shell's own width.
  bool _sizedByView = false;
  bool _narrowCorrectionScheduled = false;

  XbBrandTheme* _theme = nullptr;
  QWidget* _body = nullptr;
  XbNavRail* _rail = nullptr;
  XbBottomBar* _bar = nullptr;
  brisel::Navigator* _contentNavigator = nullptr;
  QWidget* _tabHost = nullptr;
  detail::ShellPager* _pager = nullptr;
  std::vector<QPointer<QWidget>> _contentRoutes;
  container::WidgetWatcher* _watcher = nullptr;
  // Tells callbacks after a frame and waits that the shell is gone.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::xboard
