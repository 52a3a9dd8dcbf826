#pragma once

// The miniature of the main window that the look settings show: four pages sketched in pills,
// dots and cards under a navigation bar, in the colours of a scheme, with no text or icon, so
// that it stays legible down to a 30-pixel thumbnail. `ThemeLivePreview` is the live one at
// the top of the theme page; the preview choices reuse the painter for their thumbnails.
//
// The frost of a glass bar and the bar's shadow are not blurred shape by shape: the pages
// layer (or the bar's stadium) is painted into an offscreen image covering the bar plus the
// blur's reach and blurred as a whole with the kit's Gaussian blur, once per change of what
// the miniature shows. That equals blurring each shape only where shapes do not overlap; where
// they do, the blurred result of the composite differs slightly from the composite of blurred
// shapes (edges between overlapping fills soften together rather than each on its own).

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/colour/color_scheme.h"
#include "korvel_app/models/enums.h"
#include "platform/base/subscription_group.h"
#include "platform/container/container.h"

class QPainter;

namespace brisel {
class AnimationController;
class Curve;
class CurvedAnimation;
class ScopeWatcher;
class WidgetTickerProvider;
}  // namespace brisel

namespace korvel::container {
class WidgetWatcher;
}

namespace korvel::screens {

// What a miniature shows. Equal props paint the same picture: a change of any field, the
// scheme by value and the progress exactly, is what asks for a repaint.
struct MiniScreenProps {
  brisel::ColorScheme scheme;
  bool floating = true;
  // A floating bar drawn as liquid glass; nothing when the bar does not float.
  bool glass = false;
  // Page shown and tab highlighted; the page is taken mod 4, a tab only for 0 … 3.
  int selected = 0;
  // The page being left during a transition.
  std::optional<int> previous;
  double progress = 1.0;
  models::TabAnimation tabAnimation = models::TabAnimation::slide;

  friend bool operator==(const MiniScreenProps&, const MiniScreenProps&) = default;
};

// A light and a dark miniature split along a diagonal, for the mode that follows the system.
struct MiniSplitScreenProps {
  MiniScreenProps light;
  MiniScreenProps dark;
  friend bool operator==(const MiniSplitScreenProps&, const MiniSplitScreenProps&) = default;
};

namespace detail {

KORVEL_ENUM(MiniPage, dashboard, proxies, profiles, tools)

// Where things sit on a canvas of W × H: everything is measured in units of W / 20.
struct MiniGeometry {
  QSizeF size;
  double unit = 0;
  double margin = 0;
  double barHeight = 0;
  // What the pages leave free at the bottom: 0 under a floating bar, which they run behind.
  double pageBottom = 0;
  QRectF bar;

  static MiniGeometry of(const QSizeF& size, bool floating);
};

// One page as the pages layer draws it: which, how far across, and at what alpha (0 … 255;
// a page at 0 is left out).
struct PageDraw {
  int page = 0;
  double dx = 0;
  int alpha = 255;
  friend bool operator==(const PageDraw&, const PageDraw&) = default;
};
// The pages a miniature W wide draws, bottom first: the selected page alone at rest; during a
// fade the old one fading out under the new one fading in; during a slide both moving, a higher
// page coming in from the right and a lower one from the left.
std::vector<PageDraw> pageDraws(const MiniScreenProps& props, double width);

// The blurred pictures of a miniature, kept between paints. Each is made again only when what
// it shows changes: the frost with the props, the shadow with the bar and its colour.
struct MiniScreenCache {
  std::optional<MiniScreenProps> frostProps;
  QSizeF frostSize;
  double frostScale = 0;
  QImage frost;
  // Device pixels of the image's origin, in canvas coordinates.
  QPointF frostOrigin;
  // Device pixels of the frost image per canvas unit: coarser than the screen's, as it is blurred.
  double frostGrain = 0;

  QRectF shadowBar;
  brisel::Color shadowColor;
  double shadowScale = 0;
  QImage shadow;
  QPointF shadowOrigin;
  // How often each was made, for tests.
  int frostsMade = 0;
  int shadowsMade = 0;
};

// Paints one miniature of `size` at the painter's origin. `cache` keeps the blurred frost and
// shadow between paints; null paints without keeping them.
void paintMiniScreen(QPainter& painter, const MiniScreenProps& props, const QSizeF& size, MiniScreenCache* cache);

// The polygon a split screen shows its dark side in: right of a line from 70 % of the top edge
// to 30 % of the bottom edge.
QPolygonF diagonalPolygon(const QSizeF& size);
void paintMiniSplitScreen(QPainter& painter, const MiniSplitScreenProps& props, const QSizeF& size,
                          MiniScreenCache* lightCache, MiniScreenCache* darkCache);

// One page being drawn: where it lies and the five colours of its sketch.
class PageSketch {
 public:
  // Shapes wholly outside `cull` (canvas coordinates) are left out: the frost paints only the
  // strip behind the bar.
  PageSketch(QPainter& painter, const brisel::ColorScheme& scheme, double unit, const QRectF& page,
             std::optional<QRectF> cull = std::nullopt);

  void draw(MiniPage page);

  brisel::Color card;
  brisel::Color inset;
  brisel::Color title;
  brisel::Color text;
  brisel::Color faint;

 private:
  QRectF unitRect(double x, double y, double w, double h) const;
  bool culled(const QRectF& rect) const { return _cull && !_cull->intersects(rect); }
  double snappedRadius(double extent) const;
  void pill(brisel::Color color, double x, double y, double w, double h);
  void dot(brisel::Color color, double cx, double cy, double r);
  void cardAt(double y, double h, std::optional<brisel::Color> color = std::nullopt);
  void header(int buttons);
  void waveChart(const QRectF& panel, brisel::Color color, double phase);
  void dashboard();
  void proxies();
  void profiles();
  void tools();

  QPainter& _painter;
  const brisel::ColorScheme& _scheme;
  double _unit;
  QRectF _page;
  double _cols;
  std::optional<QRectF> _cull;
};

// Kit schemes in between: the same scheme when both ends are equal, else every role blended
// and the brightness of the end from the halfway point.
class ColorSchemeTween {
 public:
  ColorSchemeTween(brisel::ColorScheme begin, brisel::ColorScheme end);
  brisel::ColorScheme at(double t) const;
  const brisel::ColorScheme& begin() const { return _begin; }
  const brisel::ColorScheme& end() const { return _end; }

 private:
  brisel::ColorScheme _begin;
  brisel::ColorScheme _end;
};

}  // namespace detail

// The miniature as a widget filling its area. With `onSelect`, the four tab cells of its bar
// take taps (a pointing cursor on hover) and report their index.
class MiniScreen : public QWidget {
 public:
  explicit MiniScreen(MiniScreenProps props, std::function<void(int)> onSelect = {}, QWidget* parent = nullptr);

  const MiniScreenProps& props() const { return _props; }
  // Repaints only when the props differ.
  void setProps(const MiniScreenProps& props);
  void setOnSelect(std::function<void(int)> onSelect);
  // Painted as a whole at this opacity (a cross-fade), without touching the children.
  void setOpacity(double opacity);
  double opacity() const { return _opacity; }
  // Clips the picture to a rounded superellipse of this radius (0: none).
  void setClipRadius(double radius);

  // The tap cells, left to right; empty without `onSelect`.
  const std::vector<QWidget*>& tabCells() const { return _cells; }
  const detail::MiniScreenCache& cache() const { return _cache; }
  int paintCount() const { return _paints; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeCells();

  MiniScreenProps _props;
  std::function<void(int)> _onSelect;
  std::vector<QWidget*> _cells;
  double _opacity = 1;
  double _clipRadius = 0;
  detail::MiniScreenCache _cache;
  int _paints = 0;
};

// The live preview at the top of the theme page: the miniature in the current look (theme
// mode, colour scheme, bar style, glass, transition style), its tabs tappable. Scheme changes
// blend over 300 ms; a change of bar style cross-fades the whole miniature; a change of the
// transition style advances it by one page so that the new style shows at once.
class ThemeLivePreview : public QWidget {
 public:
  explicit ThemeLivePreview(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~ThemeLivePreview() override;

  int currentPage() const { return _current; }
  std::optional<int> previousPage() const { return _previous; }
  // The miniature on top, and the one fading out while the bar style changes.
  MiniScreen* screen() const { return _screen; }
  MiniScreen* leavingScreen() const { return _leaving; }
  // The scheme the miniature shows now (mid-blend while one runs).
  const brisel::ColorScheme& shownScheme() const { return _shown; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();
  void _select(int index);
  void _update();
  void _layoutScreens();
  QRectF _screenBox() const;

  container::ProviderContainer* _container;
  container::WidgetWatcher* _watcher;
  brisel::ScopeWatcher* _scopes;
  brisel::WidgetTickerProvider* _tickers;
  int _current = 0;
  std::optional<int> _previous;
  std::unique_ptr<brisel::AnimationController> _slide;
  std::unique_ptr<brisel::CurvedAnimation> _slideCurve;
  const brisel::Curve* _curve = nullptr;
  // The scheme tween, started at the scheme shown when a new one arrives.
  std::unique_ptr<brisel::AnimationController> _tween;
  std::optional<detail::ColorSchemeTween> _schemes;
  brisel::ColorScheme _shown;
  bool _floating = true;
  bool _glass = false;
  models::TabAnimation _tabAnimation = models::TabAnimation::slide;
  // The cross-fade of the bar style.
  std::unique_ptr<brisel::AnimationController> _fade;
  MiniScreen* _screen = nullptr;
  MiniScreen* _leaving = nullptr;
  double _leavingFrom = 1;
  brisel::Color _boxColor;
  // Listening to the controllers: goes before them.
  SubscriptionGroup _subscriptions;
};

}  // namespace korvel::screens
