#include "brisel_ui/widgets/fade_boxes.h"

#include <QPainter>
#include <chrono>

#include "brisel_ui/motion/motion.h"
#include "brisel_ui/motion/page_fades.h"
#include "brisel_ui/widgets/fade_through.h"

namespace brisel {

namespace {

using namespace std::chrono_literals;

using Look = FadeLook (*)(double, double);

PageTransitionSwitcher::TransitionPainter painterOf(Look look) {
  return [look](QPainter& painter, const QPixmap& picture, const QRectF& area, double primary, double secondary) {
    const FadeLook l = look(primary, secondary);
    if (l.opacity <= 0 || picture.isNull()) return;
    painter.save();
    painter.setOpacity(l.opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, l.scale != 1);
    const QPointF center = area.center();
    painter.translate(center);
    painter.scale(l.scale, l.scale);
    painter.translate(-center);
    painter.drawPixmap(area, picture, QRectF(QPointF(0, 0), QSizeF(picture.size())));
    painter.restore();
  };
}

}  // namespace

PageTransitionSwitcher* makeFadeThroughBox(QWidget* child, QWidget* parent) {
  return new PageTransitionSwitcher(motionDurationOf(300ms), painterOf(fadeThroughLook), child, {}, parent);
}

PageTransitionSwitcher* makeFadeBox(QWidget* child, QWidget* parent) {
  return new PageTransitionSwitcher(motionDurationOf(300ms), painterOf(fadeBoxLook), child, {}, parent);
}

PageTransitionSwitcher* makeFadeScaleBox(QWidget* child, QWidget* parent) {
  return new PageTransitionSwitcher(300ms, painterOf(fadeScaleLook), child, {}, parent);
}

}  // namespace brisel
