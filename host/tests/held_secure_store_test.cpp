// The profiles' keys held from the root view's showing to the window's first frame.

#include <gtest/gtest.h>

#include "host/held_secure_store.h"
#include "platform/securestore/memory_secure_store.h"
#include "platform/testsupport/event_loop.h"

namespace vornix {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;

TEST(HeldSecureStore, HeldCallsWaitAndThenRunInTheirOrderWhileOthersGoStraightThrough) {
  korvel::securestore::MemorySecureStore memory;
  HeldSecureStore store(memory);
  ASSERT_TRUE(runUntilComplete(store.write("k", "before")).ok()) << "not held: straight through";

  store.hold();
  TaskProbe<korvel::Result<void>> first(store.write("k", "first"));
  TaskProbe<korvel::Result<void>> removed(store.remove("k"));
  TaskProbe<korvel::Result<void>> last(store.write("k", "last"));
  TaskProbe<korvel::Result<std::optional<std::string>>> read(store.read("k"));
  processEventsUntil([] { return false; }, 20ms);
  EXPECT_FALSE(read.done());
  EXPECT_EQ(memory.contents().at("k"), "before") << "nothing reaches the store while held";

  store.release();
  ASSERT_TRUE(processEventsUntil([&] { return read.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_TRUE(first.done() && removed.done() && last.done());
  EXPECT_EQ(memory.contents().at("k"), "last") << "the held calls keep their order";
  const auto value = runUntilComplete(store.read("k"));
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(**value, "last");
}

}  // namespace
}  // namespace vornix
