#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "brisel_ui/overlays/banner_queue.h"

namespace brisel {

// The layer of banners: lays its one child over its whole area and shows short messages
// above it at the top centre. Stacked, up to three banners form a column, newest on top;
// single, one at a time slides down from above the window. The pointer resting on a banner,
// or a drag, holds every banner; a fling upwards dismisses one; a tap runs its action.
class BannerHost : public QWidget {
 public:
  explicit BannerHost(QWidget* parent = nullptr, korvel::async::Clock& clock = korvel::async::Clock::system());
  ~BannerHost() override;

  bool stacked() const;
  void setStacked(bool stacked);
  // Added below the window's top; the banners keep at least 8 from it.
  double topOffset() const;
  void setTopOffset(double offset);

  // The host takes ownership; the banners stay above it.
  void setChild(QWidget* child);
  QWidget* child() const;

  // An empty text does nothing; see BannerQueue::show.
  void showBanner(const QString& text, BannerLevel level = BannerLevel::info, std::function<void()> onTap = {},
                  std::function<QString()> remake = {});
  BannerQueue& queue();

  // The nearest host among the ancestors of `context`, or the widget itself when it is one.
  static BannerHost* hostOf(const QWidget* context);
  // The banners on screen, in the order of the queue's entries (newest first).
  std::vector<QWidget*> bannerWidgets() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Private;
  friend struct Private;
  void sync();
  void layoutBanners();

  std::unique_ptr<Private> _d;
};

// How the application shows a short message: logs "banner: " and the text, then shows it on
// the host above the root navigator (`rootNavigatorKey`). An empty text does nothing and logs
// nothing; without a root navigator or a host above it nothing more happens.
void showBanner(const QString& text, BannerLevel level = BannerLevel::info, std::function<void()> onTap = {});

}  // namespace brisel
