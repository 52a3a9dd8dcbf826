#pragma once

// What every part of the library shares: posting to the bindings' ports, stream sinks and
// the diagnostic log.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "outside/tarn/wire.h"

namespace tarn {

enum class LogLevel : std::int32_t { debug = 0, info = 1, warning = 2, error = 3 };

// To the bindings' log hook, or standard error while none is set.
void log(LogLevel level, std::string_view text);

// Hands `message` to the bindings' post hook; dropped while none is set.
void post(std::int64_t port, const std::vector<std::uint8_t>& message);

// The receiving port of one stream.
class Sink {
 public:
  explicit Sink(std::int64_t port) : _port(port) {}
  // The sink argument of a request: the port's decimal number.
  static Sink parse(const std::string& text);

  // `item` was started with ResultCode::value.
  void add(const Writer& item) const { post(_port, item.bytes()); }
  void end() const { post(_port, Writer(tarn_api::ResultCode::end).bytes()); }
  std::int64_t port() const { return _port; }

 private:
  std::int64_t _port;
};

// Borrows a lent handle for one call and drops the library's reference afterwards.
template <class T>
class Lent {
 public:
  explicit Lent(Reader& request) : _object(reinterpret_cast<T*>(request.readSize())) {
    if (!_object) throw WireError("a null handle");
  }
  ~Lent() { _object->release(); }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;
  T* operator->() const { return _object; }
  T& operator*() const { return *_object; }

 private:
  T* _object;
};

}  // namespace tarn
