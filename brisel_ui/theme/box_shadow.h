#pragma once

#include <QPointF>
#include <vector>

#include "brisel_ui/colour/color.h"

namespace brisel {

// A blurred copy of a shape, moved and grown, drawn around it.
struct BoxShadow {
  Color color;
  QPointF offset;
  double blurRadius = 0;
  double spreadRadius = 0;

  // The Gaussian sigma of `blurRadius`, 0 for a sharp shadow.
  double sigma() const { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }
  // How far it may reach outside the shape.
  double extent() const;

  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

using BoxShadows = std::vector<BoxShadow>;

// The largest reach of any of them; 0 for none.
double shadowsExtent(const BoxShadows& shadows);

}  // namespace brisel
