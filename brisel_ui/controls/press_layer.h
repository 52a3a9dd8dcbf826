#pragma once

// The picture of a pressed control. While a control is drawn swollen, pulled or tinted, its
// whole subtree (child widgets included) is drawn by one layer above it in its parent: the
// live widgets stay shown and keep input and focus, but paint nothing of their own; each
// repaint they ask for refreshes the layer's picture instead, which is drawn through the press
// matrix and the tint. A press landing just outside the control but inside its swollen
// outline reaches it at the nearest edge point.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTransform>
#include <vector>

#include "brisel_ui/colour/color_scheme.h"

class QWidget;
class QMouseEvent;

namespace brisel {

class PressLayer final : public QObject {
 public:
  // The layer of `host`, made on first use; owned by the host.
  static PressLayer& of(QWidget* host);
  static PressLayer* find(const QWidget* host);
  ~PressLayer() override;

  // The matrix the host is drawn with, in its own coordinates.
  void setTransform(const QTransform& matrix);
  const QTransform& transform() const { return _matrix; }
  // The tint look over the whole subtree: the press value (0 for none) and the brightness.
  void setTint(double press, Brightness brightness);

  // Swollen, pulled or tinted: the layer draws the host.
  bool isActive() const { return _active; }
  // The widget that draws the host while active.
  QWidget* view() const;
  // Whether a point in the host's coordinates lies on what the host shows now.
  bool hits(QPointF local) const;
  // Pictures of the subtree taken so far (for tests).
  int snapshots() const { return _snapshots; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class View;
  explicit PressLayer(QWidget* host);
  void update();
  void activate();
  void deactivate();
  void place();
  void watchSubtree();
  void paintView(QWidget& view);
  bool pressInMargin(QMouseEvent* event);

  QWidget* _host;
  QPointer<View> _view;
  QTransform _matrix;
  double _tint = 0;
  Brightness _brightness = Brightness::light;
  bool _active = false;
  bool _rendering = false;
  bool _dirty = true;
  // A repaint of the view is under way: paints of the live widgets under it are its echo.
  bool _ownRepaint = false;
  int _snapshots = 0;
  QImage _picture;
  std::vector<QPointer<QWidget>> _watched;
  QPointer<QWidget> _parentWatched;
  QPointer<QWidget> _grabbed;
};

}  // namespace brisel
