// The visibility chain with its task-bar settle, and the caption state.

#include <gtest/gtest.h>

#include <optional>

#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "window/tests/fake_host.h"
#include "window/window_caption_controller.h"
#include "window/window_visibility_controller.h"

namespace korvel::window {
namespace {

using channels::Value;
using korvel::testing::runUntilComplete;
using namespace std::chrono_literals;

struct Visibility : ::testing::Test {
  testing::FakeHost fake;
  DesktopWindow window{fake.app};
  korvel::testing::ManualClock clock;
  WindowVisibilityController visibility{window, clock};

  // The calls since the last look, with the task-bar value.
  std::vector<std::string> taken() {
    std::vector<std::string> names;
    for (const auto& call : fake.calls) {
      names.push_back(call.method == "setSkipTaskbar" ? "skip " + call.arguments["value"].dump() : call.method);
    }
    fake.calls.clear();
    return names;
  }
};

TEST_F(Visibility, TheTaskBarEntryGoesWithTheWindowButNotWithinASecondOfComing) {
  runUntilComplete(visibility.show());
  EXPECT_EQ(taken(), (std::vector<std::string>{"show", "focus", "skip false"}));
  EXPECT_EQ(fake.calls.size(), 0u);
  clock.advance(500ms);
  runUntilComplete(visibility.hide());
  EXPECT_EQ(taken(), (std::vector<std::string>{"hide"})) << "held back: shown half a second ago";
  clock.advance(500ms);
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return !fake.calls.empty(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(taken(), (std::vector<std::string>{"skip true"}));
  runUntilComplete(visibility.hide());
  EXPECT_EQ(taken(), (std::vector<std::string>{"hide", "skip true"})) << "long after a show: at once";

  // A show in between cancels the held-back hide.
  runUntilComplete(visibility.show());
  runUntilComplete(visibility.hide());
  runUntilComplete(visibility.show());
  taken();
  clock.advance(2s);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(taken(), std::vector<std::string>{});
  fake.answer("isVisible", false);
  runUntilComplete(visibility.toggle());
  EXPECT_EQ(taken(), (std::vector<std::string>{"isVisible", "show", "focus", "skip false"}));
}

TEST_F(Visibility, RequestsRunOneAfterAnotherAndAFailureStopsOnlyItsOwn) {
  std::optional<channels::MethodResult> heldShow;
  fake.answers["show"] = [&](const channels::MethodCall&, channels::MethodResult& result) {
    if (!heldShow) heldShow = result;
  };
  fake.answers["isVisible"] = [](const channels::MethodCall&, channels::MethodResult& result) { result.success(true); };
  korvel::testing::TaskProbe<void> showing(visibility.show());
  korvel::testing::TaskProbe<void> toggling(visibility.toggle());
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return heldShow.has_value(); }, korvel::testing::kSafetyTimeout));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(taken(), (std::vector<std::string>{"show"})) << "the toggle waits for the show";
  heldShow->error("not_initialized", "ensureInitialized has not run");
  heldShow.reset();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return showing.done() && toggling.done(); },
                                                  korvel::testing::kSafetyTimeout));
  EXPECT_THROW(showing.get(), channels::PlatformError);
  toggling.get();
  EXPECT_EQ(taken(), (std::vector<std::string>{"isVisible", "hide", "skip true"}));
}

struct Caption : ::testing::Test {
  testing::FakeHost fake;
  DesktopWindow window{fake.app};

  Value event(const char* name) { return runUntilComplete(fake.host.invokeMethod("onEvent", {{"name", name}})); }
};

TEST_F(Caption, StartsFromTheHostsAnswersAndFollowsTheEventsUntilDisposed) {
  fake.answer("isAlwaysOnTop", true);
  fake.answer("isMaximized", false);
  fake.answer("isFullScreen", true);
  WindowCaptionController caption(window);
  int changes = 0;
  auto listening = caption.addListener([&] { ++changes; });
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return changes == 1; }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(caption.value(), (WindowCaptionState{.isAlwaysOnTop = true, .isMaximized = false, .isFullScreen = true}));
  event("maximize");
  event("leave-full-screen");
  event("focus");
  EXPECT_EQ(caption.value(), (WindowCaptionState{.isAlwaysOnTop = true, .isMaximized = true, .isFullScreen = false}));
  EXPECT_EQ(changes, 3);
  caption.dispose();
  event("unmaximize");
  EXPECT_TRUE(caption.value().isMaximized);
}

TEST_F(Caption, TheToggleLeavesFullScreenFirstThenUnmaximisesOrMaximises) {
  const struct {
    bool fullScreen;
    bool maximized;
    std::vector<std::string> calls;
  } cases[] = {
      {true, true, {"isFullScreen", "setFullScreen"}},
      {false, true, {"isFullScreen", "isMaximized", "unmaximize"}},
      {false, false, {"isFullScreen", "isMaximized", "maximize"}},
  };
  WindowCaptionController caption(window);
  for (const auto& c : cases) {
    fake.answer("isFullScreen", c.fullScreen);
    fake.answer("isMaximized", c.maximized);
    runUntilComplete(caption.toggleMaximized());
    fake.calls.clear();
    runUntilComplete(caption.toggleMaximized());
    EXPECT_EQ(fake.methods(), c.calls);
    if (c.fullScreen) {
      EXPECT_EQ(fake.calls.back().arguments, (Value{{"value", false}}));
    }
  }
}

}  // namespace
}  // namespace korvel::window
