#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/core/scope.h"

namespace brisel {

class AnimationController;
class CurvedAnimation;
class ScopeWatcher;
class WidgetTickerProvider;

// What icons below take when they set nothing themselves.
struct IconThemeData {
  std::optional<Color> color;
  // Multiplies the colour's alpha; 1 when unset.
  std::optional<double> opacity;
  std::optional<double> size;
  std::optional<double> fill;
  friend bool operator==(const IconThemeData&, const IconThemeData&) = default;
};

// Readers refresh when any value changes.
class IconTheme final : public InheritedValue<IconTheme, IconThemeData> {
 public:
  using InheritedValue::InheritedValue;
};

// What a glyph icon shows. Equal when the glyph is the same object (not an equal one) and
// fill, size and colour are equal; a glyph icon repaints only when this changes.
struct GlyphIconSpec {
  GlyphPtr glyph;
  std::optional<double> fill;
  std::optional<double> size;
  std::optional<Color> color;
  friend bool operator==(const GlyphIconSpec& a, const GlyphIconSpec& b) {
    return a.glyph == b.glyph && a.fill == b.fill && a.size == b.size && a.color == b.color;
  }
};

// A glyph in a square: its own size, else the icon theme's, else 24; its own fill, else the
// theme's, else 0; its own colour, else the theme's (else the theme's icon colour), with the
// theme's opacity. Glyphs that match the text direction mirror in right-to-left layouts.
class GlyphIcon : public QWidget {
 public:
  explicit GlyphIcon(GlyphIconSpec spec = {}, QWidget* parent = nullptr);

  void setSpec(GlyphIconSpec spec);
  const GlyphIconSpec& spec() const { return _spec; }
  void setGlyph(GlyphPtr glyph);
  void setFill(std::optional<double> fill);
  void setColor(std::optional<Color> color);

  // The resolved values.
  double iconSize() const;
  double iconFill() const;
  Color iconColor() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  GlyphIconSpec _spec;
  IconThemeData _theme;
  Color _themeIconColor;
  ScopeWatcher* _watcher;
};

// The selection check: the check glyph, solid, 24, in the primary colour.
class SelectionCheck : public GlyphIcon {
 public:
  explicit SelectionCheck(QWidget* parent = nullptr);

 private:
  ScopeWatcher* _primary;
};

// The disclosure chevron in a 48 × 48 box.
class DisclosureChevron : public GlyphIcon {
 public:
  explicit DisclosureChevron(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {48, 48}; }
};

// Draws a glyph centred in `area`, mirrored when it matches the text direction and the layout
// runs right to left. Scales the drawing about the centre by `scale`.
void paintGlyphIcon(QPainter& painter, const QRectF& area, const Glyph& glyph, double size, double fill, Color color,
                    Qt::LayoutDirection direction, double scale = 1);

// A glyph that fills in over 350 ms (ease-in-out cubic) when selected and empties when not;
// selecting also pops it (scaled by 1 + 0.1 sin πp over 350 ms), unless a pop is running.
class AnimatedGlyph : public QWidget {
 public:
  AnimatedGlyph(GlyphPtr glyph, bool selected, QWidget* parent = nullptr);
  ~AnimatedGlyph() override;

  void setSelected(bool selected);
  bool isSelected() const { return _selected; }
  double fill() const;
  double popScale() const;
  bool isPopping() const;

  QSize sizeHint() const override { return {24, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  GlyphPtr _glyph;
  bool _selected;
  double _size = 24;
  Color _color;
  WidgetTickerProvider* _tickers;
  ScopeWatcher* _watcher;
  std::unique_ptr<AnimationController> _controller;
  std::unique_ptr<CurvedAnimation> _fill;
  std::unique_ptr<AnimationController> _pop;
  korvel::Subscription _controllerListener;
  korvel::Subscription _popListener;
};

// The solid rounded triangle that points down and turns half a turn (200 ms, the legacy
// easing) to point up while expanded. Made expanded, it points up at once.
class ExpandIcon : public QWidget {
 public:
  explicit ExpandIcon(bool expanded, QWidget* parent = nullptr);
  ~ExpandIcon() override;

  void setExpanded(bool expanded);
  bool isExpanded() const { return _expanded; }
  // Turns, 0 … 0.5.
  double turns() const;

  QSize sizeHint() const override { return {24, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _expanded;
  Color _color;
  WidgetTickerProvider* _tickers;
  ScopeWatcher* _watcher;
  std::unique_ptr<AnimationController> _controller;
  korvel::Subscription _listener;
};

}  // namespace brisel
