#include "brisel_ui/gallery/effects_pages.h"

#include <QPainter>
#include <cmath>
#include <numbers>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/gallery/glass_page.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/shapes/goo.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/glass/goo_surface.h"
#include "brisel_ui/status/line_chart.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/theme/theme_cross_fade.h"

namespace brisel::gallery {

namespace {

constexpr double kEffectsMargin = 24;
constexpr double kEffectsCaption = 24;
constexpr int kPane = 44;
// Room for the shadows inside the surface.
constexpr int kSurfacePadding = 18;

void caption(QPainter& painter, const ThemeData& theme, const QRectF& rect, const QString& text) {
  drawText(painter, rect, text, resolveAppTextStyle(AppTextStyle::caption1, theme),
           theme.colorScheme().onSurfaceVariant, Qt::AlignLeft | Qt::AlignVCenter);
}

// A pane holding a glyph button; pressing lifts it.
GooPane* glyphPane(QWidget* parent, const GlyphPtr& glyph, QSize size = {kPane, kPane}) {
  auto* pane = new GooPane(parent);
  auto* button = new PressRegion;
  button->setShape(CornerRadii::circular(1000));
  button->setFocusable(true);
  button->setOnPressed([] {});
  button->setChild(new GlyphIcon({.glyph = glyph}));
  button->setOnHighlightChanged([pane](bool on) { pane->setLift(on ? 1 : 0); });
  pane->setChild(button);
  pane->resize(size);
  return pane;
}

// Panes in a row from the surface's padding, each `gap` after the one before.
void placeRow(const std::vector<GooPane*>& panes, const std::vector<int>& gaps, int top) {
  int x = kSurfacePadding;
  for (std::size_t i = 0; i < panes.size(); ++i) {
    panes[i]->move(x, top);
    x += panes[i]->width() + (i < gaps.size() ? gaps[i] : 0);
  }
}

struct GooRow {
  const char* caption;
  std::vector<int> gaps;
  std::vector<double> lifts;
};

const GooRow kGooRows[] = {
    {"At rest: gaps 2 and 3 close, 6 keeps fillets, 12 stays apart", {2, 3, 6, 12}, {0, 0, 0, 0, 0}},
    {"The third pane lifted: its neighbours reach 16", {2, 3, 6, 12}, {0, 0, 1, 0, 0}},
};

const GlyphPtr& rowGlyph(std::size_t i) {
  static const GlyphPtr* kGlyphs[] = {&glyphs::search(), &glyphs::edit(), &glyphs::check(), &glyphs::chevron(),
                                      &glyphs::alert()};
  return *kGlyphs[i % 5];
}

// Cards merged with a pill at three blends, as a popup grows out of its button.
class MergeSwatch final : public ThemedCanvas {
 public:
  using ThemedCanvas::ThemedCanvas;

 protected:
  void paint(QPainter& painter) override {
    const ColorScheme& scheme = theme().colorScheme();
    const double blends[] = {0, 28, 48};
    const double column = width() / 3.0;
    for (int i = 0; i < 3; ++i) {
      const double left = i * column;
      const QRectF card(left + 8, 28, column - 16, 90);
      const QRectF pill(left + column / 2 - 26, 130, 52, 36);
      painter.fillPath(gooMerge(card, pill, false, 18, blends[i]), scheme.primaryContainer.toQColor());
      caption(painter, theme(), QRectF(left + 8, 0, column - 16, 24), QStringLiteral("blend %1").arg(blends[i]));
    }
  }

};

// Two rows on one surface: the rows never bridge, however close.
constexpr int kTwoRowHeight = 2 * kPane + 4 + 2 * kSurfacePadding;
constexpr int kEffectsRowHeight = kPane + 2 * kSurfacePadding;
constexpr int kSurfaceWidth = 5 * kPane + 23 + 2 * kSurfacePadding;
// Both rows of glass panes, a row apart.
constexpr int kGlassRowStep = kPane + 24;
constexpr int kGlassHeight = kGlassRowStep + kPane + 2 * kSurfacePadding + 12;

// Clear glass, a little brighter in the light.
LiquidGlassStyle gooGlass(const ColorScheme& scheme) {
  const bool dark = scheme.isDark();
  LiquidGlassStyle style;
  style.tint = scheme.surface.withOpacity(dark ? 0.2 : 0.28);
  style.tone = dark ? -0.4 : 0.4;
  style.blur = 5;
  style.saturation = 1.8;
  style.brightness = dark ? 0.9 : 1.05;
  style.highlight = 0.5;
  return style;
}

}  // namespace

GooPage::GooPage(QWidget* parent) : QWidget(parent), _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
  for (const GooRow& row : kGooRows) {
    auto* surface = new GooSurface(this);
    std::vector<GooPane*> panes;
    for (std::size_t i = 0; i < row.lifts.size(); ++i) {
      panes.push_back(glyphPane(surface, rowGlyph(i)));
      panes.back()->setLift(row.lifts[i]);
    }
    placeRow(panes, row.gaps, kSurfacePadding);
    _surfaces.push_back(surface);
  }
  auto* rows = new GooSurface(this);
  std::vector<GooPane*> top{glyphPane(rows, glyphs::kindGlyph(2), {96, 40}), glyphPane(rows, glyphs::kindGlyph(6), {40, 40})};
  std::vector<GooPane*> bottom{glyphPane(rows, glyphs::kindGlyph(10), {40, 40}), glyphPane(rows, glyphs::kindGlyph(16), {40, 40}),
                               glyphPane(rows, glyphs::kindGlyph(12), {96, 40})};
  placeRow(top, {3}, kSurfacePadding);
  placeRow(bottom, {3, 3}, kSurfacePadding + 44);
  _surfaces.push_back(rows);

  // Both rows again as glass: at rest over the stripes, the third pane lifted over the photograph.
  _glassHost = new LiquidGlassHost(this);
  _glassBackdrop = new GlassBackdrop;
  _glassHost->setChild(_glassBackdrop);
  _glassGoo = new GooSurface(_glassBackdrop);
  for (std::size_t r = 0; r < std::size(kGooRows); ++r) {
    std::vector<GooPane*> panes;
    for (std::size_t i = 0; i < kGooRows[r].lifts.size(); ++i) {
      panes.push_back(glyphPane(_glassGoo, rowGlyph(i)));
      panes.back()->setLift(kGooRows[r].lifts[i]);
    }
    placeRow(panes, kGooRows[r].gaps, kSurfacePadding + int(r) * kGlassRowStep);
  }
  _merges = new MergeSwatch(this);
  _watcher->refreshNow();
}

void GooPage::refresh() {
  _theme = Theme::dataOf(*_watcher);
  const ColorScheme& scheme = _theme->colorScheme();
  for (GooSurface* surface : _surfaces) {
    surface->setColor(scheme.surfaceContainerHighest);
    surface->setShadows({{scheme.shadow.withOpacity(0.16), QPointF(0, 4), 12, 0}});
  }
  _glassBackdrop->setScheme(scheme);
  _glassGoo->setGlass(gooGlass(scheme));
  _glassGoo->setShadows({{scheme.shadow.withOpacity(0.2), QPointF(0, 4), 10, 0}});
  _glassHost->invalidateBackdrop();
  update();
}

void GooPage::resizeEvent(QResizeEvent*) {
  double top = kEffectsMargin + kEffectsCaption;
  for (std::size_t i = 0; i < _surfaces.size(); ++i) {
    const int height = i + 1 == _surfaces.size() ? kTwoRowHeight : kEffectsRowHeight;
    _surfaces[i]->setGeometry(int(kEffectsMargin), int(top), kSurfaceWidth, height);
    top += height + kEffectsCaption + 8;
  }
  // Beside the first two surfaces.
  const int glassLeft = int(kEffectsMargin) + kSurfaceWidth + 80;
  const QRect glass(glassLeft, _surfaces.front()->y(), width() - glassLeft - int(kEffectsMargin), kGlassHeight);
  _glassHost->setGeometry(glass);
  _glassGoo->setGeometry(24, 12, glass.width() - 24, glass.height() - 12);
  // Beside the two-row surface.
  const QRect rows = _surfaces.back()->geometry();
  _merges->setGeometry(rows.right() + 64, rows.top() - int(kEffectsCaption),
                       width() - rows.right() - 64 - int(kEffectsMargin), 200);
}

void GooPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (std::size_t i = 0; i < _surfaces.size(); ++i) {
    const QRect g = _surfaces[i]->geometry();
    const QString text = i < std::size(kGooRows) ? QString::fromLatin1(kGooRows[i].caption)
                                                 : QStringLiteral("Two rows on one surface never bridge");
    caption(painter, *_theme,
            QRectF(kEffectsMargin, g.top() - kEffectsCaption, width() - 2 * kEffectsMargin, kEffectsCaption), text);
  }
  caption(painter, *_theme, QRectF(_merges->x(), _merges->y() - kEffectsCaption, 300, kEffectsCaption),
          QStringLiteral("A card merged with a pill"));
  caption(painter, *_theme,
          QRectF(_glassHost->x(), _glassHost->y() - kEffectsCaption, _glassHost->width(), kEffectsCaption),
          QStringLiteral("As glass: at rest, and the third pane lifted"));
}

namespace {

constexpr double kFills[] = {0, 0.25, 0.5, 1};
constexpr double kEffectsCell = 36;
constexpr double kGlyphSize = 24;
constexpr double kFillLabel = 64;

std::vector<GlyphPtr> kitGlyphs() {
  return {glyphs::check(),           glyphs::chevron(),          glyphs::search(),         glyphs::edit(),
          glyphs::alert(),           glyphs::expandTriangle(),   glyphs::sidebarToggle(0), glyphs::sidebarToggle(1),
          startToggleGlyph(0),       startToggleGlyph(0.5),      startToggleGlyph(1)};
}

}  // namespace

GlyphsPage::GlyphsPage(QWidget* parent) : QWidget(parent), _watcher(new ScopeWatcher(this, [this] {
                                                               _theme = Theme::dataOf(*_watcher);
                                                               update();
                                                             })) {
  _watcher->refreshNow();
}

void GlyphsPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& scheme = _theme->colorScheme();
  std::vector<GlyphPtr> kinds;
  for (std::size_t i = 0; i < glyphs::kKindGlyphCount; ++i) kinds.push_back(glyphs::kindGlyph(i));
  const auto block = [&](double top, const QString& title, const std::vector<GlyphPtr>& glyphs, Color color,
                         const std::vector<double>& fills) {
    caption(painter, *_theme, QRectF(kEffectsMargin, top, width() - 2 * kEffectsMargin, kEffectsCaption), title);
    top += kEffectsCaption;
    for (std::size_t row = 0; row < fills.size(); ++row) {
      const double y = top + row * kEffectsCell;
      caption(painter, *_theme, QRectF(kEffectsMargin, y, kFillLabel, kEffectsCell),
              QStringLiteral("fill %1").arg(fills[row]));
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const QPointF centre(kEffectsMargin + kFillLabel + (i + 0.5) * kEffectsCell, y + kEffectsCell / 2);
        paintGlyphAt(painter, *glyphs[i], centre, color, kGlyphSize, fills[row]);
      }
    }
    return top + fills.size() * kEffectsCell + 16;
  };
  const std::vector<double> fills(std::begin(kFills), std::end(kFills));
  double top = block(kEffectsMargin - 8, QStringLiteral("Kind glyphs 0 … 18"), kinds, scheme.onSurface, fills);
  top = block(top, QStringLiteral("Kit glyphs: check, chevron, search, edit, alert, expand, sidebar 0 and 1, start 0, 0.5, 1"),
              kitGlyphs(), scheme.primary, fills);
  // Half-transparent: each glyph blends once, crossings included.
  block(top, QStringLiteral("At half opacity"), kinds, scheme.onSurface.withOpacity(0.5), {0, 1});
}

namespace {

constexpr int kChartHeight = 96;
constexpr int kChartCapacity = 30;
constexpr double kChartFloor = 8192;

// A rate that rises and falls, deterministic for screenshots.
std::vector<double> sampleRate(double scale, double phase) {
  std::vector<double> values;
  for (int i = 0; i < 40; ++i) {
    const double t = i * 0.35 + phase;
    values.push_back(std::max(0.0, scale * (0.55 + 0.35 * std::sin(t) + 0.25 * std::sin(2.7 * t + 1))));
  }
  values[30] += scale * 1.4;  // a spike
  return values;
}

}  // namespace

ChartPage::ChartPage(QWidget* parent) : QWidget(parent), _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
  _headers.push_back(new ListHeader(QStringLiteral("Traffic"),
                                    {{glyphs::kindGlyph(7), [] {}, QStringLiteral("History"), false},
                                     {glyphs::search(), [] {}, QStringLiteral("Search"), false},
                                     {glyphs::edit(), [] {}, QStringLiteral("Edit"), true}},
                                    this));
  _headers.push_back(new ListHeader(QStringLiteral("A quiet connection stays low against its floor of 8192"),
                                    {{glyphs::kindGlyph(18), [] {}, QStringLiteral("About"), false}}, this));
  for (int i = 0; i < 3; ++i) _charts.push_back(new LineChart(this));
  _watcher->refreshNow();
}

void ChartPage::refresh() {
  _theme = Theme::dataOf(*_watcher);
  const ColorScheme& scheme = _theme->colorScheme();
  _charts[0]->setData(sampleRate(60000, 0), 40, kChartCapacity, kChartFloor, scheme.primary);
  _charts[1]->setData(sampleRate(24000, 2), 40, kChartCapacity, kChartFloor, scheme.tertiary);
  _charts[2]->setData(sampleRate(900, 1), 40, kChartCapacity, kChartFloor, scheme.primary);
  update();
}

void ChartPage::resizeEvent(QResizeEvent*) {
  const int w = width() - 2 * int(kEffectsMargin);
  int top = 0;
  _headers[0]->setGeometry(0, top, width(), _headers[0]->heightForWidth(width()));
  top += _headers[0]->height();
  const int half = (w - 16) / 2;
  _charts[0]->setGeometry(int(kEffectsMargin), top + int(kEffectsCaption), half, kChartHeight);
  _charts[1]->setGeometry(int(kEffectsMargin) + half + 16, top + int(kEffectsCaption), half, kChartHeight);
  top += int(kEffectsCaption) + kChartHeight + 8;
  _headers[1]->setGeometry(0, top, width(), _headers[1]->heightForWidth(width()));
  top += _headers[1]->height();
  _charts[2]->setGeometry(int(kEffectsMargin), top, w, kChartHeight);
}

void ChartPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& scheme = _theme->colorScheme();
  for (LineChart* chart : _charts)
    painter.fillPath(roundedSuperellipsePath(QRectF(chart->geometry()).adjusted(-8, -8, 8, 8), 16),
                     scheme.surfaceForLevel(SurfaceLevel::card).toQColor());
  caption(painter, *_theme, QRectF(_charts[0]->x(), _charts[0]->y() - kEffectsCaption - 4, 200, kEffectsCaption),
          QStringLiteral("Upload, with a spike"));
  caption(painter, *_theme, QRectF(_charts[1]->x(), _charts[1]->y() - kEffectsCaption - 4, 200, kEffectsCaption),
          QStringLiteral("Download"));
}

namespace {

// What the cross-fade shows: a card with text, glyphs and a goo row.
class FadeSample final : public QWidget {
 public:
  // Made inside the fade, so that its first refresh reads the fade's theme.
  explicit FadeSample(QWidget* parent) : QWidget(parent), _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
    _surface = new GooSurface(this);
    std::vector<GooPane*> panes;
    for (std::size_t i = 0; i < 4; ++i) panes.push_back(glyphPane(_surface, rowGlyph(i)));
    placeRow(panes, {3, 3, 3}, kSurfacePadding);
    _chart = new LineChart(this);
    _watcher->refreshNow();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _surface->setGeometry(48, 150, 4 * kPane + 9 + 2 * kSurfacePadding, kEffectsRowHeight);
    _chart->setGeometry(48, 230, width() - 96, 80);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = _theme->colorScheme();
    painter.fillRect(rect(), _theme->scaffoldBackgroundColor().toQColor());
    painter.fillPath(roundedSuperellipsePath(QRectF(rect()).adjusted(24, 16, -24, -16), 28),
                     scheme.surfaceForLevel(SurfaceLevel::card).toQColor());
    drawText(painter, QRectF(48, 36, width() - 96, 32), QStringLiteral("Theme cross-fade"),
             resolveAppTextStyle(AppTextStyle::title3, *_theme), scheme.onSurface, Qt::AlignLeft | Qt::AlignVCenter);
    drawText(painter, QRectF(48, 70, width() - 96, 24),
             QStringLiteral("The old theme's picture drawn at half strength over the new one"),
             resolveAppTextStyle(AppTextStyle::subheadline, *_theme), scheme.onSurfaceVariant,
             Qt::AlignLeft | Qt::AlignVCenter);
    for (std::size_t i = 0; i < 6; ++i)
      paintGlyphAt(painter, *glyphs::kindGlyph(i * 3), QPointF(60 + i * 40, 120), scheme.primary, 24, i % 2 ? 1 : 0);
  }

 private:
  void refresh() {
    _theme = Theme::dataOf(*_watcher);
    const ColorScheme& scheme = _theme->colorScheme();
    _surface->setColor(scheme.secondaryContainer);
    _chart->setData(sampleRate(40000, 1), 40, kChartCapacity, kChartFloor, scheme.primary);
    update();
  }

  ThemeDataPtr _theme;
  GooSurface* _surface;
  LineChart* _chart;
  ScopeWatcher* _watcher;
};

}  // namespace

CrossFadePage::CrossFadePage(ThemeDataPtr light, ThemeDataPtr dark, QWidget* parent)
    : QWidget(parent), _light(std::move(light)), _dark(std::move(dark)), _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        update();
        if (_fade) _fade->setTheme(_theme);
      })) {
  _watcher->refreshNow();
}

QRect CrossFadePage::fadeRect() const { return rect().adjusted(0, int(kEffectsMargin + kEffectsCaption), 0, 0); }

void CrossFadePage::resizeEvent(QResizeEvent*) {
  if (_fade) _fade->setGeometry(fadeRect());
}

void CrossFadePage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  caption(painter, *_theme, QRectF(kEffectsMargin, kEffectsMargin / 2, width() - 2 * kEffectsMargin, kEffectsCaption),
          QStringLiteral("Below: switching from the other brightness to this one, held at t = 0.5"));
}

void CrossFadePage::showEvent(QShowEvent*) {
  if (_fade) return;
  // Once shown under its real theme: the sample starts on the other brightness, and the switch
  // to this one is held halfway.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (_fade || !isVisible()) return;
        const ThemeDataPtr current = Theme::dataOf(*_watcher);
        _fade = new ThemeCrossFade(current == _dark ? _light : _dark, this);
        _fade->setChild(new FadeSample(_fade));
        _fade->setGeometry(fadeRect());
        _fade->show();
        _fade->previewSwitch(current, 0.5);
      },
      Qt::QueuedConnection);
}

}  // namespace brisel::gallery
