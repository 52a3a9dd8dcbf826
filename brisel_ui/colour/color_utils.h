#pragma once

// Conversions between 32-bit ARGB, linear RGB (0..100), CIE XYZ, L*a*b* and tone (L*).

#include <array>
#include <cstdint>

namespace brisel {

// A colour as alpha in bits 24-31, then red, green and blue, 8 bits each.
using Argb = std::uint32_t;

using Vec3 = std::array<double, 3>;

constexpr int alphaOf(Argb argb) { return int((argb >> 24) & 0xFF); }
constexpr int redOf(Argb argb) { return int((argb >> 16) & 0xFF); }
constexpr int greenOf(Argb argb) { return int((argb >> 8) & 0xFF); }
constexpr int blueOf(Argb argb) { return int(argb & 0xFF); }
constexpr Argb argbFromRgb(int red, int green, int blue) {
  return 0xFF000000u | (Argb(red & 0xFF) << 16) | (Argb(green & 0xFF) << 8) | Argb(blue & 0xFF);
}

// Encoded component 0..255 to linear 0..100.
double linearize(double encoded);
// Linear 0..100 to the encoded component, rounded half away from zero and clamped to 0..255.
int delinearize(double linear);
// The encoded value before rounding: the refinement steps of the solver work on it.
double delinearizeUnrounded(double linear);

Argb argbFromLinear(double red, double green, double blue);
Argb argbFromLinear(const Vec3& linear);
Vec3 xyzFromArgb(Argb argb);
Vec3 labFromArgb(Argb argb);

double yFromTone(double tone);
double toneFromY(double y);
double toneFromArgb(Argb argb);
Argb greyFromTone(double tone);

// x modulo 360 in [0, 360).
double normalizeDegrees(double degrees);
// (x + 8π) modulo 2π in [0, 2π).
double normalizeRadians(double radians);

// The 255 linear values at which rounding switches from encoded value i to i + 1.
const std::array<double, 255>& componentBoundaries();

// The relative luminance of the colour's red, green and blue as contrast rules define it, 0 … 1.
double relativeLuminance(Argb argb);

}  // namespace brisel
