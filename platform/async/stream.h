#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/subscription.h"

namespace korvel::async {

// A source of events (values, errors, an end) that starts when listened to. Copies describe
// the same source; each listen() is its own subscription. Events arrive on the event loop.
template <class T>
class Stream {
 public:
  struct Handlers {
    std::function<void(T)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
  };
  using Start = std::function<Subscription(Handlers)>;

  Stream() = default;
  explicit Stream(Start start) : _start(std::move(start)) {}

  bool isValid() const { return static_cast<bool>(_start); }
  Subscription listen(Handlers handlers) const {
    return _start ? _start(std::move(handlers)) : Subscription();
  }

 private:
  Start _start;
};

// The producer side of a Stream with any number of listeners: add(), addError() and close()
// reach every current listener at once, in the order they started listening. Events sent
// while nobody listens are dropped.
template <class T>
class StreamController {
 public:
  StreamController() : _state(std::make_shared<State>()) {}

  Stream<T> stream() const {
    std::weak_ptr<State> weak = _state;
    return Stream<T>([weak](typename Stream<T>::Handlers handlers) {
      auto state = weak.lock();
      if (!state || state->closed) {
        if (handlers.onDone) handlers.onDone();
        return Subscription();
      }
      const auto id = state->nextId++;
      auto entry = std::make_shared<Entry>(Entry{std::move(handlers), true});
      state->listeners.emplace(id, entry);
      return Subscription([weak, id, entry] {
        entry->active = false;
        if (auto s = weak.lock()) s->listeners.erase(id);
      });
    });
  }

  void add(const T& value) {
    for (auto& e : snapshot())
      if (e->active && e->handlers.onData) e->handlers.onData(value);
  }
  void addError(std::exception_ptr error) {
    for (auto& e : snapshot())
      if (e->active && e->handlers.onError) e->handlers.onError(error);
  }
  void close() {
    if (_state->closed) return;
    _state->closed = true;
    auto listeners = snapshot();
    _state->listeners.clear();
    for (auto& e : listeners) {
      if (e->active && e->handlers.onDone) e->handlers.onDone();
      e->active = false;
    }
  }

  bool hasListener() const { return !_state->listeners.empty(); }

 private:
  struct Entry {
    typename Stream<T>::Handlers handlers;
    bool active;
  };
  using HandlersPtr = std::shared_ptr<Entry>;
  struct State {
    std::map<std::uint64_t, HandlersPtr> listeners;
    std::uint64_t nextId = 0;
    bool closed = false;
  };

  // Listeners may cancel or join during delivery: an event reaches those present before it
  // that have not cancelled since.
  std::vector<HandlersPtr> snapshot() const {
    std::vector<HandlersPtr> out;
    out.reserve(_state->listeners.size());
    for (auto& [id, h] : _state->listeners) out.push_back(h);
    return out;
  }

  std::shared_ptr<State> _state;
};

}  // namespace korvel::async
