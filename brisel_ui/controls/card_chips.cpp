#include "brisel_ui/controls/card.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <utility>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

struct ChipStyle {
  double radius = 1000;
  double left = 16;
  double right = 16;
  double rightDeletable = 12;
  double spacing = 6;
  double crossSize = 16;
};
constexpr ChipStyle kChip;

struct TonalChipStyle {
  double radius = 8;
  QMarginsF padding{6, 1, 6, 1};
  double capRatio = 0.7;
};
constexpr TonalChipStyle kTonal;

struct MetaChipStyle {
  double radius = 8;
  QMarginsF padding{4, 2, 4, 2};
};
constexpr MetaChipStyle kMeta;

TextStyle scaled(TextStyle style, double scale) {
  style.fontSize *= scale;
  return style;
}

// The chip's delete cross: two strokes corner to corner.
const GlyphPtr& crossGlyph() {
  static const GlyphPtr glyph = makeGlyph({GlyphShape(GlyphRole::line, false, GlyphPolyline{{{6, 6, 0}, {18, 18, 0}}}),
                                          GlyphShape(GlyphRole::line, false, GlyphPolyline{{{18, 6, 0}, {6, 18, 0}}})});
  return glyph;
}

}  // namespace

// ---- Chip ----

Chip::Chip(const QString& label, QWidget* parent) : Card(parent), _label(label) {
  setHighlightSelected(true);
  setCardShape(CornerRadii::circular(kChip.radius));
  setAccessibleName(label);
  applyChip();
}

void Chip::setLabel(const QString& label) {
  _label = label;
  setAccessibleName(label);
  contentChanged();
}
void Chip::setOnPressed(std::function<void()> onPressed) {
  _onPressed = std::move(onPressed);
  applyChip();
}
void Chip::setOnDeleted(std::function<void()> onDeleted) {
  _onDeleted = std::move(onDeleted);
  applyChip();
}
void Chip::setChipSelected(bool selected) {
  _selected = selected;
  applyChip();
}

void Chip::applyChip() {
  const bool deletable = isDeletable();
  setOnTap(deletable ? _onDeleted : _onPressed);
  Card::setInert(!deletable && !_onPressed);
  Card::setSelected(_selected && !deletable);
  setCardPadding(QMarginsF(kChip.left, 0, deletable ? kChip.rightDeletable : kChip.right, 0));
  contentChanged();
}

TextStyle Chip::labelStyle() const {
  TextStyle style = resolveAppTextStyle(AppTextStyle::subheadline, Theme::of(scopeWatcher()), true);
  style.color = colors().overlay ? colorScheme().onPrimary : colorScheme().onSurface;
  return style;
}

QSizeF Chip::contentSize(const BoxConstraints& constraints) const {
  const QFontMetricsF metrics(labelStyle().toFont());
  double w = metrics.horizontalAdvance(_label);
  if (isDeletable()) w += kChip.spacing + kChip.crossSize;
  return constraints.constrain(QSizeF(std::ceil(w), metrics.height()));
}

QSize Chip::sizeHint() const {
  QSize hint = PressSurface::sizeHint();
  hint.setHeight(int(tonalExtentOf(TonalButtonSize::section)));
  return hint;
}

void Chip::paintContent(QPainter& painter, const QRectF& rect, const PressSurface::ContentStyle&) {
  const TextStyle style = labelStyle();
  painter.setFont(style.toFont());
  painter.setPen(style.color->toQColor());
  const QFontMetricsF metrics(painter.font());
  double textWidth = rect.width();
  if (isDeletable()) textWidth -= kChip.spacing + kChip.crossSize;
  const QString shown = metrics.elidedText(_label, Qt::ElideRight, textWidth);
  const double y = rect.center().y() - metrics.height() / 2 + metrics.ascent();
  painter.drawText(QPointF(rect.left(), y), shown);
  if (isDeletable()) {
    const QRectF cross(rect.left() + textWidth + kChip.spacing, rect.center().y() - kChip.crossSize / 2,
                       kChip.crossSize, kChip.crossSize);
    paintGlyphAt(painter, *crossGlyph(), cross.center(), colorScheme().onSurfaceVariant, kChip.crossSize, 0);
  }
}

// ---- TonalChip ----

TonalChip::TonalChip(const QString& label, QWidget* parent) : PressSurface(parent), _label(label) {
  setPressLook(PressLook::ink);
  setSide(std::nullopt);
  setShape(CornerRadii::circular(kTonal.radius));
  setPadding(QMarginsF());
  setMinSize(QSizeF(0, 0));
  setTracksHover(false);
  setHoverHighlight(true);
  setTightChild(true);
  setClipChild(false);
  setAccessibleName(label);
  refreshFromScopes();
}

void TonalChip::setLabel(const QString& label) {
  _label = label;
  setAccessibleName(label);
  contentChanged();
}
void TonalChip::setColors(Color fill, Color foreground) {
  _fill = fill;
  _foreground = foreground;
  setColor(fill);
  setOverlayColor(foreground);
  setForegroundColor(foreground);
  update();
}
void TonalChip::setOnTap(std::function<void()> onTap) { setOnPressed(std::move(onTap)); }

void TonalChip::refreshFromScopes() {
  _textScale = MeasureScope::textScaleOf(scopeWatcher());
  contentChanged();
}

TextStyle TonalChip::labelStyle() const {
  TextStyle style = scaled(resolveAppTextStyle(AppTextStyle::caption1, Theme::of(scopeWatcher()), true), _textScale);
  style.color = _foreground;
  return style;
}

double TonalChip::labelTop(double height) const {
  const TextStyle style = labelStyle();
  const QFontMetricsF metrics(style.toFont());
  // The style's size before the text scale, scaled by it: the capitals are 0.7 of that.
  const double cap = style.fontSize * kTonal.capRatio;
  return capCenteredTop(height, cap, metrics.ascent());
}

QSizeF TonalChip::contentSize(const BoxConstraints& constraints) const {
  const QFont font = labelStyle().toFont();
  const QFontMetricsF metrics(font);
  return constraints.constrain(QSizeF(std::ceil(cachedTextAdvance(font, _label)) + kTonal.padding.left() +
                                          kTonal.padding.right(),
                                      std::ceil(metrics.height()) + kTonal.padding.top() + kTonal.padding.bottom()));
}

void TonalChip::paintContent(QPainter& painter, const QRectF& rect, const PressSurface::ContentStyle&) {
  const TextStyle style = labelStyle();
  painter.setFont(style.toFont());
  painter.setPen(style.color->toQColor());
  const QFontMetricsF metrics(painter.font());
  const QRectF inner = rect.marginsRemoved(kTonal.padding);
  const QString shown = metrics.elidedText(_label, Qt::ElideRight, inner.width() + 1);
  painter.drawText(QPointF(inner.left(), inner.top() + labelTop(inner.height()) + metrics.ascent()), shown);
}

// ---- MetaChip ----

MetaChip::MetaChip(const QString& label, QWidget* parent)
    : QWidget(parent), _label(label), _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        _fill = _theme->colorScheme().surfaceForLevel(nestedSurfaceLevelOf(*_watcher));
        updateGeometry();
        update();
      })) {
  _watcher->refreshNow();
  setAccessibleName(label);
}

void MetaChip::setLabel(const QString& label) {
  _label = label;
  setAccessibleName(label);
  updateGeometry();
  update();
}

TextStyle MetaChip::labelStyle() const {
  TextStyle style = resolveAppTextStyle(AppTextStyle::caption2, *_theme, true);
  style.color = _theme->colorScheme().onSurfaceVariant;
  return style;
}

QSize MetaChip::sizeHint() const {
  const QFontMetricsF metrics(labelStyle().toFont());
  return QSize(int(std::ceil(metrics.horizontalAdvance(_label) + kMeta.padding.left() + kMeta.padding.right())),
               int(std::ceil(metrics.height() + kMeta.padding.top() + kMeta.padding.bottom())));
}

void MetaChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(roundedSuperellipsePath(QRectF(rect()), kMeta.radius), _fill.toQColor());
  const TextStyle style = labelStyle();
  painter.setFont(style.toFont());
  painter.setPen(style.color->toQColor());
  const QRectF inner = QRectF(rect()).marginsRemoved(kMeta.padding);
  painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(painter.font()).elidedText(_label, Qt::ElideRight, inner.width() + 1));
}

}  // namespace brisel
