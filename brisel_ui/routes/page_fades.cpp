#include "brisel_ui/routes/page_fades.h"

#include <algorithm>

#include "brisel_ui/motion/curves.h"

namespace brisel {

namespace {
constexpr double kHiddenShare = 0.3;

double fadeInOpacity(double t) {
  return t < kHiddenShare ? 0 : curves::kDecelerate.transform((t - kHiddenShare) / (1 - kHiddenShare));
}
double scaleIn(double t) {
  return t < kHiddenShare ? 0.92 : 0.92 + 0.08 * curves::kDecelerate.transform((t - kHiddenShare) / (1 - kHiddenShare));
}
double fadeOutOpacity(double t) { return t < kHiddenShare ? 1 - curves::kAccelerate.transform(t / kHiddenShare) : 0; }
}  // namespace

FadeLook fadeThroughLook(double primary, double secondary) {
  primary = std::clamp(primary, 0.0, 1.0);
  secondary = std::clamp(secondary, 0.0, 1.0);
  return {fadeInOpacity(primary) * fadeOutOpacity(secondary), scaleIn(primary)};
}

FadeLook fadeBoxLook(double primary, double secondary) {
  primary = std::clamp(primary, 0.0, 1.0);
  secondary = std::clamp(secondary, 0.0, 1.0);
  return {curves::kEaseOut.transform(primary) * curves::kEaseIn.transform(1 - secondary), 1};
}

FadeLook fadeScaleLook(double primary, double secondary) {
  primary = std::clamp(primary, 0.0, 1.0);
  secondary = std::clamp(secondary, 0.0, 1.0);
  const double in = curves::kEaseInBack.transform(primary);
  const double out = curves::kEaseOutBack.transform(1 - secondary);
  const double a = in * out;
  return {std::clamp(a, 0.0, 1.0), 0.4 + 0.6 * a};
}

FadeSlide fadeSlideEnter(double t, double distance) {
  t = std::clamp(t, 0.0, 1.0);
  return {std::min(t / 0.25, 1.0), distance * (1 - curves::kEmphasizedDecelerate.transform(t))};
}

}  // namespace brisel
