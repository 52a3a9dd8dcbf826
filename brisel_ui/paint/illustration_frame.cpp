#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/interpolation.h"
#include "brisel_ui/paint/illustration_paint.h"

namespace brisel::illustration {

namespace {

double I(double t, double a, double z, const Curve& curve = curves::kLinear) {
  return curve.transform(std::clamp((t - a) / (z - a), 0.0, 1.0));
}

const ElasticOutCurve kElastic06(0.6);
const ElasticOutCurve kElastic05(0.5);

}  // namespace

Frame frameAt(Entrance entrance, double t, int n) {
  Frame f;
  const Curve& back = curves::kEaseOutBack;
  const Curve& inOut = curves::kEaseInOutCubic;
  switch (entrance) {
    case Entrance::spin: {
      const double a = I(t, 0, 0.65, back);
      f.shapeScale = lerp(0.6, 1, a);
      f.shapeRotation = (1 - a) * (-M_PI / 3);
      f.glyphOpacity = I(t, 0.1, 0.3);
      f.glyphFill = I(t, 0.2, 0.6, inOut);
      f.glyphScale = lerp(0.5, 1, I(t, 0.1, 0.55, back)) + 0.08 * std::sin(M_PI * I(t, 0.55, 0.85));
      break;
    }
    case Entrance::morph: {
      const double b = I(t, 0.05, 0.65, inOut);
      const double a = I(t, 0.2, 0.6, back);
      f.morph = b;
      f.shapeScale = lerp(0.5, 1, I(t, 0.05, 0.55, back));
      f.shapeRotation = (1 - b) * M_PI / 2;
      f.glyphOpacity = I(t, 0.2, 0.35);
      f.glyphFill = I(t, 0.3, 0.7, inOut);
      f.glyphOffset = (1 - a) * 0.14;
      f.glyphScale = lerp(0.8, 1, a);
      break;
    }
    case Entrance::orbit:
      f.shapeScale = lerp(0.3, 1, I(t, 0, 0.6, kElastic06));
      f.glyphOpacity = I(t, 0.15, 0.25);
      f.glyphFill = I(t, 0.3, 0.7, inOut);
      f.glyphScale = I(t, 0.15, 0.7, kElastic05);
      break;
  }
  for (int i = 0; i < n; ++i) {
    AccentFrame a;
    switch (entrance) {
      case Entrance::spin: {
        const double s = 0.4 + 0.08 * i;
        a.scale = I(t, s, s + 0.35, back);
        a.radial = lerp(0.7, 1, a.scale);
        a.rotationOffset = (1 - a.scale) * (-M_PI / 4);
        break;
      }
      case Entrance::morph: {
        const double s = 0.45 + 0.07 * (n - i - 1);
        a.scale = I(t, s, s + 0.3, back);
        a.rotationOffset = (1 - a.scale) * (-M_PI / 2);
        break;
      }
      case Entrance::orbit: {
        const double s = 0.3 + 0.1 * i;
        a.scale = I(t, s, s + 0.3, back);
        const double d = I(t, s, s + 0.4, curves::kEaseOutCubic);
        a.radial = lerp(0.55, 1, d);
        a.angleOffset = -0.7 * M_PI * (1 - d);
        a.rotationOffset = (1 - d) * (-M_PI / 2);
        break;
      }
    }
    f.accents.push_back(a);
  }
  return f;
}

}  // namespace brisel::illustration
