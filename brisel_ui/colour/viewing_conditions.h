#pragma once

#include <array>

namespace brisel {

// The one set of viewing conditions under which every colour is measured: average surround,
// background L* 50, D65 white, illuminant not discounted.
struct ViewingConditions {
  double n;
  double aw;
  double nbb;
  double ncb;
  double c;
  double nc;
  std::array<double, 3> rgbD;
  double fl;
  double z;

  static const ViewingConditions& sRgb();
};

}  // namespace brisel
