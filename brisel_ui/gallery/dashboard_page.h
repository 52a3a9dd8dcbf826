#pragma once

#include <QWidget>

#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/status/dashboard_colors.h"

namespace brisel {
class ScopeWatcher;
}

namespace brisel::gallery {

// The dashboard's colours under the current theme: the surface levels nested as the
// dashboard's cells nest them, and the tint, success and warning colours on a card.
class DashboardPage : public QWidget {
 public:
  explicit DashboardPage(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemeDataPtr _theme;
  DashboardColors _colors;
  ScopeWatcher* _watcher;
};

}  // namespace brisel::gallery
