#pragma once

// A ribbon across one top corner of the area it covers, with a short message on it, drawn over
// whatever lies below. It takes no input: presses and the wheel reach the content under it.

#include <QString>
#include <QWidget>

#include "brisel_ui/theme/text_style.h"

namespace brisel {

struct CornerRibbonStyle {
  // How far from the corner the ribbon's middle crosses each edge, and how thick it is.
  double cornerOffset = 40;
  double thickness = 12;
  Color color{0xa0b71c1c};
  Color shadowColor{0x7f000000};
  double shadowBlur = 6;
};

class CornerRibbon : public QWidget {
 public:
  // `textStyle` without a colour draws white.
  CornerRibbon(QString message, TextStyle textStyle, QWidget* parent = nullptr);

  void setMessage(const QString& message);
  const QString& message() const { return _message; }
  // The ribbon's band, in the widget's coordinates: the corner is the top end of the reading
  // direction (top right left to right, top left right to left).
  QPolygonF bandPolygon() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString _message;
  TextStyle _textStyle;
};

}  // namespace brisel
