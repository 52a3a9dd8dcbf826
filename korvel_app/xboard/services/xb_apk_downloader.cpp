#include "korvel_app/xboard/services/xb_apk_downloader.h"

#include <utility>

namespace korvel::xboard {

QCoro::Task<models::DownloadResult> XbApkDownloader::downloadAndInstall(
    std::vector<std::string> urls, std::function<void(std::int64_t, std::int64_t)>,
    std::optional<http::CancelToken>, std::function<void()>) {
  const std::shared_ptr<XbUpdateLease> lease = _gate.acquire();
  if (!lease) co_return models::DownloadResult::busy;
  // Nothing is fetched or started: the dialog falls back to the browser.
  const models::DownloadResult result =
      urls.empty() ? models::DownloadResult::networkError : models::DownloadResult::installFailed;
  _gate.release(lease);
  co_return result;
}

}  // namespace korvel::xboard
