#pragma once

// A text as a QR code: black modules on a white rounded square with a 4-module quiet zone,
// square and at most the largest width, whatever the theme (readers need dark on light). A
// text too long for any code is shown as itself instead, centred and selectable. The view
// encodes again only when its text changes; its accessible name is the text.

#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <memory>

#include "brisel_ui/colour/color.h"

class QPainter;

namespace brisel {
class SelectableText;
}

namespace korvel::screens {

class QrMatrix;

struct QrCodeViewStyle {
  double cornerRadius = 16;
  int quietZoneModules = 4;
  brisel::Color background{0xffffffff};
  brisel::Color foreground{0xff000000};
};

namespace detail {

// The dark modules of a size × size code as one path, in a canvas whose module is `module`
// wide, `quietZone` modules in from its edges: each run of dark modules along a row is one
// rectangle (the same area as a square per module, in far fewer elements to fill).
template <class IsDark>
QPainterPath qrModulesPath(int size, double module, int quietZone, IsDark isDark) {
  QPainterPath path;
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size;) {
      if (!isDark(r, c)) {
        ++c;
        continue;
      }
      int end = c + 1;
      while (end < size && isDark(r, end)) ++end;
      path.addRect((c + quietZone) * module, (r + quietZone) * module, (end - c) * module, module);
      c = end;
    }
  return path;
}

// Paints a matrix into a square canvas: module m = side / (size + 2 × quiet zone), the dark
// modules one path, filled once. Keeps the path of the matrix object it holds.
class QrPainter {
 public:
  explicit QrPainter(const QrCodeViewStyle& style) : _style(style) {}

  // Holds `matrix`; true when it is another object than the one held, that is, when the
  // canvas needs painting again.
  bool setMatrix(std::shared_ptr<const QrMatrix> matrix);
  const std::shared_ptr<const QrMatrix>& matrix() const { return _matrix; }
  // The modules only: the canvas's background is the caller's.
  void paint(QPainter& painter, const QRectF& canvas);

 private:
  const QrCodeViewStyle& _style;
  std::shared_ptr<const QrMatrix> _matrix;
  QPainterPath _path;
  double _pathModule = 0;
};

}  // namespace detail

class QrCodeView : public QWidget {
 public:
  static const QrCodeViewStyle& defaultStyle();

  explicit QrCodeView(QString text = {}, double maxWidth = 240, QWidget* parent = nullptr);
  ~QrCodeView() override;

  void setText(const QString& text);
  const QString& text() const { return _text; }
  void setMaxWidth(double maxWidth);
  double maxWidth() const { return _maxWidth; }

  // The code shown; null while the text, too long for a code, is shown as text.
  const std::shared_ptr<const QrMatrix>& matrix() const { return _matrix; }
  // Where the white square lies; empty without a code.
  QRectF codeRect() const;
  // The text shown in place of a code; null until a text did not fit.
  brisel::SelectableText* fallbackText() const { return _fallback; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void encodeText();
  void placeFallback();

  QString _text;
  double _maxWidth;
  std::shared_ptr<const QrMatrix> _matrix;
  detail::QrPainter _painter;
  brisel::SelectableText* _fallback = nullptr;
};

}  // namespace korvel::screens
