#pragma once

namespace korvel::common {

// Height of the custom window header that the window layout reserves, in logical pixels.
inline constexpr double kHeaderHeight = 28.0;

// Build switch of traffic inspection: while off, its core options, entries and modules stay
// off everywhere.
inline constexpr bool kMitmFeature = false;

}  // namespace korvel::common
