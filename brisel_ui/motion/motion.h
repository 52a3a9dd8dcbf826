#pragma once

// The kit's shared springs and curves.

#include <chrono>
#include <memory>

#include "brisel_ui/motion/spring_simulation.h"

namespace brisel {

class AnimationController;
class CurvedAnimation;

// The springs of the navigation dock and the elastic press. Each is made on first use.
// 311 / 20.915…: dock swell and stretch release, press lift and pull release
const SpringDescription& pressSpring();
// 1024 / 57.6: the dock lens following the finger
const SpringDescription& followSpring();
// 100 / 8: the dock lens jelly
const SpringDescription& jellySpring();
// 260 ms, bounce 0.18: hover highlight, content lean, lens resting
const SpringDescription& hoverSpring();
// 400 ms, bounce 0.15: lens travel to a slot
const SpringDescription& travelSpring();
// 120 ms: dock stretch and elastic pull while dragging
const SpringDescription& trackSpring();
// 200 ms: hover highlight fade
const SpringDescription& fadeSpring();
// 250 ms: lens raise and lowering
const SpringDescription& liftSpring();
// 500 ms: glow fading and spreading after release
const SpringDescription& glowOutSpring();
// 100 ms: glow rising at press
const SpringDescription& glowInSpring();
// 500 ms, bounce 0.32: dock swell on hover, elastic press hover
const SpringDescription& settleSpring();

// 165 / 20.552… (damping ratio 0.8): the popups' droplet and the closing search.
const SpringDescription& dropletSpring();

// A kit duration as the platform wants it: zero when it asks to disable animations (the
// frame clock's reduced motion), else `duration`.
std::chrono::microseconds motionDurationOf(std::chrono::microseconds duration);

// Expanding and collapsing: ease-out-cubic going forward, ease-in-cubic going back.
std::unique_ptr<CurvedAnimation> unfoldAnimationOf(AnimationController& controller);

}  // namespace brisel
