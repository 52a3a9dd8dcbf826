#pragma once

// Ropes made from a file's bytes: checked, bounded, and with "\r\n" turned into "\n".

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "outside/tarn/rope.h"

namespace tarn {

// The kinds in the order of EditorOpenErrorKind.
enum class OpenFailureKind : std::int32_t { notFound = 0, notUtf8 = 1, unreadable = 2 };

class OpenFailure : public std::runtime_error {
 public:
  OpenFailure(OpenFailureKind kind, const std::string& message) : std::runtime_error(message), _kind(kind) {}
  OpenFailureKind kind() const { return _kind; }

 private:
  OpenFailureKind _kind;
};

// The largest document opened from bytes or a file.
inline constexpr std::uint64_t kMaxDocumentBytes = std::uint64_t(1) << 30;

// Throws OpenFailure: notUtf8 (with the offset of the first bad byte), unreadable when larger
// than kMaxDocumentBytes.
Rope ropeFromFileBytes(std::string_view bytes);

// Throws OpenFailure: notFound when nothing is at `path`; unreadable when it cannot be opened
// or read, is no regular file or is too large; notUtf8 as ropeFromFileBytes.
Rope ropeFromPath(const std::string& path);

}  // namespace tarn
