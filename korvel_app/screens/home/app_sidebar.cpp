#include "korvel_app/screens/home/app_sidebar.h"

#include <QPainter>

#include "brisel_ui/navigation/navigation_sidebar.h"
#include "platform/container/container.h"

namespace korvel::screens {

struct AppSidebarContainer::Private {
  container::ProviderContainer& container;
  brisel::NavigationSidebar* sidebar = nullptr;
  QWidget* page = nullptr;
};

AppSidebarContainer::AppSidebarContainer(container::ProviderContainer& container, QWidget* page, QWidget* parent)
    : QWidget(parent), _d(std::make_unique<Private>(Private{.container = container})) {
  _d->sidebar = new brisel::NavigationSidebar(this);
  _d->page = page;
  page->setParent(this);
}

AppSidebarContainer::~AppSidebarContainer() = default;

brisel::NavigationSidebar* AppSidebarContainer::sidebar() const { return _d->sidebar; }

void AppSidebarContainer::onSelected(int) {}

void AppSidebarContainer::resizeEvent(QResizeEvent*) {
  const int side = _d->sidebar->sizeHint().width();
  _d->sidebar->setGeometry(0, 0, side, height());
  _d->page->setGeometry(side, 0, width() - side, height());
}

void AppSidebarContainer::paintEvent(QPaintEvent*) {}

bool AppSidebarContainer::eventFilter(QObject*, QEvent*) { return false; }

}  // namespace korvel::screens
