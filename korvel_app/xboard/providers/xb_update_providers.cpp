#include "korvel_app/xboard/providers/xb_update_providers.h"

namespace korvel::xboard {

const container::Provider<XbUpdateSourceProbeFactory> xbUpdateSourceProbeFactoryProvider(
    "xbUpdateSourceProbeFactoryProvider", [](container::Ref) -> XbUpdateSourceProbeFactory {
      return [] { return std::make_unique<XbUpdateSourceProbe>(); };
    });

const container::Provider<std::shared_ptr<XbApkDownloader>> xbUpdateDownloadProvider(
    "xbUpdateDownloadProvider", [](container::Ref) { return std::make_shared<XbApkDownloader>(); });

}  // namespace korvel::xboard
