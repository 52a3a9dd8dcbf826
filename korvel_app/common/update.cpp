#include "korvel_app/common/update.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QtGlobal>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/async/background.h"
#include "platform/base/strings.h"

namespace korvel::common {

namespace {

constexpr std::size_t kDigestDigits = 64;
constexpr qint64 kChunkSize = 64 * 1024;

Result<std::int64_t> versionNumber(std::string_view part, std::string_view version) {
  std::int64_t value = 0;
  const char* end = part.data() + part.size();
  // Digits only: from_chars would also take a sign.
  const bool digits = !part.empty() && std::isdigit(static_cast<unsigned char>(part.front()));
  const auto parsed = digits ? std::from_chars(part.data(), end, value) : std::from_chars_result{};
  if (!digits || parsed.ec != std::errc() || parsed.ptr != end) {
    return Result<std::int64_t>::failure(UpdateError::invalidVersion, "not a version number: \"" + std::string(part) + "\"",
                                         std::string(version));
  }
  return value;
}

// major, minor, patch, build.
Result<std::array<std::int64_t, 4>> versionNumbers(std::string_view version) {
  std::array<std::int64_t, 4> numbers{};
  const std::size_t plus = version.find('+');
  const std::string_view release = version.substr(0, plus);
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = release.find('.', start);
    parts.push_back(release.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i < 3 && i < parts.size(); ++i) {
    auto number = versionNumber(parts[i], version);
    if (!number) return number.error();
    numbers[i] = *number;
  }
  if (plus != std::string_view::npos) {
    auto build = versionNumber(version.substr(plus + 1), version);
    if (!build) return build.error();
    numbers[3] = *build;
  }
  return numbers;
}

bool isHexDigits(std::string_view text) {
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A line "<64 hex digits> <space or *>[./]<name>" that names `assetName`.
std::optional<std::string> lineChecksum(std::string_view line, std::string_view assetName) {
  if (line.size() < kDigestDigits + 3) return std::nullopt;
  const std::string_view digest = line.substr(0, kDigestDigits);
  if (!isHexDigits(digest) || line[kDigestDigits] != ' ') return std::nullopt;
  const char mode = line[kDigestDigits + 1];
  if (mode != ' ' && mode != '*') return std::nullopt;
  const std::string_view name = line.substr(kDigestDigits + 2);
  // The "./" is optional, so a name that itself begins with "./" matches either way.
  const bool matches = name == assetName || (name.size() > 2 && name.starts_with("./") && name.substr(2) == assetName);
  if (!matches) return std::nullopt;
  return lowerCase(digest);
}

Result<std::string> fileDigest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return Result<std::string>::failure(UpdateError::unreadable, file.errorString().toStdString(), path.toStdString());
  }
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (;;) {
    const QByteArray chunk = file.read(kChunkSize);
    if (chunk.isEmpty()) {
      if (file.error() != QFileDevice::NoError) {
        return Result<std::string>::failure(UpdateError::unreadable, file.errorString().toStdString(),
                                            path.toStdString());
      }
      break;
    }
    hash.addData(chunk);
  }
  return hash.result().toHex().toStdString();
}

}  // namespace

const ErrorDomain& errorDomain(UpdateError) {
  static constexpr std::string_view kNames[] = {"invalid_version", "unreadable", "not_verified"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(UpdateError::notVerified) + 1);
  static constexpr ErrorDomain kDomain{"update", kNames};
  return kDomain;
}

Result<int> compareVersions(std::string_view a, std::string_view b) {
  const auto left = versionNumbers(a);
  if (!left) return left.error();
  const auto right = versionNumbers(b);
  if (!right) return right.error();
  for (std::size_t i = 0; i < left->size(); ++i) {
    if ((*left)[i] != (*right)[i]) return (*left)[i] < (*right)[i] ? -1 : 1;
  }
  return 0;
}

std::optional<std::string> checksumFor(std::string_view checksumFileText, std::string_view assetName) {
  std::size_t start = 0;
  while (start < checksumFileText.size()) {
    const std::size_t end = checksumFileText.find_first_of("\r\n", start);
    const std::string_view line =
        checksumFileText.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (auto checksum = lineChecksum(trimmed(line), assetName)) return checksum;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

QCoro::Task<Result<std::string>> sha256OfFile(QString path) {
  auto hashing = async::runInBackground([](const QString& file) { return fileDigest(file); }, std::move(path));
  co_return co_await std::move(hashing);
}

QCoro::Task<Result<void>> verifyChecksum(QString filePath, std::string checksumFileText, std::string fileName) {
  const auto expected = checksumFor(checksumFileText, fileName);
  if (!expected) {
    co_return Result<void>::failure(UpdateError::notVerified, "the checksum file does not list " + fileName,
                                    filePath.toStdString());
  }
  auto hashing = sha256OfFile(filePath);
  const auto actual = co_await std::move(hashing);
  if (!actual) co_return actual.error();
  if (*actual != *expected) {
    co_return Result<void>::failure(UpdateError::notVerified,
                                    fileName + " does not match its published checksum", filePath.toStdString());
  }
  co_return Result<void>{};
}

std::string releaseAssetUrl(std::string_view tag, std::string_view assetName) {
  const auto segment = [](std::string_view text) {
    return QByteArray(text.data(), qsizetype(text.size())).toPercentEncoding().toStdString();
  };
  return "https://" KORVEL_RELEASE_HOST "/" KORVEL_RELEASE_REPOSITORY "/releases/download/" + segment(tag) + "/" +
         segment(assetName);
}

std::string latestReleasePageUrl() { return "https://" KORVEL_RELEASE_HOST "/" KORVEL_RELEASE_REPOSITORY "/releases/latest"; }

std::function<std::optional<std::string>()> resolveSelfUpdateSuffix = []() -> std::optional<std::string> {
#if defined(Q_OS_ANDROID) && defined(Q_PROCESSOR_ARM_64)
  return "android-arm64-v8a.apk";
#elif defined(Q_OS_ANDROID) && defined(Q_PROCESSOR_ARM_32)
  return "android-armeabi-v7a.apk";
#elif defined(Q_OS_ANDROID) && defined(Q_PROCESSOR_X86_64)
  return "android-x86_64.apk";
#else
  return std::nullopt;
#endif
};

}  // namespace korvel::common
