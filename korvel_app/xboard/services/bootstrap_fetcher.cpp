#include "korvel_app/xboard/services/bootstrap_fetcher.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>

#include "korvel_app/xboard/util/base64_text.h"
#include "platform/records/json.h"

namespace korvel::xboard {

namespace {

// The nonce and the tag: no sealed document is shorter.
constexpr std::size_t kSealedFloorBytes = 28;

bool isAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isValidUtf8(std::string_view bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))));
  return !decoder.hasError();
}

// UTF-16 code units of `bytes` from `start`, an odd last byte left out, as UTF-8.
std::string utf16ToUtf8(std::string_view bytes, std::size_t start, bool littleEndian) {
  std::u16string units;
  units.reserve((bytes.size() - start) / 2);
  for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(littleEndian ? a + 256 * b : 256 * a + b));
  }
  return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdString();
}

// Steps 1 and 2 of recognition: byte-order marks read, UTF-8 with replacement, trimmed.
std::string textOfBody(std::string_view body) {
  std::string utf8;
  if (body.size() >= 3 && body.starts_with("\xEF\xBB\xBF")) utf8 = body.substr(3);
  else if (body.size() >= 2 && body.starts_with("\xFF\xFE")) utf8 = utf16ToUtf8(body, 2, true);
  else if (body.size() >= 2 && body.starts_with("\xFE\xFF")) utf8 = utf16ToUtf8(body, 2, false);
  else utf8 = body;
  if (isAscii(utf8)) {
    std::size_t first = 0, last = utf8.size();
    while (first < last && isAsciiSpace(utf8[first])) ++first;
    while (last > first && isAsciiSpace(utf8[last - 1])) --last;
    return utf8.substr(first, last - first);
  }
  // Malformed sequences become the replacement character on the way through QString.
  return trimmedUnicode(isValidUtf8(utf8) ? utf8 : QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdString());
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Keys compared in lower case; JSON keys beyond ASCII never match these, so ASCII folding is
// the whole of it.
template <std::size_t N>
bool keyIn(std::string_view key, const std::array<std::string_view, N>& names) {
  const std::string lower = lowerAscii(key);
  for (const auto name : names)
    if (lower == name) return true;
  return false;
}

std::optional<std::int64_t> decimalInteger(std::string_view text) {
  const std::string trimmed = trimmedUnicode(text);
  std::string_view digits = trimmed;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::int64_t versionOfNumber(const Json& value) {
  if (value.is_number_unsigned())
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), INT64_MAX));
  if (value.is_number_integer()) return value.get<std::int64_t>();
  const double v = std::trunc(value.get<double>());
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

std::optional<BootstrapEnvelope> jsonEnvelopeOf(std::string_view text) {
  Json json = records::parseJson(text, false);
  if (!json.is_object()) return std::nullopt;
  static constexpr std::array<std::string_view, 5> kCipherKeys{"encrypted", "payload", "data", "cipher", "ciphertext"};
  static constexpr std::array<std::string_view, 4> kVersionKeys{"schema_version", "schemaversion", "version", "v"};
  std::optional<std::string> ciphertext;
  for (const auto& [key, value] : json.items()) {
    if (value.is_string() && keyIn(key, kCipherKeys)) {
      ciphertext = value.get<std::string>();
      break;
    }
  }
  if (!ciphertext || ciphertext->empty()) return std::nullopt;
  std::int64_t version = 1;
  for (const auto& [key, value] : json.items()) {
    if (!(value.is_number() || value.is_string()) || !keyIn(key, kVersionKeys)) continue;
    if (value.is_number()) version = versionOfNumber(value);
    else version = decimalInteger(value.get<std::string>()).value_or(1);
    break;
  }
  return BootstrapEnvelope{.schemaVersion = version, .encrypted = std::move(*ciphertext)};
}

QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Bare base64: white space dropped, the URL-safe alphabet folded, padded, at least the nonce
// and the tag.
std::optional<BootstrapEnvelope> bareBase64EnvelopeOf(std::string_view text) {
  std::string compact;
  if (isAscii(text)) {
    compact.reserve(text.size());
    for (const char c : text)
      if (!isAsciiSpace(c)) compact.push_back(c);
  } else {
    static const QRegularExpression kSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    compact = qtext(text).remove(kSpace).toStdString();
  }
  if (compact.empty()) return std::nullopt;
  for (char& c : compact) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
  }
  if (compact.size() % 4 != 0) compact.append(4 - compact.size() % 4, '=');
  // ^[A-Za-z0-9+/]+={0,2}$
  std::size_t end = compact.size();
  std::size_t pads = 0;
  while (end > 0 && compact[end - 1] == '=' && pads < 3) --end, ++pads;
  if (pads > 2 || end == 0) return std::nullopt;
  for (std::size_t i = 0; i < end; ++i) {
    const char c = compact[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
      return std::nullopt;
  }
  // Every character is of the alphabet and the padding is in place, so the text decodes; its
  // length alone says how many bytes it holds.
  if (compact.size() / 4 * 3 - pads < kSealedFloorBytes) return std::nullopt;
  return BootstrapEnvelope{.schemaVersion = 1, .encrypted = std::move(compact)};
}

std::string replacedEntities(QString text) {
  text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
  return text.toStdString();
}

// The text an HTML page carries: the first non-empty pre, code, body or p element (the "p"
// pattern also takes any tag whose name starts with p), else the page with its tags blanked.
std::optional<std::string> htmlTextOf(std::string_view text) {
  if (text.find('<') == std::string_view::npos || text.find('>') == std::string_view::npos) return std::nullopt;
  const QString page = qtext(text);
  static const std::array<QRegularExpression, 4> kElements = [] {
    std::array<QRegularExpression, 4> out;
    const std::array<const char*, 4> tags{"pre", "code", "body", "p"};
    for (std::size_t i = 0; i < tags.size(); ++i)
      out[i] = QRegularExpression(QStringLiteral("<%1[^>]*>([\\s\\S]*?)</%1>").arg(QLatin1String(tags[i])),
                                  QRegularExpression::CaseInsensitiveOption |
                                      QRegularExpression::UseUnicodePropertiesOption);
    return out;
  }();
  for (const auto& element : kElements) {
    const auto match = element.match(page);
    if (!match.hasMatch()) continue;
    std::string inner = trimmedUnicode(replacedEntities(match.captured(1)));
    if (!inner.empty()) return inner;
  }
  static const QRegularExpression kTag(QStringLiteral("<[^>]+>"));
  QString stripped = page;
  stripped.replace(kTag, QStringLiteral(" "));
  stripped = stripped.trimmed();
  if (stripped.isEmpty()) return std::nullopt;
  return replacedEntities(stripped);
}

std::optional<std::string> jsonpArgumentOf(std::string_view text) {
  // Cheap refusal first: a call ends with ")" and at most blanks and semicolons after it.
  std::size_t end = text.size();
  // (bytes beyond ASCII may be Unicode blanks: the pattern below decides those)
  while (end > 0 && (isAsciiSpace(text[end - 1]) || text[end - 1] == ';' ||
                     static_cast<unsigned char>(text[end - 1]) >= 0x80))
    --end;
  if (end == 0 || text[end - 1] != ')' || text.find('(') == std::string_view::npos) return std::nullopt;
  static const QRegularExpression kCall(QStringLiteral("^[\\s]*[\\w$]+\\s*\\(\\s*([\\s\\S]+)\\s*\\)[\\s;]*$"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  const auto match = kCall.match(qtext(text));
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toStdString();
}

}  // namespace

std::optional<BootstrapParseResult> BootstrapFetcher::parseBody(std::string_view body) {
  try {
    const std::string text = textOfBody(body);
    if (text.empty()) return std::nullopt;
    if (auto envelope = jsonEnvelopeOf(text)) return BootstrapParseResult{std::move(*envelope), "json_envelope"};
    if (auto argument = jsonpArgumentOf(text))
      if (auto envelope = jsonEnvelopeOf(*argument)) return BootstrapParseResult{std::move(*envelope), "jsonp_wrapped"};
    if (auto inner = htmlTextOf(text))
      if (auto envelope = bareBase64EnvelopeOf(*inner)) return BootstrapParseResult{std::move(*envelope), "html_wrapped"};
    if (auto envelope = bareBase64EnvelopeOf(text)) return BootstrapParseResult{std::move(*envelope), "raw_base64"};
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
      if (auto envelope = bareBase64EnvelopeOf(std::string_view(text).substr(1, text.size() - 2)))
        return BootstrapParseResult{std::move(*envelope), "quoted_base64"};
  } catch (const std::exception&) {
    // A body that breaks a reader is a body without a document.
  }
  return std::nullopt;
}

BootstrapDecryptResult BootstrapFetcher::decryptEnvelopeNow(const BootstrapDecryptor& decryptor,
                                                            const BootstrapEnvelope& envelope) {
  if (envelope.schemaVersion < 1) return {BootstrapDecryptFailure::schemaIncompatible};
  RawDecryptResult raw = decryptor.decryptNow(kBootstrapContext, envelope.encrypted);
  if (!raw.ok()) return {raw.failure()};
  BootstrapPayload payload;
  try {
    if (!isValidUtf8(raw.bytes())) return {BootstrapDecryptFailure::payloadParseError};
    payload = BootstrapPayload::fromJson(records::parseJson(raw.bytes())).normalized();
  } catch (const std::exception&) {
    return {BootstrapDecryptFailure::payloadParseError};
  }
  if (!payload.hasValidEndpoints()) return {BootstrapDecryptFailure::payloadEmpty};
  return {std::move(payload)};
}

QCoro::Task<BootstrapDecryptResult> BootstrapFetcher::decryptEnvelope(const BootstrapDecryptor& decryptor,
                                                                      BootstrapEnvelope envelope) {
  co_return decryptEnvelopeNow(decryptor, envelope);
}

}  // namespace korvel::xboard
