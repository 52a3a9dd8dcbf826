#pragma once

// A Gaussian blur on the CPU (three box passes each way), for shadows of arbitrary outlines.

#include <QPainterPath>

#include "brisel_ui/theme/color.h"

class QImage;
class QPainter;

namespace brisel {

// Blurs a premultiplied ARGB image in place with a Gaussian of `sigma` pixels.
void blurImage(QImage& image, double sigma);

// `path` filled with `color` and blurred by the box-shadow blur of `blurRadius`, at the
// painter's resolution. A radius of 0 fills the path sharply.
void paintBlurredPath(QPainter& painter, const QPainterPath& path, Color color, double blurRadius);

}  // namespace brisel
