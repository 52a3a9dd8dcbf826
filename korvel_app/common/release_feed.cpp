// The release feed of the request helper: the latest release with its web-page fallback, the
// update check, and the download that counts only once its checksum matches.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/request.h"
#include "platform/base/describe_error.h"
#include "platform/http/http_error.h"

namespace korvel::common {
namespace {

using namespace std::chrono_literals;

// The feed's documents and the checksum list are small; a larger answer is no feed.
constexpr std::int64_t kFeedBodyBytes = 4LL << 20;
constexpr std::chrono::milliseconds kFeedTimeout = 30s;
// A release file may take long; only a silent connection counts as stuck.
constexpr std::chrono::milliseconds kReleaseConnectTimeout = 30s;
constexpr std::chrono::milliseconds kReleaseSilenceTimeout = 60s;

QUrl feedUrl(const std::string& text) { return QUrl(QString::fromStdString(text), QUrl::StrictMode); }

Release releaseOfDocument(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    throw models::FormatError("The latest release is not a JSON object");
  const QJsonObject object = document.object();
  const QJsonValue tag = object.value(QStringLiteral("tag_name"));
  if (!tag.isString()) throw models::FormatError("The latest release has no tag_name");
  Release release{.tagName = tag.toString().toStdString()};
  if (const QJsonValue body = object.value(QStringLiteral("body")); body.isString())
    release.body = body.toString().toStdString();
  return release;
}

}  // namespace

QCoro::Task<Release> Request::latestRelease(std::optional<http::CancelToken> cancelToken) {
  const ReleaseFeed feed = releaseFeed();
  std::string apiFailure;
  try {
    auto getting = _browserClient->get(feedUrl(feed.apiRepository + "/releases/latest"),
                                       {.headers = {{"Accept", "application/json"}},
                                        .maxBodyBytes = kFeedBodyBytes,
                                        .timeout = kFeedTimeout,
                                        .cancelToken = cancelToken});
    const http::HttpResponse response = co_await std::move(getting);
    co_return releaseOfDocument(response.body);
  } catch (const http::HttpClientException& error) {
    // A cancelled check is over, not a reason to ask the web page.
    if (error.type() == http::HttpClientErrorType::cancel) throw;
    apiFailure = describeError(std::current_exception());
  }
  commonPrint().log("latest release API failed: " + apiFailure, models::LogLevel::warning);
  auto probing = _browserClient->get(feedUrl(feed.webRepository + "/releases/latest"),
                                     {.maxBodyBytes = kFeedBodyBytes,
                                      .timeout = kFeedTimeout,
                                      .followRedirects = false,
                                      .cancelToken = cancelToken,
                                      .validateStatus = [](int status) { return isRedirectProbeStatusValid(status); }});
  const http::HttpResponse page = co_await std::move(probing);
  co_return Release{.tagName = releaseTagFromLocation(page.header("location").value_or(std::string()))};
}

QCoro::Task<std::optional<Release>> Request::checkForUpdate(std::string currentVersion,
                                                            std::optional<http::CancelToken> cancelToken) {
  auto asking = latestRelease(std::move(cancelToken));
  Release release = co_await std::move(asking);
  const Result<bool> newer = isNewerRelease(release.tagName, currentVersion);
  if (!newer) throw std::runtime_error(newer.error().toString());
  if (!*newer) co_return std::nullopt;
  co_return release;
}

QCoro::Task<QString> Request::downloadVerifiedRelease(http::CancelToken cancelToken, QString directory,
                                                      std::string fileName, http::ProgressCallback onProgress,
                                                      std::string tag) {
  auto listing = _releaseClient->get(feedUrl(releaseAssetUrl(tag, kChecksumAssetName)),
                                     {.maxBodyBytes = kFeedBodyBytes,
                                      .connectTimeout = kReleaseConnectTimeout,
                                      .receiveTimeout = kReleaseSilenceTimeout,
                                      .cancelToken = cancelToken});
  const http::HttpResponse sums = co_await std::move(listing);
  const std::optional<std::string> expected =
      sums.body.isEmpty() ? std::nullopt : checksumFor(sums.body.toStdString(), fileName);
  if (!expected) throw ReleaseNotVerifiedException(fileName);

  const QString target = QDir(directory).filePath(QString::fromStdString(fileName));
  // Afresh: nothing of an earlier download may stand in for this one.
  QFile::remove(target);
  auto verifier = [expected = *expected, fileName](QString temporaryPath) -> QCoro::Task<void> {
    auto hashing = sha256OfFile(std::move(temporaryPath));
    const Result<std::string> digest = co_await std::move(hashing);
    if (!digest) throw std::runtime_error(digest.error().toString());
    if (*digest != expected) throw ReleaseNotVerifiedException(fileName);
  };
  auto downloading = _releaseClient->download(feedUrl(releaseAssetUrl(tag, fileName)), target,
                                              {.maxBodyBytes = maxBodyBytes(DownloadUse::release),
                                               .connectTimeout = kReleaseConnectTimeout,
                                               .receiveTimeout = kReleaseSilenceTimeout,
                                               .cancelToken = cancelToken,
                                               .onProgress = std::move(onProgress)},
                                              std::move(verifier));
  co_await std::move(downloading);
  co_return target;
}

}  // namespace korvel::common
