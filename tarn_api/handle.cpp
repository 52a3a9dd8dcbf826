#include "tarn_api/handle.h"

#include <string>
#include <utility>

#include "tarn_api/errors.h"

namespace korvel::tarn {

void OpaqueHandle::dispose() {
  if (const std::uint64_t pointer = std::exchange(_pointer, 0)) {
    _type->decrement(reinterpret_cast<const void*>(pointer));
  }
}

std::uint64_t OpaqueHandle::lend() const {
  if (_pointer == 0) throw TarnStateError(std::string("the ") + _type->name + " handle has been disposed of");
  _type->increment(reinterpret_cast<const void*>(_pointer));
  return _pointer;
}

}  // namespace korvel::tarn
