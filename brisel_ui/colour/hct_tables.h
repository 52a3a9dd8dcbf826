#pragma once

// Constant tables of the colour science, shared by the conversions and the solver.

#include <array>

#include "brisel_ui/colour/color_utils.h"

namespace brisel {

using Mat3 = std::array<Vec3, 3>;

inline constexpr double kLabEpsilon = 216.0 / 24389.0;
inline constexpr double kLabKappa = 24389.0 / 27.0;

inline constexpr Vec3 kWhitePointD65{95.047, 100.0, 108.883};

inline constexpr Mat3 kXyzFromLinearRgb{{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};

inline constexpr Mat3 kConeFromXyz{{
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
}};

inline constexpr Mat3 kScaledDiscountFromLinearRgb{{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};

inline constexpr Mat3 kLinearRgbFromScaledDiscount{{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};

// Luminance weights of linear RGB: the Y row of the XYZ table.
inline constexpr Vec3 kYFromLinearRgb = kXyzFromLinearRgb[1];

constexpr Vec3 multiply(const Mat3& m, const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

}  // namespace brisel
