#include "korvel_app/screens/home/home_page.h"

#include <QPainter>

#include "brisel_ui/routes/navigator.h"
#include "korvel_app/screens/home/app_sidebar.h"
#include "platform/container/container.h"

namespace korvel::screens {

struct HomePage::Private {
  container::ProviderContainer& container;
  PageFactory pages;
  AppSidebarContainer* sidebar = nullptr;
  QWidget* content = nullptr;
};

HomePage::HomePage(container::ProviderContainer& container, PageFactory pages, QWidget* parent)
    : QWidget(parent), _d(std::make_unique<Private>(Private{.container = container, .pages = std::move(pages)})) {
  _d->content = _d->pages(models::PageLabel::dashboard, nullptr);
  _d->sidebar = new AppSidebarContainer(container, _d->content, this);
}

HomePage::~HomePage() = default;

QWidget* HomePage::pageOf(models::PageLabel) const { return _d->content; }
brisel::Navigator* HomePage::navigatorOf(models::PageLabel) const { return nullptr; }
models::PageLabel HomePage::shownLabel() const { return models::PageLabel::dashboard; }
AppSidebarContainer* HomePage::sidebarContainer() const { return _d->sidebar; }
void HomePage::handleBack() {}

void HomePage::resizeEvent(QResizeEvent*) { _d->sidebar->setGeometry(rect()); }
void HomePage::paintEvent(QPaintEvent*) {}

}  // namespace korvel::screens
