#include "brisel_ui/overlays/popup_anchor.h"

#include <QMouseEvent>

#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/surface.h"

namespace brisel {

namespace {

// The first press surface or press region, depth first: whether it has an action.
std::optional<bool> firstPressableActive(const QObject* object) {
  for (const QObject* child : object->children()) {
    if (const auto* surface = dynamic_cast<const PressSurface*>(child)) return surface->isActive();
    if (const auto* region = dynamic_cast<const PressRegion*>(child)) return region->hasAction();
    if (const auto found = firstPressableActive(child)) return found;
  }
  return std::nullopt;
}

// The fill of the anchor's first surface, depth first, when it shows one.
std::optional<Color> surfaceFill(const QObject* object) {
  for (const QObject* child : object->children()) {
    if (const auto* surface = dynamic_cast<const PressSurface*>(child)) return surface->shownFill();
    if (const auto* surface = dynamic_cast<const Surface*>(child)) return surface->color();
    if (const auto found = surfaceFill(child)) return found;
  }
  return std::nullopt;
}

void filterDescendants(QWidget* widget, QObject* filter) {
  widget->installEventFilter(filter);
  for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(filter);
}

}  // namespace

PopupAnchor::PopupAnchor(const std::function<QWidget*(std::function<void()> open)>& builder,
                         std::function<std::vector<PopupMenuItem>()> entries, Options options, QWidget* parent,
                         FrameClock* clock)
    : QWidget(parent), _entries(std::move(entries)), _options(options), _clock(clock) {
  _view = builder([this] { open(); });
  _view->setParent(this);
  filterDescendants(_view, this);
}

QSize PopupAnchor::sizeHint() const { return _view->sizeHint(); }

void PopupAnchor::resizeEvent(QResizeEvent*) { _view->setGeometry(rect()); }

bool PopupAnchor::canOpen() const {
  // Not while its popup is open, nor while it is still closing.
  if (_popup) return false;
  // The view itself may be the pressable.
  if (const auto* surface = dynamic_cast<const PressSurface*>(_view)) return surface->isActive();
  if (const auto* region = dynamic_cast<const PressRegion*>(_view)) return region->hasAction();
  return firstPressableActive(_view).value_or(false);
}

AnchoredPopup* PopupAnchor::popup() const { return _popup; }

void PopupAnchor::open() {
  if (_popup) return;
  _popup = showPopupMenu(
      this,
      [self = QPointer<PopupAnchor>(this)]() -> std::optional<QRect> {
        if (!self || !self->isVisible()) return std::nullopt;
        return QRect(self->mapToGlobal(QPoint()), self->size());
      },
      _entries(), _options.placement,
      {.bareSource = _options.bareSource,
       .sourceColor = sourceColor(),
       .morphing = true,
       .dismissed = [self = QPointer<PopupAnchor>(this)] {
         if (self) self->reveal();
       }},
      _clock);
  // A turn later, once the popup stands: the anchor's picture goes to the popup, which grows out
  // of it, and the anchor itself steps aside until the popup has gone back into it.
  QMetaObject::invokeMethod(
      this,
      [this, popup = _popup] {
        if (!popup || popup->isClosing() || popup != _popup) return;
        popup->setSourceImage(suppressLiquidGlass([this] { return _view->grab(); }));
        _hidden = true;
        _view->hide();
      },
      Qt::QueuedConnection);
}

void PopupAnchor::reveal() {
  if (!_hidden) return;
  _hidden = false;
  _view->show();
}

std::optional<Color> PopupAnchor::sourceColor() const {
  // A bare anchor has nothing to grow from but its place.
  if (_options.bareSource) return Color();
  std::optional<Color> fill;
  if (const auto* surface = dynamic_cast<const PressSurface*>(_view)) fill = surface->shownFill();
  else if (const auto* plain = dynamic_cast<const Surface*>(_view)) fill = plain->color();
  else fill = surfaceFill(_view);
  if (fill && fill->alpha() > 0) return fill;
  return std::nullopt;
}

// Its size is its child's, without a layout to pass on the child's change of size.
bool PopupAnchor::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

bool PopupAnchor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonPress) return QWidget::eventFilter(watched, event);
  auto* press = static_cast<QMouseEvent*>(event);
  // Only a press of the primary button alone, and only when the view can open the popup.
  if (press->button() != Qt::LeftButton || press->buttons() != Qt::LeftButton || !canOpen())
    return QWidget::eventFilter(watched, event);
  open();
  if (_popup) _popup->carryPress(press->globalPosition());
  return true;
}

}  // namespace brisel
