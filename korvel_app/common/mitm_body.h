#pragma once

// Turns a captured body (Base64 bytes and a content type) into what a person reads: text in
// its character set, pretty JSON, a rendering of Protocol Buffers or gRPC, or a binary or
// image verdict. Pure functions on plain data, run in background workers.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "korvel_app/models/enums.h"
#include "platform/records/collections.h"
#include "platform/records/enums.h"
#include "platform/records/record.h"

namespace korvel::models {
struct MitmBody;
}

namespace korvel::common {

KORVEL_ENUM(MitmBodyKind, text, binary, image)
KORVEL_ENUM(MitmBodyFormat, plain, protobuf)

// Previews hold at most this many UTF-16 code units and lines.
inline constexpr std::size_t kMitmPreviewUnits = 3000;
inline constexpr int kMitmPreviewLines = 30;
// The markup search for a character set reads this many bytes.
inline constexpr std::size_t kMitmCharsetScanBytes = 1024;
// A body decoded from its content encoding stays within this many bytes.
inline constexpr std::size_t kMitmMaxDecodedBytes = 32u * 1024 * 1024;
// JSON nested deeper than this is shown as it came, not pretty-printed.
inline constexpr int kMitmMaxJsonDepth = 512;

// A decoded body. `bytes` are the body's bytes once a content encoding the reader knows has
// been undone; `charset` names a character set still to apply (empty: `text` is final).
struct MitmBodyContent {
  MitmBodyKind kind = MitmBodyKind::binary;
  List<std::uint8_t> bytes;
  std::string text;
  std::string preview;
  models::Language language = models::Language::text;
  bool truncated = false;
  std::string encoding;
  MitmBodyFormat format = MitmBodyFormat::plain;
  std::string charset;
  KORVEL_RECORD(MitmBodyContent, kind, bytes, text, preview, language, truncated, encoding, format, charset)
};

// A body that cannot be read at all (its data is not Base64).
class MitmBodyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The decoded body; MitmBodyError when `data` is not Base64.
MitmBodyContent readMitmBody(const models::MitmBody& body, const std::string& contentType);

// The text body rebuilt from what the character-set transcoder answered (UTF-8 bytes), or
// `content` unchanged when that is no readable text.
MitmBodyContent readMitmCharsetText(const MitmBodyContent& content, const List<std::uint8_t>& transcoded,
                                    const std::string& contentType);

// Undoes the content encodings named by `encoding` ("gzip", "deflate", "br", a list applied
// last first; "identity" does nothing) within kMitmMaxDecodedBytes. Nothing for an encoding it
// does not know; `error` says what was wrong. A `truncated` body keeps what decoded before
// its cut end.
std::optional<std::string> decodeContentEncoding(std::string_view bytes, const std::string& encoding, bool truncated,
                                                 std::string* error = nullptr);

// The MIME type: the content type before its first ";", trimmed and lower-cased.
std::string mitmMimeType(const std::string& contentType);
// The start of `text` shown collapsed: at most kMitmPreviewUnits code units, ending before
// the kMitmPreviewLines-th line feed.
std::string mitmPreview(const std::string& text);
// Text fit to show: nothing with a NUL or with more than 1 % control characters; fewer are
// replaced by U+FFFD.
std::optional<std::string> cleanMitmText(std::string text);
// The bytes as UTF-8 text without control characters (other than tab, line feed, carriage
// return); malformed sequences are replaced only when `truncated`.
std::optional<std::string> printableText(std::string_view bytes, bool truncated);

// Base64 `data` decoded strictly; MitmBodyError otherwise.
std::string decodeMitmBase64(const std::string& data);

}  // namespace korvel::common
