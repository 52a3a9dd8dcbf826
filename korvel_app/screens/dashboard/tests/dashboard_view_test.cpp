// The dashboard page over fixture state.

#include <gtest/gtest.h>

#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/dashboard/dashboard_view.h"

namespace korvel::screens {
namespace {

TEST(DashboardView, IsBuiltOverTheFixture) {
  entry::ScreensFixture fixture;
  DashboardView view(fixture.container());
  view.resize(800, 600);
  SUCCEED();
}

}  // namespace
}  // namespace korvel::screens
