#pragma once

class QImage;

namespace brisel {

// One picture of the shape library at work, without text: the preset shapes, two morph
// sequences and a row of continuous-corner rectangles, in the default light scheme's
// colours. The test data holds a reference rendering of it.
QImage renderShapeSheet();

}  // namespace brisel
