#pragma once

// The home page: the main window's content once start-up succeeded. The sidebar lists the
// navigation's pages and the content area beside it shows the chosen one. Every page shown
// once stays alive while off screen (its state and scroll positions survive), told through
// PageActivityScope that it is inactive: it is hidden, so it runs no animations, takes no
// focus and polls nothing. Each page has a navigator of its own, so that its sub-pages stay in
// the content area. The window's back action leaves a sub-page, else asks the close handling.
//
// The narrow (mobile) layout, with its bottom bar or floating dock, cannot occur at the
// window's minimum width of 1000 and is not built.

#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "korvel_app/models/enums.h"

namespace korvel::container {
class ProviderContainer;
}

namespace brisel {
class Navigator;
}

namespace korvel::screens {

// Makes the page of a navigation label inside `parent`.
using PageFactory = std::function<QWidget*(models::PageLabel label, QWidget* parent)>;

// The application's pages; a label whose page is not built yet gets a page with its title.
PageFactory applicationPages(container::ProviderContainer& container);

class AppSidebarContainer;
class HomePage;

// The home page's back action: a back request (the platform's back key or the mouse's back
// button over the home page) leaves the shown page's sub-page when it has one, else asks the
// close handling; it never closes the home route itself.
class HomeBackScopeContainer final : public QObject {
 public:
  HomeBackScopeContainer(container::ProviderContainer& container, HomePage& home);
  ~HomeBackScopeContainer() override;
  void handleBack();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  container::ProviderContainer& _container;
  HomePage& _home;
};

class HomePage : public QWidget {
 public:
  HomePage(container::ProviderContainer& container, PageFactory pages, QWidget* parent = nullptr);
  ~HomePage() override;

  // The page of `label` once it was built, else null; and its own navigator.
  QWidget* pageOf(models::PageLabel label) const;
  brisel::Navigator* navigatorOf(models::PageLabel label) const;
  // The label shown now.
  models::PageLabel shownLabel() const;
  AppSidebarContainer* sidebarContainer() const;

  HomeBackScopeContainer& backScope() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> _d;
};

}  // namespace korvel::screens
