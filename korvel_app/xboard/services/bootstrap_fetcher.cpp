#include "korvel_app/xboard/services/bootstrap_fetcher.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <string>

#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>

#include <QFile>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "korvel_app/xboard/services/bounded_response_reader.h"
#include "korvel_app/xboard/util/base64_text.h"
#include "korvel_app/xboard/util/release_http_client.h"
#include "platform/http/http_error.h"
#include "platform/prefs/prefs_store.h"
#include "platform/records/json.h"

namespace korvel::xboard {

namespace {

// Every attempt still running when the fetch ends, in whatever way, is ended with this reason.
constexpr const char* kFetchEnded = "Bootstrap deadline or completion";

// The nonce and the tag: no sealed document is shorter.
constexpr std::size_t kSealedFloorBytes = 28;

bool isAscii(std::string_view text) {
  // A word at a time: documents run to megabytes.
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    high |= word;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  return (high & 0x8080808080808080ULL) == 0;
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

// Steps 1 and 2 of recognition: byte-order marks read, UTF-8 with replacement, trimmed. The
// text is a view of the body where it can be: documents run to megabytes.
class BodyText {
 public:
  explicit BodyText(std::string_view body) {
    if (body.size() >= 3 && body.starts_with("\xEF\xBB\xBF")) {
      body.remove_prefix(3);
    } else if (body.size() >= 2 && (body.starts_with("\xFF\xFE") || body.starts_with("\xFE\xFF"))) {
      _keep(trimmedUnicode(utf16ToUtf8(body, 2, body[0] == '\xFF')));
      return;
    }
    if (!isAscii(body) && !isValidUtf8(body)) {
      // Malformed sequences become the replacement character on the way through QString.
      _keep(trimmedUnicode(QString::fromUtf8(body.data(), qsizetype(body.size())).toStdString()));
    } else if (const auto inner = asciiTrimmedView(body)) {
      _text = *inner;
    } else {
      _keep(trimmedUnicode(body));
    }
  }
  BodyText(const BodyText&) = delete;
  BodyText& operator=(const BodyText&) = delete;

  std::string_view view() const { return _text; }

 private:
  void _keep(std::string text) {
    _owned = std::move(text);
    _text = _owned;
  }

  std::string _owned;
  std::string_view _text;
};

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
  // Only an object can hold an envelope: anything else is refused before it is parsed.
  const auto start = text.find_first_not_of(" \t\n\r");
  if (start == std::string_view::npos || text[start] != '{') return std::nullopt;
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

constexpr bool isBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Whether every character of `text` is of the standard alphabet.
bool isStandardAlphabet(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen characters at a time; bytes from 0x80 compare as negative and fall in no range.
  const auto within = [](__m128i v, char low, char high) {
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1))));
  };
  // A block at a time, so that a text that is no base64 is left early.
  constexpr std::size_t kBlock = 4096;
  while (i + 16 <= text.size()) {
    const std::size_t blockEnd = std::min(text.size(), i + kBlock);
    __m128i good = _mm_set1_epi8(-1);
    for (; i + 16 <= blockEnd; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      // Setting 0x20 folds the capitals onto the small letters and nothing else onto them.
      const __m128i letter = within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
      const __m128i digitOrSlash = within(v, '/', '9');
      const __m128i plus = _mm_cmpeq_epi8(v, _mm_set1_epi8('+'));
      good = _mm_and_si128(good, _mm_or_si128(letter, _mm_or_si128(digitOrSlash, plus)));
    }
    if (_mm_movemask_epi8(good) != 0xFFFF) return false;
  }
#endif
  for (; i < text.size(); ++i)
    if (!isBase64Char(static_cast<char>(p[i]))) return false;
  return true;
}

// The common document, the standard alphabet on one line with at most two pads at its end and
// ASCII blanks around it: padded without a character-by-character pass. None for any other
// shape, which the general reader below judges.
std::optional<BootstrapEnvelope> standardBase64EnvelopeOf(std::string_view text) {
  const auto trimmed = asciiTrimmedView(text);
  if (!trimmed) return std::nullopt;
  std::string_view alphabet = *trimmed;
  std::size_t pads = 0;
  while (pads < 3 && alphabet.ends_with('=')) alphabet.remove_suffix(1), ++pads;
  if (alphabet.empty() || pads > 2 || !isStandardAlphabet(alphabet)) return std::nullopt;
  const std::size_t length = alphabet.size() + pads;
  const std::size_t padded = (length + 3) / 4 * 4;
  pads += padded - length;
  if (pads > 2 || padded / 4 * 3 - pads < kSealedFloorBytes) return std::nullopt;
  std::string whole;
  whole.reserve(padded);
  whole.append(*trimmed);
  whole.resize(padded, '=');
  return BootstrapEnvelope{.schemaVersion = 1, .encrypted = std::move(whole)};
}

// Bare base64: white space dropped, the URL-safe alphabet folded, padded, at least the nonce
// and the tag.
std::optional<BootstrapEnvelope> bareBase64EnvelopeOf(std::string_view text) {
  if (auto envelope = standardBase64EnvelopeOf(text)) return envelope;
  enum : std::uint8_t { kAlphabet = 1, kFolded = 2, kBlank = 4, kPad = 8, kOther = 16 };
  static constexpr std::array<std::uint8_t, 256> kClass = [] {
    std::array<std::uint8_t, 256> out{};
    out.fill(kOther);
    for (int c = 0; c < 256; ++c)
      if (isBase64Char(static_cast<char>(c))) out[c] = kAlphabet;
    out['-'] = out['_'] = kFolded;
    for (const char c : std::string_view(" \t\n\v\f\r")) out[static_cast<unsigned char>(c)] = kBlank;
    out['='] = kPad;
    return out;
  }();
  const auto classesOf = [](std::string_view t) {
    // Four accumulators, so that the lookups do not wait on one another.
    std::uint8_t a = 0, b = 0, c = 0, d = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(t.data());
    std::size_t i = 0;
    for (; i + 4 <= t.size(); i += 4) {
      a |= kClass[p[i]];
      b |= kClass[p[i + 1]];
      c |= kClass[p[i + 2]];
      d |= kClass[p[i + 3]];
    }
    for (; i < t.size(); ++i) a |= kClass[p[i]];
    return static_cast<std::uint8_t>(a | b | c | d);
  };
  std::uint8_t seen = classesOf(text);
  std::string spaceless;
  if ((seen & kOther) && !isAscii(text)) {
    // Blanks beyond ASCII are blanks too.
    static const QRegularExpression kSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    spaceless = qtext(text).remove(kSpace).toStdString();
    text = spaceless;
    seen = classesOf(text);
  }
  if (seen & kOther) return std::nullopt;
  // Otherwise one pass: blanks dropped, '-' and '_' folded, every other character of the
  // alphabet, up to two '=' at the end (^[A-Za-z0-9+/]+={0,2}$ once padded).
  std::string compact(text.size() + 3, '\0');
  std::size_t n = 0;
  std::size_t pads = 0;
  for (const char raw : text) {
    if (isAsciiSpace(raw)) continue;
    const char c = raw == '-' ? '+' : raw == '_' ? '/' : raw;
    if (c == '=') {
      ++pads;
    } else if (pads || !isBase64Char(c)) {
      return std::nullopt;
    }
    compact[n++] = c;
  }
  if (n == pads) return std::nullopt;
  while (n % 4 != 0) compact[n++] = '=', ++pads;
  compact.resize(n);
  if (pads > 2) return std::nullopt;
  // Every character is of the alphabet and the padding is in place, so the text decodes; its
  // length alone says how many bytes it holds.
  if (n / 4 * 3 - pads < kSealedFloorBytes) return std::nullopt;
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

// The page with every tag blanked, trimmed, its entities read; none when nothing is left.
std::optional<std::string> strippedPageOf(QString page) {
  static const QRegularExpression kTag(QStringLiteral("<[^>]+>"));
  page.replace(kTag, QStringLiteral(" "));
  page = page.trimmed();
  if (page.isEmpty()) return std::nullopt;
  return replacedEntities(page);
}

// Whether `text` holds `lower` (ASCII, lower case) at `at`, ASCII capitals folded: the tag
// names are ASCII, and no other character folds onto their letters.
bool holdsFolded(std::string_view text, std::size_t at, std::string_view lower) {
  if (text.size() - at < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// The first place from `from` where `lower`, which begins with "<", stands, capitals folded.
std::size_t findFolded(std::string_view text, std::string_view lower, std::size_t from) {
  for (std::size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1))
    if (holdsFolded(text, at, lower)) return at;
  return std::string_view::npos;
}

// What "<tag[^>]*>([\s\S]*?)</tag>" captures first in an ASCII page: the first opening, its
// first ">", and the first closing after that. When that opening has no closing after it, no
// later one has either.
std::optional<std::string_view> asciiElementOf(std::string_view page, std::string_view tag) {
  const std::string open = "<" + std::string(tag);
  const std::size_t start = findFolded(page, open, 0);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t gt = page.find('>', start + open.size());
  if (gt == std::string_view::npos) return std::nullopt;
  const std::size_t end = findFolded(page, "</" + std::string(tag) + ">", gt + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return page.substr(gt + 1, end - gt - 1);
}

// The text an HTML page carries: the first non-empty pre, code, body or p element (the "p"
// pattern also takes any tag whose name starts with p), else the page with its tags blanked.
std::optional<std::string> htmlTextOf(std::string_view text) {
  if (text.find('<') == std::string_view::npos || text.find('>') == std::string_view::npos) return std::nullopt;
  static constexpr std::array<std::string_view, 4> kTags{"pre", "code", "body", "p"};
  if (isAscii(text)) {
    // Documents run to megabytes: an ASCII page is searched as bytes, as the patterns below would.
    for (const std::string_view tag : kTags) {
      const std::optional<std::string_view> inner = asciiElementOf(text, tag);
      if (!inner) continue;
      std::string value = inner->find('&') == std::string_view::npos ? std::string(*asciiTrimmedView(*inner))
                                                                     : trimmedUnicode(replacedEntities(qtext(*inner)));
      if (!value.empty()) return value;
    }
    return strippedPageOf(qtext(text));
  }
  const QString page = qtext(text);
  static const std::array<QRegularExpression, 4> kElements = [] {
    std::array<QRegularExpression, 4> out;
    for (std::size_t i = 0; i < kTags.size(); ++i)
      out[i] = QRegularExpression(QStringLiteral("<%1[^>]*>([\\s\\S]*?)</%1>")
                                      .arg(QLatin1String(kTags[i].data(), qsizetype(kTags[i].size()))),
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
  return strippedPageOf(page);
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
    // Every other wrapping needs a character outside the standard alphabet, so a body of that
    // alphabet alone is bare base64 whatever else is tried first: told without the text steps.
    if (auto envelope = standardBase64EnvelopeOf(body)) return BootstrapParseResult{std::move(*envelope), "raw_base64"};
    const BodyText bodyText(body);
    const std::string_view text = bodyText.view();
    if (text.empty()) return std::nullopt;
    if (auto envelope = jsonEnvelopeOf(text)) return BootstrapParseResult{std::move(*envelope), "json_envelope"};
    if (auto argument = jsonpArgumentOf(text))
      if (auto envelope = jsonEnvelopeOf(*argument)) return BootstrapParseResult{std::move(*envelope), "jsonp_wrapped"};
    if (auto inner = htmlTextOf(text))
      if (auto envelope = bareBase64EnvelopeOf(*inner)) return BootstrapParseResult{std::move(*envelope), "html_wrapped"};
    if (auto envelope = bareBase64EnvelopeOf(text)) return BootstrapParseResult{std::move(*envelope), "raw_base64"};
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
      if (auto envelope = bareBase64EnvelopeOf(text.substr(1, text.size() - 2)))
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
  // Without usable endpoints the document is no document at all: neither it nor the mirrors it
  // names are kept, so that a half-published one cannot steer the next start.
  if (!payload.hasValidEndpoints()) return {BootstrapDecryptFailure::payloadEmpty};
  return {std::move(payload)};
}

QCoro::Task<BootstrapDecryptResult> BootstrapFetcher::decryptEnvelope(const BootstrapDecryptor& decryptor,
                                                                      BootstrapEnvelope envelope) {
  co_return decryptEnvelopeNow(decryptor, envelope);
}

// ---- one fetch over the mirrors ----

struct BootstrapFetcher::Fetch {
  explicit Fetch(const async::Clock& clock) : watch(clock) {}

  async::Stopwatch watch;
  bool active = true;
  http::CancelToken caller;
  std::vector<http::CancelToken> attempts;

  std::chrono::microseconds left() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(kBootstrapFetchBudget) - watch.elapsed();
  }
  bool current() const { return active && !caller.isCancelled() && left() > std::chrono::microseconds::zero(); }
  void end() {
    active = false;
    for (auto& token : attempts) token.cancel(kFetchEnded);
    attempts.clear();
  }
};

namespace {

// Failures after which the same mirror is asked once more: it may answer the second time.
bool isWorthASecondAttempt(const http::HttpClientException& e) {
  using T = http::HttpClientErrorType;
  return e.type() == T::connectionTimeout || e.type() == T::sendTimeout || e.type() == T::receiveTimeout ||
         e.type() == T::connectionError;
}

}  // namespace

BootstrapFetcher::BootstrapFetcher(BootstrapDecryptor decryptor, BootstrapFetchSettings settings)
    : _decryptor(std::move(decryptor)), _settings(std::move(settings)) {
  if (!_settings.client) {
    _ownClient = createBootstrapHttpClient().client;
    _settings.client = _ownClient.get();
  }
}

QCoro::Task<std::optional<QByteArray>> BootstrapFetcher::_getMirror(std::shared_ptr<Fetch> fetch, QUrl url) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!fetch->current()) co_return std::nullopt;
    const auto slot = std::min(std::chrono::duration_cast<std::chrono::microseconds>(kBootstrapAttemptLimit),
                               fetch->left());
    if (slot <= std::chrono::microseconds::zero()) co_return std::nullopt;
    const auto slotMs = std::chrono::ceil<std::chrono::milliseconds>(slot);
    http::CancelToken token;
    fetch->attempts.push_back(token);
    auto deadlineHit = std::make_shared<bool>(false);
    Subscription deadline = _settings.clock->startTimer(slot, [token, deadlineHit]() mutable {
      *deadlineHit = true;
      token.cancel("Bootstrap attempt deadline");
    });
    bool again = false;
    try {
      http::HttpResponse response =
          co_await readBounded(*_settings.client, url, token, kBootstrapBodyLimit, slotMs, slotMs);
      if (*deadlineHit) throw http::HttpClientException({.type = http::HttpClientErrorType::receiveTimeout,
                                                        .message = "Bootstrap attempt deadline",
                                                        .timeout = slotMs});
      if (response.status >= 200 && response.status < 300 && !response.body.isEmpty()) co_return response.body;
      co_return std::nullopt;
    } catch (const http::HttpClientException& e) {
      // The attempt deadline cancels the request; it counts as the time-out it is.
      again = *deadlineHit || isWorthASecondAttempt(e);
    } catch (...) {
      again = false;
    }
    if (!again) co_return std::nullopt;
  }
  co_return std::nullopt;
}

QCoro::Task<BootstrapFetchResult> BootstrapFetcher::fetch(std::vector<std::string> mirrorUrls, http::CancelToken caller) {
  auto fetch = std::make_shared<Fetch>(*_settings.clock);
  fetch->caller = caller;
  Subscription callerCancelled = caller.onCancel([weak = std::weak_ptr<Fetch>(fetch)] {
    if (auto f = weak.lock())
      for (auto& token : f->attempts) token.cancel(kFetchEnded);
  });
  // The whole budget: when it ends first, whatever attempt runs is ended with it.
  Subscription budget = _settings.clock->startTimer(
      std::chrono::duration_cast<async::Clock::Duration>(kBootstrapFetchBudget), [weak = std::weak_ptr<Fetch>(fetch)] {
        if (auto f = weak.lock())
          for (auto& token : f->attempts) token.cancel(kFetchEnded);
      });
  const auto tag = [this](std::string_view key, std::string_view value) {
    if (_settings.setTag) _settings.setTag(key, value);
  };
  std::optional<BootstrapDecryptFailure> lastFailure;
  BootstrapFetchResult result;
  for (const std::string& mirror : mirrorUrls) {
    if (!fetch->current()) break;
    const QUrl url(QString::fromStdString(mirror));
    if (!isUsableReleaseUrl(url, _settings.allowLoopbackHttp)) continue;
    const std::optional<QByteArray> body = co_await _getMirror(fetch, url);
    if (!fetch->current()) break;
    if (!body) continue;
    std::optional<BootstrapParseResult> parsed = parseBody(std::string_view(body->constData(), size_t(body->size())));
    if (!parsed) continue;
    BootstrapDecryptResult opened = decryptEnvelopeNow(_decryptor, parsed->envelope);
    if (!opened.ok()) {
      lastFailure = opened.failure();
      continue;
    }
    tag("bootstrap.stage", "remote_fetched");
    tag("bootstrap.envelope_source", "remote");
    tag("bootstrap.parse_path", parsed->parsePath);
    result = {.payload = opened.payload(),
              .sourceUrl = mirror,
              .envelope = parsed->envelope,
              .parsePath = parsed->parsePath};
    fetch->end();
    co_return result;
  }
  if (fetch->current()) {
    if (lastFailure) tag("bootstrap.decryption_failure", decryptFailureLabel(*lastFailure));
    result.failure = lastFailure;
  }
  fetch->end();
  co_return result;
}

// ---- the local documents ----

BootstrapLocalLoader::BootstrapLocalLoader(prefs::PrefsStore& preferences, BootstrapDecryptor decryptor,
                                           QString assetsDir, std::string flavorId, BootstrapTagSink setTag)
    : _preferences(preferences),
      _decryptor(std::move(decryptor)),
      _assetsDir(std::move(assetsDir)),
      _flavorId(std::move(flavorId)),
      _setTag(std::move(setTag)) {}

std::optional<BootstrapPayload> BootstrapLocalLoader::_open(const std::string& text) const {
  try {
    const BootstrapEnvelope envelope = BootstrapEnvelope::fromJson(records::parseJson(text));
    BootstrapDecryptResult opened = BootstrapFetcher::decryptEnvelopeNow(_decryptor, envelope);
    if (opened.ok()) return opened.payload();
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

QCoro::Task<std::optional<BootstrapPayload>> BootstrapLocalLoader::load() {
  const auto tag = [this](std::string_view value) {
    if (_setTag) _setTag("bootstrap.envelope_source", value);
  };
  if (_preferences.contains(kBootstrapCacheKey)) {
    const std::optional<std::string> cached = _preferences.getString(kBootstrapCacheKey);
    if (std::optional<BootstrapPayload> payload = cached ? _open(*cached) : std::nullopt) {
      tag("cache");
      co_return payload;
    }
    (void)_preferences.remove(kBootstrapCacheKey);
  }
  if (!_assetText) {
    QFile asset(_assetsDir + "/flavors/" + QString::fromStdString(_flavorId) + "/assets/fallback.bin");
    if (asset.open(QIODevice::ReadOnly)) _assetText = asset.readAll().toStdString();
    else _assetText = std::optional<std::string>();
  }
  if (*_assetText) {
    if (std::optional<BootstrapPayload> payload = _open(**_assetText)) {
      tag("fallback_asset");
      co_return payload;
    }
  }
  tag("none");
  co_return std::nullopt;
}

void BootstrapLocalLoader::saveEnvelope(const BootstrapEnvelope& envelope) {
  (void)_preferences.setString(kBootstrapCacheKey, envelope.toJson().dump());
}

void BootstrapLocalLoader::saveNextUrls(const List<std::string>& urls) {
  std::vector<std::string> kept;
  for (const auto& url : urls) {
    std::string trimmed = trimmedUnicode(url);
    if (trimmed.starts_with("https://")) kept.push_back(std::move(trimmed));
  }
  if (kept.empty()) {
    (void)_preferences.remove(kNextBootstrapUrlsKey);
    return;
  }
  nlohmann::json list = nlohmann::json::array();
  for (auto& url : kept) list.push_back(std::move(url));
  (void)_preferences.setString(kNextBootstrapUrlsKey, list.dump());
}

std::vector<std::string> mergeBootstrapUrls(const std::vector<std::string>& nextUrls,
                                            const std::vector<std::string>& builtInUrls) {
  std::vector<std::string> merged;
  for (const auto* list : {&nextUrls, &builtInUrls}) {
    for (const std::string& url : *list) {
      std::string text = trimmedUnicode(url);
      if (!text.empty() && std::find(merged.begin(), merged.end(), text) == merged.end()) merged.push_back(std::move(text));
    }
  }
  return merged;
}

std::vector<std::string> BootstrapLocalLoader::readNextUrls() const {
  std::vector<std::string> urls;
  const std::optional<std::string> text = _preferences.getString(kNextBootstrapUrlsKey);
  if (!text) return urls;
  const Json list = records::parseJson(*text, false);
  if (!list.is_array()) return urls;
  for (const Json& url : list)
    if (url.is_string() && url.get<std::string>().starts_with("https://")) urls.push_back(url.get<std::string>());
  return urls;
}

}  // namespace korvel::xboard
