#include "tarn_api/wire.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/base/utf8.h"

namespace korvel::tarn {

WireEncoder::WireEncoder(const BufferFunctions& buffers, std::uint64_t capacity) : _buffers(buffers) {
  capacity = std::max(capacity, kInitialCapacity);
  _data = _buffers.allocate(capacity);
  if (!_data) throw std::bad_alloc();
  _capacity = capacity;
}

WireEncoder::~WireEncoder() {
  if (_data) _buffers.release(_data);
}

std::uint32_t WireEncoder::checkedLength(std::size_t length) {
  if (length > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("a list of " + std::to_string(length) + " elements does not fit the wire format");
  }
  return static_cast<std::uint32_t>(length);
}

void WireEncoder::putBytes(std::span<const std::uint8_t> bytes) {
  putU32(checkedLength(bytes.size()));
  append(bytes.data(), bytes.size());
}

void WireEncoder::putString(std::string_view text) {
  putU32(checkedLength(text.size()));
  append(text.data(), text.size());
}

void WireEncoder::append(const void* data, std::size_t size) {
  const std::uint64_t needed = _length + size;
  if (needed > _capacity) {
    const std::uint64_t capacity = std::max(_capacity * 2, needed);
    std::uint8_t* grown = _buffers.resize(_data, capacity);
    if (!grown) throw std::bad_alloc();
    _data = grown;
    _capacity = capacity;
  }
  if (size) std::memcpy(_data + _length, data, size);
  _length = needed;
}

WireEncoder::Buffer WireEncoder::release() {
  Buffer buffer{std::exchange(_data, nullptr), _length};
  _length = _capacity = 0;
  return buffer;
}

std::vector<std::uint8_t> WireDecoder::readBytes() {
  const std::uint32_t length = readU32();
  need(length);
  std::vector<std::uint8_t> out(_bytes.begin() + static_cast<std::ptrdiff_t>(_pos),
                                _bytes.begin() + static_cast<std::ptrdiff_t>(_pos + length));
  _pos += length;
  return out;
}

std::string WireDecoder::readString() {
  const std::uint32_t length = readU32();
  need(length);
  std::string out(reinterpret_cast<const char*>(_bytes.data() + _pos), length);
  _pos += length;
  if (!isValidUtf8(out)) throw TarnFormatError("a text of the answer is not valid UTF-8");
  return out;
}

void WireDecoder::need(std::size_t n) const {
  if (n > remaining()) throw TarnFormatError("the answer ends early");
}

}  // namespace korvel::tarn
