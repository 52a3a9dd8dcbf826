#pragma once

// Schema-less renderings of captured Protocol Buffers and gRPC bodies, and the byte helpers
// they share with the body reader. Everything here takes bytes from outside: every walk is
// bounded (nesting depth, field and frame counts, output and inflated sizes) and damaged
// input gives no rendering with the reason, never a crash.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::common {

// Hex previews show at most this many bytes.
inline constexpr std::size_t kMitmHexPreviewBytes = 256;
// Messages are opened at depths 0 to 15, so at most 16 levels are shown.
inline constexpr int kMitmProtobufMaxOpenDepth = 15;
// Field numbers of a body that was only guessed to be Protocol Buffers stay at most this.
inline constexpr std::uint64_t kMitmGuessedMaxFieldNumber = 65536;
// A rendering holding more fields or text than this is not made.
inline constexpr std::size_t kMitmRenderMaxFields = 2'000'000;
inline constexpr std::size_t kMitmRenderMaxBytes = 64u * 1024 * 1024;
// The inflated messages of one gRPC body stay within this many bytes together.
inline constexpr std::size_t kMitmGrpcMaxInflatedBytes = 0x800000;
inline constexpr std::size_t kMitmGrpcMaxFrames = 100'000;

// A rendering, or why there is none.
struct MitmRendering {
  std::optional<std::string> text;
  std::string error;  // empty when `text` is set
};

// The bytes as lower-case hex between "<" and ">"; past kMitmHexPreviewBytes the rest is
// counted: "<0102…… 300 bytes>".
std::string mitmHexPreview(std::string_view bytes);

// The bytes as UTF-8 text: strict gives nothing for any malformed sequence; otherwise each
// malformed sequence becomes U+FFFD.
std::optional<std::string> decodeUtf8(std::string_view bytes, bool replaceMalformed);

// Inflates zlib streams (`windowBits` as inflateInit2 takes them: 15 zlib, 31 gzip, -15
// raw) into at most `limit` bytes. Nothing, with the reason in `error`, for damaged input,
// bytes after the stream, an overrun, or a stream cut short unless `acceptCut`.
std::optional<std::string> inflateBounded(std::string_view bytes, int windowBits, std::size_t limit, bool acceptCut,
                                          std::string* error = nullptr);

// The fields of a Protocol Buffers message, one per line, nested messages indented by two
// blanks. `cut`: the body was cut short, so fields read before damage still render.
// `guessed`: nothing said the body is Protocol Buffers; large field numbers reject it.
MitmRendering renderProtobuf(std::string_view bytes, bool cut, bool guessed);

// The length-prefixed messages of a gRPC body, each under "# <n>", compressed ones inflated
// (zlib or gzip framing). `truncated`: a last message cut short ends the walk instead of failing it.
MitmRendering renderGrpc(std::string_view bytes, bool truncated);

}  // namespace korvel::common
