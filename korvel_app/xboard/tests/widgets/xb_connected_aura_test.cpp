// When the connect button's halo may pulse.

#include <gtest/gtest.h>

#include "korvel_app/xboard/widgets/xb_connected_aura.h"

namespace korvel::xboard {
namespace {

using L = XbAppLifecycle::State;

TEST(ConnectedAura, PulsesInTheForegroundWhileSomeOfItIsInTheWindow) {
  // A 100-high aura in a 600-high window scrolled to 200: visible from leading 101 to 799.
  const struct {
    const char* name;
    double leading;
    bool visible;
  } places[] = {{"fully above", 100, false}, {"its last pixel inside", 101, true}, {"inside", 400, true},
                {"its first pixel inside", 799, true}, {"just below", 800, false}, {"far below", 2000, false}};
  for (const auto& p : places) {
    const XbAuraScrollPlace place{.offset = 200, .viewportExtent = 600, .leading = p.leading, .height = 100};
    EXPECT_EQ(connectedAuraMayPulse(L::resumed, place), p.visible) << p.name;
    EXPECT_EQ(connectedAuraMayPulse(std::nullopt, place), p.visible) << p.name << ", lifecycle not yet known";
    EXPECT_FALSE(connectedAuraMayPulse(L::background, place)) << p.name;
  }
}

TEST(ConnectedAura, OutsideAScrollViewOnlyTheLifecycleCounts) {
  EXPECT_TRUE(connectedAuraMayPulse(std::nullopt, std::nullopt));
  EXPECT_TRUE(connectedAuraMayPulse(L::resumed, std::nullopt));
  EXPECT_FALSE(connectedAuraMayPulse(L::background, std::nullopt));
}

}  // namespace
}  // namespace korvel::xboard
