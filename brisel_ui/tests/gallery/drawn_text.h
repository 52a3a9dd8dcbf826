#pragma once

// What a window draws as text, caught on its way to the paint engine: each run of text with
// the widget that drew it, where it lies and how much of it the widget lets show.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <vector>

class QWidget;

namespace brisel::test {

struct DrawnText {
  QString text;
  QFont font;
  QPointer<QWidget> widget;  // the widget whose paint drew it
  QRectF rect;               // the run's line box, in the window
  QRectF shown;              // the part of the widget (and of the painter's clip) it is drawn in
  QColor pen;                // the colour the painter drew it in
};

// Draws `window` as it stands and returns every run of text it drew.
std::vector<DrawnText> recordDrawnText(QWidget& window);

// Most of the run's line shows (it is not scrolled out of its view).
bool isShown(const DrawnText& text);

// The run's text is wider or taller than the room it is shown in, so part of it is cut away.
bool isCut(const DrawnText& text);

// Large text as contrast rules count it: 24 px, or 18.66 px when bold.
bool isLargeText(const QFont& font);

// The contrast of the text pixels inside `rect` of `image` against the pixels behind them: the
// commonest colour of the rect is the background, the pixel furthest from it is the text's
// colour. 1 when the rect holds no text pixels.
double textContrast(const QImage& image, const QRectF& rect);

// WCAG relative luminance and contrast ratio.
double relativeLuminance(QRgb color);
double contrastRatio(QRgb a, QRgb b);

// The widget, its class and its ancestors' classes up to the window, for failure messages.
QString describeWidget(const QWidget* widget);

}  // namespace brisel::test
