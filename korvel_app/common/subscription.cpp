#include "korvel_app/common/subscription.h"

#include <QFile>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <zlib.h>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/async/background.h"
#include "platform/base/describe_error.h"

namespace korvel::common {

namespace {

constexpr std::string_view kAgeArmourLine = "-----BEGIN AGE ENCRYPTED FILE-----";

struct Compressed {
  QByteArray bytes;
  bool gzip = false;
  std::int64_t maxBytes = 0;
};

// Nothing for malformed or cut-short data.
std::optional<QByteArray> inflateWhole(const Compressed& input) {
  z_stream stream{};
  if (inflateInit2(&stream, input.gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK) {
    throw std::runtime_error("Could not start the decompression of the subscription");
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.bytes.constData()));
  stream.avail_in = static_cast<uInt>(input.bytes.size());
  QByteArray out;
  char chunk[64 * 1024];
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof(chunk);
    status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT || (status == Z_BUF_ERROR && stream.avail_in == 0)) {
      inflateEnd(&stream);
      return std::nullopt;
    }
    if (status != Z_OK && status != Z_STREAM_END) {
      inflateEnd(&stream);
      throw std::runtime_error("Could not decompress the subscription (zlib " + std::to_string(status) + ")");
    }
    out.append(chunk, static_cast<qsizetype>(sizeof(chunk) - stream.avail_out));
    if (out.size() > input.maxBytes) {
      inflateEnd(&stream);
      // A small body that inflates without end is refused rather than filling memory and disk.
      throw std::runtime_error("The subscription is larger than " + std::to_string(input.maxBytes) +
                               " bytes once decompressed");
    }
  }
  inflateEnd(&stream);
  return out;
}

// The header's first value. The network layer joins a repeated header's values with ", ", so
// the first value ends at the first comma outside double quotes.
std::optional<std::string> firstHeader(const http::HttpResponse& response, std::string_view name) {
  std::optional<std::string> joined = response.header(name);
  if (!joined) return std::nullopt;
  bool quoted = false;
  for (std::size_t i = 0; i < joined->size(); ++i) {
    const char c = (*joined)[i];
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      joined->resize(i);
      break;
    }
  }
  return joined;
}

// What a refused document is when it is plainly no profile: a web page (markup that names an
// HTML root within its first bytes), or text (a document that reads as one plain value).
std::optional<NotAProfileException::Kind> notAProfileKind(const QByteArray& bytes) {
  QByteArray head = bytes.left(4096).trimmed();
  if (head.startsWith("\xEF\xBB\xBF")) head = head.mid(3).trimmed();
  if (head.isEmpty()) return std::nullopt;
  if (head.startsWith('<')) {
    const QByteArray lower = head.toLower();
    for (const char* root : {"<!doctype html", "<html", "<head", "<body"})
      if (lower.contains(root)) return NotAProfileException::Kind::webPage;
    return std::nullopt;
  }
  try {
    const Json document = models::readYaml(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (document.is_string() || document.is_number() || document.is_boolean()) return NotAProfileException::Kind::text;
  } catch (const std::exception&) {
    // Broken YAML may be a broken profile: the core's own message says more.
  }
  return std::nullopt;
}

// A document with nothing in it: no bytes, or only blanks, comments, document markers and a
// null. Read line by line, as a large profile must not be read twice.
bool isEmptyDocument(const QByteArray& bytes) {
  QByteArrayView text(bytes);
  if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3);
  bool nullSeen = false;
  for (qsizetype start = 0; start < text.size();) {
    qsizetype end = text.indexOf('\n', start);
    if (end < 0) end = text.size();
    const QByteArrayView line = text.sliced(start, end - start).trimmed();
    start = end + 1;
    if (line.isEmpty() || line.startsWith('#') || line == "---" || line == "...") continue;
    if (!nullSeen && (line == "~" || line == "null" || line == "Null" || line == "NULL")) {
      nullSeen = true;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

QByteArray decodeSubscriptionBytes(const QByteArray& bytes, std::int64_t maxBytes) {
  if (bytes.size() < 2) return bytes;
  const auto first = static_cast<unsigned char>(bytes[0]);
  const auto second = static_cast<unsigned char>(bytes[1]);
  bool gzip = false;
  if (first == 31 && second == 139) {
    gzip = true;
  } else if (first != 120 || (120 * 256 + second) % 31 != 0) {
    return bytes;
  }
  auto decoded = inflateWhole(Compressed{.bytes = bytes, .gzip = gzip, .maxBytes = maxBytes});
  return decoded ? *decoded : bytes;
}

bool isAgeEncryptedFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(static_cast<qint64>(kAgeArmourLine.size()));
  return std::string_view(head.constData(), static_cast<std::size_t>(head.size())) == kAgeArmourLine;
}

QCoro::Task<models::Profile> saveFile(models::Profile profile, QByteArray bytes, ProfileFileValidator validator,
                                      ProfileFileOptions options) {
  const std::string target = models::profileFilePath(options.dataDir, profile.id);
  // Beside the target, so that the rename never crosses file systems.
  const std::string temporary =
      (std::filesystem::path(target).parent_path() / temporaryFileName()).string();
  std::exception_ptr failure;
  try {
    auto writing = safeWriteFile(temporary, std::move(bytes));
    co_await std::move(writing);
    auto validating = validator(temporary, profile.ageSecretKey ? profile.ageSecretKey->reveal() : std::string());
    const std::optional<std::string> message = co_await std::move(validating);
    if (message) throw MessageException(*message);
    auto renaming = renameWithRetry(temporary, target, options.writes);
    co_await std::move(renaming);
  } catch (...) {
    failure = std::current_exception();
  }
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  if (failure) std::rethrow_exception(failure);
  profile.lastUpdateDate = DateTime::now();
  co_return profile;
}

QCoro::Task<models::Profile> fetchRemote(models::Profile profile, ProfileFileValidator validator,
                                         ProfileFileOptions options, Request& request) {
  auto fetching = request.getFileResponseForUrl(profile.url, DownloadUse::subscription);
  http::HttpResponse response = co_await std::move(fetching);

  std::optional<std::string> fileName;
  try {
    fileName = contentDispositionFileName(firstHeader(response, "content-disposition"));
  } catch (const std::invalid_argument& error) {
    // A malformed name is no reason to refuse the document.
    commonPrint().log(std::string("content-disposition ignored: ") + error.what(), LogLevel::warning);
  }
  models::Profile unlabelled = profile;
  unlabelled.label.clear();
  // Not the URL's last path segment: a subscription link's is often its token, which would
  // then be shown and logged as the profile's name.
  const std::string fallback = unlabelled.displayLabel();
  std::vector<std::optional<std::string_view>> fallbacks;
  if (fileName) fallbacks.emplace_back(*fileName);
  fallbacks.emplace_back(fallback);
  profile.label = firstNonBlank(profile.label, fallbacks);
  profile.subscriptionInfo = subscriptionInfoFromHeader(firstHeader(response, "subscription-userinfo"));

  auto decoding = async::runInBackground(
      [](Compressed body) { return decodeSubscriptionBytes(body.bytes, body.maxBytes); },
      Compressed{.bytes = std::move(response.body), .maxBytes = maxBodyBytes(DownloadUse::subscription)});
  QByteArray decoded = co_await std::move(decoding);
  // The core takes an empty document for a profile of defaults: stored, it would silently
  // empty a subscription that served its proxies until now.
  if (isEmptyDocument(decoded)) {
    throw NotAProfileException(NotAProfileException::Kind::empty, "The link returned an empty document");
  }
  const QByteArray body = decoded;  // shared, not copied
  try {
    auto saving = saveFile(std::move(profile), std::move(decoded), std::move(validator), std::move(options));
    co_return co_await std::move(saving);
  } catch (const MessageException& refused) {
    // The core's reason ("not a map", a YAML error) would not tell the user what the link gave.
    const std::optional<NotAProfileException::Kind> notAProfile = notAProfileKind(body);
    if (!notAProfile) throw;
    commonPrint().log(std::string("not a profile: ") + refused.what(), LogLevel::warning);
    throw NotAProfileException(*notAProfile, *notAProfile == NotAProfileException::Kind::webPage
                                                 ? "The link returned a web page, not a profile"
                                                 : "The link returned text, not a profile");
  }
}

}  // namespace korvel::common
