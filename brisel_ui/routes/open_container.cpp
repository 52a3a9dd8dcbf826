#include "brisel_ui/routes/open_container.h"

#include <memory>

#include "brisel_ui/controls/surface.h"

namespace brisel {

OpenContainer::OpenContainer(ClosedBuilder closedBuilder, OpenBuilder openBuilder, QWidget* parent)
    : QWidget(parent), _openBuilder(std::move(openBuilder)), _surface(new Surface(this)) {
  _surface->setColor(Color(0x00000000));
  _surface->setElevation(0);
  _surface->setShape(CornerRadii::circular(0));
  _closed = closedBuilder ? closedBuilder([self = QPointer<OpenContainer>(this)] {
    if (self) self->open();
  })
                          : nullptr;
  if (_closed) _surface->setChild(_closed);
}

void OpenContainer::setClosedRadius(double radius) {
  _radius = radius;
  _surface->setShape(CornerRadii::circular(radius));
}

void OpenContainer::setClipsClosed(bool clips) { _surface->setClipsContent(clips); }

void OpenContainer::open() {
  Navigator* navigator = Navigator::of(this);
  if (!navigator || _page || !_openBuilder) return;
  // The value the page closed with, kept until the page is gone.
  auto result = std::make_shared<QVariant>();
  QWidget* page = _openBuilder([result, navigator = QPointer<Navigator>(navigator), self = QPointer<OpenContainer>(this)](
                                   QVariant value) {
    if (!navigator || !self || !self->_page || navigator->currentPage() != self->_page) return;
    *result = std::move(value);
    navigator->pop();
  });
  if (!page) return;
  _page = page;
  connect(page, &QObject::destroyed, this, [this, result] {
    if (_onClosed) _onClosed(*result);
  });
  navigator->openContainer(page, this, _radius, _transition);
}

QSize OpenContainer::sizeHint() const { return _closed ? _closed->sizeHint() : QWidget::sizeHint(); }

void OpenContainer::resizeEvent(QResizeEvent*) { _surface->setGeometry(rect()); }

}  // namespace brisel
