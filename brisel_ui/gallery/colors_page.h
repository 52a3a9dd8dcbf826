#pragma once

#include <QWidget>

#include "brisel_ui/theme/theme_data.h"

namespace brisel::gallery {

// The colours of the light and the dark theme side by side: the surface levels and the
// colour roles, each role with its text colour on it.
class ColorsPage : public QWidget {
 public:
  ColorsPage(ThemeDataPtr light, ThemeDataPtr dark, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintScheme(QPainter& painter, const QRectF& area, const ThemeData& theme, const QString& title) const;

  ThemeDataPtr _light;
  ThemeDataPtr _dark;
};

}  // namespace brisel::gallery
