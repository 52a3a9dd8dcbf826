// The proxies page over fixture state.

#include <gtest/gtest.h>

#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/proxies/proxies_view.h"

namespace korvel::screens {
namespace {

TEST(ProxiesView, IsBuiltOverTheFixture) {
  entry::ScreensFixture fixture;
  ProxiesView view(fixture.container());
  view.resize(800, 600);
  SUCCEED();
}

}  // namespace
}  // namespace korvel::screens
