#pragma once
// How the kit's swapping boxes show a view for the values of its way in (primary) and its way
// out (secondary), both running 0 → 1.

namespace brisel {

struct FadeLook {
  double opacity = 1;
  double scale = 1;
};

// Fade-through: a view coming in stays hidden for the first 30 %, then fades in and grows from
// 0.92 over the rest; a view going out fades within its first 30 % without shrinking.
FadeLook fadeThroughLook(double primary, double secondary);
// Fade box: in along ease-out, out along ease-in.
FadeLook fadeBoxLook(double primary, double secondary);
// Fade-scale box: fades while scaling from 0.4, in along ease-in-back, out along ease-out-back.
FadeLook fadeScaleLook(double primary, double secondary);

// The fade-and-slide entrance at `t`: opacity over the first quarter, and the offset left of
// `distance`, falling along the emphasized deceleration.
struct FadeSlide {
  double opacity = 1;
  double offset = 0;
};
FadeSlide fadeSlideEnter(double t, double distance = 12);

}  // namespace brisel
