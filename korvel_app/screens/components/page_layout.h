#pragma once

// The layout numbers that scrolled pages share: the damped text scale that spacing follows,
// the extent of the area above a page's content, and where its content starts and ends.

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
// The nearest FloatingBarScope's value; else 68 inside a bottom or form sheet; else the top
// padding + 72. Followed.
double headerExtentOf(brisel::ScopeWatcher& watcher, double mediaTopPadding = 0);
// The nearest TopInsetScope's value; else 68 inside a bottom or form sheet; else the header
// extent + 12. Followed.
double topInsetOf(brisel::ScopeWatcher& watcher, double mediaTopPadding = 0);
// The nearest BottomInsetScope's value (0 without one) + the bottom padding. Followed.
double bottomInsetOf(brisel::ScopeWatcher& watcher, double mediaBottomPadding = 0);

}  // namespace korvel::screens
