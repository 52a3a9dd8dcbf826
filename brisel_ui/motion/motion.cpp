#include "brisel_ui/motion/motion.h"

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"

namespace brisel {

const SpringDescription& pressSpring() {
  static const SpringDescription spring{1, 311, 20.915337817018397};
  return spring;
}

const SpringDescription& followSpring() {
  static const SpringDescription spring{1, 1024, 57.6};
  return spring;
}

const SpringDescription& jellySpring() {
  static const SpringDescription spring{1, 100, 8};
  return spring;
}

const SpringDescription& hoverSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.26, 0.18);
  return spring;
}

const SpringDescription& travelSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.4, 0.15);
  return spring;
}

const SpringDescription& trackSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.12);
  return spring;
}

const SpringDescription& fadeSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.2);
  return spring;
}

const SpringDescription& liftSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.25);
  return spring;
}

const SpringDescription& glowOutSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.5);
  return spring;
}

const SpringDescription& glowInSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.1);
  return spring;
}

const SpringDescription& settleSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.5, 0.32);
  return spring;
}

const SpringDescription& dropletSpring() {
  static const SpringDescription spring{1, 165, 20.55237212586421};
  return spring;
}

std::chrono::microseconds motionDurationOf(std::chrono::microseconds duration) {
  return FrameClock::instance().reducedMotion() ? std::chrono::microseconds(0) : duration;
}

std::unique_ptr<CurvedAnimation> unfoldAnimationOf(AnimationController& controller) {
  return std::make_unique<CurvedAnimation>(controller, curves::kEaseOutCubic, &curves::kEaseInCubic);
}

}  // namespace brisel
