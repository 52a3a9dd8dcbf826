#include "panelkit/src/api/models/app_update_model.h"

#include <QRandomGenerator>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "panelkit/src/core/models/panel_json.h"
#include "platform/http/loopback.h"

namespace korvel::panelkit {

namespace {

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

bool hasBlankOrControl(const QString& host) {
  return std::any_of(host.begin(), host.end(), [](QChar c) { return c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// A trimmed URL the browser may be sent to. Plain http would let anyone on the path swap the
// download, so only a loopback host may use it, and only where the caller allows it (tests, the
// stand-in panel).
bool isUsable(const std::string& url, bool allowLoopbackHttp) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!parsed.isValid()) return false;
  const QString host = parsed.host(QUrl::FullyDecoded);
  if (host.isEmpty() || hasBlankOrControl(host)) return false;
  const QString scheme = parsed.scheme().toLower();
  return scheme == QLatin1String("https") ||
         (allowLoopbackHttp && scheme == QLatin1String("http") && http::isLoopbackHost(host));
}

bool isKnownRegion(const std::string& region) { return region == "cn" || region == "overseas"; }

void shuffle(std::vector<std::string>& bucket, const RandomIndex& random) {
  for (std::size_t i = bucket.size(); i > 1; --i) {
    const std::size_t j = std::min(random(i), i - 1);
    std::swap(bucket[i - 1], bucket[j]);
  }
}

std::optional<std::string> regionOfCountry(const std::optional<std::string>& code) {
  if (!code || code->size() != 2) return std::nullopt;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter((*code)[0]) || !letter((*code)[1])) return std::nullopt;
  const bool china = ((*code)[0] == 'c' || (*code)[0] == 'C') && ((*code)[1] == 'n' || (*code)[1] == 'N');
  return china ? "cn" : "overseas";
}

}  // namespace

RandomIndex systemRandomIndex() {
  return [](std::size_t bound) { return static_cast<std::size_t>(QRandomGenerator::global()->bounded(quint64(bound))); };
}

AppDownload AppDownload::fromJson(const Json& json) {
  const PanelJsonReader read(json);
  return {.url = read.orDefault<std::string>("url", {}), .region = read.orDefault<std::string>("region", "unknown")};
}

AppUpdateModel AppUpdateModel::fromJson(const Json& json) {
  const PanelJsonReader read(json);
  // Checked for its kind only: nothing compares a download with it.
  static_cast<void>(read.optional<std::string>("sha256"));
  std::vector<AppDownload> downloads;
  if (const Json* list = read.find("downloads")) {
    if (!list->is_array()) records::throwWrongType(*list, "List<dynamic>", "downloads");
    for (std::size_t i = 0; i < list->size(); ++i) {
      try {
        downloads.push_back(AppDownload::fromJson((*list)[i]));
      } catch (const records::DecodeError& e) {
        throw e.within("downloads[" + std::to_string(i) + "]");
      }
    }
  }
  return {.versionCode = read.orDefault<std::int64_t>("version_code", 0),
          .versionName = read.orDefault<std::string>("version_name", {}),
          .region = read.orDefault<std::string>("region", "unknown"),
          .downloads = std::move(downloads),
          .changelog = read.orDefault<std::string>("changelog", {}),
          .force = read.orDefault<bool>("force", false)};
}

std::vector<std::string> AppUpdateModel::downloadCandidates(bool allowLoopbackHttp) const {
  std::vector<std::string> own;
  std::vector<std::string> others;
  for (const AppDownload& download : downloads) {
    std::string url = trimmed(download.url);
    if (!isUsable(url, allowLoopbackHttp)) continue;
    (isKnownRegion(region) && download.region == region ? own : others).push_back(std::move(url));
  }
  own.insert(own.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
  return own;
}

std::vector<std::string> AppUpdateModel::orderedDownloads(const std::optional<std::string>& countryCode,
                                                          const RandomIndex& random,
                                                          bool allowLoopbackHttp) const {
  const std::string preferred = regionOfCountry(countryCode).value_or(region);
  const std::vector<std::string> candidates = downloadCandidates(allowLoopbackHttp);
  const std::set<std::string> usable(candidates.begin(), candidates.end());
  std::set<std::string> seen;
  std::vector<std::string> flat;
  std::array<std::vector<std::string>, 3> buckets;  // cn, overseas, unknown
  for (const AppDownload& download : downloads) {
    std::string url = trimmed(download.url);
    if (!usable.contains(url) || !seen.insert(url).second) continue;
    flat.push_back(url);
    buckets[download.region == "cn" ? 0 : download.region == "overseas" ? 1 : 2].push_back(std::move(url));
  }
  if (!isKnownRegion(preferred)) return flat;
  for (auto& bucket : buckets) shuffle(bucket, random);
  const std::size_t first = preferred == "cn" ? 0 : 1;
  std::vector<std::string> ordered = std::move(buckets[first]);
  for (std::size_t next : {1 - first, std::size_t(2)}) {
    ordered.insert(ordered.end(), buckets[next].begin(), buckets[next].end());
  }
  return ordered;
}

}  // namespace korvel::panelkit
