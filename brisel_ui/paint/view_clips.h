#pragma once

// Clip outlines and fades of a few application views that stand directly on the kit.

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QLinearGradient;

namespace brisel {

// The fade at the bottom of a dashboard list that does not fit its card: opaque down to 44 px
// above the bottom, then fading to nothing. The stop where the fade starts, for a height.
inline constexpr double kDashboardFadeExtent = 44;
double dashboardFadeStop(double height);
// The mask over `rect`: opaque black to the stop, transparent at the bottom.
QLinearGradient dashboardFadeMask(const QRectF& rect);

// The outline of the dashboard's start toggle: the circle at 0 morphing to the nine-sided
// cookie at 1, fitted to `size` and turned clockwise by 40 degrees × progress about its
// centre. Progress values that differ (a NaN always does) need a new clip.
QPainterPath startToggleClip(double progress, QSizeF size);
bool startToggleReclips(double before, double after);

// The body under the connection detail tabs, clear of their bottom 16 px.
QRectF belowTabsClearance(QSizeF size);

// The right part of a split preview: right of the line from (0.7 w, 0) to (0.3 w, h).
QPainterPath diagonalSplitClip(QSizeF size);

// The filled part of a progress label: `progress` of the width with 18 px round ends, the
// radii shrunk together when they do not fit. Empty at 0.
QPainterPath progressFillClip(double progress, QSizeF size);
// The corner radius that clip uses.
double progressFillRadius(double progress, QSizeF size);

// Fades the bottom of its child over the last 44 px (the whole child when it is shorter), and
// turns a scroll area's scroll bars off. Dashboard cards put a list into it only when the list
// is taller than the card.
class DashboardFadeOut : public QWidget {
 public:
  explicit DashboardFadeOut(QWidget* parent = nullptr);
  // The child fills the box; the box takes ownership.
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _child = nullptr;
};

// Two screens over one another, the second shown right of the diagonal from 70 % of the top
// edge to 30 % of the bottom edge.
class MiniSplitScreen : public QWidget {
 public:
  // Takes ownership of both.
  MiniSplitScreen(QWidget* first, QWidget* second, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _first;
  QWidget* _second;
};

}  // namespace brisel
