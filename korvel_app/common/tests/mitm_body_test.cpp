#include "korvel_app/common/mitm_body.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "korvel_app/common/tests/mitm_test_data.h"
#include "korvel_app/models/core.h"

namespace korvel::common {
namespace {

using models::Language;
using testing::compressed;
using testing::mitmVector;
using testing::toBase64;

models::MitmBody body(const std::string& bytes, bool truncated = false, std::string encoding = {}) {
  return models::MitmBody{.data = toBase64(bytes), .truncated = truncated, .encoding = std::move(encoding)};
}

std::string textOf(const List<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string brotli(const std::string& bytes) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(MitmBody, ChoosesTheShapeByContentTypeAndBytes) {
  struct Case {
    const char* label;
    std::string contentType;
    models::MitmBody body;
    MitmBodyKind kind;
    MitmBodyFormat format;
    Language language;
    std::string text;
    std::string charset;
    std::string encoding;
  };
  const std::string scalars = mitmVector("scalars");
  const std::string grpc = std::string("\0\0\0\0", 4) + static_cast<char>(scalars.size()) + scalars;
  const Case cases[] = {
      {"JSON declaring UTF-8", "application/json; charset=utf-8", body(R"({"b":1,"a":[true]})"), MitmBodyKind::text,
       MitmBodyFormat::plain, Language::json, "{\n  \"b\": 1,\n  \"a\": [\n    true\n  ]\n}", "", ""},
      {"JSON that does not parse", "application/json", body("{nope"), MitmBodyKind::text, MitmBodyFormat::plain,
       Language::json, "{nope", "", ""},
      {"plain text declaring latin1 with ASCII bytes", "text/plain; charset=ISO-8859-1", body("abc"),
       MitmBodyKind::text, MitmBodyFormat::plain, Language::text, "abc", "iso-8859-1", ""},
      {"a capital C is no charset parameter", "text/plain; Charset=gbk", body("abc"), MitmBodyKind::text,
       MitmBodyFormat::plain, Language::text, "abc", "", ""},
      {"HTML whose meta declares Shift_JIS", "text/html", body("<meta charset=\"Shift_JIS\">\x82\xa0"),
       MitmBodyKind::binary, MitmBodyFormat::plain, Language::text, "", "shift_jis", ""},
      {"XML declaring its encoding", "application/xml", body("<?xml version='1.0' encoding='EUC-KR'?>\xb0\xa1"),
       MitmBodyKind::binary, MitmBodyFormat::plain, Language::text, "", "euc-kr", ""},
      {"no type, blanks and a list", "", body("  [1,2]"), MitmBodyKind::text, MitmBodyFormat::plain, Language::json,
       "[\n  1,\n  2\n]", "", ""},
      {"javascript", "application/javascript", body("let a = 1;"), MitmBodyKind::text, MitmBodyFormat::plain,
       Language::javaScript, "let a = 1;", "", ""},
      {"SVG is text", "image/svg+xml", body("<svg/>"), MitmBodyKind::text, MitmBodyFormat::plain, Language::xml,
       "<svg/>", "", ""},
      {"an image", "image/png", body("\x89PNG"), MitmBodyKind::image, MitmBodyFormat::plain, Language::text, "", "",
       ""},
      {"an encoding it does not know", "application/json", body("{}", false, "zstd"), MitmBodyKind::binary,
       MitmBodyFormat::plain, Language::text, "", "", "zstd"},
      {"gzip that is damaged", "application/json", body("\x1f\x8b garbage", false, "gzip"), MitmBodyKind::binary,
       MitmBodyFormat::plain, Language::text, "", "", "gzip"},
      {"gzip", "application/json", body(compressed(R"({"ok":true})", 31), false, "gzip"), MitmBodyKind::text,
       MitmBodyFormat::plain, Language::json, "{\n  \"ok\": true\n}", "", ""},
      {"deflate in the zlib format", "text/plain", body(compressed("hello", 15), false, "deflate"),
       MitmBodyKind::text, MitmBodyFormat::plain, Language::text, "hello", "", ""},
      {"bare deflate", "text/plain", body(compressed("hello", -15), false, "deflate"), MitmBodyKind::text,
       MitmBodyFormat::plain, Language::text, "hello", "", ""},
      {"brotli", "text/plain", body(brotli("hello brotli"), false, "br"), MitmBodyKind::text, MitmBodyFormat::plain,
       Language::text, "hello brotli", "", ""},
      {"gzip then brotli", "text/plain", body(brotli(compressed("two", 31)), false, "gzip, br"), MitmBodyKind::text,
       MitmBodyFormat::plain, Language::text, "two", "", ""},
      {"gRPC", "application/grpc+proto", body(grpc), MitmBodyKind::text, MitmBodyFormat::protobuf, Language::text,
       "# 1\n1: 150\n2: \"testing\"\n3: 0x0000000000000001\n4: 0x00000002\n9: 18446744073709551615", "", ""},
      {"protobuf", "application/x-protobuf", body(mitmVector("nested")), MitmBodyKind::text, MitmBodyFormat::protobuf,
       Language::text, "5 {\n  1: \"a\"\n  2 {\n    1: \"b\"\n    3: 18446744073709551615\n  }\n}", "", ""},
      {"octet stream that is protobuf", "application/octet-stream", body(mitmVector("nested")), MitmBodyKind::text,
       MitmBodyFormat::protobuf, Language::text, "5 {\n  1: \"a\"\n  2 {\n    1: \"b\"\n    3: 18446744073709551615\n  }\n}",
       "", ""},
      {"octet stream with a field above 65536", "application/octet-stream", body(mitmVector("far_field")),
       MitmBodyKind::binary, MitmBodyFormat::plain, Language::text, "", "", ""},
      {"a truncated octet stream is not guessed", "", body(mitmVector("nested"), true), MitmBodyKind::binary,
       MitmBodyFormat::plain, Language::text, "", "", ""},
      {"a NUL byte", "text/plain", body(std::string("a\0b", 3)), MitmBodyKind::binary, MitmBodyFormat::plain,
       Language::text, "", "", ""},
      {"a cut character of a truncated body", "text/plain", body("caf\xC3", true), MitmBodyKind::text,
       MitmBodyFormat::plain, Language::text, "caf\xEF\xBF\xBD", "", ""},
      {"a cut character of a whole body", "text/plain", body("caf\xC3"), MitmBodyKind::binary, MitmBodyFormat::plain,
       Language::text, "", "", ""},
  };
  for (const auto& c : cases) {
    const MitmBodyContent content = readMitmBody(c.body, c.contentType);
    EXPECT_EQ(content.kind, c.kind) << c.label;
    EXPECT_EQ(content.format, c.format) << c.label;
    EXPECT_EQ(content.language, c.language) << c.label;
    EXPECT_EQ(content.text, c.text) << c.label;
    EXPECT_EQ(content.charset, c.charset) << c.label;
    EXPECT_EQ(content.encoding, c.encoding) << c.label;
    EXPECT_EQ(content.truncated, c.body.truncated) << c.label;
  }
}

TEST(MitmBody, ControlCharactersAndBase64) {
  // One control character in 200 is replaced; three in 200 make the body binary.
  const std::string few = std::string(199, 'a') + "\x01";
  const MitmBodyContent replaced = readMitmBody(body(few), "text/plain");
  EXPECT_EQ(replaced.text, std::string(199, 'a') + "\xEF\xBF\xBD");
  EXPECT_EQ(readMitmBody(body(std::string(197, 'a') + "\x01\x02\x03"), "text/plain").kind, MitmBodyKind::binary);
  EXPECT_THROW((void)readMitmBody(models::MitmBody{.data = "not base64!"}, "text/plain"), MitmBodyError);
}

TEST(MitmBody, ContentEncodingsAreBounded) {
  std::string error;
  const std::string bomb = compressed(std::string(kMitmMaxDecodedBytes + 1, 'a'), 31);
  EXPECT_EQ(decodeContentEncoding(bomb, "gzip", false, &error), std::nullopt);
  EXPECT_NE(error.find("exceed"), std::string::npos) << error;
  const std::string whole = compressed(std::string(100'000, 'x'), 31);
  EXPECT_EQ(decodeContentEncoding(whole.substr(0, whole.size() / 2), "gzip", false, &error), std::nullopt);
  EXPECT_EQ(error, "compressed bytes end early");
  // The core kept only the start of the body: what decodes is kept.
  const auto start = decodeContentEncoding(whole.substr(0, whole.size() / 2), "gzip", true);
  ASSERT_TRUE(start);
  EXPECT_EQ(*start, std::string(start->size(), 'x'));
  EXPECT_EQ(decodeContentEncoding(brotli("abc").substr(1), "br", false, &error), std::nullopt);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(decodeContentEncoding("as is", "identity", false), "as is");
}

TEST(MitmBody, PreviewStopsAt3000UnitsOr30Lines) {
  EXPECT_EQ(mitmPreview(std::string(5000, 'a')), std::string(3000, 'a'));
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line\n";
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "line\n";
  thirty.pop_back();
  EXPECT_EQ(mitmPreview(lines), thirty);
  // A character outside the basic plane counts two units and is never split.
  const std::string emoji = "\xF0\x9F\x98\x80";
  std::string wide;
  for (int i = 0; i < 1600; ++i) wide += emoji;
  EXPECT_EQ(mitmPreview(wide).size(), 1500 * emoji.size());
  EXPECT_EQ(readMitmBody(body(std::string(5000, 'b')), "text/plain").preview.size(), 3000u);
}

TEST(MitmBody, TranscodedTextReplacesTheBinaryBody) {
  const MitmBodyContent binary = readMitmBody(body("<meta charset=gbk>\xc4\xe3"), "text/html");
  ASSERT_EQ(binary.charset, "gbk");
  const std::string utf8 = "<meta charset=gbk>\xE4\xBD\xA0";
  const MitmBodyContent text =
      readMitmCharsetText(binary, List<std::uint8_t>(std::vector<std::uint8_t>(utf8.begin(), utf8.end())), "text/html");
  EXPECT_EQ(text.kind, MitmBodyKind::text);
  EXPECT_EQ(text.text, utf8);
  EXPECT_EQ(text.language, Language::xml);
  EXPECT_EQ(text.charset, "");
  EXPECT_EQ(textOf(text.bytes), "<meta charset=gbk>\xc4\xe3");
  // Transcoded bytes that are no text leave the content as it was.
  EXPECT_EQ(readMitmCharsetText(binary, List<std::uint8_t>({0, 1, 2}), "text/html"), binary);
}

TEST(MitmBody, DeeplyNestedJsonIsShownAsItCame) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const MitmBodyContent content = readMitmBody(body(deep), "application/json");
  EXPECT_EQ(content.text, deep);
  EXPECT_EQ(content.language, Language::json);
}

}  // namespace
}  // namespace korvel::common
