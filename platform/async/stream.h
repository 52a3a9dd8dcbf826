#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace korvel::async {

// An active listening on a Stream. Destroying or cancelling it stops the events.
class StreamSubscription {
 public:
  StreamSubscription() = default;
  explicit StreamSubscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
  StreamSubscription(StreamSubscription&& other) noexcept : _cancel(std::exchange(other._cancel, nullptr)) {}
  StreamSubscription& operator=(StreamSubscription&& other) noexcept {
    if (this != &other) {
      cancel();
      _cancel = std::exchange(other._cancel, nullptr);
    }
    return *this;
  }
  StreamSubscription(const StreamSubscription&) = delete;
  StreamSubscription& operator=(const StreamSubscription&) = delete;
  ~StreamSubscription() { cancel(); }

  void cancel() {
    if (_cancel) std::exchange(_cancel, nullptr)();
  }

 private:
  std::function<void()> _cancel;
};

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
  using Start = std::function<StreamSubscription(Handlers)>;

  Stream() = default;
  explicit Stream(Start start) : _start(std::move(start)) {}

  bool isValid() const { return static_cast<bool>(_start); }
  StreamSubscription listen(Handlers handlers) const {
    return _start ? _start(std::move(handlers)) : StreamSubscription();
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
        return StreamSubscription();
      }
      const auto id = state->nextId++;
      auto entry = std::make_shared<Entry>(Entry{std::move(handlers), true});
      state->listeners.emplace(id, entry);
      return StreamSubscription([weak, id, entry] {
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
