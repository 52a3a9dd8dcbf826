#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/subscription.h"

namespace korvel {

// The subscriptions of one owner. They end together, newest first, when the group is
// destroyed or cancelled, so a later listening that relies on an earlier one goes first.
class SubscriptionGroup {
 public:
  SubscriptionGroup() = default;
  SubscriptionGroup(SubscriptionGroup&&) noexcept = default;
  SubscriptionGroup& operator=(SubscriptionGroup&& other) noexcept;
  SubscriptionGroup(const SubscriptionGroup&) = delete;
  SubscriptionGroup& operator=(const SubscriptionGroup&) = delete;
  ~SubscriptionGroup() { cancel(); }

  void add(Subscription subscription) { _items.push_back(std::move(subscription)); }
  SubscriptionGroup& operator+=(Subscription subscription) {
    add(std::move(subscription));
    return *this;
  }
  // Takes over the subscriptions of `other`, as if each had been added here after ours.
  void append(SubscriptionGroup&& other);

  void cancel();
  bool empty() const { return _items.empty(); }
  std::size_t size() const { return _items.size(); }

 private:
  std::vector<Subscription> _items;
};

}  // namespace korvel
