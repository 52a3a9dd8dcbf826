// The home page over fixture state.

#include <gtest/gtest.h>

#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/home/home_page.h"

namespace korvel::screens {
namespace {

TEST(HomePage, IsBuiltOverTheFixture) {
  entry::ScreensFixture fixture;
  HomePage home(fixture.container(), applicationPages(fixture.container()));
  home.resize(1280, 800);
  SUCCEED();
}

}  // namespace
}  // namespace korvel::screens
