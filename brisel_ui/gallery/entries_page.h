#pragma once

#include <QWidget>
#include <vector>

#include "brisel_ui/theme/theme_data.h"

namespace brisel {
class AnimatedEntries;
class AnimatedVisibility;
class PageTransitionSwitcher;
class ScopeWatcher;
}  // namespace brisel

namespace brisel::gallery {

class Chip;
class Label;

// Motion of whole views: a grouped column of entries that grow in and shrink away, a
// fade-through switcher, a sidebar that slides away, the scrub hint pills and a log under the
// floating scrollbar.
class EntriesPage : public QWidget {
 public:
  explicit EntriesPage(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutChildren();
  void setEntries();

  ThemeDataPtr _theme;
  ScopeWatcher* _watcher;
  AnimatedEntries* _entries;
  std::vector<QString> _shown;
  int _added = 0;
  PageTransitionSwitcher* _switcher;
  int _panel = 0;
  AnimatedVisibility* _sidebar;
  std::vector<Chip*> _chips;
  std::vector<Label*> _labels;
  std::vector<QWidget*> _pills;
  QWidget* _log;
};

}  // namespace brisel::gallery
