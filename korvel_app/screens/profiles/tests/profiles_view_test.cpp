// The profiles page over fixture state.

#include <gtest/gtest.h>

#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/profiles/profiles_view.h"

namespace korvel::screens {
namespace {

TEST(ProfilesView, IsBuiltOverTheFixture) {
  entry::ScreensFixture fixture;
  ProfilesView view(fixture.container());
  view.resize(800, 600);
  SUCCEED();
}

}  // namespace
}  // namespace korvel::screens
