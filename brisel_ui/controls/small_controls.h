#pragma once

// Small kit pieces: a selection badge, the dashboard's compact icon button,
// builders that keep their child, and the glyph swap of bar items.

#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/colour/color.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/icon_button_data.h"

namespace brisel {


// A round badge with a glyph: `primary` with the glyph in `onPrimary`, or when subtle a 14 %
// `primary` wash with the glyph in `primary`. The glyph is 6 px smaller than the badge.
class SelectionBadge : public QWidget {
 public:
  explicit SelectionBadge(double size = 24, QWidget* parent = nullptr);
  void setGlyph(GlyphPtr glyph);
  void setSubtle(bool subtle);
  // The fill and the glyph colour now.
  std::pair<Color, Color> colors() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _size;
  GlyphPtr _glyph;
  bool _subtle = false;
  ThemeDataPtr _theme;
  class ScopeWatcher* _watcher;
};

// The dashboard's compact icon button: always 32 × 32 with an 18 px icon in
// `onSurfaceVariant`, also where less height is offered. Without `onPressed` it is disabled.
class DashboardIconButton : public QWidget {
 public:
  explicit DashboardIconButton(GlyphPtr glyph, QWidget* parent = nullptr);
  void setOnPressed(std::function<void()> onPressed);
  void setTooltip(const QString& tooltip);
  IconButton* button() const { return _button; }
  QSize sizeHint() const override { return {32, 32}; }
  QSize minimumSizeHint() const override { return {32, 32}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void restyle();

  IconButton* _button;
  class ScopeWatcher* _watcher;
};

// Builds its child from its width and keeps it while the width stays the same (to the last
// bit) and the builder is not replaced.
class WidthBuilder : public QWidget {
 public:
  using Builder = std::function<QWidget*(double width)>;
  explicit WidthBuilder(Builder builder, QWidget* parent = nullptr);
  void setBuilder(Builder builder);
  QWidget* child() const { return _child; }
  int builds() const { return _builds; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();

  Builder _builder;
  std::optional<double> _builtWidth;
  QWidget* _child = nullptr;
  int _builds = 0;
};

// Keeps its built child while its keys stay equal element by element.
class MemoBuilder : public QWidget {
 public:
  using Builder = std::function<QWidget*()>;
  MemoBuilder(std::vector<QVariant> keys, Builder builder, QWidget* parent = nullptr);
  void setKeys(std::vector<QVariant> keys);
  QWidget* child() const { return _child; }
  int builds() const { return _builds; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();

  std::vector<QVariant> _keys;
  Builder _builder;
  QWidget* _child = nullptr;
  int _builds = 0;
};

// How a glyph that is swapping in is drawn at `progress`: scaled by 0.8 p + 0.2, at opacity
// clamp(p), and when `ultra` blurred by a sigma of clamp(1 − p) × 10 (0: no blur).
struct GlyphSwapLook {
  double scale;
  double opacity;
  double blurSigma;
};
GlyphSwapLook glyphSwapLook(double progress, bool ultra);

}  // namespace brisel
