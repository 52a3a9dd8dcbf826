#pragma once

#include <QPointer>
#include <QWidget>

#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/colour/color.h"

namespace brisel {

class ScopeWatcher;

// A ring in the primary colour, 2 wide, around content while focus lies inside it and moved
// there by keyboard; drawn inside the content's outline, or just outside it when it stands off
// (the content is then inset by the ring's width). The ring itself never takes focus, so
// traversal lands on the content.
class FocusRing : public QWidget {
 public:
  static constexpr double kWidth = 2;

  FocusRing(CornerRadii shape, bool standsOff, QWidget* parent = nullptr);
  ~FocusRing() override;

  // Takes ownership.
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }

  // Whether focus lies inside the content, and whether the ring shows now.
  bool focused() const { return _focused; }
  bool showsRing() const;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Ring;

  void handleFocusChange(bool focused);
  QRectF outline() const;

  CornerRadii _shape;
  bool _standsOff;
  bool _focused = false;
  Color _color;
  QPointer<QWidget> _child;
  Ring* _ring;
  ScopeWatcher* _watcher;
  korvel::Subscription _keyboard;
};

}  // namespace brisel
