#include "brisel_ui/colour/viewing_conditions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "brisel_ui/colour/color_utils.h"
#include "brisel_ui/colour/hct_tables.h"

namespace brisel {

namespace {

ViewingConditions makeSrgb() {
  const double backgroundY = yFromTone(50.0);
  const double adaptingLuminance = (200.0 / std::numbers::pi) * backgroundY / 100.0;
  const double surroundFactor = 1.0;  // average surround
  const double c = 0.69;

  const Vec3 white = multiply(kConeFromXyz, kWhitePointD65);

  double d = surroundFactor * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
  d = std::clamp(d, 0.0, 1.0);

  ViewingConditions vc{};
  for (int i = 0; i < 3; ++i) vc.rgbD[i] = d * (100.0 / white[i]) + 1.0 - d;

  const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
  const double k4 = k * k * k * k;
  const double k4f = 1.0 - k4;
  vc.fl = k4 * adaptingLuminance + 0.1 * k4f * k4f * std::cbrt(5.0 * adaptingLuminance);
  vc.n = backgroundY / kWhitePointD65[1];
  vc.z = 1.48 + std::sqrt(vc.n);
  vc.nbb = 0.725 / std::pow(vc.n, 0.2);
  vc.ncb = vc.nbb;
  vc.c = c;
  vc.nc = surroundFactor;

  std::array<double, 3> adapted{};
  for (int i = 0; i < 3; ++i) {
    const double f = std::pow(vc.fl * vc.rgbD[i] * white[i] / 100.0, 0.42);
    adapted[i] = 400.0 * f / (f + 27.13);
  }
  vc.aw = (40.0 * adapted[0] + 20.0 * adapted[1] + adapted[2]) / 20.0 * vc.nbb;
  return vc;
}

}  // namespace

const ViewingConditions& ViewingConditions::sRgb() {
  static const ViewingConditions instance = makeSrgb();
  return instance;
}

}  // namespace brisel
