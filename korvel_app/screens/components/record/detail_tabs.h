#pragma once

// The tabs of a detail view (a connection, an exchange): one tab shows its content alone; more
// show a segmented control of their labels above the selected tab's content. Switching tabs
// builds the content afresh; the content sits below the control, clipped there, with the rest
// of the height.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace brisel {
class ScopeWatcher;
class SegmentedControl;
class TopInsetScope;
}  // namespace brisel

namespace korvel::screens {

class DetailTabs final : public QWidget {
 public:
  struct Tab {
    QString label;
    std::function<QWidget*()> build;
  };

  explicit DetailTabs(std::vector<Tab> tabs, QWidget* parent = nullptr);

  // New tabs: the selection stays where it was, clamped to the tabs there are; the content is
  // built again only when the selected tab's label changed.
  void setTabs(std::vector<Tab> tabs);
  int selectedIndex() const { return _selected; }
  void select(int index);
  // Builds the selected tab's content again (what it shows changed).
  void rebuildContent();
  std::size_t tabCount() const { return _tabs.size(); }
  // Null with a single tab.
  brisel::SegmentedControl* segments() const { return _segments; }
  QWidget* content() const { return _content; }

  // The control and the content's own height, where the content can tell it (a sheet that
  // fits its content asks).
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshSegments();
  void buildContent();
  void relayout();

  std::vector<Tab> _tabs;
  int _selected = 0;
  QString _builtLabel;
  brisel::SegmentedControl* _segments = nullptr;
  // Clips the content below the control; its top inset is the control's bottom edge.
  QWidget* _contentHost;
  brisel::TopInsetScope* _contentInset;
  QWidget* _content = nullptr;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::screens
