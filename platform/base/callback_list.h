#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/subscription.h"

namespace korvel {

// Listeners called in the order they were added. A listener added while the list is being
// called waits for the next call; one removed meanwhile is not called any more. The list may
// be destroyed from inside one of its listeners.
template <class... Args>
class CallbackList {
 public:
  CallbackList() : _state(std::make_shared<State>()) {}
  CallbackList(const CallbackList&) = delete;
  CallbackList& operator=(const CallbackList&) = delete;

  // The subscription may outlive the list.
  Subscription add(std::function<void(Args...)> callback) {
    const std::uint64_t id = _state->nextId++;
    _state->entries.push_back({id, std::move(callback)});
    return Subscription([weak = std::weak_ptr<State>(_state), id] {
      if (auto state = weak.lock()) state->remove(id);
    });
  }

  void call(Args... args) {
    auto state = _state;  // keeps the entries alive if a listener destroys the list
    ++state->calling;
    const std::size_t count = state->entries.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (!state->entries[i].callback) continue;
      // A copy: the listener may add entries, which can move the vector under it.
      auto callback = state->entries[i].callback;
      callback(args...);
    }
    if (--state->calling == 0 && state->holes) state->compact();
  }

  // Drops every callback; their subscriptions become harmless.
  void clear() {
    for (auto& e : _state->entries) e.callback = nullptr;
    _state->holes = true;
    if (_state->calling == 0) _state->compact();
  }

  bool empty() const {
    for (const auto& e : _state->entries)
      if (e.callback) return false;
    return true;
  }

 private:
  struct Entry {
    std::uint64_t id;
    std::function<void(Args...)> callback;
  };
  struct State {
    std::vector<Entry> entries;
    std::uint64_t nextId = 1;
    int calling = 0;
    bool holes = false;

    void remove(std::uint64_t id) {
      for (auto& e : entries) {
        if (e.id != id) continue;
        e.callback = nullptr;
        holes = true;
        break;
      }
      if (calling == 0) compact();
    }
    void compact() {
      std::erase_if(entries, [](const Entry& e) { return !e.callback; });
      holes = false;
    }
  };
  std::shared_ptr<State> _state;
};

}  // namespace korvel
