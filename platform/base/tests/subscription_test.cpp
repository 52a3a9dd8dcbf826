#include "platform/base/subscription.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/subscription_group.h"

namespace korvel {
namespace {

Subscription counting(int& cancels) {
  return Subscription([&cancels] { ++cancels; });
}

TEST(Subscription, CancelRunsOnceWhetherCancelledOrDestroyed) {
  int cancels = 0;
  {
    Subscription s = counting(cancels);
    EXPECT_TRUE(s.active());
    s.cancel();
    EXPECT_FALSE(s.active());
    s.cancel();
  }
  EXPECT_EQ(cancels, 1);

  { Subscription dropped = counting(cancels); }
  EXPECT_EQ(cancels, 2);

  Subscription empty;
  EXPECT_FALSE(empty.active());
  empty.cancel();
}

TEST(Subscription, MovingHandsOverWithoutCancelling) {
  int first = 0;
  int second = 0;
  std::optional<Subscription> holder;
  {
    Subscription a = counting(first);
    Subscription b(std::move(a));
    EXPECT_FALSE(a.active());  // NOLINT(bugprone-use-after-move): the moved-from state is part of the contract
    holder.emplace(std::move(b));
  }
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(holder->active());

  // Assigning ends what the target held, once, and keeps the new one going.
  *holder = counting(second);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  Subscription& self = *holder;
  *holder = std::move(self);
  EXPECT_EQ(second, 0);
  holder.reset();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

// A cancel action with a move-only capture, which std::function could not hold.
TEST(Subscription, HoldsMoveOnlyActions) {
  auto token = std::make_unique<int>(7);
  int seen = 0;
  Subscription s([token = std::move(token), &seen] { seen = *token; });
  Subscription moved = std::move(s);
  moved.cancel();
  EXPECT_EQ(seen, 7);
}

TEST(Subscription, ActiveFollowsASourceThatEndsByItself) {
  struct Timer {
    std::shared_ptr<bool> pending;
    void operator()() const { *pending = false; }
    bool active() const { return *pending; }
  };
  auto pending = std::make_shared<bool>(true);
  Subscription s(Timer{pending});
  EXPECT_TRUE(s.active());
  *pending = false;  // the timer fired
  EXPECT_FALSE(s.active());
}

// The cancel action of a listening may run from inside its own callback, and that callback
// may cancel again or destroy whatever holds the subscription.
TEST(Subscription, CancelledFromInsideItsOwnActionRunsOnce) {
  int cancels = 0;
  auto holder = std::make_unique<Subscription>();
  *holder = Subscription([&] {
    ++cancels;
    holder->cancel();
    holder.reset();
  });
  holder->cancel();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(holder, nullptr);
}

TEST(SubscriptionGroup, EndsNewestFirstOnDestructionOrCancel) {
  std::vector<std::string> order;
  auto record = [&order](std::string name) { return Subscription([&order, name] { order.push_back(name); }); };
  {
    SubscriptionGroup group;
    group.add(record("a"));
    group += record("b");
    SubscriptionGroup later;
    later += record("c");
    group.append(std::move(later));
    EXPECT_EQ(group.size(), 3u);
    EXPECT_TRUE(later.empty());  // NOLINT(bugprone-use-after-move)
  }
  EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));

  order.clear();
  SubscriptionGroup group;
  group += record("x");
  group += record("y");
  group.cancel();
  EXPECT_TRUE(group.empty());
  EXPECT_EQ(order, (std::vector<std::string>{"y", "x"}));
  group += record("z");  // usable again after a cancel
  group = SubscriptionGroup();
  EXPECT_EQ(order, (std::vector<std::string>{"y", "x", "z"}));
}

// One member's cancel may cancel the group or add to it; every member still ends once.
TEST(SubscriptionGroup, ToleratesChangesFromInsideACancelAction) {
  int cancels = 0;
  SubscriptionGroup group;
  group += counting(cancels);
  group += Subscription([&] {
    ++cancels;
    group += counting(cancels);
    group.cancel();
  });
  group.cancel();
  EXPECT_EQ(cancels, 3);
  EXPECT_TRUE(group.empty());
}

}  // namespace
}  // namespace korvel
