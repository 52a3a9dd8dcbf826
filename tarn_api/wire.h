#pragma once

// The bindings' side of the wire codec (codec 1 of tarn_api/function_table.h): requests are
// encoded straight into a buffer that the library allocated, and answers are decoded from
// the library's bytes.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/records/enums.h"
#include "tarn_api/errors.h"

namespace korvel::tarn {

// The library's buffer functions.
struct BufferFunctions {
  std::uint8_t* (*allocate)(std::uint64_t capacity);
  std::uint8_t* (*resize)(std::uint8_t* buffer, std::uint64_t capacity);
  void (*release)(std::uint8_t* buffer);
};

class WireEncoder {
 public:
  static constexpr std::uint64_t kInitialCapacity = 8;

  // `capacity`: what the request is known to need, to spare the buffer's growing.
  explicit WireEncoder(const BufferFunctions& buffers, std::uint64_t capacity = kInitialCapacity);
  ~WireEncoder();
  WireEncoder(const WireEncoder&) = delete;
  WireEncoder& operator=(const WireEncoder&) = delete;

  void putBool(bool v) { putU8(v ? 1 : 0); }
  void putU8(std::uint8_t v) { putPlain(v); }
  void putI32(std::int32_t v) { putPlain(v); }
  void putU32(std::uint32_t v) { putPlain(v); }
  void putSize(std::uint64_t v) { putPlain(v); }
  void putBytes(std::span<const std::uint8_t> bytes);
  void putString(std::string_view text);
  template <class Range, class F>
  void putList(const Range& items, F putOne) {
    putU32(checkedLength(std::size(items)));
    for (const auto& item : items) putOne(*this, item);
  }
  template <class T, class F>
  void putOptional(const std::optional<T>& value, F putOne) {
    putBool(value.has_value());
    if (value) putOne(*this, *value);
  }
  template <records::NamedEnum E>
  void putEnum(E value) {
    putI32(static_cast<std::int32_t>(records::enumIndex(value)));
  }

  std::span<const std::uint8_t> bytes() const { return {_data, static_cast<std::size_t>(_length)}; }
  std::uint64_t capacity() const { return _capacity; }

  // Hands the filled buffer over; the receiver frees it.
  struct Buffer {
    std::uint8_t* data;
    std::uint64_t length;
  };
  Buffer release();

 private:
  static std::uint32_t checkedLength(std::size_t length);
  void append(const void* data, std::size_t size);
  template <class T>
  void putPlain(T v) {
    append(&v, sizeof(T));
  }

  BufferFunctions _buffers;
  std::uint8_t* _data = nullptr;
  std::uint64_t _length = 0;
  std::uint64_t _capacity = 0;
};

class WireDecoder {
 public:
  explicit WireDecoder(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}

  bool readBool() { return readU8() != 0; }
  std::uint8_t readU8() { return readPlain<std::uint8_t>(); }
  std::int32_t readI32() { return readPlain<std::int32_t>(); }
  std::uint32_t readU32() { return readPlain<std::uint32_t>(); }
  std::uint64_t readSize() { return readPlain<std::uint64_t>(); }
  std::vector<std::uint8_t> readBytes();
  // Strict UTF-8: malformed bytes fail with TarnFormatError.
  std::string readString();
  template <class F>
  auto readList(F readOne) {
    const std::uint32_t count = readU32();
    // Every element takes at least one byte.
    if (count > remaining()) throw TarnFormatError("a list count beyond the end of the answer");
    std::vector<decltype(readOne(*this))> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(readOne(*this));
    return out;
  }
  template <class F>
  auto readOptional(F readOne) -> std::optional<decltype(readOne(*this))> {
    if (!readBool()) return std::nullopt;
    return readOne(*this);
  }
  template <records::NamedEnum E>
  E readEnum() {
    const std::int32_t index = readI32();
    const auto& values = records::enumValues<E>();
    if (index < 0 || static_cast<std::size_t>(index) >= values.size()) {
      throw TarnFormatError("index " + std::to_string(index) + " is not a value of " +
                            std::string(records::enumTypeName<E>()));
    }
    return values[static_cast<std::size_t>(index)];
  }

  std::size_t remaining() const { return _bytes.size() - _pos; }

 private:
  template <class T>
  T readPlain() {
    need(sizeof(T));
    T value;
    std::memcpy(&value, _bytes.data() + _pos, sizeof(T));
    _pos += sizeof(T);
    return value;
  }
  void need(std::size_t n) const;

  std::span<const std::uint8_t> _bytes;
  std::size_t _pos = 0;
};

}  // namespace korvel::tarn
