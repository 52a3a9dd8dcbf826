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

InputBorder TextField::targetBorder() const { return decorator().border(*_scheme); }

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
  QPainter painter(this);
  decorator().paint(
      painter, computeLayout(),
      {.border = shownBorder(), .hint = _hintFade->value(), .affix = _affixFade->value(), .error = _errorFade->value()},
      *_scheme);
}

}  // namespace brisel
