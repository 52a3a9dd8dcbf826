#include "korvel_app/common/mitm_body.h"

#include <brotli/decode.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>
#include <vector>

#include "korvel_app/common/mitm_protobuf.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/text_util.h"

namespace korvel::common {

KORVEL_RECORD_IMPL(MitmBodyContent)

namespace {

std::string_view viewOf(const List<std::uint8_t>& bytes) {
  const auto& items = bytes.items();
  return {reinterpret_cast<const char*>(items.data()), items.size()};
}

List<std::uint8_t> listOf(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return List<std::uint8_t>(std::vector<std::uint8_t>(data, data + bytes.size()));
}

using models::detail::lowerAscii;
using models::detail::trimmed;

bool hasPart(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::optional<std::string> brotliAll(std::string_view bytes, bool truncated, std::string& error) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) {
    error = "brotli decoder did not start";
    return std::nullopt;
  }
  const auto* next = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t available = bytes.size();
  std::string out;
  std::array<std::uint8_t, 65536> chunk{};
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t* outNext = chunk.data();
    std::size_t outAvailable = chunk.size();
    result = BrotliDecoderDecompressStream(state, &available, &next, &outAvailable, &outNext, nullptr);
    const std::size_t produced = chunk.size() - outAvailable;
    if (produced > kMitmMaxDecodedBytes - out.size()) {
      BrotliDecoderDestroyInstance(state);
      error = "decoded bytes exceed " + std::to_string(kMitmMaxDecodedBytes);
      return std::nullopt;
    }
    out.append(reinterpret_cast<const char*>(chunk.data()), produced);
  }
  const BrotliDecoderErrorCode code = BrotliDecoderGetErrorCode(state);
  BrotliDecoderDestroyInstance(state);
  if (result == BROTLI_DECODER_RESULT_SUCCESS && available == 0) return out;
  if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
    if (truncated) return out;
    error = "compressed bytes end early";
  } else if (result == BROTLI_DECODER_RESULT_SUCCESS) {
    error = "bytes after the end of the compressed bytes";
  } else {
    error = std::string("damaged brotli body: ") + BrotliDecoderErrorString(code);
  }
  return std::nullopt;
}

const QRegularExpression& charsetInType() {
  static const QRegularExpression pattern(QStringLiteral(R"(charset[ \t]*=[ \t]*['"]?([A-Za-z0-9_.:\-]+))"));
  return pattern;
}

const QRegularExpression& charsetInMarkup() {
  static const QRegularExpression pattern(
      QStringLiteral(R"(<(?:meta[^>]*charset|\?xml[^>]*encoding)[ \t]*=[ \t]*['"]?([A-Za-z0-9_.:\-]+))"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

std::string declaredCharset(const std::string& contentType, const std::string& mime, std::string_view bytes) {
  QString name;
  const QRegularExpressionMatch inType = charsetInType().match(QString::fromStdString(contentType));
  if (inType.hasMatch()) {
    name = inType.captured(1);
  } else if (mime.empty() || hasPart(mime, "ml")) {
    const std::string_view head = bytes.substr(0, std::min(bytes.size(), kMitmCharsetScanBytes));
    const QRegularExpressionMatch inMarkup =
        charsetInMarkup().match(QString::fromLatin1(head.data(), static_cast<qsizetype>(head.size())));
    if (inMarkup.hasMatch()) name = inMarkup.captured(1);
  }
  const std::string charset = lowerAscii(name.toStdString());
  if (charset == "utf-8" || charset == "utf8" || charset == "us-ascii" || charset == "ascii") return {};
  return charset;
}

// Deeper nesting than kMitmMaxJsonDepth, counted outside strings.
bool nestsTooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMitmMaxJsonDepth) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

std::string prettyJson(const std::string& text) {
  if (nestsTooDeep(text)) return text;
  try {
    return Json::parse(text).dump(2);
  } catch (const nlohmann::json::exception&) {
    return text;
  }
}

models::Language languageOf(const std::string& mime, const std::string& text) {
  if (hasPart(mime, "json")) return models::Language::json;
  if (hasPart(mime, "javascript") || hasPart(mime, "ecmascript")) return models::Language::javaScript;
  if (hasPart(mime, "xml") || hasPart(mime, "html")) return models::Language::xml;
  if (!mime.empty()) return models::Language::text;
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first != std::string::npos && (text[first] == '{' || text[first] == '[')) return models::Language::json;
  return models::Language::text;
}

MitmBodyContent textBody(List<std::uint8_t> bytes, std::string text, const std::string& mime, bool truncated,
                         std::string charset) {
  const models::Language language = languageOf(mime, text);
  if (language == models::Language::json) text = prettyJson(text);
  std::string preview = mitmPreview(text);
  return MitmBodyContent{.kind = MitmBodyKind::text,
                         .bytes = std::move(bytes),
                         .text = std::move(text),
                         .preview = std::move(preview),
                         .language = language,
                         .truncated = truncated,
                         .format = MitmBodyFormat::plain,
                         .charset = std::move(charset)};
}

MitmBodyContent protobufBody(List<std::uint8_t> bytes, std::string text, bool truncated) {
  std::string preview = mitmPreview(text);
  return MitmBodyContent{.kind = MitmBodyKind::text,
                         .bytes = std::move(bytes),
                         .text = std::move(text),
                         .preview = std::move(preview),
                         .truncated = truncated,
                         .format = MitmBodyFormat::protobuf};
}

MitmBodyContent binaryBody(List<std::uint8_t> bytes, MitmBodyKind kind, bool truncated, std::string encoding,
                           std::string charset) {
  return MitmBodyContent{.kind = kind,
                         .bytes = std::move(bytes),
                         .truncated = truncated,
                         .encoding = std::move(encoding),
                         .charset = std::move(charset)};
}

}  // namespace

std::string decodeMitmBase64(const std::string& data) {
  const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size())),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw MitmBodyError("The body is not valid Base64");
  return decoded.decoded.toStdString();
}

std::string mitmMimeType(const std::string& contentType) {
  return lowerAscii(trimmed(std::string_view(contentType).substr(0, contentType.find(';'))));
}

std::string mitmPreview(const std::string& text) {
  std::size_t units = 0;
  int lineFeeds = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::size_t width = length == 4 ? 2 : 1;
    if (units + width > kMitmPreviewUnits) break;
    if (lead == '\n' && ++lineFeeds == kMitmPreviewLines) break;
    units += width;
    i += length;
  }
  return text.substr(0, std::min(i, text.size()));
}

std::optional<std::string> cleanMitmText(std::string text) {
  std::size_t controls = 0;
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 0) return std::nullopt;
    if (b < 32 && b != '\t' && b != '\n' && b != '\r') ++controls;
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  if (controls == 0) return text;
  if (controls * 100 > units) return std::nullopt;
  std::string out;
  out.reserve(text.size() + controls * 2);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 && b != '\t' && b != '\n' && b != '\r') {
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> printableText(std::string_view bytes, bool truncated) {
  std::optional<std::string> text = decodeUtf8(bytes, truncated);
  if (!text) return std::nullopt;
  for (const char c : *text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 && b != '\t' && b != '\n' && b != '\r') return std::nullopt;
  }
  return text;
}

std::optional<std::string> decodeContentEncoding(std::string_view bytes, const std::string& encoding, bool truncated,
                                                 std::string* error) {
  std::vector<std::string> steps;
  std::size_t start = 0;
  while (start <= encoding.size()) {
    const std::size_t comma = std::min(encoding.find(',', start), encoding.size());
    std::string step = lowerAscii(trimmed(std::string_view(encoding).substr(start, comma - start)));
    if (!step.empty() && step != "identity") steps.push_back(std::move(step));
    start = comma + 1;
  }
  std::string current(bytes);
  std::string why;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    std::optional<std::string> next;
    if (*step == "gzip" || *step == "x-gzip") {
      next = inflateBounded(current, 15 + 16, kMitmMaxDecodedBytes, truncated, &why);
    } else if (*step == "deflate") {
      // Servers send both the zlib format and bare deflate under this name.
      next = inflateBounded(current, 15, kMitmMaxDecodedBytes, truncated, &why);
      if (!next) next = inflateBounded(current, -15, kMitmMaxDecodedBytes, truncated, &why);
    } else if (*step == "br") {
      next = brotliAll(current, truncated, why);
    } else {
      why = "unknown content encoding " + *step;
    }
    if (!next) {
      if (error) *error = why;
      return std::nullopt;
    }
    current = std::move(*next);
  }
  return current;
}

MitmBodyContent readMitmBody(const models::MitmBody& body, const std::string& contentType) {
  std::string raw = decodeMitmBase64(body.data);
  const std::string mime = mitmMimeType(contentType);
  if (!body.encoding.empty()) {
    std::optional<std::string> decoded = decodeContentEncoding(raw, body.encoding, body.truncated);
    if (!decoded) return binaryBody(listOf(raw), MitmBodyKind::binary, body.truncated, body.encoding, {});
    raw = std::move(*decoded);
  }
  List<std::uint8_t> bytes = listOf(raw);

  if (mime.starts_with("image/") && !hasPart(mime, "svg"))
    return binaryBody(std::move(bytes), MitmBodyKind::image, body.truncated, {}, {});
  if (mime.starts_with("application/grpc")) {
    MitmRendering rendering = renderGrpc(raw, body.truncated);
    if (rendering.text) return protobufBody(std::move(bytes), std::move(*rendering.text), body.truncated);
  } else if (hasPart(mime, "proto")) {
    MitmRendering rendering = renderProtobuf(raw, body.truncated, false);
    if (rendering.text) return protobufBody(std::move(bytes), std::move(*rendering.text), body.truncated);
  }

  std::string charset = declaredCharset(contentType, mime, raw);
  std::optional<std::string> text = decodeUtf8(raw, body.truncated);
  if (text) text = cleanMitmText(std::move(*text));
  if (text) return textBody(std::move(bytes), std::move(*text), mime, body.truncated, std::move(charset));
  if (!charset.empty()) return binaryBody(std::move(bytes), MitmBodyKind::binary, body.truncated, {}, std::move(charset));
  if (!body.truncated && (mime.empty() || mime == "application/octet-stream")) {
    MitmRendering rendering = renderProtobuf(raw, false, true);
    if (rendering.text) return protobufBody(std::move(bytes), std::move(*rendering.text), body.truncated);
  }
  return binaryBody(std::move(bytes), MitmBodyKind::binary, body.truncated, {}, {});
}

MitmBodyContent readMitmCharsetText(const MitmBodyContent& content, const List<std::uint8_t>& transcoded,
                                    const std::string& contentType) {
  std::optional<std::string> text = decodeUtf8(viewOf(transcoded), true);
  if (text) text = cleanMitmText(std::move(*text));
  if (!text) return content;
  return textBody(content.bytes, std::move(*text), mitmMimeType(contentType), content.truncated, {});
}

}  // namespace korvel::common
