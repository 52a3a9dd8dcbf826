#pragma once

// Screenshots of widgets: drawn offscreen to an image and compared with a reference PNG
// within a tolerance that absorbs anti-aliasing and font hinting, not a moved shape.

#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

namespace brisel::screenshot {

// Shows the widget off-screen at `size`, delivers the refreshes that showing it scheduled,
// and draws it.
QImage renderWidget(QWidget& widget, QSize size, qreal devicePixelRatio = 1);

struct Tolerance {
  // A pixel counts as changed when a channel moves by more than this: above the noise of
  // anti-aliased edges and glyph hinting, below the step between neighbouring surface tones.
  int changedChannel = 12;
  // Limits on the mean channel difference (0 … 255) and on the share of changed pixels.
  double meanChannelDelta = 0.5;
  double changedShare = 0.002;
};

struct Difference {
  bool sizeDiffers = false;
  double meanChannelDelta = 0;
  double changedShare = 0;
};

Difference compare(const QImage& actual, const QImage& expected, int changedChannel = Tolerance{}.changedChannel);
bool isWithin(const Difference& difference, const Tolerance& tolerance);

struct Verdict {
  bool matches = false;
  // Why not, and where the image that did not match was saved.
  QString message;
};

// Compares with the PNG at `referencePath`; on a mismatch saves `actual` in the temporary
// folder under the reference's name with "_actual" added, so it can be looked at.
Verdict checkAgainstReference(const QImage& actual, const QString& referencePath, const Tolerance& tolerance = {});

// Before the application object: a run that only answers --help or draws pictures (--render)
// needs no display, so without one it runs on the offscreen platform rather than abort trying to
// reach a display server.
void useOffscreenWithoutDisplay(int argc, char** argv);

// Writes a PNG in full or not at all.
bool writePng(const QImage& image, const QString& path, QString* error = nullptr);

}  // namespace brisel::screenshot
