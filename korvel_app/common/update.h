#pragma once

// Helpers of application updates: comparing version texts, and checking a downloaded release
// asset against the release's "SHA256SUMS" file before it counts.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/format_error.h"
#include "platform/base/result.h"

namespace korvel::common {

// Error codes of the update helpers, "update.<value>" as text.
enum class UpdateError { invalidVersion, unreadable, notVerified };
const ErrorDomain& errorDomain(UpdateError);

// Compares "major[.minor[.patch]][-pre-release][+build]": missing minor, patch and build count
// as 0; the numbers decide, then a pre-release comes before its release (pre-releases in
// the usual dotted order), then the build. -1, 0 or 1; a number part that is not a number, or
// an empty or malformed pre-release label, is UpdateError::invalidVersion.
Result<int> compareVersions(std::string_view a, std::string_view b);

// The release asset that lists the checksums of the others.
inline constexpr std::string_view kChecksumAssetName = "SHA256SUMS";

// The HTTPS address of one asset of a release on the release host, whose host and repository
// the build fixes (KORVEL_RELEASE_HOST, KORVEL_RELEASE_REPOSITORY). Tag and name come from the
// update feed, so each is encoded as one path segment.
std::string releaseAssetUrl(std::string_view tag, std::string_view assetName);
// The release asset this build installs: `appName`, "-", the tag without its leading "v",
// "-", the suffix.
std::string releaseAssetName(std::string_view appName, std::string_view tag, std::string_view suffix);
// The web page of the newest release on the same host and repository.
std::string latestReleasePageUrl();

// The asset-name suffix of an installable package for the running platform, or nothing when
// the application cannot update itself here (every desktop platform). Replaceable.
extern std::function<std::optional<std::string>()> resolveSelfUpdateSuffix;

// The checksum of `assetName` in the text of a checksum file as `sha256sum` writes it (text or
// binary mode, an optional "./" before the name, any line ends), in lower case; nothing when
// no line names the asset exactly.
std::optional<std::string> checksumFor(std::string_view checksumFileText, std::string_view assetName);

// The SHA-256 of the file's bytes as 64 lower-case hexadecimal digits, read in chunks in a
// background worker. A file that cannot be read is UpdateError::unreadable.
QCoro::Task<Result<std::string>> sha256OfFile(QString path);

// Succeeds only when the file's SHA-256 equals the checksum that `checksumFileText` lists for
// `fileName`: an unlisted name or another digest is UpdateError::notVerified, naming the file.
QCoro::Task<Result<void>> verifyChecksum(QString filePath, std::string checksumFileText, std::string fileName);

// Where the release feed lives: the repository's address on the feed's API host and on the
// source-hosting site, without a trailing "/". The build fixes the defaults
// (KORVEL_RELEASE_API_HOST, KORVEL_RELEASE_HOST, KORVEL_RELEASE_REPOSITORY); tests point them
// at a loopback server. Event-loop thread only.
struct ReleaseFeed {
  std::string apiRepository;
  std::string webRepository;
};
const ReleaseFeed& releaseFeed();
// Replaces the feed; answers the one before.
ReleaseFeed setReleaseFeed(ReleaseFeed feed);

// A release of the feed: its tag (a "v"-prefixed version) and its notes, when it has any.
// The web-page fallback knows the tag alone.
struct Release {
  std::string tagName;
  std::optional<std::string> body;
  friend bool operator==(const Release&, const Release&) = default;
};

// A redirect of the latest-release page that names no release; `source` is its location.
class ReleaseRedirectError : public ::korvel::models::FormatError {
  // Named through an alias: a barcode library's header defines the base's name as a macro.
  using Base = ::korvel::models::FormatError;

 public:
  explicit ReleaseRedirectError(std::string source)
      : Base("No release tag in the redirect"), _source(std::move(source)) {}
  const std::string& source() const { return _source; }

 private:
  std::string _source;
};

// The tag a "location" of the latest-release page names: the path segment after "tag".
// Throws ReleaseRedirectError when there is none.
std::string releaseTagFromLocation(const std::string& location);

// The tag's version is newer than `currentVersion`: every "v" of the tag dropped, then
// compareVersions. A part that is not a number is UpdateError::invalidVersion.
Result<bool> isNewerRelease(std::string_view tag, std::string_view currentVersion);

}  // namespace korvel::common
