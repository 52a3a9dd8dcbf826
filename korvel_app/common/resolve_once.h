#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace korvel::common {

// A value computed at most once. The first resolve() runs the resolver; callers arriving
// meanwhile (from other threads) wait for that same run; later callers get the stored value.
// A resolver that throws is not run again: every later resolve() rethrows the same failure.
template <class T>
class ResolveOnce {
 public:
  explicit ResolveOnce(std::function<T()> resolver) : _resolver(std::move(resolver)) {}
  ResolveOnce(const ResolveOnce&) = delete;
  ResolveOnce& operator=(const ResolveOnce&) = delete;

  const T& resolve() {
    std::lock_guard lock(_mutex);
    if (!_value && !_error) {
      try {
        _value.emplace(std::exchange(_resolver, nullptr)());
      } catch (...) {
        _error = std::current_exception();
      }
    }
    if (_error) std::rethrow_exception(_error);
    return *_value;
  }

 private:
  std::mutex _mutex;
  std::function<T()> _resolver;
  std::optional<T> _value;
  std::exception_ptr _error;
};

}  // namespace korvel::common
