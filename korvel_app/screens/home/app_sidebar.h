#pragma once

// The sidebar of wide windows beside the page: the navigation's items as destinations, the
// selection following the shown page, and the expand toggle that flips `sidebarExpanded`.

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
  // Choosing destination `index`.
  void onSelected(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> _d;
};

}  // namespace korvel::screens
