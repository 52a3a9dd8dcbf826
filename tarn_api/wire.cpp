#include "tarn_api/wire.h"

#include <algorithm>
#include <limits>
#include <new>

namespace korvel::tarn {

bool isValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int length = 0;
    std::uint32_t min = 0, code = 0;
    if ((c & 0xe0) == 0xc0) {
      length = 2, min = 0x80, code = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      length = 3, min = 0x800, code = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      length = 4, min = 0x10000, code = c & 0x07;
    } else {
      return false;
    }
    if (end - p < length) return false;
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xc0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3f);
    }
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    p += length;
  }
  return true;
}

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
