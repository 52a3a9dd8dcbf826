#pragma once

// The layout numbers that scrolled pages share: the damped text scale that spacing follows,
// the extent of the area above a page's content, and where its content starts and ends.

#include "korvel_app/models/enums.h"

namespace brisel {
class Measure;
class ScopeWatcher;
}

namespace korvel::screens {

// The text measurer in force, followed; null while the widget is not yet inside the kit root
// (its watcher refreshes once it is).
const brisel::Measure* measureIn(brisel::ScopeWatcher& watcher);
// Half the text scale's distance from 1: (s − 1) × 0.5 + 1. Followed.
double dampedTextScaleOf(brisel::ScopeWatcher& watcher);
// A length that grows with the text only up to its own size: times min(damped text scale, 1).
double scaleWithText(double value, double dampedTextScale);
// The gap between the cards of a page: 8, 12 or 16 for mobile, laptop and desktop, scaled
// with the text.
double viewModeGapOf(models::ViewMode mode, double dampedTextScale);
// The nearest FloatingBarScope's value; else 68 inside a bottom or form sheet; else the top
// padding + 72. Followed.
double headerExtentOf(brisel::ScopeWatcher& watcher, double mediaTopPadding = 0);
// How far the page header's fade reaches below its extent: 16 on a page, 0 inside a bottom or
// form sheet or below a header. Followed.
double headerFadeReachOf(brisel::ScopeWatcher& watcher);
// The nearest TopInsetScope's value; else 68 inside a bottom or form sheet; else the header
// extent + 12. Followed.
double topInsetOf(brisel::ScopeWatcher& watcher, double mediaTopPadding = 0);
// The nearest BottomInsetScope's value (0 without one) + the bottom padding. Followed.
double bottomInsetOf(brisel::ScopeWatcher& watcher, double mediaBottomPadding = 0);

}  // namespace korvel::screens
