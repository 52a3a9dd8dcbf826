#pragma once

// The build the panel offers for a platform and processor, its download mirrors tagged by
// region, and what an update check comes to.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/records/any_value.h"

namespace korvel::panelkit {

struct AppDownload {
  std::string url;
  std::string region = "unknown";  // "cn", "overseas"; anything else counts as unknown

  static AppDownload fromJson(const Json& json);
};

// A random index below `bound` (at least 1): the shuffles of the mirror buckets take one each.
using RandomIndex = std::function<std::size_t(std::size_t bound)>;

// The system's random source.
RandomIndex systemRandomIndex();

struct AppUpdateModel {
  std::int64_t versionCode = 0;
  std::string versionName;
  std::string region = "unknown";
  std::vector<AppDownload> downloads;
  std::string changelog;
  bool force = false;

  // Throws records::DecodeError for a value of the wrong kind, "sha256" included (it must be
  // text when present; it is not kept).
  static AppUpdateModel fromJson(const Json& json);

  // The mirrors the update dialog may open in the browser: trimmed, parsed, https (http only on
  // a loopback host, and only with `allowLoopbackHttp`), a host without blanks or control
  // characters; the model's own region's first when it is "cn" or "overseas", each group in list
  // order.
  std::vector<std::string> downloadCandidates(bool allowLoopbackHttp = false) const;

  // The candidates nearest first: the region of a two-letter country code ("CN" is "cn", any
  // other "overseas"), else the model's region; when that is "cn" or "overseas", its mirrors,
  // then the other's, then the unknown ones, each bucket shuffled by `random`; otherwise the
  // candidates in list order. A URL is listed once.
  std::vector<std::string> orderedDownloads(const std::optional<std::string>& countryCode,
                                            const RandomIndex& random = systemRandomIndex(),
                                            bool allowLoopbackHttp = false) const;
};

// The outcomes of an update check. The failure is made by the update service: it carries the
// error, and whether the panel library was not ready for the check.
struct UpdateAvailable {
  AppUpdateModel update;
};
struct UpdateNotAvailable {};
struct UpdateCheckFailed {
  std::exception_ptr error;
  bool apiNotReady = false;
};
using UpdateCheckResult = std::variant<UpdateAvailable, UpdateNotAvailable, UpdateCheckFailed>;

}  // namespace korvel::panelkit
