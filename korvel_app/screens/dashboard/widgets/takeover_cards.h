#pragma once

// The cards that switch how the system's traffic is taken over (system proxy, TUN) and the
// one that shows this machine's own address with the Allow LAN switch. They keep no state
// of their own: every switch writes its setting, and the rows follow the settings.

#include <QMarginsF>
#include <QString>
#include <QWidget>
#include <vector>

#include "korvel_app/screens/components/config_item.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"

namespace korvel::container {
class ProviderContainer;
}
namespace brisel {
class PressSurface;
}

namespace korvel::screens {

class DashboardSwitch;
class DashboardSwitchRow;
class ShapeBadge;

// The takeover switches, and the VPN switch that stands in for them on other platforms.
enum class TakeoverSwitch { systemProxy, tun, vpn };

// How a switch row is laid out in each of the cards.
struct TakeoverRowLayout {
  double iconSize = 38;
  QMarginsF inset{10, 10, 12, 10};
  double radius = 20;
  bool subtitle = true;
  // The left inset of a row too narrow for its badge.
  double titleStart = 14;
  friend bool operator==(const TakeoverRowLayout&, const TakeoverRowLayout&) = default;
};

struct TakeoverRowStyle {
  // The switch and the gaps around the title, taken from the width a title may use.
  double switchWidth = 52;
  double gaps = 24;
  double rowGap = 8;
  double headerGap = 12;
};
inline constexpr TakeoverRowStyle kTakeoverRowStyle{};

TakeoverRowLayout takeoverCardRowLayout();
TakeoverRowLayout takeoverTileLayout(DashboardDensity density);
TakeoverRowLayout intranetSwitchLayout(DashboardDensity density);

// Whether a row `width` wide shows every one of `titleWidths` (measured in the emphasised
// subheadline style) beside its badge; one that does not drops the badge.
bool takeoverLabelsFit(double width, const TakeoverRowLayout& layout, const std::vector<double>& titleWidths);

namespace detail {
class TakeoverRows;
class IntranetIpContent;
class VpnCardContent;
}  // namespace detail

// The system proxy and TUN rows under a header.
class NetworkTakeoverCard final : public DashboardCard {
 public:
  explicit NetworkTakeoverCard(container::ProviderContainer& container, bool tunAvailable = tunRightsAvailable(),
                               QWidget* parent = nullptr);
  DashboardSwitchRow* row(TakeoverSwitch which) const;
  bool fits() const;

 private:
  detail::TakeoverRows* _rows;
};

// One takeover row as a card of its own, filling it.
class NetworkTakeoverTile final : public DashboardCard {
 public:
  NetworkTakeoverTile(container::ProviderContainer& container, TakeoverSwitch which,
                      bool tunAvailable = tunRightsAvailable(), QWidget* parent = nullptr);
  DashboardSwitchRow* row() const;
  bool fits() const;

 private:
  detail::TakeoverRows* _rows;
  TakeoverSwitch _which;
};

// This machine's address on the local network, a copy button and the Allow LAN switch.
class IntranetIpCard final : public DashboardCard {
 public:
  static constexpr double kCopyShift = 8;
  static constexpr double kMobileSwitchGap = 14;

  explicit IntranetIpCard(container::ProviderContainer& container, QWidget* parent = nullptr);
  DashboardSwitchRow* switchRow() const;
  // The copy button's kit button; inactive while there is nothing to copy.
  brisel::PressSurface* copyButton() const;
  // What the copy button copies now, if anything.
  std::optional<QString> copyText() const;
  // The address line's widget: a skeleton, the "No network" text or the fitted address.
  QWidget* addressLine() const;

 private:
  detail::IntranetIpContent* _content;
};

// The VPN setting's switch as a tile: one row, its badge always shown.
class VpnTile final : public DashboardCard {
 public:
  explicit VpnTile(container::ProviderContainer& container, QWidget* parent = nullptr);
  DashboardSwitchRow* row() const;

 private:
  detail::TakeoverRows* _rows;
};

// The VPN setting's switch as a card with a large badge; a tap anywhere flips it.
class VpnCard final : public DashboardCard {
 public:
  explicit VpnCard(container::ProviderContainer& container, QWidget* parent = nullptr);
  DashboardSwitch* dashboardSwitch() const;
  ShapeBadge* badge() const;

 private:
  detail::VpnCardContent* _content;
};

}  // namespace korvel::screens
