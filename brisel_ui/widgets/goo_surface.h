#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "brisel_ui/shapes/goo.h"
#include "brisel_ui/theme/box_shadow.h"

namespace brisel {

class GooPane;

// One backdrop under the goo panes anywhere below it: each pane becomes a pill, and same-row
// neighbours melt into each other with bridges whose reach grows while a pane is lifted. The
// merged outline is filled with `color`, shadows fall outside it only, and the children are
// painted over it.
class GooSurface : public QWidget {
 public:
  explicit GooSurface(QWidget* parent = nullptr);
  ~GooSurface() override;

  // Equal values change nothing; anything else repaints.
  void setColor(Color color);
  Color color() const { return _color; }
  void setShadows(BoxShadows shadows);
  const BoxShadows& shadows() const { return _shadows; }

  // Whether `widget` lies inside a goo surface: button themes then give their buttons a pane
  // as background instead of a backdrop of their own.
  static GooSurface* surfaceOf(const QWidget* widget);

  // The panes that count now, in rows, in this surface's coordinates.
  std::vector<GooEntry> entries() const;
  // The outline of the last paint, without shadows; empty when no pane counted.
  const QPainterPath& lastPath() const { return _path; }
  // Row paths built so far; repaints with unchanged geometry reuse the last one.
  int pathBuilds() const { return _pathBuilds; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class GooPane;
  void registerPane(GooPane* pane);
  void unregisterPane(GooPane* pane);
  void paintShadows(QPainter& painter, const QRectF& bounds);

  Color _color;
  BoxShadows _shadows;
  std::vector<QPointer<GooPane>> _panes;
  // The path cache: one entry.
  std::vector<QRectF> _cachedRects;
  std::vector<double> _cachedReaches;
  QPainterPath _path;
  int _pathBuilds = 0;
};

// A control that wants the surface's backdrop: it registers with the nearest goo surface above
// it while it has one, and repaints the surface whenever it or an ancestor up to the surface
// moves, resizes, shows or hides. Its lift (0 at rest, towards 1 while pressed) widens the
// reach of both its neighbour bridges.
class GooPane : public QWidget {
 public:
  explicit GooPane(QWidget* parent = nullptr);
  ~GooPane() override;

  void setLift(double lift);
  double lift() const { return _lift; }
  GooSurface* surface() const { return _surface; }

  // The content, over the whole pane. The pane takes ownership.
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class GooSurface;
  void attach();
  void detach();
  void repaintSurface();

  double _lift = 0;
  QPointer<GooSurface> _surface;
  std::vector<QPointer<QWidget>> _watched;
  QPointer<QWidget> _child;
};

}  // namespace brisel
