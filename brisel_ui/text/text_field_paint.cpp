#include "brisel_ui/text/text_field.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/text/text_field_support.h"
#include "brisel_ui/theme/theme_data.h"

namespace brisel {

namespace {

constexpr double kCounterGap = 16;

}  // namespace

void TextField::updateFades() {
  const bool empty = text().isEmpty();
  const auto fadeTo = [this](AnimationController& fade, double target, std::chrono::microseconds duration,
                             const Curve& curve) {
    if (fade.value() == target && !fade.isAnimating()) return;
    if (!isVisible()) return fade.setValue(target);
    fade.animateTo(target, motionDurationOf(duration), curve);
  };
  // The hint shows only while there is no text, the prefix and suffix only while there is.
  fadeTo(*_hintFade, empty ? 1 : 0, detail::kHintFade, curves::kLinear);
  fadeTo(*_affixFade, empty ? 0 : 1, detail::kBorderMotion, curves::kLegacy);
}

double TextField::hintOpacity() const { return _hintFade->value(); }
double TextField::affixOpacity() const { return _affixFade->value(); }

double TextField::errorLineOpacity() const { return _errorFade->value(); }

void TextField::updateErrorFade() {
  const std::optional<QString> error = _decoration ? _decoration->errorText : std::nullopt;
  const bool shown = error && !error->isEmpty();
  if (shown == _errorShown) return;
  _errorShown = shown;
  if (!shown || !isVisible()) {
    _errorFade->setValue(1);
    return;
  }
  _errorFade->setValue(0);
  _errorFade->animateTo(1, motionDurationOf(detail::kBorderMotion), curves::kLegacy);
}

InputBorder TextField::targetBorder() const {
  const InputDecoration d = withThemeDefaults(effectiveDecoration(), _theme);
  return resolveInputBorder(d, {.focused = isFocusedLook(), .hovering = _hovering}, *_scheme);
}

InputBorder TextField::shownBorder() const {
  if (!_borderTo) return targetBorder();
  if (!_borderFrom || !_borderMotion->isAnimating()) return *_borderTo;
  return lerpInputBorder(*_borderFrom, *_borderTo, _borderMotion->value());
}

void TextField::updateBorder() {
  if (!_scheme || !_decoration) return;
  const InputBorder target = targetBorder();
  // A field nobody sees shows its border at once; a new theme's colours fade in like any
  // other change of the border.
  const bool jump = !_borderTo || !isVisible();
  if (jump) {
    _borderFrom.reset();
    _borderTo = target;
    _borderMotion->setValue(1);
    return;
  }
  if (_borderTo == target) return;
  _borderFrom = shownBorder();
  _borderTo = target;
  _borderMotion->setValue(0);
  _borderMotion->animateTo(1, motionDurationOf(detail::kBorderMotion), curves::kLegacy);
}

void TextField::paintEvent(QPaintEvent*) {
  if (!_decoration || !_scheme) return;
  const ColorScheme& s = *_scheme;
  const Layout l = computeLayout();
  const InputDecoration d = withThemeDefaults(effectiveDecoration(), _theme);
  const bool enabled = d.enabled;
  const InputBorder border = shownBorder();
  const bool filled = d.filled.value_or(false);
  std::optional<Color> fill;
  std::optional<Color> hover;
  if (filled) {
    fill = d.fillColor.value_or(s.surfaceContainerHighest);
    if (_hovering && enabled) hover = d.hoverColor.value_or(s.onSurface.withOpacity(0.08));
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paintInputContainer(painter, l.box, border, fill, hover);

  const QColor inputColor = (enabled ? s.onSurfaceVariant : s.onSurface.withOpacity(0.38)).toQColor();
  const QFont font = input()->font();
  painter.setFont(font);
  painter.setPen(inputColor);
  // The hint shows while there is no text, the prefix and suffix once there is; each fades.
  if (const double hint = _hintFade->value(); hint > 0 && d.hintText && !d.hintText->isEmpty()) {
    // Where the editors start their text: the first line where theirs stands, the others at
    // their line pitch.
    painter.setOpacity(hint);
    const double pitch = QFontMetricsF(font).height();
    const double padding = std::floor(std::max(0.0, oneLineHeight() - pitch) / 2);
    const QStringList lines = hintLines(l.hint.width());
    for (int i = 0; i < int(lines.size()); ++i) {
      const QRectF line = i == 0 ? QRectF(l.hint.left(), l.hint.top(), l.hint.width(), oneLineHeight())
                                 : QRectF(l.hint.left(), l.hint.top() + padding + i * pitch, l.hint.width(), pitch);
      painter.drawText(line, Qt::AlignVCenter | (_alignment & Qt::AlignHorizontal_Mask), lines[i]);
    }
  }
  if (const double affix = _affixFade->value(); affix > 0) {
    painter.setOpacity(affix);
    if (d.prefixText) painter.drawText(l.prefixText, Qt::AlignVCenter | Qt::AlignLeading, *d.prefixText);
    if (d.suffixText) painter.drawText(l.suffixText, Qt::AlignVCenter | Qt::AlignTrailing, *d.suffixText);
  }
  painter.setOpacity(1);

  if (l.below.isEmpty()) return;
  const QFont footnote = detail::fontOf(_footnoteStyle, 1);
  painter.setFont(footnote);
  const QFontMetricsF metrics(footnote);
  QRectF errorRect = l.below;
  if (d.counterText && !d.counterText->isEmpty()) {
    const double cw = std::ceil(metrics.horizontalAdvance(*d.counterText));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF counterRect(rtl ? l.below.left() : l.below.right() - cw, l.below.top(), cw, l.below.height());
    painter.setPen(d.counterColor.value_or(enabled ? s.onSurfaceVariant : s.onSurface.withOpacity(0.38)).toQColor());
    painter.drawText(counterRect, Qt::AlignTop | Qt::AlignTrailing, *d.counterText);
    if (rtl)
      errorRect.setLeft(counterRect.right() + kCounterGap);
    else
      errorRect.setRight(counterRect.left() - kCounterGap);
  }
  if (d.errorText && !d.errorText->isEmpty()) {
    const double v = _errorFade->value();
    painter.setOpacity(v);
    painter.setPen(s.error.toQColor());
    painter.drawText(errorRect.translated(0, -(1 - v) * errorRect.height() / 4), Qt::AlignTop | Qt::AlignLeading,
                     metrics.elidedText(*d.errorText, Qt::ElideRight, errorRect.width()));
    painter.setOpacity(1);
  }
}

}  // namespace brisel
