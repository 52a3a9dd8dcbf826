#pragma once

#include <exception>
#include <functional>
#include <utility>

namespace korvel::tarn {

// What a stream of the library delivers, on the event loop: items, errors, then its end.
template <class T>
struct StreamHandlers {
  std::function<void(T)> onData;
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
};

// Listening to one stream. Destroying or cancelling it stops the deliveries.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : _cancel(std::exchange(other._cancel, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      _cancel = std::exchange(other._cancel, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (_cancel) std::exchange(_cancel, nullptr)();
  }
  bool isActive() const { return static_cast<bool>(_cancel); }

 private:
  std::function<void()> _cancel;
};

}  // namespace korvel::tarn
