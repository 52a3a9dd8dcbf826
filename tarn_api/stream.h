#pragma once

#include <exception>
#include <functional>

#include "platform/base/subscription.h"

namespace korvel::tarn {

// What a stream of the library delivers, on the event loop: items, errors, then its end.
template <class T>
struct StreamHandlers {
  std::function<void(T)> onData;
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
};

}  // namespace korvel::tarn
