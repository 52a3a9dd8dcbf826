#pragma once

// Scrolled content of a card that fades out over its last 44 px instead of ending at a hard
// edge.

#include <QWidget>

class QAbstractScrollArea;
class QGraphicsOpacityEffect;

namespace korvel::screens {

struct DashboardFadeStyle {
  double fadeExtent = 44;
};
inline constexpr DashboardFadeStyle kDashboardFadeStyle{};

// Shows the scroll view without scroll bars, masked by a vertical gradient: opaque from the
// top to the stop, transparent at the bottom.
class DashboardFadeOut final : public QWidget {
 public:
  explicit DashboardFadeOut(QAbstractScrollArea* view, QWidget* parent = nullptr);
  // Where the fade starts, as a share of `height`: clamp((height − 44) / height, 0, 1), 1 for 0.
  static double fadeStop(double height);
  QAbstractScrollArea* view() const { return _view; }
  QGraphicsOpacityEffect* mask() const { return _mask; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refreshMask();

  QAbstractScrollArea* _view;
  QGraphicsOpacityEffect* _mask;
};

}  // namespace korvel::screens
