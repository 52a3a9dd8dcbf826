#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/glass/liquid_glass_style.h"
#include "brisel_ui/shapes/goo.h"
#include "brisel_ui/theme/box_shadow.h"
#include "brisel_ui/controls/button_background.h"
#include "platform/base/subscription.h"

namespace brisel {

class GooPane;
class GooSurface;
class LiquidGlassPane;

namespace detail {
// Makes a widget a pane of the nearest goo surface above it while it has one, and repaints
// the surface whenever the widget or an ancestor up to the surface moves, resizes, shows or
// hides, and whenever an elastic press above it moves. Owned by the widget.
class GooPaneLink final : public QObject {
 public:
  explicit GooPaneLink(QWidget* pane);
  ~GooPaneLink() override;

  QWidget* pane() const { return _pane; }
  GooSurface* surface() const { return _surface; }
  // For a pane without an elastic press above it.
  void setLift(double lift);
  // The lift of the nearest elastic press above, else the one set by hand.
  double lift() const;
  void repaintSurface();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class brisel::GooSurface;
  void attach();
  void detach();

  QWidget* _pane;
  double _lift = 0;
  QPointer<GooSurface> _surface;
  std::vector<QPointer<QWidget>> _watched;
  korvel::Subscription _presses;
};
}  // namespace detail

// One backdrop under the goo panes anywhere below it: each pane becomes a pill, and same-row
// neighbours melt into each other with bridges whose reach grows while a pane is lifted. The
// merged outline is filled with `color`, or drawn as liquid glass with its glow on the most
// lifted pane; shadows fall outside it only, and the children are painted over it.
class GooSurface : public QWidget {
 public:
  explicit GooSurface(QWidget* parent = nullptr);
  ~GooSurface() override;

  // Equal values change nothing; anything else repaints.
  void setColor(Color color);
  Color color() const { return _color; }
  void setShadows(BoxShadows shadows);
  const BoxShadows& shadows() const { return _shadows; }
  // A style draws the outline as glass over what lies behind the surface; none fills it.
  void setGlass(std::optional<LiquidGlassStyle> glass);
  const std::optional<LiquidGlassStyle>& glass() const { return _glass; }
  // The glass painter of the outline (for tests).
  const LiquidGlassPane& glassPane() const { return *_pane; }

  // Whether `widget` lies inside a goo surface: button themes then give their buttons a pane
  // as background instead of a backdrop of their own. What lies inside a pane (a field's
  // clear button) is part of that pane, not a pane of its own: none.
  static GooSurface* surfaceOf(const QWidget* widget);
  // That background: the button draws no backdrop and becomes a pane of the surface.
  static ButtonBackground buttonBackground();

  // The panes that count now, in rows, in this surface's coordinates.
  std::vector<GooEntry> entries() const;
  // The outline of the last paint, without shadows; empty when no pane counted.
  const QPainterPath& lastPath() const { return _path; }
  // Row paths built so far; repaints with unchanged geometry reuse the last one.
  int pathBuilds() const { return _pathBuilds; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend class detail::GooPaneLink;
  void registerPane(detail::GooPaneLink* pane);
  void unregisterPane(detail::GooPaneLink* pane);
  void panesChanged();
  // The outline of the panes now, and the glass configured for it, so that a host can plan
  // its capture before the first paint. False when no pane counts.
  bool refresh();
  void paintShadows(QPainter& painter, const QRectF& bounds);
  void drawShadowPicture(double devicePixelRatio, const QRectF& bounds);

  Color _color;
  BoxShadows _shadows;
  std::optional<LiquidGlassStyle> _glass;
  std::unique_ptr<LiquidGlassPane> _pane;
  // The last refresh: the panes in rows, their bounds, and the glass outline within them.
  std::vector<GooEntry> _ordered;
  QRectF _bounds;
  std::shared_ptr<const QPainterPath> _glassPath;
  LiquidGlassGoo _glassShape;
  LiquidGlassGlow _glow;
  std::vector<QPointer<detail::GooPaneLink>> _panes;
  // The path cache: one entry.
  std::vector<QRectF> _cachedRects;
  std::vector<double> _cachedReaches;
  QPainterPath _path;
  int _pathBuilds = 0;
  // The shadows outside the outline, blurred once for the outline and shadows they were drawn for.
  struct ShadowPicture {
    int pathBuild = -1;
    BoxShadows shadows;
    QRectF bounds;
    double devicePixelRatio = 0;
    QPoint origin;
    QImage image;
  };
  ShadowPicture _shadowPicture;
};

// A control that wants the surface's backdrop: a pane of the nearest goo surface above it.
// Its lift (0 at rest, towards 1 while pressed) widens the reach of both its neighbour
// bridges: the lift of the nearest elastic press above it, else the one set by hand. Its
// rectangle is the one that press shows.
class GooPane : public QWidget {
 public:
  explicit GooPane(QWidget* parent = nullptr);
  ~GooPane() override;

  // For a pane without an elastic press above it.
  void setLift(double lift);
  double lift() const;
  GooSurface* surface() const;

  // The content, over the whole pane. The pane takes ownership.
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  detail::GooPaneLink* _link;
  QPointer<QWidget> _child;
};

}  // namespace brisel
