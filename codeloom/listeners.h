#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/subscription.h"

namespace korvel::codeloom {

// Callbacks called in the order they were added. One removed while the list is being called
// is not called any more; one added meanwhile waits for the next call.
template <class... Args>
class Listeners {
 public:
  Listeners() : _state(std::make_shared<State>()) {}
  Listeners(const Listeners&) = delete;
  Listeners& operator=(const Listeners&) = delete;

  // The subscription may outlive the list.
  Subscription add(std::function<void(Args...)> callback) {
    const std::uint64_t id = _state->nextId++;
    _state->entries.push_back({id, std::move(callback)});
    return Subscription([weak = std::weak_ptr<State>(_state), id] {
      if (auto state = weak.lock()) state->remove(id);
    });
  }

  void call(Args... args) {
    auto state = _state;
    ++state->calling;
    const std::size_t count = state->entries.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (!state->entries[i].callback) continue;
      auto callback = state->entries[i].callback;
      callback(args...);
    }
    if (--state->calling == 0) state->compact();
  }

  // Drops every callback; their subscriptions become harmless.
  void clear() {
    for (auto& e : _state->entries) e.callback = nullptr;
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

    void remove(std::uint64_t id) {
      for (auto& e : entries)
        if (e.id == id) e.callback = nullptr;
      if (calling == 0) compact();
    }
    void compact() {
      std::erase_if(entries, [](const Entry& e) { return !e.callback; });
    }
  };
  std::shared_ptr<State> _state;
};

}  // namespace korvel::codeloom
