#pragma once

// Surfaces and their tonal levels. The focus ring is in focus_ring.h.

#include <QWidget>
#include <optional>

#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/controls/card_surface.h"
#include "brisel_ui/core/scope.h"

namespace brisel {

class Theme;

// The tonal level of the surface under the subtree. Readers refresh when the level changes.
class SurfaceScope final : public InheritedValue<SurfaceScope, SurfaceLevel> {
 public:
  using InheritedValue::InheritedValue;
};

// The level of the nearest scope, followed; `page` without one.
SurfaceLevel surfaceLevelOf(ScopeWatcher& watcher);
// The level for a surface placed inside one of `level`: page → card → block → inset.
SurfaceLevel nestedSurfaceLevel(SurfaceLevel level);
SurfaceLevel nestedSurfaceLevelOf(ScopeWatcher& watcher);

// Switches the host's subtree to the theme's elevated colour scheme (unchanged without one).
// Follows the theme above.
class ElevatedSurfaceTheme final : public QObject {
 public:
  explicit ElevatedSurfaceTheme(QWidget* host);

 private:
  Theme* _theme;
  ScopeWatcher* _watcher;
};

// A coloured, optionally shaped area for sheets, panels and menus: fills its shape (with a
// soft shadow when elevated), paints its border over the content, and can swallow the
// pointer on its area. Its content reads `textStyle()` as the default text style.
class Surface : public QWidget {
 public:
  explicit Surface(QWidget* parent = nullptr);

  void setColor(std::optional<Color> color);
  const std::optional<Color>& color() const { return _color; }
  void setShape(std::optional<CornerRadii> shape, std::optional<BorderSide> side = std::nullopt);
  void setClipsContent(bool clips);
  void setElevation(double elevation);
  void setShadowColor(std::optional<Color> color);
  void setTextStyle(std::optional<TextStyle> style);
  void setAbsorbsHits(bool absorbs);
  // The content, laid over the whole surface; the surface takes ownership.
  void setChild(QWidget* child);

  // The default text style of the content: the own one, else subheadline.
  TextStyle textStyle() const;
  bool absorbsHits() const { return _absorbs; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void relayout();
  QRectF shapeRect() const;

  std::optional<Color> _color;
  std::optional<CornerRadii> _shape;
  std::optional<BorderSide> _side;
  bool _clips = false;
  double _elevation = 0;
  std::optional<Color> _shadow;
  std::optional<TextStyle> _textStyle;
  bool _absorbs = false;
  QWidget* _child = nullptr;
  ScopeWatcher* _watcher;
  ThemeDataPtr _theme;
  std::optional<Color> _border;
};

}  // namespace brisel
