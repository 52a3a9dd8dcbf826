#pragma once

#include <QPointF>
#include <vector>

#include "brisel_ui/theme/color.h"

namespace brisel {

// A shadow cast by a shape: its colour, offset and blur radius (the spread of box shadows is
// kept for equality; the shapes that use it here do not draw it).
struct BoxShadow {
  Color color;
  QPointF offset;
  double blurRadius = 0;
  double spreadRadius = 0;
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

using BoxShadows = std::vector<BoxShadow>;

}  // namespace brisel
