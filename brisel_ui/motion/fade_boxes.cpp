#include "brisel_ui/motion/fade_boxes.h"

#include <QGridLayout>
#include <QPainter>
#include <QPointer>
#include <chrono>
#include <typeinfo>
#include <vector>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/routes/page_fades.h"
#include "brisel_ui/motion/fade_through.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/ticker_provider.h"
#include "platform/base/subscription.h"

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

// Holds one child of a fade box at the box's alignment, under a presence that rises with the
// child's way in and falls with its way out.
class FadeBoxSlot final : public QWidget {
 public:
  FadeBoxSlot(QWidget* child, Qt::Alignment alignment)
      : inner(child), _tickers(this), _presence(_tickers, AnimationController::Duration(0)) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child, 0, 0, alignment);
    new ActivityPresence(this, &_presence);
  }

  void follow(AnimationController* in, AnimationController* out) {
    const auto sync = [this, in, out] { _presence.setValue(in->value() * (1 - out->value())); };
    _listeners.clear();
    _listeners.push_back(in->addListener(sync));
    _listeners.push_back(out->addListener(sync));
    sync();
  }

  QPointer<QWidget> inner;

 private:
  WidgetTickerProvider _tickers;
  AnimationController _presence;
  std::vector<korvel::Subscription> _listeners;
};

// The slot hides the child's type from the switcher: it goes into the key.
QString slotKeyOf(const QWidget* child, const QString& key) {
  return (child ? QString::fromLatin1(typeid(*child).name()) : QString()) + u'/' + key;
}

}  // namespace

PageTransitionSwitcher* makeFadeThroughBox(QWidget* child, QWidget* parent) {
  return new PageTransitionSwitcher(motionDurationOf(300ms), painterOf(fadeThroughLook), child, {}, parent);
}

PageTransitionSwitcher* makeFadeScaleBox(QWidget* child, QWidget* parent) {
  return new PageTransitionSwitcher(300ms, painterOf(fadeScaleLook), child, {}, parent);
}

FadeBox::FadeBox(QWidget* child, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), _alignment(alignment) {
  // The first child shows at once.
  auto* slot = child ? new FadeBoxSlot(child, alignment) : nullptr;
  _switcher = new PageTransitionSwitcher(motionDurationOf(300ms), painterOf(fadeBoxLook), slot, slotKeyOf(child, {}), this);
  _switcher->setLivePictures(true);
  if (slot) slot->follow(_switcher->primaryOf(slot), _switcher->secondaryOf(slot));
}

void FadeBox::setChild(QWidget* child, const QString& key) {
  auto* slot = new FadeBoxSlot(child, _alignment);
  _switcher->setDuration(motionDurationOf(300ms));
  _switcher->setChild(slot, slotKeyOf(child, key));
  slot->follow(_switcher->primaryOf(slot), _switcher->secondaryOf(slot));
  updateGeometry();
}

QWidget* FadeBox::currentChild() const {
  auto* slot = static_cast<FadeBoxSlot*>(_switcher->currentChild());
  return slot ? slot->inner.data() : nullptr;
}

bool FadeBox::isTransitioning() const { return _switcher->isTransitioning(); }

int FadeBox::activeCount() const { return _switcher->activeCount(); }

QSize FadeBox::sizeHint() const {
  QWidget* slot = _switcher->currentChild();
  return slot ? slot->sizeHint() : QSize(0, 0);
}

void FadeBox::resizeEvent(QResizeEvent*) { _switcher->setGeometry(rect()); }

}  // namespace brisel
