#include "brisel_ui/colour/color_utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "brisel_ui/colour/hct_tables.h"

namespace brisel {

namespace {

double labF(double t) {
  if (t > kLabEpsilon) return std::pow(t, 1.0 / 3.0);
  return (kLabKappa * t + 16) / 116;
}

double modulo(double x, double divisor) {
  double r = std::fmod(x, divisor);
  return r < 0 ? r + divisor : r;
}

}  // namespace

double linearize(double encoded) {
  const double v = encoded / 255.0;
  if (v <= 0.040449936) return v / 12.92 * 100.0;
  return std::pow((v + 0.055) / 1.055, 2.4) * 100.0;
}

double delinearizeUnrounded(double linear) {
  const double v = linear / 100.0;
  const double s = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
  return s * 255.0;
}

int delinearize(double linear) {
  return std::clamp(int(std::round(delinearizeUnrounded(linear))), 0, 255);
}

Argb argbFromLinear(double red, double green, double blue) {
  return argbFromRgb(delinearize(red), delinearize(green), delinearize(blue));
}

Argb argbFromLinear(const Vec3& linear) { return argbFromLinear(linear[0], linear[1], linear[2]); }

namespace {

// linearize of every encoded component, so that measuring a colour takes no powers.
const std::array<double, 256>& linearComponents() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> out{};
    for (int i = 0; i < 256; ++i) out[std::size_t(i)] = linearize(i);
    return out;
  }();
  return table;
}

}  // namespace

Vec3 xyzFromArgb(Argb argb) {
  const auto& linear = linearComponents();
  const Vec3 rgb{linear[std::size_t(redOf(argb))], linear[std::size_t(greenOf(argb))],
                 linear[std::size_t(blueOf(argb))]};
  return multiply(kXyzFromLinearRgb, rgb);
}

Vec3 labFromArgb(Argb argb) {
  const Vec3 xyz = xyzFromArgb(argb);
  const double fx = labF(xyz[0] / kWhitePointD65[0]);
  const double fy = labF(xyz[1] / kWhitePointD65[1]);
  const double fz = labF(xyz[2] / kWhitePointD65[2]);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double yFromTone(double tone) {
  const double ft = (tone + 16.0) / 116.0;
  const double ft3 = ft * ft * ft;
  if (ft3 > kLabEpsilon) return 100.0 * ft3;
  return 100.0 * (116.0 * ft - 16.0) / kLabKappa;
}

double toneFromY(double y) { return 116.0 * labF(y / 100.0) - 16.0; }

double toneFromArgb(Argb argb) { return toneFromY(xyzFromArgb(argb)[1]); }

Argb greyFromTone(double tone) {
  const int v = delinearize(yFromTone(tone));
  return argbFromRgb(v, v, v);
}

double normalizeDegrees(double degrees) { return modulo(degrees, 360.0); }

double normalizeRadians(double radians) { return modulo(radians + 8 * std::numbers::pi, 2 * std::numbers::pi); }

const std::array<double, 255>& componentBoundaries() {
  static const std::array<double, 255> table = [] {
    std::array<double, 255> out{};
    for (int i = 0; i < 255; ++i) out[i] = linearize(i + 0.5);
    return out;
  }();
  return table;
}

double relativeLuminance(Argb argb) {
  return (0.2126 * linearize(redOf(argb)) + 0.7152 * linearize(greenOf(argb)) + 0.0722 * linearize(blueOf(argb))) / 100.0;
}

}  // namespace brisel
