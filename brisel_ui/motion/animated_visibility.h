#pragma once

// Shows or hides one view with a slide, a fade and a clip along one axis: the shell's
// sidebar and its bottom navigation. While it hides, the view that was shown is the one that
// leaves, and nothing in it can be pressed or focused.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "brisel_ui/motion/animation_controller.h"
#include "platform/base/subscription.h"

namespace brisel {

class AnimatedVisibility final : public QWidget {
 public:
  // sidebar: clipped horizontally from the start edge, sliding in from it; bottomNavigation:
  // clipped vertically from the bottom, sliding up from below.
  enum class Motion { sidebar, bottomNavigation };

  AnimatedVisibility(Motion motion, bool visibility, QWidget* child, QWidget* parent = nullptr);
  ~AnimatedVisibility() override;

  bool visibility() const { return _visibility; }
  // Runs in (300 ms, standard decelerate) or out (300 ms, flipped standard accelerate) from
  // where it stands.
  void setVisibility(bool visibility);
  // The view to show; while hidden or hiding it waits until the next show.
  void setChild(QWidget* child);
  QWidget* presentedChild() const { return _presented; }
  // Whether anything is built: false once hidden and at rest.
  bool includesChild() const { return _includeChild; }
  double value() const;
  const AnimationController& controller() const { return *_controller; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sync();
  QSize fullSize() const;

  Motion _motion;
  bool _visibility;
  QPointer<QWidget> _pending;
  QPointer<QWidget> _presented;
  bool _includeChild;
  std::unique_ptr<AnimationController> _controller;
  std::unique_ptr<CurvedAnimation> _animation;
  korvel::Subscription _tick;
  korvel::Subscription _status;
  QPixmap _picture;
};

}  // namespace brisel
