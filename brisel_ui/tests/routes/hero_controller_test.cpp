#include "brisel_ui/routes/hero_controller.h"

#include <gtest/gtest.h>

#include "brisel_ui/app/app.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

// Counts the flights that ended; one may land another from its destructor.
struct CountedFlight final : HeroFlight {
  CountedFlight(int& ended, HeroController* controller = nullptr, const HeroFlight* other = nullptr)
      : _ended(ended), _controller(controller), _other(other) {}
  ~CountedFlight() override {
    ++_ended;
    if (_controller) _controller->land(_other);
  }
  int& _ended;
  HeroController* _controller;
  const HeroFlight* _other;
};

TEST(HeroController, LandingEndsOneFlightAndGoingAwayEndsTheRest) {
  int ended = 0;
  {
    HeroController controller;
    HeroFlight* first = controller.startFlight(std::make_unique<CountedFlight>(ended));
    HeroFlight* second = controller.startFlight(std::make_unique<CountedFlight>(ended));
    controller.startFlight(std::make_unique<CountedFlight>(ended, &controller, second));
    EXPECT_EQ(controller.flightsInProgress(), 3u);
    controller.land(first);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(controller.flightsInProgress(), 2u);
    controller.land(first);
    EXPECT_EQ(ended, 1) << "a flight that landed lands once";
  }
  EXPECT_EQ(ended, 3);
}

TEST(HeroController, TheRootKeepsOneForItsLifeAndHandsItDown) {
  int ended = 0;
  auto app = std::make_unique<BriselApp>(nullptr, nullptr);
  HeroController& controller = app->heroController();
  EXPECT_EQ(controller.flightsInProgress(), 0u);
  auto* home = new QWidget;
  app->setHome(home);
  auto* reader = new test::Reader(home, [](ScopeWatcher&) {});
  EXPECT_EQ(HeroControllerScope::controllerOf(*reader->watcher), &controller);
  controller.startFlight(std::make_unique<CountedFlight>(ended));
  app.reset();
  EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace brisel
