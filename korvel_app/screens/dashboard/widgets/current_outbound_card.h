#pragma once

// The dashboard's main card: whether the proxy runs, the address traffic leaves by with its
// country, type, quality and owner, the run time, and the start toggle. While it is shown it
// holds the outbound-address probe of the current route.

#include <QMarginsF>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

#include "brisel_ui/theme/text_style.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/ip_info.h"
#include "korvel_app/models/ip_quality.h"
#include "korvel_app/screens/components/ip_quality_text.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"

namespace korvel::container {
class ProviderContainer;
}
namespace brisel {
class PressRegion;
}

namespace korvel::screens {

namespace detail {
class StartToggle;
class OutboundContent;
}  // namespace detail

// The card's sizes in one density.
struct OutboundMetrics {
  QMarginsF inset;
  double toggleGap = 10;
  double headerGap = 12;
  double cellsGap = 24;
  double badgeSize = 48;
  brisel::AppTextStyle addressStyle = brisel::AppTextStyle::title2;
  double toggleSize = 88;
  double toggleColumn = 88;
  double backdropSize = 240;
  double backdropEnd = -60;
  double backdropTop = -66;

  static OutboundMetrics of(DashboardDensity density);
};

struct OutboundCardStyle {
  double badgeTextGap = 12;
  double linesGap = 4;
  double mobileCellsGap = 16;
  double cellLabelGap = 2;
  double chipGap = 6;
  double addressSkeleton = 140;
  double addressRadius = 4;
  double organizationSkeleton = 96;
  double typeSkeleton = 48;
  double levelSkeleton = 72;
  double globeScale = 0.42;
  double codeLetterSpacing = 0.52;
  double hoverAlpha = 0.08;
  double backdropTint = 0.10;
  double backdropGrowth = 0.12;
  double backdropTurnDegrees = 30;
};
inline constexpr OutboundCardStyle kOutboundCardStyle{};

// What the card shows, from the probe's entry, the quality lookup and the start hold.
struct OutboundReading {
  models::ProbePhase phase = models::ProbePhase::empty;
  std::optional<models::IpInfo> result;
  bool failedWithoutResult = false;
  // No address yet and none can come: the core is not running, or its route watch failed and
  // no retry got through yet, so nothing probes.
  bool unavailable = false;
  std::optional<models::IpQuality> quality;
  bool qualityLoading = false;
  bool detailLoading = false;
  bool spinning = false;
  friend bool operator==(const OutboundReading&, const OutboundReading&) = default;
};

class CurrentOutboundCard final : public DashboardCard {
 public:
  static constexpr std::chrono::milliseconds kTurnDuration{1500};
  static constexpr std::chrono::milliseconds kBackdropDuration{450};

  explicit CurrentOutboundCard(container::ProviderContainer& container, QWidget* parent = nullptr);

  const OutboundReading& reading() const;
  detail::StartToggle* startToggle() const;
  // The country badge's press region and its turn now (0..1 of a turn).
  brisel::PressRegion* countryBadge() const;
  double badgeTurns() const;
  // The backdrop's animated value (0 stopped, 1 running; it overshoots on the way).
  double backdropValue() const;
  // The texts on screen: the status chip, the address line, the chips line, the two cells.
  QString statusText() const;
  QString addressText() const;
  QStringList chipTexts() const;
  QString runTimeShown() const;
  QString organizationShown() const;
  // The address line while the card has an address: the press region that opens the address's
  // IP-quality sheet, and the address in it.
  brisel::PressRegion* addressButton() const;
  IpQualityText* addressView() const;

 private:
  detail::OutboundContent* _content;
};

}  // namespace korvel::screens
