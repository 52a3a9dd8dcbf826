#pragma once

// The drawing of the empty-state illustrations: a soft blob in one of four shapes, a glyph
// and a few accents, entering with one of three motions over a 0 … 1 progress.

#include <QPainterPath>
#include <QPointF>
#include <vector>

#include "brisel_ui/colour/color.h"

class QPainter;

namespace brisel {
class RoundedPolygon;
struct Glyph;
}

namespace brisel::illustration {

enum class Entrance { spin, morph, orbit };
enum class AccentKind { dot, ring, tile, plus, dash, wave };

struct Accent {
  AccentKind kind;
  QPointF position;  // from the centre, in units of the illustration's size
  double size;       // in the same units
  double rotation;   // radians
};

// The eight accent sets and the four blob shapes (circle, 9- and 12-sided cookies, rounded
// square), built once.
const std::vector<std::vector<Accent>>& accentSets();
const std::vector<const RoundedPolygon*>& blobShapes();

struct AccentFrame {
  double scale = 0;  // X; the accent is drawn only above 0
  double radial = 1;
  double angleOffset = 0;
  double rotationOffset = 0;
};

struct Frame {
  double morph = 1;  // from the circle to the shape
  double shapeScale = 1;
  double shapeRotation = 0;
  double glyphOpacity = 1;
  double glyphFill = 1;
  double glyphOffset = 0;  // down, in units of the size
  double glyphScale = 1;
  std::vector<AccentFrame> accents;
};

// Where everything stands at progress `t` for `accentCount` accents.
Frame frameAt(Entrance entrance, double t, int accentCount);

// The whole illustration in a `side` × `side` square at the origin.
void paintIllustration(QPainter& painter, double side, int shapeIndex, const Glyph& glyph, Color color,
                       const std::vector<Accent>& accents, Entrance entrance, double t);

}  // namespace brisel::illustration
