#include "brisel_ui/core/focus_ring.h"

#include <QApplication>
#include <QPainter>

#include "brisel_ui/core/focus_moved_by_key.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

// Drawn over the content, letting the pointer through.
class FocusRing::Ring final : public QWidget {
 public:
  explicit Ring(FocusRing* owner) : QWidget(owner), _owner(owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_owner->showsRing()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(_owner->_color.toQColor(), kWidth));
    painter.setBrush(Qt::NoBrush);
    // The stroke's centre line, half a width inside or outside the outline.
    const double shift = _owner->_standsOff ? -kWidth / 2 : kWidth / 2;
    const QRectF line = _owner->outline().adjusted(shift, shift, -shift, -shift);
    const CornerRadii& r = _owner->_shape;
    painter.drawPath(roundedSuperellipsePath(line, {std::max(0.0, r.topLeft - shift), std::max(0.0, r.topRight - shift),
                                                    std::max(0.0, r.bottomRight - shift),
                                                    std::max(0.0, r.bottomLeft - shift)}));
  }

 private:
  FocusRing* _owner;
};

FocusRing::FocusRing(CornerRadii shape, bool standsOff, QWidget* parent)
    : QWidget(parent),
      _shape(shape),
      _standsOff(standsOff),
      _ring(new Ring(this)),
      _watcher(new ScopeWatcher(this, [this] {
        _color = Theme::colorSchemeOf(*_watcher).primary;
        _ring->update();
      })) {
  setFocusPolicy(Qt::NoFocus);
  FocusMovedByKey::instance().acquire();
  _keyboard = FocusMovedByKey::instance().addListener([this] { _ring->update(); });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    handleFocusChange(_child && now && (now == _child || _child->isAncestorOf(now)));
  });
  _watcher->refreshNow();
}

FocusRing::~FocusRing() {
  _keyboard = {};
  FocusMovedByKey::instance().release();
}

bool FocusRing::showsRing() const { return _focused && FocusMovedByKey::instance().active(); }

void FocusRing::handleFocusChange(bool focused) {
  if (focused == _focused) return;
  _focused = focused;
  _ring->update();
}

void FocusRing::setChild(QWidget* child) {
  if (!adoptChild(this, _child, child, std::nullopt)) return;
  _ring->raise();
  resizeEvent(nullptr);
  updateGeometry();
}

QRectF FocusRing::outline() const { return _child ? QRectF(_child->geometry()) : QRectF(rect()); }

QSize FocusRing::sizeHint() const {
  const int margin = _standsOff ? int(kWidth) : 0;
  const QSize content = _child ? _child->sizeHint() : QSize();
  return content + QSize(2 * margin, 2 * margin);
}

void FocusRing::resizeEvent(QResizeEvent*) {
  const int margin = _standsOff ? int(kWidth) : 0;
  if (_child) _child->setGeometry(rect().adjusted(margin, margin, -margin, -margin));
  _ring->setGeometry(rect());
}

}  // namespace brisel
