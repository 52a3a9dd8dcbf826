#pragma once

#include <cstdint>

namespace korvel::tarn {

// The library's reference-count functions of one handle type.
struct HandleType {
  const char* name;
  void (*increment)(const void*);
  void (*decrement)(const void*);
};

// One strong reference on an object inside the library, with an estimate of the native memory
// it keeps alive. The reference is released by dispose() or, at the latest, when the handle
// is destroyed.
class OpaqueHandle {
 public:
  OpaqueHandle(const HandleType& type, std::uint64_t pointer, std::uint32_t sizeEstimate)
      : _type(&type), _pointer(pointer), _sizeEstimate(sizeEstimate) {}
  ~OpaqueHandle() { dispose(); }
  OpaqueHandle(const OpaqueHandle&) = delete;
  OpaqueHandle& operator=(const OpaqueHandle&) = delete;

  void dispose();
  bool isDisposed() const { return _pointer == 0; }
  // The pointer for one call, with one more strong reference that the library releases when
  // the call is done. TarnStateError after dispose().
  std::uint64_t lend() const;
  std::uint32_t sizeEstimate() const { return _sizeEstimate; }

 private:
  const HandleType* _type;
  std::uint64_t _pointer;
  std::uint32_t _sizeEstimate;
};

}  // namespace korvel::tarn
