#include "korvel_app/common/mitm_protobuf.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QProcess>
#include <QStandardPaths>

#include <string>
#include <vector>

#include "korvel_app/common/tests/mitm_test_data.h"

namespace korvel::common {
namespace {

using testing::compressed;
using testing::mitmVector;

std::string varint(std::uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  return out + static_cast<char>(value);
}

std::string frame(unsigned char flag, const std::string& message) {
  std::string out(1, static_cast<char>(flag));
  const auto n = static_cast<std::uint32_t>(message.size());
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xff);
  return out + message;
}

std::string deflated(const std::string& bytes) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                     bytes.size()),
            Z_OK);
  out.resize(size);
  return out;
}

std::string gzipped(const std::string& bytes) { return compressed(bytes, 31); }

// One line of a dump with its quoted or angle-bracketed value turned into the bytes it stands
// for, so that protoc's C escapes, our JSON strings and our hex forms compare.
std::string normalizedLine(const std::string& line, bool fromProtoc) {
  const std::size_t colon = line.find(": ");
  if (colon == std::string::npos) return line;
  const std::string value = line.substr(colon + 2);
  std::string bytes;
  if (!value.empty() && value.front() == '<' && !fromProtoc) {
    for (std::size_t i = 1; i + 1 < value.size() && value[i] != '>'; i += 2)
      bytes += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
  } else if (value.size() >= 2 && value.front() == '"') {
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
      if (value[i] != '\\') {
        bytes += value[i];
        continue;
      }
      const char e = value[++i];
      if (e >= '0' && e <= '7') {
        bytes += static_cast<char>(std::stoi(value.substr(i, 3), nullptr, 8));
        i += 2;
      } else {
        bytes += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
      }
    }
  } else {
    return line;
  }
  return line.substr(0, colon) + ": bytes " + testing::toBase64(bytes);
}

std::vector<std::string> normalizedDump(const std::string& dump, bool fromProtoc) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < dump.size()) {
    std::size_t end = dump.find('\n', start);
    if (end == std::string::npos) end = dump.size();
    lines.push_back(normalizedLine(dump.substr(start, end - start), fromProtoc));
    start = end + 1;
  }
  return lines;
}

const char* const kScalars = "1: 150\n2: \"testing\"\n3: 0x0000000000000001\n4: 0x00000002\n9: 18446744073709551615";

TEST(MitmProtobuf, RendersProtocEncodedVectors) {
  struct Case {
    const char* vector;
    bool guessed;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"scalars", false, kScalars},
      {"nested", false, "5 {\n  1: \"a\"\n  2 {\n    1: \"b\"\n    3: 18446744073709551615\n  }\n}"},
      // Neither text nor a message: packed numbers and raw bytes show as hex.
      {"bytes", false, "6: <020104>\n7: <0001ff>"},
      {"floats_and_text", false, "8: 0x3fe0000000000000\n10: \"h\xC3\xA9llo \xE2\x9C\x93\""},
      {"far_field", false, "1: 1\n70000: 1"},
      {"far_field", true, std::nullopt},
      {"scalars", true, kScalars},
  };
  for (const auto& c : cases) {
    const MitmRendering rendering = renderProtobuf(mitmVector(c.vector), false, c.guessed);
    EXPECT_EQ(rendering.text, c.expected) << c.vector << " guessed " << c.guessed << ": " << rendering.error;
  }
}

TEST(MitmProtobuf, DumpsAsProtocDecodesRaw) {
  const QString protoc = QStandardPaths::findExecutable(QStringLiteral("protoc"));
  if (protoc.isEmpty()) GTEST_SKIP() << "protoc is not installed";
  for (const char* name : {"scalars", "nested", "bytes", "floats_and_text", "far_field"}) {
    const std::string vector = mitmVector(name);
    ASSERT_FALSE(vector.empty()) << name;
    QProcess process;
    process.start(protoc, {QStringLiteral("--decode_raw")});
    ASSERT_TRUE(process.waitForStarted()) << name;
    process.write(vector.data(), static_cast<qint64>(vector.size()));
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished()) << name;
    ASSERT_EQ(process.exitCode(), 0) << name << ": " << process.readAllStandardError().toStdString();
    const std::string expected = process.readAllStandardOutput().toStdString();
    const MitmRendering rendering = renderProtobuf(vector, false, false);
    ASSERT_TRUE(rendering.text) << name << ": " << rendering.error;
    EXPECT_EQ(normalizedDump(*rendering.text, false), normalizedDump(expected, true)) << name << "\n" << expected;
  }
}

TEST(MitmProtobuf, FieldReadingRules) {
  struct Case {
    const char* label;
    std::string bytes;
    bool cut;
    bool guessed;
    std::optional<std::string> expected;
  };
  const std::string far = varint(70000 << 3) + "\x01";
  const Case cases[] = {
      // Ten bytes at most; what a tenth byte holds past bit 64 is dropped.
      {"ten-byte varint", "\x08" + std::string(9, '\xff') + "\x02", false, false, "1: 9223372036854775807"},
      // A nested value reads whole or is bytes, even when the outer message may be cut.
      {"cut does not reach nested values", std::string("\x0a\x03\x08\x01\x10\x08\x05", 7), true, false,
       "1: <080110>\n1: 5"},
      {"a far field inside a nested message", "\x0a" + varint(far.size()) + far, false, false,
       "1 {\n  70000: 1\n}"},
      {"a far field inside a nested message, guessed", "\x0a" + varint(far.size()) + far, false, true, std::nullopt},
      {"text with a tab", "\x12\x03" "a\tb", false, false, "2: \"a\\tb\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(renderProtobuf(c.bytes, c.cut, c.guessed).text, c.expected) << c.label;
  }
}

TEST(MitmProtobuf, DamagedMessagesGiveNoRenderingWithTheReason) {
  struct Case {
    const char* label;
    std::string bytes;
    bool cut;
    std::optional<std::string> expected;
    std::string error;
  };
  const Case cases[] = {
      {"truncated varint", "\x08\x96", false, std::nullopt, "truncated varint"},
      {"truncated varint after a field, cut", std::string("\x08\x01\x10\x96", 4), true, "1: 1", ""},
      {"truncated varint after a field, whole", std::string("\x08\x01\x10\x96", 4), false, std::nullopt,
       "truncated varint"},
      {"varint of eleven bytes", "\x08" + std::string(10, '\xff') + "\x01", false, std::nullopt, "truncated varint"},
      {"length past the end", "\x12\x05" "ab", false, std::nullopt, "runs past the end"},
      {"tag zero", std::string(1, '\0'), false, std::nullopt, "out of range"},
      {"group wire type", "\x0b", false, std::nullopt, "wire type 3"},
      {"fixed64 cut", "\x09\x01\x02", false, std::nullopt, "runs past the end"},
      {"empty", "", false, std::nullopt, "no fields"},
  };
  for (const auto& c : cases) {
    const MitmRendering rendering = renderProtobuf(c.bytes, c.cut, false);
    EXPECT_EQ(rendering.text, c.expected) << c.label;
    if (!c.error.empty()) {
      EXPECT_NE(rendering.error.find(c.error), std::string::npos) << c.label << ": " << rendering.error;
    }
  }
}

TEST(MitmProtobuf, OpensSixteenLevelsOfADeepMessageAndShowsTheRestAsBytes) {
  std::string message;
  for (int i = 0; i < 10'000; ++i) message = "\x0a" + varint(message.size()) + message;
  const MitmRendering rendering = renderProtobuf(message, false, false);
  ASSERT_TRUE(rendering.text) << rendering.error;
  std::size_t opened = 0;
  for (std::size_t at = rendering.text->find(" {\n"); at != std::string::npos; at = rendering.text->find(" {\n", at + 1))
    ++opened;
  EXPECT_EQ(opened, 16u);
  const std::string innermost = std::string(32, ' ') + "1: <0a";
  EXPECT_NE(rendering.text->find(innermost), std::string::npos);
  EXPECT_NE(rendering.text->find(" bytes>"), std::string::npos);  // the hex preview stops at 256 bytes
}

TEST(MitmProtobuf, HexPreviewShowsAtMost256Bytes) {
  EXPECT_EQ(mitmHexPreview(std::string("\x00\xab\xff", 3)), "<00abff>");
  std::string all256;
  for (int i = 0; i < 256; ++i) all256 += "01";
  EXPECT_EQ(mitmHexPreview(std::string(256, '\x01')), "<" + all256 + ">");
  const std::string preview = mitmHexPreview(std::string(300, '\x02'));
  EXPECT_EQ(preview.substr(preview.size() - 14), "\xE2\x80\xA6 300 bytes>");
  EXPECT_EQ(preview.size(), 1u + 512 + 14);
}

TEST(MitmGrpc, RendersPlainCompressedAndTrailerFrames) {
  const std::string scalars = mitmVector("scalars");
  struct Case {
    const char* label;
    std::string body;
    bool truncated;
    std::optional<std::string> expected;
  };
  const std::string trailer = frame(0x80, "\r\ngrpc-status: 0\r\n");
  const Case cases[] = {
      {"one plain frame", frame(0, scalars), false, "# 1\n" + std::string(kScalars)},
      {"a compressed frame and a trailer", frame(1, deflated(scalars)) + trailer, false,
       "# 1\n" + std::string(kScalars) + "\n# 2\ngrpc-status: 0"},
      {"a gzip-framed compressed frame", frame(1, gzipped(scalars)), false, "# 1\n" + std::string(kScalars)},
      {"a compressed frame that does not inflate", frame(1, "\x01\x02\x03"), false, "# 1\n<010203>"},
      {"inflated bytes that are no message", frame(1, deflated(std::string("\x0b", 1))), false, "# 1\n<0b>"},
      {"an empty message", frame(0, ""), false, "# 1\n<>"},
      {"a second frame cut short, truncated", frame(0, scalars) + frame(0, scalars).substr(0, 8), true,
       "# 1\n" + std::string(kScalars)},
      {"a second frame cut short, whole", frame(0, scalars) + frame(0, scalars).substr(0, 8), false, std::nullopt},
      {"a length beyond the body", frame(0, scalars).substr(0, 5) + "abc", false, std::nullopt},
      {"a length beyond the body, truncated and alone", frame(0, scalars).substr(0, 5) + "abc", true, std::nullopt},
      {"bytes left after the last frame", frame(0, scalars) + std::string(2, '\0'), false, std::nullopt},
      {"no frame", "", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const MitmRendering rendering = renderGrpc(c.body, c.truncated);
    EXPECT_EQ(rendering.text, c.expected) << c.label << ": " << rendering.error;
    if (!c.expected) {
      EXPECT_FALSE(rendering.error.empty()) << c.label;
    }
  }
  EXPECT_NE(renderGrpc(frame(0, scalars).substr(0, 5) + "abc", false).error.find("runs past the body"),
            std::string::npos);
}

TEST(MitmGrpc, InflatesAtMost8MiBPerBody) {
  const std::string small = deflated("\x08\x01");
  const std::string bomb = deflated(std::string(kMitmGrpcMaxInflatedBytes + 1, '\0'));
  const MitmRendering rendering = renderGrpc(frame(1, small) + frame(1, bomb), false);
  ASSERT_TRUE(rendering.text) << rendering.error;
  EXPECT_EQ(rendering.text->substr(0, 11), "# 1\n1: 1\n# ");
  // The overrun shows the compressed message as it came.
  EXPECT_NE(rendering.text->find("# 2\n<" + mitmHexPreview(bomb).substr(1)), std::string::npos);
}

TEST(MitmLimits, FieldAndFrameCountsAreBounded) {
  std::string fields;
  for (std::size_t i = 0; i <= kMitmRenderMaxFields; ++i) fields += std::string("\x08\x00", 2);
  const MitmRendering many = renderProtobuf(fields, true, false);
  EXPECT_FALSE(many.text);
  EXPECT_NE(many.error.find("fields"), std::string::npos) << many.error;

  std::string frames;
  for (std::size_t i = 0; i <= kMitmGrpcMaxFrames; ++i) frames += frame(0, "");
  const MitmRendering flood = renderGrpc(frames, false);
  EXPECT_FALSE(flood.text);
  EXPECT_NE(flood.error.find("messages"), std::string::npos) << flood.error;
}

TEST(MitmUtf8, StrictAndReplacingDecoding) {
  struct Case {
    std::string bytes;
    std::optional<std::string> strict;
    std::string replaced;
  };
  const Case cases[] = {
      {"plain", "plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"cut \xE2\x9C", std::nullopt, "cut \xEF\xBF\xBD"},
      {"\xC0\xAF", std::nullopt, "\xEF\xBF\xBD"},           // overlong
      {"\xED\xA0\x80", std::nullopt, "\xEF\xBF\xBD"},       // a surrogate
      {"a\xFF" "b", std::nullopt, "a\xEF\xBF\xBD" "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeUtf8(c.bytes, false), c.strict) << c.bytes;
    EXPECT_EQ(decodeUtf8(c.bytes, true), c.replaced) << c.bytes;
  }
}

}  // namespace
}  // namespace korvel::common
