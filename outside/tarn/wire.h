#pragma once

// The wire codec as the library reads requests and writes answers (codec 1 of the shared
// function table).

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn_api/function_table.h"

namespace tarn {

// A request that does not match the shape of its function.
class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
  explicit Reader(const std::vector<std::uint8_t>& bytes) : Reader(bytes.data(), bytes.size()) {}

  bool readBool() { return readU8() != 0; }
  std::uint8_t readU8() { return readPlain<std::uint8_t>(); }
  std::int32_t readI32() { return readPlain<std::int32_t>(); }
  std::uint32_t readU32() { return readPlain<std::uint32_t>(); }
  std::uint64_t readSize() { return readPlain<std::uint64_t>(); }

  // The bytes where they are in the request, valid as long as it is.
  std::span<const std::uint8_t> viewBytes() {
    const std::uint32_t length = readU32();
    need(length);
    const std::span<const std::uint8_t> out(_data + _pos, length);
    _pos += length;
    return out;
  }
  std::vector<std::uint8_t> readBytes() {
    const auto bytes = viewBytes();
    return {bytes.begin(), bytes.end()};
  }
  std::string readString() {
    auto bytes = readBytes();
    return std::string(bytes.begin(), bytes.end());
  }
  template <class F>
  auto readList(F readOne) {
    const std::uint32_t count = readU32();
    std::vector<decltype(readOne(*this))> out;
    // Each element takes at least one byte, so a count beyond what is left is malformed.
    need(count == 0 ? 0 : 1);
    if (count > _size - _pos) throw WireError("list count beyond the request");
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(readOne(*this));
    return out;
  }

  bool atEnd() const { return _pos == _size; }

 private:
  template <class T>
  T readPlain() {
    need(sizeof(T));
    T value;
    std::memcpy(&value, _data + _pos, sizeof(T));
    _pos += sizeof(T);
    return value;
  }
  void need(std::size_t n) const {
    if (n > _size - _pos) throw WireError("request ends early");
  }

  const std::uint8_t* _data;
  std::size_t _size;
  std::size_t _pos = 0;
};

class Writer {
 public:
  explicit Writer(tarn_api::ResultCode code, std::size_t capacity = 0) {
    _bytes.reserve(capacity);
    putU8(static_cast<std::uint8_t>(code));
  }

  void putBool(bool v) { putU8(v ? 1 : 0); }
  void putU8(std::uint8_t v) { _bytes.push_back(v); }
  void putI32(std::int32_t v) { putPlain(v); }
  void putU32(std::uint32_t v) { putPlain(v); }
  void putSize(std::uint64_t v) { putPlain(v); }
  void putBytes(const std::uint8_t* data, std::size_t size) {
    putU32(static_cast<std::uint32_t>(size));
    _bytes.insert(_bytes.end(), data, data + size);
  }
  void putBytes(const std::vector<std::uint8_t>& bytes) { putBytes(bytes.data(), bytes.size()); }
  // Bytes already encoded, without a length.
  void putRaw(const std::uint8_t* data, std::size_t size) { _bytes.insert(_bytes.end(), data, data + size); }
  void putString(std::string_view text) { putBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }
  template <class T, class F>
  void putOptional(const std::optional<T>& value, F putOne) {
    putBool(value.has_value());
    if (value) putOne(*this, *value);
  }

  const std::vector<std::uint8_t>& bytes() const { return _bytes; }
  std::vector<std::uint8_t> take() { return std::move(_bytes); }

 private:
  template <class T>
  void putPlain(T v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    _bytes.insert(_bytes.end(), p, p + sizeof(T));
  }

  std::vector<std::uint8_t> _bytes;
};

}  // namespace tarn
