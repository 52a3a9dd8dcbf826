#pragma once

// Banner layers that benchmarks keep moving: each shows a new message while the old one
// rises away.

#include <QString>
#include <vector>

#include "brisel_ui/overlays/banner_queue.h"
#include "brisel_ui/overlays/banner.h"

namespace korvel::bench {

inline void showBanners(const std::vector<brisel::BannerHost*>& hosts, int round) {
  for (brisel::BannerHost* host : hosts) host->showBanner(QStringLiteral("Profile %1 updated").arg(round));
}

inline void dismissBanners(const std::vector<brisel::BannerHost*>& hosts) {
  for (brisel::BannerHost* host : hosts) {
    const brisel::BannerEntries entries = host->queue().entries();
    for (const brisel::BannerEntry& e : *entries) host->queue().dismiss(e.id());
  }
}

}  // namespace korvel::bench
