#pragma once

#include <QWidget>
#include <vector>

#include "brisel_ui/theme/theme_data.h"
#include "platform/base/subscription.h"

namespace brisel {
class BannerHost;
class ScopeWatcher;
}  // namespace brisel

namespace brisel::gallery {

// Banners in both layouts over a page of placeholder content: a stacked column holding an
// information, an error and a warning banner with one more waiting, and a single banner with
// two waiting. Chips add more of each level.
class BannersPage : public QWidget {
 public:
  explicit BannersPage(QWidget* parent = nullptr);

  BannerHost& stackedHost() const { return *_stacked; }
  BannerHost& singleHost() const { return *_single; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ThemeDataPtr _theme;
  ScopeWatcher* _watcher;
  BannerHost* _stacked;
  BannerHost* _single;
  std::vector<QWidget*> _chips;
  std::vector<korvel::Subscription> _queueChanges;
};

}  // namespace brisel::gallery
