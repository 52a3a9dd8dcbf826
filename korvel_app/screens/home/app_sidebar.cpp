#include "korvel_app/screens/home/app_sidebar.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/navigation/navigation_sidebar.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/labels.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/app_view_scope.h"
#include "korvel_app/shell/application.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

struct AppSidebarContainer::Private {
  container::ProviderContainer& container;
  brisel::NavigationSidebar* sidebar = nullptr;
  QWidget* page = nullptr;
  container::WidgetWatcher* watcher = nullptr;
  brisel::ScopeWatcher* theme = nullptr;
  models::NavigationState navigation;
  bool desktop = false;
  bool blurred = false;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

AppSidebarContainer::AppSidebarContainer(container::ProviderContainer& container, QWidget* page, QWidget* parent)
    : QWidget(parent), _d(std::make_unique<Private>(Private{.container = container})) {
  _d->sidebar = new brisel::NavigationSidebar(this);
  _d->sidebar->installEventFilter(this);
  _d->page = page;
  page->setParent(this);
  _d->sidebar->setOnDestinationSelected([this](int index) { onSelected(index); });
  _d->theme = new brisel::ScopeWatcher(this, [this] {
    brisel::Theme::of(*_d->theme);
    update();
  });
  _d->theme->refreshNow();
  _d->watcher = new container::WidgetWatcher(this, container, [this] {
    using namespace providers;
    _d->navigation = _d->watcher->watch(navigationStateProvider);
    const bool expanded = _d->watcher->watch(
        appSettingProvider.select([](const models::AppSettingProps& settings) { return settings.sidebarExpanded; }));
    const std::int64_t version = _d->watcher->watch(versionProvider);
    _d->blurred = _d->watcher->watch(windowBlurProvider).has_value();
    // Without the blur the container lays the page surface over all it covers.
    setAttribute(Qt::WA_OpaquePaintEvent, !_d->blurred);
    _d->desktop = _d->navigation.viewMode == models::ViewMode::desktop;

    std::vector<brisel::SidebarDestination> destinations;
    for (const models::NavigationItem& item : _d->navigation.navigationItems)
      destinations.push_back({.glyph = glyphs::pageGlyph(item.label), .label = l10n::label(item.label)});
    _d->sidebar->setDestinations(std::move(destinations));
    _d->sidebar->setSelectedIndex(int(_d->navigation.currentIndex));
    _d->sidebar->setExtended(_d->desktop && expanded);
    if (_d->desktop) {
      _d->sidebar->setOnToggle([this] {
        _d->container.read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
          settings.sidebarExpanded = !settings.sidebarExpanded;
          return settings;
        });
      });
    } else {
      _d->sidebar->setOnToggle(nullptr);
    }
    _d->sidebar->setWindowControlsClearance(windowControlsClearanceOf(version, false));
    update();
  });
  _d->watcher->refreshNow();
}

AppSidebarContainer::~AppSidebarContainer() { *_d->alive = false; }

brisel::NavigationSidebar* AppSidebarContainer::sidebar() const { return _d->sidebar; }
QWidget* AppSidebarContainer::page() const { return _d->page; }

void AppSidebarContainer::onSelected(int index) {
  const auto& items = _d->navigation.navigationItems;
  if (index < 0 || std::size_t(index) >= items.size()) return;
  QWidget* focused = QApplication::focusWidget();
  const bool focusInSidebar = focused && _d->sidebar->isAncestorOf(focused);
  _d->container.read(providers::currentPageLabelProvider.notifier())->setValue(items[std::size_t(index)].label);
  if (focusInSidebar) {
    // The page that comes in may take the focus as it shows; keyboard navigation stays here.
    shell::runAfterFrame(this, [focused = QPointer<QWidget>(focused)] {
      if (focused && focused->isVisible()) focused->setFocus(Qt::OtherFocusReason);
    });
  }
}

void AppSidebarContainer::resizeEvent(QResizeEvent*) {
  _d->sidebar->setGeometry(0, 0, _d->sidebar->sizeHint().width(), height());
  placePage();
}

void AppSidebarContainer::placePage() {
  const int side = _d->sidebar->width();
  if (_d->page->geometry() == QRect(side, 0, std::max(0, width() - side), height())) return;
  _d->page->setGeometry(side, 0, std::max(0, width() - side), height());
  update();
  // The side width, published once the layout is on screen.
  shell::runAfterFrame(this, [this, alive = std::weak_ptr<bool>(_d->alive)] {
    if (alive.expired()) return;
    _d->container.read(providers::sideWidthProvider.notifier())->setValue(double(width() - _d->page->width()));
  });
}

bool AppSidebarContainer::event(QEvent* event) {
  // The sidebar asks for another width while it extends or collapses.
  if (event->type() == QEvent::LayoutRequest) {
    _d->sidebar->setGeometry(0, 0, _d->sidebar->sizeHint().width(), height());
    placePage();
  }
  return QWidget::event(event);
}

bool AppSidebarContainer::eventFilter(QObject* watched, QEvent* event) {
  // However the sidebar got its width, the page keeps beside it.
  if (watched == _d->sidebar && event->type() == QEvent::Resize) placePage();
  return false;
}

void AppSidebarContainer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const brisel::ThemeData& theme = brisel::Theme::of(*_d->theme);
  const brisel::ColorScheme& scheme = theme.colorScheme();
  // With the window's blur the page shows through; else the page surface.
  if (!_d->blurred) painter.fillRect(rect(), scheme.surfaceForLevel(brisel::SurfaceLevel::page).toQColor());
  // The hairline at the sidebar's end.
  const double x = _d->sidebar->width() - 0.5;
  QPen hairline(scheme.outlineVariant.toQColor(), 1);
  hairline.setCosmetic(true);
  painter.setPen(hairline);
  painter.drawLine(QPointF(x, 0), QPointF(x, height()));
}

}  // namespace korvel::screens
