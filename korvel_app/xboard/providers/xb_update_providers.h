#pragma once

// What the update dialog takes to fetch a package: a new mirror probe for each round, and the
// one download entry of the process.

#include <functional>
#include <memory>

#include "korvel_app/xboard/services/xb_apk_downloader.h"
#include "korvel_app/xboard/services/xb_update_probe.h"
#include "platform/container/providers.h"

namespace korvel::xboard {

using XbUpdateSourceProbeFactory = std::function<std::unique_ptr<XbUpdateSourceProbe>()>;

extern const container::Provider<XbUpdateSourceProbeFactory> xbUpdateSourceProbeFactoryProvider;
extern const container::Provider<std::shared_ptr<XbApkDownloader>> xbUpdateDownloadProvider;

}  // namespace korvel::xboard
