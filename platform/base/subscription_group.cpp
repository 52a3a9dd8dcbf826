#include "platform/base/subscription_group.h"

#include <iterator>

namespace korvel {

SubscriptionGroup& SubscriptionGroup::operator=(SubscriptionGroup&& other) noexcept {
  if (this != &other) {
    cancel();
    _items = std::move(other._items);
    other._items.clear();
  }
  return *this;
}

void SubscriptionGroup::append(SubscriptionGroup&& other) {
  if (this == &other) return;
  _items.insert(_items.end(), std::make_move_iterator(other._items.begin()), std::make_move_iterator(other._items.end()));
  other._items.clear();
}

void SubscriptionGroup::cancel() {
  // One at a time from the back: a cancel action may add to or cancel this group meanwhile.
  while (!_items.empty()) {
    Subscription last = std::move(_items.back());
    _items.pop_back();
    last.cancel();
  }
}

}  // namespace korvel
