#include "brisel_ui/colour/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "brisel_ui/colour/hct_tables.h"
#include "brisel_ui/colour/viewing_conditions.h"

namespace brisel {

namespace {


double signOf(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }

struct HueChroma {
  double hue;
  double chroma;
};

// CAM16 forward model, hue and chroma only.
HueChroma measureHueChroma(Argb argb) {
  const ViewingConditions& vc = ViewingConditions::sRgb();
  const Vec3 cone = multiply(kConeFromXyz, xyzFromArgb(argb));
  double adapted[3];
  for (int i = 0; i < 3; ++i) {
    const double discounted = vc.rgbD[i] * cone[i];
    const double f = std::pow(vc.fl * std::abs(discounted) / 100.0, 0.42);
    adapted[i] = signOf(discounted) * 400.0 * f / (f + 27.13);
  }
  const double a = (11.0 * adapted[0] - 12.0 * adapted[1] + adapted[2]) / 11.0;
  const double b = (adapted[0] + adapted[1] - 2.0 * adapted[2]) / 9.0;
  const double u = (20.0 * adapted[0] + 20.0 * adapted[1] + 21.0 * adapted[2]) / 20.0;
  const double p2 = (40.0 * adapted[0] + 20.0 * adapted[1] + adapted[2]) / 20.0;

  double hue = std::atan2(b, a) * 180.0 / std::numbers::pi;
  if (hue < 0) hue += 360.0;
  else if (hue >= 360.0) hue -= 360.0;

  const double j = 100.0 * std::pow(p2 * vc.nbb / vc.aw, vc.c * vc.z);
  const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
  const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
  const double t = (50000.0 / 13.0) * eHue * vc.nc * vc.ncb * std::sqrt(a * a + b * b) / (u + 0.305);
  const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  return {hue, alpha * std::sqrt(j / 100.0)};
}

// ---- solver ----

double adaptComponent(double x) {
  const double f = std::pow(std::abs(x), 0.42);
  return signOf(x) * 400.0 * f / (f + 27.13);
}

double unadaptComponent(double adapted) {
  const double magnitude = std::abs(adapted);
  const double base = std::max(0.0, 27.13 * magnitude / (400.0 - magnitude));
  return signOf(adapted) * std::pow(base, 1.0 / 0.42);
}

// Hue in radians of a linear RGB triple.
double hueOfLinear(const Vec3& linear) {
  const Vec3 scaled = multiply(kScaledDiscountFromLinearRgb, linear);
  const double r = adaptComponent(scaled[0]);
  const double g = adaptComponent(scaled[1]);
  const double b = adaptComponent(scaled[2]);
  const double a = (11.0 * r - 12.0 * g + b) / 11.0;
  const double bb = (r + g - 2.0 * b) / 9.0;
  return std::atan2(bb, a);
}

bool inCyclicOrder(double a, double b, double c) {
  return normalizeRadians(b - a) < normalizeRadians(c - a);
}

// Newton's method on CAM16 lightness; 0 when no exact solution exists.
Argb findByLightness(double hueRadians, double chroma, double y) {
  const ViewingConditions& vc = ViewingConditions::sRgb();
  double j = std::sqrt(y) * 11.0;
  const double tInner = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
  const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double hSin = std::sin(hueRadians);
  const double hCos = std::cos(hueRadians);
  for (int step = 0; step < 5; ++step) {
    const double jn = j / 100.0;
    const double alpha = (chroma == 0 || j == 0) ? 0.0 : chroma / std::sqrt(jn);
    const double t = std::pow(alpha * tInner, 1.0 / 0.9);
    const double ac = vc.aw * std::pow(jn, 1.0 / vc.c / vc.z);
    const double p2 = ac / vc.nbb;
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
    const Vec3 linear = multiply(kLinearRgbFromScaledDiscount,
                                 Vec3{unadaptComponent(rA), unadaptComponent(gA), unadaptComponent(bA)});
    if (linear[0] < 0 || linear[1] < 0 || linear[2] < 0) return 0;
    const double fnj = kYFromLinearRgb[0] * linear[0] + kYFromLinearRgb[1] * linear[1] + kYFromLinearRgb[2] * linear[2];
    if (fnj <= 0) return 0;
    if (step == 4 || std::abs(fnj - y) < 0.002) {
      if (linear[0] > 100.01 || linear[1] > 100.01 || linear[2] > 100.01) return 0;
      return argbFromLinear(linear);
    }
    j = j - (fnj - y) * j / (2.0 * fnj);
  }
  return 0;
}

// Where cube edge n (of 12) crosses the plane of luminance y; false when it does not.
bool edgePoint(double y, int n, Vec3& out) {
  const double kR = kYFromLinearRgb[0];
  const double kG = kYFromLinearRgb[1];
  const double kB = kYFromLinearRgb[2];
  const double cA = n % 4 <= 1 ? 0.0 : 100.0;
  const double cB = n % 2 == 0 ? 0.0 : 100.0;
  double computed;
  if (n < 4) {
    computed = (y - cA * kG - cB * kB) / kR;
    out = {computed, cA, cB};
  } else if (n < 8) {
    computed = (y - cB * kR - cA * kB) / kG;
    out = {cB, computed, cA};
  } else {
    computed = (y - cA * kR - cB * kG) / kB;
    out = {cA, cB, computed};
  }
  return computed >= 0.0 && computed <= 100.0;
}

Vec3 pointTowards(const Vec3& source, double coordinate, const Vec3& target, int axis) {
  const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
  return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
          source[2] + (target[2] - source[2]) * t};
}

// Where the plane of luminance y crosses the cube's edges, with their hues: the same for
// every hue of one tone, so the last plane's crossings are kept (per thread: the solver is
// pure and may run on a worker).
struct EdgeCrossings {
  double y = -1.0;
  int count = 0;
  std::array<Vec3, 12> points{};
  std::array<double, 12> hues{};
};

const EdgeCrossings& edgeCrossings(double y) {
  thread_local EdgeCrossings last;
  if (last.y == y) return last;
  last.y = y;
  last.count = 0;
  for (int n = 0; n < 12; ++n) {
    Vec3 point;
    if (!edgePoint(y, n, point)) continue;
    last.points[std::size_t(last.count)] = point;
    last.hues[std::size_t(last.count)] = hueOfLinear(point);
    ++last.count;
  }
  return last;
}

// The most chromatic colour of the hue on the plane of luminance y, in linear RGB.
Vec3 searchGamutEdge(double y, double targetHue) {
  Vec3 left{};
  Vec3 right{};
  double leftHue = 0;
  double rightHue = 0;
  bool initialized = false;
  bool uncut = true;
  const EdgeCrossings& crossings = edgeCrossings(y);
  for (int i = 0; i < crossings.count; ++i) {
    const Vec3& mid = crossings.points[std::size_t(i)];
    const double midHue = crossings.hues[std::size_t(i)];
    if (!initialized) {
      left = right = mid;
      leftHue = rightHue = midHue;
      initialized = true;
      continue;
    }
    if (uncut || inCyclicOrder(leftHue, midHue, rightHue)) {
      uncut = false;
      if (inCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rightHue = midHue;
      } else {
        left = mid;
        leftHue = midHue;
      }
    }
  }

  const auto& boundaries = componentBoundaries();
  for (int axis = 0; axis < 3; ++axis) {
    if (left[axis] == right[axis]) continue;
    int lPlane;
    int rPlane;
    if (left[axis] < right[axis]) {
      lPlane = int(std::floor(delinearizeUnrounded(left[axis]) - 0.5));
      rPlane = int(std::ceil(delinearizeUnrounded(right[axis]) - 0.5));
    } else {
      lPlane = int(std::ceil(delinearizeUnrounded(left[axis]) - 0.5));
      rPlane = int(std::floor(delinearizeUnrounded(right[axis]) - 0.5));
    }
    for (int i = 0; i < 8; ++i) {
      if (std::abs(rPlane - lPlane) <= 1) break;
      const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
      const Vec3 mid = pointTowards(left, boundaries[std::size_t(mPlane)], right, axis);
      const double midHue = hueOfLinear(mid);
      if (inCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rPlane = mPlane;
      } else {
        left = mid;
        leftHue = midHue;
        lPlane = mPlane;
      }
    }
  }
  return {(left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0, (left[2] + right[2]) / 2.0};
}

}  // namespace

Hct Hct::fromInt(Argb argb) {
  const HueChroma hc = measureHueChroma(argb);
  return Hct(argb, hc.hue, hc.chroma, toneFromArgb(argb));
}

Hct Hct::from(double hue, double chroma, double tone) { return fromInt(solveHctToArgb(hue, chroma, tone)); }

Argb solveHctToArgb(double hue, double chroma, double tone) {
  if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) return greyFromTone(tone);
  hue = normalizeDegrees(hue);
  const double hueRadians = hue / 180.0 * std::numbers::pi;
  const double y = yFromTone(tone);
  if (const Argb exact = findByLightness(hueRadians, chroma, y); exact != 0) return exact;
  return argbFromLinear(searchGamutEdge(y, hueRadians));
}

}  // namespace brisel
