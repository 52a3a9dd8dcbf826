#include "korvel_app/common/update.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <utility>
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

// The parts of `text` between dots, empty ones included.
std::vector<std::string_view> dotParts(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// major, minor, patch, build, and the pre-release identifiers (views into the text).
struct VersionParts {
  std::array<std::int64_t, 4> numbers{};
  std::vector<std::string_view> preRelease;
};

Result<VersionParts> versionParts(std::string_view version) {
  VersionParts out;
  const std::size_t plus = version.find('+');
  const std::string_view beforeBuild = version.substr(0, plus);
  const std::size_t dash = beforeBuild.find('-');
  const std::string_view release = beforeBuild.substr(0, dash);
  const std::vector<std::string_view> parts = dotParts(release);
  for (std::size_t i = 0; i < 3 && i < parts.size(); ++i) {
    auto number = versionNumber(parts[i], version);
    if (!number) return number.error();
    out.numbers[i] = *number;
  }
  if (dash != std::string_view::npos) {
    const std::string_view pre = beforeBuild.substr(dash + 1);
    for (const std::string_view id : dotParts(pre)) {
      const bool valid = !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
      });
      if (!valid) {
        return Result<VersionParts>::failure(UpdateError::invalidVersion,
                                             "not a pre-release label: \"" + std::string(pre) + "\"",
                                             std::string(version));
      }
      out.preRelease.push_back(id);
    }
  }
  if (plus != std::string_view::npos) {
    auto build = versionNumber(version.substr(plus + 1), version);
    if (!build) return build.error();
    out.numbers[3] = *build;
  }
  return out;
}

bool isDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Pre-release labels in the usual order: identifiers one by one, numbers by value and below
// words, words by their characters; a label that is a prefix of the other comes first.
int comparePreRelease(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool na = isDigits(a[i]);
    const bool nb = isDigits(b[i]);
    if (na != nb) return na ? -1 : 1;
    if (na) {
      // Compared as digit strings: no overflow for long numbers.
      const std::string_view x = a[i].substr(std::min(a[i].find_first_not_of('0'), a[i].size()));
      const std::string_view y = b[i].substr(std::min(b[i].find_first_not_of('0'), b[i].size()));
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (x != y) return x < y ? -1 : 1;
    } else if (a[i] != b[i]) {
      return a[i] < b[i] ? -1 : 1;
    }
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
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
  const auto left = versionParts(a);
  if (!left) return left.error();
  const auto right = versionParts(b);
  if (!right) return right.error();
  for (std::size_t i = 0; i < 3; ++i) {
    if (left->numbers[i] != right->numbers[i]) return left->numbers[i] < right->numbers[i] ? -1 : 1;
  }
  // A pre-release comes before its release.
  const bool leftPre = !left->preRelease.empty();
  const bool rightPre = !right->preRelease.empty();
  if (leftPre != rightPre) return leftPre ? -1 : 1;
  if (const int pre = comparePreRelease(left->preRelease, right->preRelease); pre != 0) return pre;
  if (left->numbers[3] != right->numbers[3]) return left->numbers[3] < right->numbers[3] ? -1 : 1;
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
  return releaseFeed().webRepository + "/releases/download/" + segment(tag) + "/" + segment(assetName);
}

std::string releaseAssetName(std::string_view appName, std::string_view tag, std::string_view suffix) {
  if (tag.starts_with('v')) tag.remove_prefix(1);
  return std::string(appName) + "-" + std::string(tag) + "-" + std::string(suffix);
}

std::string latestReleasePageUrl() { return releaseFeed().webRepository + "/releases/latest"; }

namespace {

ReleaseFeed& currentReleaseFeed() {
  static ReleaseFeed feed{.apiRepository = "https://" KORVEL_RELEASE_API_HOST "/repos/" KORVEL_RELEASE_REPOSITORY,
                          .webRepository = "https://" KORVEL_RELEASE_HOST "/" KORVEL_RELEASE_REPOSITORY};
  return feed;
}

}  // namespace

const ReleaseFeed& releaseFeed() { return currentReleaseFeed(); }

ReleaseFeed setReleaseFeed(ReleaseFeed feed) { return std::exchange(currentReleaseFeed(), std::move(feed)); }

std::string releaseTagFromLocation(const std::string& location) {
  const QStringList segments = QUrl(QString::fromStdString(location)).path().split(QLatin1Char('/'));
  const auto tag = std::find(segments.begin(), segments.end(), QStringLiteral("tag"));
  if (tag == segments.end() || std::next(tag) == segments.end() || std::next(tag)->isEmpty())
    throw ReleaseRedirectError(location);
  return std::next(tag)->toStdString();
}

Result<bool> isNewerRelease(std::string_view tag, std::string_view currentVersion) {
  std::string version(tag);
  std::erase(version, 'v');
  const Result<int> order = compareVersions(version, currentVersion);
  if (!order) return order.error();
  return *order >= 1;
}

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
