#include "korvel_app/screens/dashboard/widgets/dashboard_fade.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <algorithm>

namespace korvel::screens {

DashboardFadeOut::DashboardFadeOut(QAbstractScrollArea* view, QWidget* parent)
    : QWidget(parent), _view(view), _mask(new QGraphicsOpacityEffect(this)) {
  _view->setParent(this);
  _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A still mask over the content, drawn with it: the content itself is never animated.
  _mask->setOpacity(1);
  _view->setGraphicsEffect(_mask);
  _refreshMask();
}

double DashboardFadeOut::fadeStop(double height) {
  if (height <= 0) return 1;
  return std::clamp((height - kDashboardFadeStyle.fadeExtent) / height, 0.0, 1.0);
}

QSize DashboardFadeOut::sizeHint() const { return _view->sizeHint(); }

void DashboardFadeOut::resizeEvent(QResizeEvent*) {
  _view->setGeometry(rect());
  _refreshMask();
}

void DashboardFadeOut::_refreshMask() {
  QLinearGradient gradient(0, 0, 0, std::max(1, height()));
  gradient.setColorAt(0, Qt::black);
  gradient.setColorAt(fadeStop(height()), Qt::black);
  gradient.setColorAt(1, Qt::transparent);
  _mask->setOpacityMask(QBrush(gradient));
}

}  // namespace korvel::screens
