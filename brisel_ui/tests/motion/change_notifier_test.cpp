#include "brisel_ui/motion/change_notifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brisel {
namespace {

// A listener may end its own listening, or another's, while the list is being called.
TEST(CallbackList, ListenersCancelledDuringACallAreNotCalledAgain) {
  CallbackList<int> list;
  std::vector<std::string> heard;
  korvel::Subscription first;
  korvel::Subscription second;
  const std::string tag(64, 'x');  // on the heap, so a freed capture would be noticed
  first = list.add([&, tag](int v) {
    heard.push_back("first" + std::to_string(v));
    first.cancel();
    second.cancel();
  });
  second = list.add([&](int v) { heard.push_back("second" + std::to_string(v)); });
  list.call(1);
  list.call(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"first1"}));
  EXPECT_TRUE(list.empty());
}

TEST(CallbackList, SubscriptionsMayOutliveTheList) {
  auto list = std::make_unique<CallbackList<>>();
  int calls = 0;
  korvel::Subscription listening = list->add([&] { ++calls; });
  list->call();
  list.reset();
  listening.cancel();
  EXPECT_EQ(calls, 1);
}

TEST(CallbackList, MayBeDestroyedFromInsideAListener) {
  std::optional<ValueNotifier<int>> notifier(std::in_place, 0);
  const std::string tag(64, 'x');
  std::string heard;
  korvel::Subscription destroying = notifier->addListener([&, tag] {
    notifier.reset();
    heard = tag;
  });
  korvel::Subscription later = notifier->addListener([] {});
  notifier->setValue(1);
  EXPECT_FALSE(notifier.has_value());
  EXPECT_EQ(heard, tag);
  // Both subscriptions end after their list is gone.
}

}  // namespace
}  // namespace brisel
