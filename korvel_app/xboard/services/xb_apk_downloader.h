#pragma once

// The update dialog's download entry. This build downloads and starts no package: the
// panel's checksum of a package is never compared, so the dialog opens a mirror in the browser
// instead. What stays is the one-at-a-time gate and the answers the dialog reacts to.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "korvel_app/xboard/services/xb_update_lease.h"
#include "platform/http/http_client.h"

namespace korvel::xboard {


class XbApkDownloader {
 public:
  // `busy` while another download holds the gate; otherwise `installFailed` for a list of
  // URLs and `networkError` for none. Never throws.
  QCoro::Task<models::DownloadResult> downloadAndInstall(
      std::vector<std::string> urls, std::function<void(std::int64_t received, std::int64_t total)> onProgress,
      std::optional<http::CancelToken> cancelToken = std::nullopt, std::function<void()> requestExit = {});

  XbUpdateGate& gate() { return _gate; }

 private:
  XbUpdateGate _gate;
};

}  // namespace korvel::xboard
