#pragma once

// The geometry and focus decisions of a page's frame: the body fills the page behind a
// floating top bar and learns through its top padding how much the bar covers, and it is
// lifted above the on-screen keyboard; pushed pages keep clear of the window's title-bar
// controls; a keyboard-focused field under the bar is scrolled out from under it.

#include <QRectF>
#include <QSizeF>
#include <optional>

namespace brisel {

// What the frame knows of the view: safe-area padding, and the part of the bottom that the
// on-screen keyboard covers.
struct ViewPadding {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double bottomInset = 0;  // the keyboard

  friend bool operator==(const ViewPadding&, const ViewPadding&) = default;
};

// The preferred height of a scaffold bar: 48 when compact, else 72.
double scaffoldBarHeight(bool compact);

struct ScaffoldFrameLayout {
  ViewPadding body;        // what the body sees
  QRectF bodyRect;         // from the top, behind the bar
  std::optional<QRectF> barRect;
  double barArea = 0;      // T: the view's top padding plus the bar's height, 0 without a bar
};

// `barHeight` is the bar's preferred height, none without a bar; `avoidsKeyboard` none counts
// as true.
ScaffoldFrameLayout scaffoldFrameLayout(QSizeF size, const ViewPadding& view, std::optional<double> barHeight,
                                        std::optional<bool> avoidsKeyboard = std::nullopt);

// The left padding a page gets next to the window's title-bar controls: the larger of its own
// and the controls' width, for an opaque page pushed on the root navigator (not its first
// route); its own otherwise, and when the window reports no controls.
double windowControlsClearance(QSizeF controls, double leftPadding, bool opaqueRoute, bool firstRoute,
                               bool rootNavigator);

// The offset a vertical scrollable jumps to so that a focused view comes out from under the
// bar, or none when it is not under it. `barBottom`, `focusedTop` and `scrollableTop` are
// global; `reversed` is true when the axis runs up.
std::optional<double> focusClearOffset(double offset, double minExtent, double maxExtent, double barBottom,
                                       double focusedTop, double scrollableTop, bool reversed);

}  // namespace brisel
