#pragma once

// A shown window under the panel theme of the default brand, for the kit's tests.

#include <QTest>
#include <QWidget>

#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard::xbtest {

struct PanelWindow {
  explicit PanelWindow(QSize size = {500, 400}, brisel::Brightness brightness = brisel::Brightness::light) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brightness}));
    page = new QWidget;
    theme = new XbBrandTheme(kXbDefaultBrand, page, &window);
    window.resize(size);
    theme->setGeometry(window.rect());
    window.show();
  }
  QWidget window;
  QWidget* page;
  XbBrandTheme* theme;
};

// A press and a release at `at` in `window`, delivered to the widget the window system would
// pick there (the deepest one that takes mouse events), in its own coordinates.
inline QWidget* clickAt(QWidget& window, QPoint at, bool release = true) {
  QWidget* target = window.childAt(at);
  if (!target) target = &window;
  const QPoint local = target->mapFrom(&window, at);
  QTest::mousePress(target, Qt::LeftButton, {}, local);
  if (release) QTest::mouseRelease(target, Qt::LeftButton, {}, local);
  return target;
}

}  // namespace korvel::xboard::xbtest
