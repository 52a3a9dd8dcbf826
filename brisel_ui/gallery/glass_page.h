#pragma once

#include <QWidget>

#include "brisel_ui/colour/color_scheme.h"

namespace brisel {
class ScopeWatcher;
class LiquidGlass;
class LiquidGlassFade;
class LiquidGlassHost;
}  // namespace brisel

namespace brisel::gallery {

// Diagonal stripes in the theme's colours on the left half, a generated landscape on the right.
class GlassBackdrop : public QWidget {
 public:
  using QWidget::QWidget;
  void setScheme(const ColorScheme& scheme);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintStripes(QPainter& p, const QRectF& area);
  static void paintPhoto(QPainter& p, const QRectF& area);

  ColorScheme _scheme;
};

// Glass panes over a striped backdrop and over a generated photograph: popup glass, a lit
// rim with shadows, glass over glass, a group of panes that do not see each other, a pane
// faded to half that still shows its backdrop, and the dock's lens.
class GlassPage : public QWidget {
 public:
  explicit GlassPage(QWidget* parent = nullptr);
  LiquidGlassHost& host() const { return *_host; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void layoutPanes();

  LiquidGlassHost* _host;
  GlassBackdrop* _backdrop;
  LiquidGlass* _popupOnStripes;
  LiquidGlass* _rimPill;
  LiquidGlass* _lower;
  LiquidGlass* _upper;
  LiquidGlass* _popupOnPhoto;
  QWidget* _group;
  LiquidGlass* _groupA;
  LiquidGlass* _groupB;
  LiquidGlass* _lens;
  LiquidGlassFade* _fade;
  LiquidGlass* _faded;
  ScopeWatcher* _watcher;
};

}  // namespace brisel::gallery
