#include "korvel_app/xboard/shell/xboard_app_shell.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>
#include <exception>

#include "brisel_ui/core/focus.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/snap_sheet.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_key.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/providers/auth_expiry_notice_provider.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/widgets/xb_error_boundary.h"
#include "korvel_app/xboard/shell/widgets/xb_nav_rail.h"
#include "korvel_app/xboard/shell/xb_settings_page.h"
#include "korvel_app/xboard/shell/xb_shell_pager.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "korvel_app/xboard/widgets/xb_update_dialog.h"
#include "panelkit/src/api/models/app_update_model.h"
#include "platform/async/detach.h"
#include "platform/base/memory_release.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

namespace detail {

QString shellTabLabel(ShellTab tab) {
  switch (tab) {
    case ShellTab::home: return QStringLiteral("首页");
    case ShellTab::nodes: return QStringLiteral("节点");
    case ShellTab::shop: return QStringLiteral("商店");
    case ShellTab::mine: return QStringLiteral("我的");
    case ShellTab::settings: return QStringLiteral("设置");
  }
  return {};
}

}  // namespace detail

namespace {

using detail::ShellTab;

constexpr int kRailWidth = 200;
constexpr int kBarFallbackHeight = 64;
constexpr auto kTabMotion = std::chrono::milliseconds(300);

// A plain area that tells its owner when it was resized, so the owner lays out its children.
class ResizeArea final : public QWidget {
 public:
  explicit ResizeArea(std::function<void()> resized) : _resized(std::move(resized)) {}

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_resized) _resized();
  }

 private:
  std::function<void()> _resized;
};

// The navigator page of `widget` on the nearest navigator around it, with that navigator.
std::pair<brisel::Navigator*, QWidget*> routeOf(QWidget* widget) {
  for (QWidget* w = widget; w && w->parentWidget(); w = w->parentWidget())
    if (auto* navigator = dynamic_cast<brisel::Navigator*>(w->parentWidget())) return {navigator, w};
  return {nullptr, nullptr};
}

// The alerts and sheets open over `shell` in its window. The kit's routes carry no meta-object
// of their own, so they are told apart by their C++ type.
template <class Route>
std::vector<Route*> overlaysOver(const QWidget* shell) {
  std::vector<Route*> found;
  if (QWidget* window = shell->window())
    for (QWidget* widget : window->findChildren<QWidget*>())
      if (auto* route = dynamic_cast<Route*>(widget); route && route->isVisible() && !route->isAncestorOf(shell))
        found.push_back(route);
  return found;
}

}  // namespace

XboardAppShell::XboardAppShell(container::ProviderContainer& container, QWidget* parent)
    : XboardAppShell(container, Options{}, parent) {}

XboardAppShell::XboardAppShell(container::ProviderContainer& container, Options options, QWidget* parent)
    : QWidget(parent), _container(container), _options(std::move(options)) {
  _body = new ResizeArea([this] { _layoutBody(); });
  _theme = new XbBrandTheme(brisel::Color(startup::XboardConfig::current().brandColor), _body, this);

  // The tab host: the first route of the content navigator, never built again by the shell.
  auto* host = new ResizeArea([this] {
    if (_pager) _pager->setGeometry(_tabHost->rect());
  });
  _tabHost = host;
  // Over the whole body: the pages pushed over the tabs open the shop and the sign-in too.
  new XbShopNavigation(_body, [this](XbShopIntentPtr intent) { _openShop(std::move(intent)); });
  new XbLoginNavigation(_body, [this] { _login(); });
  _pager = new detail::ShellPager(_tabHost);
  _pager->setOnPageChanged([this](int index) { _onPageChanged(index); });
  if (_options.afterFirstFrame) {
    _pager->holdBuilds(true);
    _options.afterFirstFrame([alive = std::weak_ptr<bool>(_alive), pager = QPointer<detail::ShellPager>(_pager)] {
      if (const auto live = alive.lock(); live && *live && pager) pager->holdBuilds(false);
    });
  }
  _buildPages();
  // The panel's pages poll and re-read only while the application is in the foreground.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
    XbAppLifecycle::shared().report(state == Qt::ApplicationActive ? XbAppLifecycle::State::resumed
                                                                   : XbAppLifecycle::State::background);
  });

  _contentNavigator = new brisel::Navigator(_tabHost, _body);
  _contentNavigator->setObjectName(QStringLiteral("xb-shell-content"));
  // Arrow keys move focus within the content, never out of it onto the rail or the bar.
  new brisel::FocusScope(_contentNavigator);
  new brisel::FocusTraversalGroup(_contentNavigator, std::make_unique<brisel::DirectionalTraversalPolicy>());
  _contentNavigator->setRouteHooks({
      .added =
          [this](QWidget* page, QWidget*) {
            if (page == _tabHost) return;
            _contentRoutes.emplace_back(page);
            _contentRoutesChanged();
          },
      .popping =
          [this](QWidget* page, QWidget*) {
            std::erase(_contentRoutes, page);
            _contentRoutesChanged();
          },
      .removed =
          [this](QWidget* page) {
            std::erase(_contentRoutes, page);
            _contentRoutesChanged();
          },
  });

  _shellValueListener = _shellValue.addListener([this] { _syncPages(); });
  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->listen(authExpiryNoticeProvider, [this](const std::int64_t& value) { _expiryNoticeChanged(value); });
  _watcher->listen(availableUpdateProvider, [this](const AvailableUpdateState& state) {
    if (state.update) _checkUpdateOffer();
  });
  _watcher->refreshNow();
  _syncPages();
}

XboardAppShell::~XboardAppShell() {
  *_alive = false;
  _shellValueListener.cancel();
  _contentNavigator->setRouteHooks({});
  // The pages go while what they follow still stands.
  delete _theme;
}

XboardAppShell::ShellTab XboardAppShell::effectiveTab() const {
  return _narrow && _tab == ShellTab::settings ? _lastMainTab : _tab;
}

XbErrorBoundary* XboardAppShell::boundary(ShellTab tab) const {
  return dynamic_cast<XbErrorBoundary*>(_pager->pageAt(int(tab)));
}

XbNodesTarget XboardAppShell::nodesTarget() const {
  return {.group = _nodesTargetGroup, .proxy = _nodesTargetProxy, .serial = _nodesTargetSerial};
}

void XboardAppShell::_buildPages() {
  const auto changed = [this](std::function<void()> listener) { return _hostChanged.add(std::move(listener)); };
  const auto login = [this] { _login(); };
  const XbShellTabPages& pages = _options.pages;
  // Each tab page is made when it first comes into view (its first visit, or the swipe that
  // reveals it), and kept from then on.
  std::vector<detail::ShellPager::PageBuilder> tabPages;
  const auto boundaryOf = [](ShellTab tab, XbErrorBoundary::Factory build) -> detail::ShellPager::PageBuilder {
    return [tab, build = std::move(build)]() -> QWidget* {
      return new XbErrorBoundary(detail::shellTabLabel(tab), build);
    };
  };
  tabPages.push_back(boundaryOf(ShellTab::home, [pages, login, this]() -> QWidget* {
    if (!pages.home) return nullptr;
    return pages.home({.login = login,
                       .showOnNodes = [this](const QString& group, const QString& proxy) { _onTapToNodes(group, proxy); }});
  }));
  tabPages.push_back(boundaryOf(ShellTab::nodes, [pages, login, changed, this]() -> QWidget* {
    if (!pages.nodes) return nullptr;
    return pages.nodes({.login = login, .target = [this] { return nodesTarget(); }, .changed = changed});
  }));
  tabPages.push_back(boundaryOf(ShellTab::shop, [pages, login, changed, this]() -> QWidget* {
    if (!pages.shop) return nullptr;
    return pages.shop({.login = login,
                       .state =
                           [this] {
                             const detail::ShellValue& value = _shellValue.value();
                             return XbShopTabState{.active = value.tab == ShellTab::shop,
                                                   .narrow = _narrow,
                                                   .pendingIntent = value.pendingShopIntent};
                           },
                       .consumeIntent = [this](const XbShopIntentPtr& intent) { _consumeShopIntent(intent); },
                       .changed = changed});
  }));
  tabPages.push_back(boundaryOf(ShellTab::mine, [pages, login, changed, this]() -> QWidget* {
    if (!pages.mine) return nullptr;
    return pages.mine({.login = login,
                       .active = [this] { return _shellValue.value().tab == ShellTab::mine; },
                       .changed = changed});
  }));
  // The settings page waits for its first visit in an empty box.
  tabPages.push_back([]() -> QWidget* { return new QWidget; });
  _pager->setPageBuilders(std::move(tabPages));
}

QWidget* XboardAppShell::_buildSettingsPage() {
  return new XbErrorBoundary(detail::shellTabLabel(ShellTab::settings), [this]() -> QWidget* {
    return new XbSettingsPage({.container = &_container, .embedded = true});
  });
}

void XboardAppShell::_syncPages() {
  const detail::ShellValue& value = _shellValue.value();
  if (_settingsVisited && !boundary(ShellTab::settings)) _pager->replacePage(int(ShellTab::settings), _buildSettingsPage());
  // A swipe never reaches the settings page, and the settings page does not swipe at all.
  _pager->setSwipeEnabled(_narrow && value.tab != ShellTab::settings);
  _pager->setSwipeCount(detail::kShellTabCount - 1);
  _hostChanged.call();
}

void XboardAppShell::_refresh() {
  // The view's size is stored once a frame shows it (at start-up after the core's start too);
  // until then it reads 0, which is the narrow layout. The shell's own width, which the window
  // already has, decides meanwhile: the first frames are of the window's real layout.
  const bool sized = _watcher->watch(providers::viewWidthProvider) > 0;
  const bool narrow = sized ? _watcher->watch(xbIsMobileViewProvider)
                            : providers::viewModeOf(width()) == models::ViewMode::mobile;
  _sizedByView = sized;
  const AvailableUpdateState update = _watcher->watch(availableUpdateProvider);
  const bool narrowChanged = narrow != _narrow;
  _narrow = narrow;
  const int selected = int(effectiveTab());
  if (!_narrow && !_rail) {
    _rail = new XbNavRail({.container = &_container,
                           .selectedIndex = selected,
                           .onItem = [this](int index) { _onTabSelected(index); },
                           .onAccount = [this] { _switchTab(ShellTab::mine); },
                           .width = kRailWidth},
                          _body);
  }
  if (_narrow && !_bar) {
    _bar = new XbBottomBar({.selectedIndex = selected, .onItem = [this](int index) { _onTabSelected(index); }}, _body);
  }
  if (_rail) {
    _rail->setSelectedIndex(selected);
    _rail->setVisible(!_narrow);
  }
  if (_bar) {
    _bar->setSelectedIndex(selected);
    // A sub-page covers the whole content area, without the bar.
    _bar->setVisible(_narrow && !_contentCanPop);
  }
  if (effectiveTab() != _tab && !_narrowCorrectionScheduled) {
    // Narrowed on settings: back to the last main tab once the frame is out, sub-pages kept.
    _narrowCorrectionScheduled = true;
    _afterFrame([this] {
      _narrowCorrectionScheduled = false;
      if (_tab == ShellTab::settings && _narrow) _switchTab(_lastMainTab, false);
    });
  }
  _layoutBody();
  if (narrowChanged) _syncPages();
  if (update.update) _afterFrame([this] { _checkUpdateOffer(); });
}

void XboardAppShell::_rebuild() {
  if (_watcher) _watcher->refreshNow();
}

void XboardAppShell::_layoutBody() {
  const QRect area = _body->rect();
  // A desktop window has no system inset at its bottom edge; the body keeps none.
  QRect content = area;
  if (!_narrow && _rail) {
    _rail->setGeometry(area.left(), area.top(), _rail->width(), area.height());
    content.setLeft(area.left() + _rail->width());
  }
  if (_narrow && _bar && !_contentCanPop) {
    const int barHeight = _bar->sizeHint().height() > 0 ? _bar->sizeHint().height() : kBarFallbackHeight;
    _bar->setGeometry(area.left(), area.bottom() + 1 - barHeight, area.width(), barHeight);
    content.setBottom(area.bottom() - barHeight);
  }
  _contentNavigator->setGeometry(content);
}

void XboardAppShell::resizeEvent(QResizeEvent*) {
  _theme->setGeometry(rect());
  if (!_sizedByView) _rebuild();
}

bool XboardAppShell::event(QEvent* event) {
  // The system's back request: the back key or the mouse's back button, unused by the page.
  const bool back =
      (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Back) ||
      (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::BackButton);
  if (back) {
    handleBack();
    return true;
  }
  return QWidget::event(event);
}

bool XboardAppShell::handleBack() {
  if (!_contentCanPop) return false;
  return _contentNavigator->maybePop();
}

void XboardAppShell::_publish() {
  _shellValue.setValue({.tab = _tab, .pendingShopIntent = _pendingShopIntent, .nodesTargetSerial = _nodesTargetSerial});
}

void XboardAppShell::_setTab(ShellTab tab) {
  _tab = tab;
  if (tab == ShellTab::settings) _settingsVisited = true;
  else _lastMainTab = tab;
  if (tab != ShellTab::shop) _pendingShopIntent = nullptr;
  _rebuild();
  _publish();
  // A visit builds and draws a page of its own and frees much of what that took; once the
  // window rests, the allocator, the loader's tables and the font files give it back.
  korvel::releaseFreedMemorySoon();
}

void XboardAppShell::_switchTab(ShellTab tab, bool closeSubpages) {
  if (closeSubpages) _closeSubpages();
  const ShellTab previous = _tab;
  _setTab(tab);
  const int index = int(tab);
  const bool neighbour = std::abs(_pager->position() - index) <= 1;
  if (previous != ShellTab::settings && _narrow && !brisel::FrameClock::instance().reducedMotion() && neighbour)
    _pager->animateTo(index, kTabMotion, brisel::curves::kEaseOutCubic);
  else
    _pager->jumpTo(index);
}

void XboardAppShell::_onTabSelected(int index) {
  if (index < 0 || index >= detail::kShellTabCount) return;
  const auto tab = ShellTab(index);
  if (tab == _tab) {
    // The current tab again closes its sub-pages; with none open it does nothing.
    if (_contentCanPop) _closeSubpages();
    return;
  }
  _switchTab(tab);
}

void XboardAppShell::_onPageChanged(int index) {
  if (index < 0 || index >= detail::kShellTabCount) return;
  if (const auto tab = ShellTab(index); tab != _tab) _setTab(tab);
}

void XboardAppShell::_onTapToNodes(const QString& group, const QString& proxy) {
  _nodesTargetGroup = group;
  _nodesTargetProxy = proxy;
  ++_nodesTargetSerial;
  _rebuild();
  _switchTab(ShellTab::nodes);
}

void XboardAppShell::_openShop(XbShopIntentPtr intent) {
  _pendingShopIntent = std::move(intent);
  _switchTab(ShellTab::shop);
}

void XboardAppShell::_consumeShopIntent(const XbShopIntentPtr& intent) {
  // Only the very intent waiting: one that was replaced meanwhile changes nothing.
  if (!intent || intent != _pendingShopIntent) return;
  _pendingShopIntent = nullptr;
  _publish();
}

void XboardAppShell::_closeSubpages() {
  // Each pop ends the one before it, so only the last one is seen leaving.
  for (int left = _contentNavigator->depth() - 1; left > 0; --left)
    if (!_contentNavigator->pop()) break;
}

void XboardAppShell::_contentRoutesChanged() {
  std::erase_if(_contentRoutes, [](const QPointer<QWidget>& page) { return page.isNull(); });
  const bool canPop = !_contentRoutes.empty();
  if (canPop == _contentCanPop) return;
  _contentCanPop = canPop;
  _rebuild();
}

void XboardAppShell::_afterFrame(std::function<void()> callback) {
  brisel::FrameClock::instance().addPostFrameCallback(
      [alive = std::weak_ptr<bool>(_alive), callback = std::move(callback)] {
        if (const auto live = alive.lock(); live && *live) callback();
      });
}

void XboardAppShell::_login() {
  if (_options.login) _options.login(this);
}

void XboardAppShell::_expiryNoticeChanged(std::int64_t value) {
  if (value <= _lastExpiryNotice) return;
  _lastExpiryNotice = value;
  _afterFrame([this, value] { _handleExpiry(value); });
}

void XboardAppShell::_handleExpiry(std::int64_t value) {
  // A later notice is handled in its own turn; a sign-in since then needs no notice at all.
  if (_container.read(authExpiryNoticeProvider) != value) return;
  if (_container.read(authStateProvider) != AuthState::unauthenticated) return;
  _closeRoutesAboveShell();
  _switchTab(ShellTab::mine);
  XbCenterToast::show(this, QStringLiteral("登录已过期，请重新登录"),
                      {.icon = glyphs::lock(), .tone = XbToastTone::warning});
}

void XboardAppShell::_closeRoutesAboveShell() {
  for (brisel::AlertRoute* alert : overlaysOver<brisel::AlertRoute>(this))
    if (!alert->isClosing()) alert->close();
  for (brisel::SnapSheetRoute* sheet : overlaysOver<brisel::SnapSheetRoute>(this)) sheet->dismiss();
  auto* root = dynamic_cast<brisel::Navigator*>(brisel::rootNavigatorKey().currentWidget());
  if (!root) return;
  int keep = 1;
  for (int i = 0; i < root->depth(); ++i)
    if (QWidget* page = root->pageAt(i); page && (page == this || page->isAncestorOf(this))) keep = i + 1;
  for (int left = root->depth() - keep; left > 0; --left)
    if (!root->pop()) break;
}

bool XboardAppShell::_shellRouteCovered() const {
  const auto [navigator, page] = routeOf(const_cast<XboardAppShell*>(this));
  if (navigator && navigator->currentPage() != page) return true;
  for (brisel::AlertRoute* alert : overlaysOver<brisel::AlertRoute>(this))
    if (!alert->isClosing()) return true;
  return !overlaysOver<brisel::SnapSheetRoute>(this).empty();
}

void XboardAppShell::_checkUpdateOffer() {
  if (_updatePromptInFlight || _contentCanPop) return;
  if (!_container.read(availableUpdateProvider).prompt) return;
  if (_shellRouteCovered()) return;
  _updatePromptInFlight = true;
  _afterFrame([this] { async::detach(_offerUpdate()); });
}

QCoro::Task<void> XboardAppShell::_offerUpdate() {
  const std::weak_ptr<bool> alive = _alive;
  container::ProviderContainer& container = _container;
  const std::shared_ptr<const panelkit::AppUpdateModel> offer = container.read(availableUpdateProvider).prompt;
  if (_contentCanPop || _shellRouteCovered() || !offer) {
    _updatePromptInFlight = false;
    co_return;
  }
  AvailableUpdate& notifier = *container.read(availableUpdateProvider.notifier());
  notifier.publish(container.read(availableUpdateProvider).update, false);
  std::exception_ptr failure;
  try {
    const XbUpdateDialogContext dialog{.container = &container};
    QCoro::Task<void> shown = _options.showUpdate ? _options.showUpdate(this, *offer) : showXbUpdateDialog(this, *offer, dialog);
    co_await std::move(shown);
  } catch (...) {
    failure = std::current_exception();
  }
  if (const auto live = alive.lock(); !live || !*live) {
    if (failure) std::rethrow_exception(failure);
    co_return;
  }
  _updatePromptInFlight = false;
  const AvailableUpdateState now = container.read(availableUpdateProvider);
  if (now.prompt && now.prompt->versionCode == offer->versionCode && now.prompt->force == offer->force) {
    // The same offer again, published while its dialog was open: not shown twice in a row.
    container.read(availableUpdateProvider.notifier())->publish(now.update, false);
  } else if (now.prompt) {
    _rebuild();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace korvel::xboard
