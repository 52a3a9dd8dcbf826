#pragma once

// Gallery pages of the kit's effects: goo surfaces, the glyph sheet, line charts with list
// headers, and a frame of the theme cross-fade.

#include <QWidget>
#include <vector>

#include "brisel_ui/theme/theme_data.h"

namespace brisel {
class GooPane;
class GooSurface;
class LiquidGlassHost;
class LineChart;
class ListHeader;
class ScopeWatcher;
class ThemeCrossFade;
}  // namespace brisel

namespace brisel::gallery {

class GlassBackdrop;

// Rows of panes on goo surfaces: at rest (gaps under half the reach close, wider ones show
// fillets), one pane lifted, two rows that never bridge, the same rows as liquid glass over
// stripes and a photograph, and cards merged with a pill.
class GooPage : public QWidget {
 public:
  explicit GooPage(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  ThemeDataPtr _theme;
  std::vector<GooSurface*> _surfaces;
  LiquidGlassHost* _glassHost;
  GlassBackdrop* _glassBackdrop;
  GooSurface* _glassGoo;
  QWidget* _merges;
  ScopeWatcher* _watcher;
};

// Every kit glyph and kind glyph at fills 0, 0.25, 0.5 and 1.
class GlyphsPage : public QWidget {
 public:
  explicit GlyphsPage(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemeDataPtr _theme;
  ScopeWatcher* _watcher;
};

// Line charts of a live rate under list headers.
class ChartPage : public QWidget {
 public:
  explicit ChartPage(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  ThemeDataPtr _theme;
  std::vector<ListHeader*> _headers;
  std::vector<LineChart*> _charts;
  ScopeWatcher* _watcher;
};

// A sample of content switching from the other brightness to the current one, held halfway;
// switching the gallery's brightness plays the fade.
class CrossFadePage : public QWidget {
 public:
  CrossFadePage(ThemeDataPtr light, ThemeDataPtr dark, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect fadeRect() const;

  ThemeDataPtr _theme;
  ThemeDataPtr _light;
  ThemeDataPtr _dark;
  ThemeCrossFade* _fade = nullptr;
  ScopeWatcher* _watcher;
};

}  // namespace brisel::gallery
