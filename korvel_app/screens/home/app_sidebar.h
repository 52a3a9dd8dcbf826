#pragma once

// The sidebar of wide windows beside the page: the navigation's items as destinations, the
// selection on the shown page, the expand toggle that flips `sidebarExpanded` (outside the
// desktop view mode the sidebar stays collapsed and opens a floating copy instead). The width
// it takes is published as the side width once laid out.

#include <QWidget>
#include <memory>

namespace korvel::container {
class ProviderContainer;
}

namespace brisel {
class NavigationSidebar;
}

namespace korvel::screens {

class AppSidebarContainer : public QWidget {
 public:
  // Takes ownership of `page`, shown beside the sidebar.
  AppSidebarContainer(container::ProviderContainer& container, QWidget* page, QWidget* parent = nullptr);
  ~AppSidebarContainer() override;

  brisel::NavigationSidebar* sidebar() const;
  QWidget* page() const;
  // Choosing destination `index`: it becomes the current page; keyboard focus that was in the
  // sidebar stays there.
  void onSelected(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void placePage();
  struct Private;
  std::unique_ptr<Private> _d;
};

}  // namespace korvel::screens
