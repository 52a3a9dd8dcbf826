#include "korvel_app/common/mitm_protobuf.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "platform/base/utf8.h"

namespace korvel::common {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void appendHex(std::string& out, std::uint64_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xf];
}

void appendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

void appendDecimal(std::string& out, std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// The length of the well-formed UTF-8 sequence at `i`, or 0.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

// Appends the text in JSON quotes; it holds no control characters but tab, line feed and
// carriage return, and is valid UTF-8.
void appendJsonQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  out += '"';
}

// Reads messages without recursion beyond kMitmProtobufMaxOpenDepth + 1 levels; every attempt
// that fails puts the output back where it was.
class ProtobufWriter {
 public:
  // The fields of `range` at `depth`, appended to the output; false when there is no result.
  // `cut`: fields read before damage are the result. The largest field number of every level
  // goes to `largestField`.
  bool readFields(std::string_view range, int depth, bool cut) {
    const std::size_t mark = out.size();
    const std::size_t fieldsMark = _fields;
    std::size_t count = 0;
    std::size_t pos = 0;
    std::string ended;
    while (pos < range.size() && ended.empty() && limitError.empty()) {
      const std::size_t fieldStart = pos;
      std::uint64_t tag = 0;
      if (!readVarint(range, pos, tag)) {
        ended = "truncated varint at byte " + std::to_string(fieldStart);
        break;
      }
      if (tag < 8 || tag > 0xFFFFFFFFull) {
        ended = "field tag " + std::to_string(tag) + " out of range at byte " + std::to_string(fieldStart);
        break;
      }
      const std::uint64_t number = tag >> 3;
      const unsigned wireType = static_cast<unsigned>(tag & 7);
      const std::size_t lineMark = out.size();
      switch (wireType) {
        case 0: {
          std::uint64_t value = 0;
          if (!readVarint(range, pos, value)) {
            ended = "truncated varint at byte " + std::to_string(pos);
            break;
          }
          line(depth, number) += ": ";
          appendDecimal(out, value);
          break;
        }
        case 1:
        case 5: {
          const std::size_t width = wireType == 1 ? 8 : 4;
          if (range.size() - pos < width) {
            ended = "fixed field runs past the end at byte " + std::to_string(pos);
            break;
          }
          std::uint64_t value = 0;
          for (std::size_t k = 0; k < width; ++k)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(range[pos + k])) << (8 * k);
          pos += width;
          line(depth, number) += ": 0x";
          appendHex(out, value, static_cast<int>(width * 2));
          break;
        }
        case 2: {
          std::uint64_t length = 0;
          if (!readVarint(range, pos, length)) {
            ended = "truncated length at byte " + std::to_string(pos);
            break;
          }
          if (static_cast<std::int64_t>(length) < 0 || length > range.size() - pos) {
            ended = "length " + std::to_string(length) + " runs past the end at byte " + std::to_string(pos);
            break;
          }
          writeBytes(range.substr(pos, length), number, depth);
          pos += length;
          break;
        }
        default:
          ended = "wire type " + std::to_string(wireType) + " at byte " + std::to_string(fieldStart);
          break;
      }
      if (!ended.empty()) {
        out.resize(lineMark);
        break;
      }
      out += '\n';
      ++count;
      ++_fields;
      largestField = std::max(largestField, number);
      if (_fields > kMitmRenderMaxFields) limitError = "more than " + std::to_string(kMitmRenderMaxFields) + " fields";
      if (out.size() > kMitmRenderMaxBytes)
        limitError = "rendering larger than " + std::to_string(kMitmRenderMaxBytes) + " bytes";
    }
    const bool ok = limitError.empty() && (ended.empty() || (cut && count > 0));
    if (!ok) {
      out.resize(mark);
      _fields = fieldsMark;
      if (depth == 0) error = !limitError.empty() ? limitError : ended.empty() ? "no fields" : ended;
      return false;
    }
    if (count == 0) {
      if (depth == 0) error = "no fields";
      return false;
    }
    return true;
  }

  std::string out;
  std::string error;       // why the top level gave no result
  std::string limitError;  // a limit ends the whole rendering
  std::uint64_t largestField = 0;

 private:
  static bool readVarint(std::string_view range, std::size_t& pos, std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < 10; ++i) {
      if (pos >= range.size()) return false;
      const auto byte = static_cast<unsigned char>(range[pos++]);
      // Bits past the 64th of a tenth byte are dropped, as protoc reads them.
      value |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * i);
      if (!(byte & 0x80)) return true;
    }
    return false;
  }

  // Two blanks per level of nesting, then the field number.
  std::string& line(int depth, std::uint64_t number) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    appendDecimal(out, number);
    return out;
  }

  void writeBytes(std::string_view bytes, std::uint64_t number, int depth) {
    if (isText(bytes)) {
      line(depth, number) += ": ";
      appendJsonQuoted(out, bytes);
      return;
    }
    if (depth <= kMitmProtobufMaxOpenDepth) {
      const std::size_t mark = out.size();
      line(depth, number) += " {\n";
      // A value is a nested message only when it reads whole.
      const std::uint64_t largestBefore = largestField;
      if (readFields(bytes, depth + 1, false)) {
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        out += '}';
        return;
      }
      out.resize(mark);
      largestField = largestBefore;
      if (!limitError.empty()) return;
    }
    line(depth, number) += ": " + mitmHexPreview(bytes);
  }

  static bool isText(std::string_view bytes) {
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 32 && b != '\t' && b != '\n' && b != '\r') return false;
    }
    return isValidUtf8(bytes);
  }

  std::size_t _fields = 0;
};

std::string latin1Trimmed(std::string_view bytes) {
  const auto isSpace = [](unsigned char b) { return (b >= 9 && b <= 13) || b == 32 || b == 0x85 || b == 0xA0; };
  std::size_t begin = 0;
  std::size_t end = bytes.size();
  while (begin < end && isSpace(static_cast<unsigned char>(bytes[begin]))) ++begin;
  while (end > begin && isSpace(static_cast<unsigned char>(bytes[end - 1]))) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3f));
    }
  }
  return out;
}

void trimEnd(std::string& text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.pop_back();
}

}  // namespace

std::optional<std::string> inflateBounded(std::string_view bytes, int windowBits, std::size_t limit, bool acceptCut,
                                          std::string* error) {
  const auto fail = [error](std::string why) -> std::optional<std::string> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  z_stream stream{};
  if (inflateInit2(&stream, windowBits) != Z_OK) return fail("inflater did not start");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  std::array<char, 65536> chunk{};
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = chunk.size() - stream.avail_out;
    if (produced > limit - out.size()) {
      inflateEnd(&stream);
      return fail("inflated bytes exceed " + std::to_string(limit));
    }
    out.append(chunk.data(), produced);
    if (status == Z_BUF_ERROR && produced > 0) status = Z_OK;
  }
  const bool complete = status == Z_STREAM_END && stream.avail_in == 0;
  const bool cutShort = status == Z_BUF_ERROR && stream.avail_in == 0;
  const std::string message = stream.msg ? stream.msg : "damaged compressed bytes";
  inflateEnd(&stream);
  if (complete || (cutShort && acceptCut)) return out;
  if (cutShort) return fail("compressed bytes end early");
  if (status == Z_STREAM_END) return fail("bytes after the end of the compressed bytes");
  return fail(message);
}

std::string mitmHexPreview(std::string_view bytes) {
  const std::size_t shown = std::min(bytes.size(), kMitmHexPreviewBytes);
  std::string out = "<";
  out.reserve(shown * 2 + 32);
  for (std::size_t i = 0; i < shown; ++i) appendHex(out, static_cast<unsigned char>(bytes[i]), 2);
  if (bytes.size() > kMitmHexPreviewBytes) {
    out += "\xE2\x80\xA6 " + std::to_string(bytes.size()) + " bytes>";
  } else {
    out += '>';
  }
  return out;
}

std::optional<std::string> decodeUtf8(std::string_view bytes, bool replaceMalformed) {
  std::string out;
  std::size_t i = 0;
  std::size_t copiedFrom = 0;
  while (i < bytes.size()) {
    const std::size_t length = utf8SequenceLength(bytes, i);
    if (length > 0) {
      i += length;
      continue;
    }
    if (!replaceMalformed) return std::nullopt;
    out.append(bytes.substr(copiedFrom, i - copiedFrom));
    appendReplacement(out);
    // One replacement for a lead byte and the continuation bytes that follow it.
    const std::size_t start = i++;
    while (i < bytes.size() && i - start < 4 && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) ++i;
    copiedFrom = i;
  }
  if (copiedFrom == 0) return std::string(bytes);
  out.append(bytes.substr(copiedFrom));
  return out;
}

MitmRendering renderProtobuf(std::string_view bytes, bool cut, bool guessed) {
  ProtobufWriter writer;
  if (!writer.readFields(bytes, 0, cut)) return {std::nullopt, std::move(writer.error)};
  if (guessed && writer.largestField > kMitmGuessedMaxFieldNumber)
    return {std::nullopt, "field number " + std::to_string(writer.largestField) + " too large for a guessed message"};
  trimEnd(writer.out);
  return {std::move(writer.out), {}};
}

MitmRendering renderGrpc(std::string_view bytes, bool truncated) {
  std::string out;
  std::size_t budget = kMitmGrpcMaxInflatedBytes;
  std::size_t pos = 0;
  std::size_t n = 0;
  while (pos < bytes.size()) {
    const std::size_t left = bytes.size() - pos;
    if (left < 5) {
      if (truncated) break;
      return {std::nullopt, std::to_string(left) + " unread bytes after message " + std::to_string(n)};
    }
    const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos + k])); };
    const auto flag = static_cast<unsigned char>(bytes[pos]);
    const std::uint32_t length = (at(1) << 24) | (at(2) << 16) | (at(3) << 8) | at(4);
    if (length > left - 5) {
      if (truncated) break;
      return {std::nullopt, "message " + std::to_string(n + 1) + " of " + std::to_string(length) +
                                " bytes runs past the body (" + std::to_string(left - 5) + " left)"};
    }
    if (++n > kMitmGrpcMaxFrames) return {std::nullopt, "more than " + std::to_string(kMitmGrpcMaxFrames) + " messages"};
    const std::string_view message = bytes.substr(pos + 5, length);
    out += "# " + std::to_string(n) + "\n";
    if (flag & 0x80) {
      out += latin1Trimmed(message);
    } else {
      std::optional<std::string> inflated;
      if (flag & 0x01) {
        // 15 + 32: zlib or gzip framing, as the stream's header says.
        inflated = inflateBounded(message, 15 + 32, budget, false);
        if (inflated) budget -= inflated->size();
      }
      const std::string_view shown = inflated ? std::string_view(*inflated) : message;
      MitmRendering rendered = renderProtobuf(shown, false, false);
      out += rendered.text ? *rendered.text : mitmHexPreview(shown);
    }
    out += '\n';
    if (out.size() > kMitmRenderMaxBytes)
      return {std::nullopt, "rendering larger than " + std::to_string(kMitmRenderMaxBytes) + " bytes"};
    pos += 5 + static_cast<std::size_t>(length);
  }
  if (n == 0) return {std::nullopt, "no message"};
  trimEnd(out);
  return {std::move(out), {}};
}

}  // namespace korvel::common
