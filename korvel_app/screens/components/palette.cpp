#include "korvel_app/screens/components/palette.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QValidator>
#include <algorithm>
#include <cmath>

#include "brisel_ui/colour/hct.h"
#include "brisel_ui/controls/segmented_control.h"
#include "brisel_ui/controls/slider.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/text/input_decorator.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"

namespace korvel::screens {

namespace {

using brisel::Color;

// x modulo m, never negative.
double paletteModulo(double x, double m) {
  const double r = std::fmod(x, m);
  return r < 0 ? r + m : r;
}

// Half away from zero, kept to the low 8 bits.
int paletteChannel(double unit) { return int(std::lround(unit * 255.0)) & 0xFF; }

struct PaletteRgb {
  double red, green, blue, max, min, delta;
};

PaletteRgb paletteRgbOf(Color color) {
  PaletteRgb rgb{color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, 0, 0, 0};
  rgb.max = std::max({rgb.red, rgb.green, rgb.blue});
  rgb.min = std::min({rgb.red, rgb.green, rgb.blue});
  rgb.delta = rgb.max - rgb.min;
  return rgb;
}

double paletteHueOf(const PaletteRgb& c) {
  if (c.max == 0) return 0;
  double hue;
  if (c.max == c.red)
    hue = 60 * paletteModulo((c.green - c.blue) / c.delta, 6);
  else if (c.max == c.green)
    hue = 60 * ((c.blue - c.red) / c.delta + 2);
  else
    hue = 60 * ((c.red - c.green) / c.delta + 4);
  return std::isnan(hue) ? 0 : hue;
}

Color paletteColorOf(double alpha, double hue, double chroma, double m) {
  const double x = chroma * (1 - std::abs(paletteModulo(hue / 60, 2) - 1));
  double r, g, b;
  if (hue < 60)
    r = chroma, g = x, b = 0;
  else if (hue < 120)
    r = x, g = chroma, b = 0;
  else if (hue < 180)
    r = 0, g = chroma, b = x;
  else if (hue < 240)
    r = 0, g = x, b = chroma;
  else if (hue >= 300)
    r = chroma, g = 0, b = x;
  else
    r = x, g = 0, b = chroma;
  return Color((brisel::Argb(paletteChannel(alpha)) << 24) | (brisel::Argb(paletteChannel(r + m)) << 16) |
               (brisel::Argb(paletteChannel(g + m)) << 8) | brisel::Argb(paletteChannel(b + m)));
}

constexpr double kPaletteAspect = 1.2;
constexpr double kPaletteGap = 16;
constexpr auto kPaletteResize = std::chrono::milliseconds(250);
constexpr double kPaletteCorner = 8;
constexpr double kPaletteThumbRadius = 14;

}  // namespace

HsvColor HsvColor::fromColor(Color color) {
  const PaletteRgb c = paletteRgbOf(color);
  return {color.alpha() / 255.0, paletteHueOf(c), c.max == 0 ? 0 : c.delta / c.max, c.max};
}

Color HsvColor::toColor() const {
  const double chroma = saturation * value;
  return paletteColorOf(alpha, hue, chroma, value - chroma);
}

HslColor HslColor::fromColor(Color color) {
  const PaletteRgb c = paletteRgbOf(color);
  const double lightness = (c.max + c.min) / 2;
  const double saturation = c.max == c.min ? 0 : std::clamp(c.delta / (1 - std::abs(2 * lightness - 1)), 0.0, 1.0);
  return {color.alpha() / 255.0, paletteHueOf(c), saturation, lightness};
}

Color HslColor::toColor() const {
  const double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
  return paletteColorOf(alpha, hue, chroma, lightness - chroma / 2);
}

void paintNestedCard(QPainter& painter, const QRectF& rect, double radius, brisel::ScopeWatcher& watcher) {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(watcher);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(brisel::roundedSuperellipsePath(rect, radius),
                   scheme.surfaceForLevel(brisel::nestedSurfaceLevelOf(watcher)).toQColor());
}

bool isLightColor(Color color) {
  const double l = brisel::relativeLuminance(color.argb()) + 0.05;
  return l * l > 0.15;
}

namespace detail {

QString toHex(Color color) {
  return QStringLiteral("%1").arg(color.argb() & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

std::optional<Color> parseHex(const QString& text) {
  if (text.size() != 6) return std::nullopt;
  bool ok = false;
  const uint n = text.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return Color(brisel::argbFromRgb(int((n >> 16) & 255), int((n >> 8) & 255), int(n & 255)));
}

QString filterHexText(const QString& text) {
  QString kept;
  for (QChar ch : text) {
    const bool hex = (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
    if (hex && kept.size() < 6) kept.append(ch.toUpper());
  }
  return kept;
}

}  // namespace detail

// ---- the pick area ----

namespace detail {

PickArea::PickArea(OnPick onPick, QWidget* parent) : QWidget(parent), _onPick(std::move(onPick)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void PickArea::pickAt(QPointF position) {
  const QSizeF size = this->size();
  const QPointF clamped(std::clamp(position.x(), 0.0, size.width()), std::clamp(position.y(), 0.0, size.height()));
  if (_onPick) _onPick(clamped, size);
}

// The press is taken at once, so an enclosing scroll view never starts a drag of its own; every
// move follows without a threshold.
void PickArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _tracking = true;
  event->accept();
  pickAt(event->position());
}

void PickArea::mouseMoveEvent(QMouseEvent* event) {
  if (!_tracking) return QWidget::mouseMoveEvent(event);
  event->accept();
  pickAt(event->position());
}

void PickArea::mouseReleaseEvent(QMouseEvent* event) {
  if (!_tracking || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  _tracking = false;
  event->accept();
}

void PickArea::wheelEvent(QWheelEvent* event) { event->ignore(); }

void PickArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintArea(painter);
}

// ---- the grid ----

const ColorGrid::Rows& ColorGrid::rows() {
  static const Rows built = [] {
    Rows rows{};
    for (int i = 0; i < kColumns; ++i) rows[0][i] = Color(brisel::Hct::from(0, 0, 100.0 - i * 100.0 / 11.0).argb());
    constexpr std::array<double, 9> tones{25, 33, 41, 49, 57, 65, 73, 81, 89};
    constexpr std::array<double, kColumns> hues{230, 262, 285, 310, 340, 20, 40, 60, 80, 100, 120, 145};
    for (std::size_t r = 0; r < tones.size(); ++r)
      for (int c = 0; c < kColumns; ++c) rows[r + 1][c] = Color(brisel::Hct::from(hues[c], 200, tones[r]).argb());
    return rows;
  }();
  return built;
}

ColorPickArea::ColorPickArea(OnPick onPick, Color color, std::function<void(Color)> onChanged, QWidget* parent)
    : PickArea(std::move(onPick), parent), _color(color), _onChanged(std::move(onChanged)) {
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ColorPickArea::setColor(Color color) {
  if (color == _color) return;
  _color = color;
  update();
}

void ColorPickArea::report(Color color) const {
  if (_onChanged) _onChanged(color);
}

int ColorPickArea::heightForWidth(int width) const { return int(std::round(width / kPaletteAspect)); }

QSize ColorPickArea::sizeHint() const { return {360, heightForWidth(360)}; }

ColorGrid::ColorGrid(Color color, std::function<void(Color)> onChanged, QWidget* parent)
    : ColorPickArea(
          [this](QPointF position, QSizeF size) {
            const auto [row, column] = cellAt(position, size);
            report(rows()[row][column]);
          },
          color, std::move(onChanged), parent) {}

std::pair<int, int> ColorGrid::cellAt(QPointF position, QSizeF size) {
  const int rowCount = int(rows().size());
  const int column = std::clamp(int(std::floor(position.x() / size.width() * kColumns)), 0, kColumns - 1);
  const int row = std::clamp(int(std::floor(position.y() / size.height() * rowCount)), 0, rowCount - 1);
  return {row, column};
}

std::optional<std::pair<int, int>> ColorGrid::selectedCell(const Rows& rows, Color selected) {
  std::optional<std::pair<int, int>> found;
  for (int i = 0; i < int(rows.size()); ++i)
    for (int j = 0; j < kColumns; ++j)
      if (rows[i][j] == selected) found = std::pair{i, j};
  return found;
}

Color ColorGrid::outlineColor(Color selected) { return isLightColor(selected) ? Color(0xFF000000) : Color(0xFFFFFFFF); }

void ColorGrid::paintArea(QPainter& painter) {
  const Rows& cells = rows();
  const QRectF area = rect();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(brisel::roundedSuperellipsePath(area, kPaletteCorner));
  const double cw = area.width() / kColumns;
  const double ch = area.height() / double(cells.size());
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int i = 0; i < int(cells.size()); ++i)
    for (int j = 0; j < kColumns; ++j)
      painter.fillRect(QRectF(QPointF(j * cw, i * ch), QPointF((j + 1) * cw, (i + 1) * ch)), cells[i][j].toQColor());
  const auto selected = selectedCell(cells, color());
  if (!selected) return;
  painter.setRenderHint(QPainter::Antialiasing);
  const auto [i, j] = *selected;
  const QRectF cell =
      QRectF(QPointF(j * cw, i * ch), QPointF((j + 1) * cw, (i + 1) * ch)).adjusted(1.5, 1.5, -1.5, -1.5);
  painter.strokePath(brisel::roundedSuperellipsePath(cell, 4), QPen(outlineColor(color()).toQColor(), 3));
}

// ---- the spectrum ----

const std::array<Color, 7>& Spectrum::hues() {
  static const std::array<Color, 7> built = [] {
    std::array<Color, 7> colors{};
    for (int i = 0; i < 7; ++i) colors[i] = HslColor{1, paletteModulo(i * 60.0, 360), 1, 0.5}.toColor();
    return colors;
  }();
  return built;
}

Spectrum::Spectrum(Color color, std::function<void(Color)> onChanged, QWidget* parent)
    : ColorPickArea([this](QPointF position, QSizeF size) { handlePicked(position, size); }, color,
                    std::move(onChanged), parent) {}

QPointF Spectrum::positionFor(Color color) const {
  if (_lastPick && _lastPick->color == color) return _lastPick->position;
  const HslColor hsl = HslColor::fromColor(color);
  return {hsl.hue / 360, 1 - hsl.lightness};
}

Color Spectrum::colorAt(QPointF relative) {
  const double hue = std::clamp(relative.x() * 360, 0.0, 359.99);
  return HslColor{1, hue, 1, 1 - relative.y()}.toColor();
}

void Spectrum::handlePicked(QPointF position, QSizeF size) {
  const QPointF relative(position.x() / size.width(), position.y() / size.height());
  const Color color = colorAt(relative);
  _lastPick = LastPick{color, relative};
  report(color);
  update();
}

void Spectrum::paintArea(QPainter& painter) {
  const QRectF area = rect();
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath shape = brisel::roundedSuperellipsePath(area, kPaletteCorner);
  QLinearGradient across(area.left(), 0, area.right(), 0);
  const auto& colors = hues();
  for (std::size_t i = 0; i < colors.size(); ++i)
    across.setColorAt(double(i) / double(colors.size() - 1), colors[i].toQColor());
  painter.fillPath(shape, across);
  QLinearGradient down(0, area.top(), 0, area.bottom());
  down.setColorAt(0, QColor(255, 255, 255, 255));
  down.setColorAt(0.5, QColor(255, 255, 255, 0));
  down.setColorAt(0.5, QColor(0, 0, 0, 0));
  down.setColorAt(1, QColor(0, 0, 0, 255));
  painter.fillPath(shape, down);
  const QPointF position = thumbPosition();
  brisel::paintColorThumb(painter, QPointF(position.x() * area.width(), position.y() * area.height()),
                          kPaletteThumbRadius, color());
}

// ---- the sliders ----

GradientSlider::GradientSlider(Fields fields, QWidget* parent)
    : QWidget(parent), _fields(std::move(fields)), _slider(new brisel::Slider(this)) {
  // A copy is called: the handler may hand this slider new fields while it runs.
  _slider->setOnChanged([this](double value) {
    const std::function<void(double)> changed = _fields.onChanged;
    if (changed) changed(value);
  });
  _watcher = new brisel::ScopeWatcher(this, [this] { refresh(); });
  _watcher->refreshNow();
}

void GradientSlider::setFields(Fields fields) {
  _fields = std::move(fields);
  refresh();
}

void GradientSlider::refresh() {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  _slider->setRange(0, _fields.max);
  _slider->setDivisions(std::nullopt);
  _slider->setValue(_fields.value);
  _slider->setShape(brisel::makeGradientSliderShape(_fields.colors, scheme.outlineVariant, _fields.thumbColor));
}

// Room for the thumb grown while touched (radius 16) and its shadow below it.
QSize GradientSlider::sizeHint() const {
  return {_slider->sizeHint().width(), std::max(_slider->sizeHint().height(), 36)};
}

void GradientSlider::resizeEvent(QResizeEvent*) { _slider->setGeometry(rect()); }

namespace {

constexpr double kLabeledSliderSpacing = 10;

brisel::TextStyle labeledSliderStyle(brisel::ScopeWatcher& watcher, bool emphasized) {
  const brisel::ThemeData& theme = brisel::Theme::of(watcher);
  brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme, emphasized);
  style.color = theme.colorScheme().onSurfaceVariant;
  return style;
}

}  // namespace

LabeledSlider::LabeledSlider(QString label, QString valueText, GradientSlider* slider, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _valueText(std::move(valueText)), _slider(slider) {
  _slider->setParent(this);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    labeledSliderStyle(*_watcher, true);
    updateGeometry();
    update();
  });
  _watcher->refreshNow();
}

void LabeledSlider::setValueText(const QString& text) {
  if (text == _valueText) return;
  _valueText = text;
  update();
}

double LabeledSlider::labelHeight() const {
  const brisel::TextStyle style = labeledSliderStyle(*_watcher, true);
  return std::ceil(style.lineHeight().value_or(QFontMetricsF(style.toFont()).height()));
}

QSize LabeledSlider::sizeHint() const {
  return {200, int(labelHeight() + kLabeledSliderSpacing) + _slider->sizeHint().height()};
}

void LabeledSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double line = labelHeight();
  const brisel::TextStyle labelStyle = labeledSliderStyle(*_watcher, true);
  const brisel::TextStyle valueStyle = labeledSliderStyle(*_watcher, false);
  // Figures of the kit's faces are tabular already, so the value keeps its width while it counts.
  painter.setFont(valueStyle.toFont());
  painter.setPen(valueStyle.color->toQColor());
  const double valueWidth = std::ceil(QFontMetricsF(valueStyle.toFont()).horizontalAdvance(_valueText));
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRectF valueRect(rtl ? 0 : width() - valueWidth, 0, valueWidth, line);
  painter.drawText(valueRect, Qt::AlignVCenter | Qt::AlignRight, _valueText);
  painter.setFont(labelStyle.toFont());
  painter.setPen(labelStyle.color->toQColor());
  const QRectF labelRect(rtl ? valueWidth : 0, 0, std::max(0.0, width() - valueWidth), line);
  const QString shown = QFontMetricsF(labelStyle.toFont()).elidedText(_label, Qt::ElideRight, labelRect.width());
  painter.drawText(labelRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
}

void LabeledSlider::resizeEvent(QResizeEvent*) {
  const int top = int(labelHeight() + kLabeledSliderSpacing);
  _slider->setGeometry(0, top, width(), std::max(0, height() - top));
}

namespace {

struct HsvSlidersStyle {
  double radius = 24;
  QMarginsF padding{16, 16, 16, 20};
  double spacing = 20;
};
constexpr HsvSlidersStyle kHsvSliders;

QString hsvDegrees(double hue) { return QString::number(std::lround(hue)) + QStringLiteral("°"); }
QString hsvPercent(double unit) { return QString::number(std::lround(unit * 100)) + u'%'; }

}  // namespace

// HSV (h, 1, 1) is HSL (h, 1, 0.5): the spectrum's seven colours.
const std::array<Color, 7>& HsvSliders::hues() { return Spectrum::hues(); }

HsvSliders::HsvSliders(HsvColor hsv, std::function<void(HsvColor)> onChanged, QWidget* parent)
    : QWidget(parent), _hsv(hsv), _onChanged(std::move(onChanged)) {
  _surfaceScope = new brisel::SurfaceScope(this, brisel::SurfaceLevel::card, this);
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  const QString labels[3] = {texts.hue(), texts.saturation(), texts.brightness()};
  for (int i = 0; i < 3; ++i) _sliders[i] = new LabeledSlider(labels[i], QString(), new GradientSlider({}), this);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    static_cast<brisel::SurfaceScope*>(_surfaceScope)->setValue(brisel::nestedSurfaceLevelOf(*_watcher));
    update();
  });
  _watcher->refreshNow();
  refresh();
}

void HsvSliders::setHsv(HsvColor hsv) {
  if (hsv == _hsv) return;
  _hsv = hsv;
  refresh();
}

void HsvSliders::refresh() {
  const Color current = _hsv.toColor();
  const auto changed = [this](auto set) {
    return [this, set](double value) {
      HsvColor next = _hsv;
      set(next, value);
      if (_onChanged) _onChanged(next);
    };
  };
  HsvColor grey = _hsv, full = _hsv, dark = _hsv, bright = _hsv;
  grey.saturation = 0;
  full.saturation = 1;
  dark.value = 0;
  bright.value = 1;
  _sliders[0]->setValueText(hsvDegrees(_hsv.hue));
  _sliders[0]->slider()->setFields({.value = _hsv.hue,
                                    .max = 360,
                                    .thumbColor = HsvColor{_hsv.alpha, _hsv.hue, 1, 1}.toColor(),
                                    .colors = {hues().begin(), hues().end()},
                                    .onChanged = changed([](HsvColor& c, double v) { c.hue = v; })});
  _sliders[1]->setValueText(hsvPercent(_hsv.saturation));
  _sliders[1]->slider()->setFields({.value = _hsv.saturation,
                                    .max = 1,
                                    .thumbColor = current,
                                    .colors = {grey.toColor(), full.toColor()},
                                    .onChanged = changed([](HsvColor& c, double v) { c.saturation = v; })});
  _sliders[2]->setValueText(hsvPercent(_hsv.value));
  _sliders[2]->slider()->setFields({.value = _hsv.value,
                                    .max = 1,
                                    .thumbColor = current,
                                    .colors = {dark.toColor(), bright.toColor()},
                                    .onChanged = changed([](HsvColor& c, double v) { c.value = v; })});
}

int HsvSliders::heightForWidth(int) const {
  double h = kHsvSliders.padding.top() + kHsvSliders.padding.bottom();
  for (int i = 0; i < 3; ++i) h += _sliders[i]->sizeHint().height() + (i ? kHsvSliders.spacing : 0);
  return int(std::ceil(h));
}

QSize HsvSliders::sizeHint() const { return {360, heightForWidth(360)}; }

void HsvSliders::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintNestedCard(painter, rect(), kHsvSliders.radius, *_watcher);
}

void HsvSliders::resizeEvent(QResizeEvent*) {
  const QRectF inner = QRectF(rect()).marginsRemoved(kHsvSliders.padding);
  double y = inner.top();
  for (LabeledSlider* slider : _sliders) {
    const int h = slider->sizeHint().height();
    slider->setGeometry(QRectF(inner.left(), y, inner.width(), h).toRect());
    y += h + kHsvSliders.spacing;
  }
}

}  // namespace detail

// ---- the palette ----

Palette::Palette(brisel::ValueNotifier<Color>& controller, QWidget* parent)
    : QWidget(parent), _controller(&controller), _modes(new brisel::SegmentedControl(this)), _clip(new QWidget(this)) {
  _tickers = new brisel::WidgetTickerProvider(this);
  _resize = std::make_unique<brisel::AnimationController>(*_tickers, kPaletteResize, 1);
  _resizeListener = _resize->addListener([this] {
    updateGeometry();
    relayout();
  });
  _hsv = HsvColor::fromColor(_controller->value());
  _listener = _controller->addListener([this] { syncHsv(); });
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  _modes->setSegments({{QStringLiteral("grid"), texts.grid()},
                       {QStringLiteral("spectrum"), texts.spectrum()},
                       {QStringLiteral("sliders"), texts.sliders()}});
  _modes->setValue(QStringLiteral("grid"));
  _modes->setOnChanged([this](const QString& value) {
    setMode(value == QStringLiteral("grid")       ? detail::PaletteMode::grid
            : value == QStringLiteral("spectrum") ? detail::PaletteMode::spectrum
                                                  : detail::PaletteMode::sliders);
  });
  rebuild();
}

void Palette::setMode(detail::PaletteMode mode) {
  if (int(mode) == _mode) return;
  _fromHeight = _clip->height();
  _mode = int(mode);
  static const QString kValues[3] = {QStringLiteral("grid"), QStringLiteral("spectrum"), QStringLiteral("sliders")};
  _modes->setValue(kValues[_mode]);
  rebuild();
  _resize->setValue(0);
  _resize->animateTo(1, kPaletteResize, brisel::curves::kEaseOutCubic);
}

Palette::~Palette() = default;

void Palette::setController(brisel::ValueNotifier<Color>& controller) {
  if (&controller == _controller) return;
  _listener = {};
  _controller = &controller;
  _listener = _controller->addListener([this] { syncHsv(); });
  syncHsv();
}

void Palette::settle() { _resize->setValue(1); }

void Palette::pick(Color color) { _controller->setValue(color); }

void Palette::pickHsv(HsvColor hsv) {
  _hsv = hsv;
  if (auto* sliders = dynamic_cast<detail::HsvSliders*>(_picker)) sliders->setHsv(_hsv);
  _controller->setValue(hsv.toColor());
}

void Palette::syncHsv() {
  const Color color = _controller->value();
  if (_hsv.toColor() != color) _hsv = HsvColor::fromColor(color);
  if (auto* grid = dynamic_cast<detail::ColorGrid*>(_picker))
    grid->setColor(color);
  else if (auto* spectrum = dynamic_cast<detail::Spectrum*>(_picker))
    spectrum->setColor(color);
  else if (auto* sliders = dynamic_cast<detail::HsvSliders*>(_picker))
    sliders->setHsv(_hsv);
}

void Palette::rebuild() {
  delete _picker;
  const Color color = _controller->value();
  const auto picked = [this](Color c) { pick(c); };
  switch (detail::PaletteMode(_mode)) {
    case detail::PaletteMode::grid:
      _picker = new detail::ColorGrid(color, picked, _clip);
      break;
    case detail::PaletteMode::spectrum:
      _picker = new detail::Spectrum(color, picked, _clip);
      break;
    case detail::PaletteMode::sliders:
      _picker = new detail::HsvSliders(
          _hsv, [this](HsvColor hsv) { pickHsv(hsv); }, _clip);
      break;
  }
  _picker->show();
  updateGeometry();
  relayout();
}

int Palette::pickerHeightFor(int width) const {
  if (!_picker) return 0;
  return _picker->hasHeightForWidth() ? _picker->heightForWidth(width) : _picker->sizeHint().height();
}

int Palette::heightForWidth(int width) const {
  const double target = pickerHeightFor(width);
  const double from = _fromHeight < 0 ? target : _fromHeight;
  const double t = _resize->value();
  const double shown = from + (target - from) * t;
  return int(std::ceil(brisel::SegmentedControl::kHeight + kPaletteGap + shown));
}

QSize Palette::sizeHint() const { return {360, heightForWidth(360)}; }

void Palette::resizeEvent(QResizeEvent*) { relayout(); }

void Palette::relayout() {
  const int w = width();
  _modes->setGeometry(0, 0, w, int(brisel::SegmentedControl::kHeight));
  const int top = int(brisel::SegmentedControl::kHeight + kPaletteGap);
  const int clipHeight = std::max(0, heightForWidth(w) - top);
  _clip->setGeometry(0, top, w, std::min(clipHeight, std::max(0, height() - top)));
  if (_picker) {
    // Anchored at the top centre while the box around it resizes.
    _picker->setGeometry(0, 0, w, pickerHeightFor(w));
  }
}

// ---- the hex field ----

namespace {

// Keeps hex digits, at most six, in upper case; the caret keeps its place among the digits kept.
class HexDigitsFilter final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override {
    const QString before = input.left(pos);
    input = detail::filterHexText(input);
    pos = std::min<int>(int(detail::filterHexText(before).size()), int(input.size()));
    return Acceptable;
  }
};

}  // namespace

HexColorField::HexColorField(Color color, std::function<void(Color)> onChanged, QWidget* parent)
    : QWidget(parent), _field(new brisel::TextField(this)), _onChanged(std::move(onChanged)) {
  _theme = new brisel::InputDecorationTheme(this, nullptr);
  _field->setMaxLines(1);
  _field->setDecoration(
      brisel::InputDecoration{.hintText = l10n::currentAppLocalizations().hex(), .prefixText = QStringLiteral("#")});
  _field->editor()->setValidator(new HexDigitsFilter(_field->editor()));
  _field->editor()->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
  _lastText = detail::toHex(color);
  _field->setText(_lastText);
  _field->setOnChanged([this](const QString& text) {
    // A keystroke the filter dropped leaves the text as it was: no change to report.
    if (text == _lastText) return;
    _lastText = text;
    if (const std::optional<Color> parsed = detail::parseHex(text); parsed && _onChanged) _onChanged(*parsed);
  });
  _watcher = new brisel::ScopeWatcher(this, [this] { refreshTheme(); });
  _watcher->refreshNow();
}

void HexColorField::refreshTheme() {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  static_cast<brisel::InputDecorationTheme*>(_theme)->setValue(
      std::make_shared<const brisel::InputDecorationThemeData>(brisel::filledInputThemeData(
          scheme, 1000, QMarginsF(16, 12, 16, 12), std::nullopt, brisel::surfaceLevelOf(*_watcher))));
}

void HexColorField::setColor(Color color) {
  if (detail::parseHex(_field->text()) == color) return;
  const QString text = detail::toHex(color);
  _lastText = text;
  _field->setText(text);
  _field->editor()->setCursorPosition(int(text.size()));
}

QString HexColorField::text() const { return _field->text(); }

QSize HexColorField::sizeHint() const { return _field->sizeHint(); }

int HexColorField::heightForWidth(int width) const {
  return _field->hasHeightForWidth() ? _field->heightForWidth(width) : _field->sizeHint().height();
}

void HexColorField::resizeEvent(QResizeEvent*) { _field->setGeometry(rect()); }

}  // namespace korvel::screens
