#include "korvel_app/screens/home/home_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "brisel_ui/core/focus.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/app_view_scope.h"
#include "korvel_app/screens/components/page_activity_scope.h"
#include "korvel_app/screens/home/app_sidebar.h"
#include "platform/async/detach.h"
#include "platform/base/memory_release.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

// One navigation page: kept alive while its item is listed, in a navigator of its own so that
// the sub-pages it pushes stay beside the sidebar; told whether it is the shown one.
struct NavigationPage {
  QWidget* host = nullptr;
  PageActivityScope* activity = nullptr;
  brisel::Navigator* navigator = nullptr;
  QWidget* page = nullptr;
};

// The page area beside the sidebar: the shown page fills it, the others are hidden.
class HomeShell final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void resizeEvent(QResizeEvent*) override {
    for (QObject* child : children())
      if (auto* widget = qobject_cast<QWidget*>(child)) widget->setGeometry(rect());
  }
};

}  // namespace

struct HomePage::Private {
  container::ProviderContainer& container;
  PageFactory pages;
  AppSidebarContainer* sidebar = nullptr;
  HomeShell* shell = nullptr;
  AppViewScope* view = nullptr;
  container::WidgetWatcher* watcher = nullptr;
  brisel::ScopeWatcher* theme = nullptr;
  std::map<models::PageLabel, NavigationPage> pageSlots;
  std::unique_ptr<HomeBackScopeContainer> back;
  List<models::NavigationItem> items;
  models::PageLabel shown = models::PageLabel::dashboard;
  // Whether a page was shown yet: the first is no visit.
  bool laidOut = false;
  bool empty = true;

  NavigationPage& slotOf(models::PageLabel label) {
    auto found = pageSlots.find(label);
    if (found != pageSlots.end()) return found->second;
    NavigationPage slot;
    slot.host = new QWidget(shell);
    slot.host->setObjectName(QString::fromLatin1(records::enumName(label)));
    slot.activity = new PageActivityScope(slot.host, false);
    auto* layout = new QVBoxLayout(slot.host);
    layout->setContentsMargins(0, 0, 0, 0);
    slot.page = pages(label, nullptr);
    new brisel::PageFocusScope(slot.page);
    slot.navigator = new brisel::Navigator(slot.page, slot.host);
    slot.navigator->setObjectName(QString::fromLatin1(records::enumName(label)) + QStringLiteral("_navigator"));
    layout->addWidget(slot.navigator);
    slot.host->setGeometry(shell->rect());
    return pageSlots.emplace(label, slot).first->second;
  }

  void dropSlot(models::PageLabel label) {
    auto found = pageSlots.find(label);
    if (found == pageSlots.end()) return;
    delete found->second.host;
    pageSlots.erase(found);
  }
};

HomePage::HomePage(container::ProviderContainer& container, PageFactory pages, QWidget* parent)
    : QWidget(parent), _d(std::make_unique<Private>(Private{.container = container, .pages = std::move(pages)})) {
  _d->shell = new HomeShell;
  _d->view = new AppViewScope(_d->shell, AppView{});
  _d->sidebar = new AppSidebarContainer(container, _d->shell, this);
  _d->theme = new brisel::ScopeWatcher(this, [this] { update(); });
  _d->theme->refreshNow();
  _d->watcher = new container::WidgetWatcher(this, container, [this] {
    using namespace providers;
    const Size size = _d->watcher->watch(viewSizeProvider);
    _d->empty = size.width <= 0 || size.height <= 0;
    const models::NavigationState navigation = _d->watcher->watch(navigationStateProvider);
    const std::int64_t version = _d->watcher->watch(versionProvider);
    const bool mobile = navigation.viewMode == models::ViewMode::mobile;
    _d->view->setValue(AppView{.viewSize = QSizeF(size.width, size.height),
                               .isMobile = mobile,
                               .windowControlsClearance = windowControlsClearanceOf(version, mobile)});
    _d->sidebar->setVisible(!_d->empty);
    update();
    if (_d->empty) return;

    // Pages whose item left the list go; the others keep their state.
    const List<models::NavigationItem>& items = navigation.navigationItems;
    if (!(items == _d->items)) {
      std::vector<models::PageLabel> gone;
      for (const auto& [label, slot] : _d->pageSlots) {
        const bool listed = std::any_of(items.begin(), items.end(),
                                        [label = label](const models::NavigationItem& item) { return item.label == label; });
        if (!listed) gone.push_back(label);
      }
      for (models::PageLabel label : gone) _d->dropSlot(label);
      _d->items = items;
    }
    // The shown page is built when first shown; in the wide layout a switch is instant.
    const bool switched = _d->laidOut && navigation.pageLabel != _d->shown;
    _d->shown = navigation.pageLabel;
    if (items.empty()) return;
    _d->laidOut = true;
    // A visit builds and draws a page and frees much of what that took; once the window rests,
    // the allocator, the program's code pages and the font files give it back.
    if (switched) korvel::releaseFreedMemorySoon();
    NavigationPage& shownSlot = _d->slotOf(_d->shown);
    for (auto& [label, slot] : _d->pageSlots) {
      const bool active = label == _d->shown;
      slot.activity->setValue(active);
      // Hidden, an inactive page runs no animations, takes no focus and is not drawn.
      slot.host->setVisible(active);
    }
    shownSlot.host->raise();
  });
  _d->watcher->refreshNow();
  _d->back = std::make_unique<HomeBackScopeContainer>(container, *this);
}

HomePage::~HomePage() = default;

QWidget* HomePage::pageOf(models::PageLabel label) const {
  auto found = _d->pageSlots.find(label);
  return found == _d->pageSlots.end() ? nullptr : found->second.page;
}

brisel::Navigator* HomePage::navigatorOf(models::PageLabel label) const {
  auto found = _d->pageSlots.find(label);
  return found == _d->pageSlots.end() ? nullptr : found->second.navigator;
}

models::PageLabel HomePage::shownLabel() const { return _d->shown; }
AppSidebarContainer* HomePage::sidebarContainer() const { return _d->sidebar; }

HomeBackScopeContainer& HomePage::backScope() const { return *_d->back; }

HomeBackScopeContainer::HomeBackScopeContainer(container::ProviderContainer& container, HomePage& home)
    : _container(container), _home(home) {
  qApp->installEventFilter(this);
}

HomeBackScopeContainer::~HomeBackScopeContainer() = default;

void HomeBackScopeContainer::handleBack() {
  // A sub-page of the shown page is left; the home route itself is never closed by it.
  if (brisel::Navigator* navigator = _home.navigatorOf(_home.shownLabel()); navigator && navigator->depth() > 1) {
    navigator->maybePop();
    return;
  }
  auto system = _container.read(providers::systemActionProvider.notifier());
  async::detach(system->handleClose());
}

bool HomeBackScopeContainer::eventFilter(QObject* watched, QEvent* event) {
  const bool back =
      (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Back) ||
      (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::BackButton);
  if (!back || !_home.isVisible()) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || (widget != &_home && !_home.isAncestorOf(widget))) return false;
  handleBack();
  return true;
}

void HomePage::resizeEvent(QResizeEvent*) { _d->sidebar->setGeometry(rect()); }

void HomePage::paintEvent(QPaintEvent*) {
  // Before the window is laid out: only the page surface.
  if (!_d->empty) return;
  QPainter painter(this);
  painter.fillRect(rect(), brisel::Theme::of(*_d->theme).colorScheme().surfaceForLevel(brisel::SurfaceLevel::page).toQColor());
}

}  // namespace korvel::screens
