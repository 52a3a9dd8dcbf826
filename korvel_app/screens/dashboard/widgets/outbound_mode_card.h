#pragma once

// The outbound mode card and bar: connected segments of the offered modes (rule, global and,
// outside a panel build, direct) showing the mode of the user's core patch; a tap on another mode changes it through the setup action,
// which sends it to the core as a live setting.

#include <QWidget>
#include <vector>

#include "brisel_ui/icons/glyph.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"

namespace brisel {
class StyledText;
}
namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

class DashboardConnectedButton;
class DashboardConnectedGroup;

struct OutboundModeCardStyle {
  double headerGap = 12;
  double outerRadius = 26;
  double innerRadius = 12;
  double contentHeight = 52;
  double contentSpacing = 2;
  double glyphSize = 18;
  // The bar: its segments' corners stand this far inside the card's.
  double barRadiusInset = 8;
  double barInnerRadius = 10;
  double barPadding = 8;
  double barSpacing = 16;
  double barLabelFraction = 0.25;
  double barContentSpacing = 6;
};
inline constexpr OutboundModeCardStyle kOutboundModeCardStyle{};

const brisel::GlyphPtr& outboundModeGlyph(models::Mode mode);
// The card's own glyph: a forked route.
const brisel::GlyphPtr& outboundModeCardGlyph();

namespace detail {
class OutboundModeSegments;
}

// A header above the segments, as the card list shows it. A mode that is not offered has no
// segment (segment() answers none).
class OutboundModeCard final : public DashboardCard {
 public:
  explicit OutboundModeCard(container::ProviderContainer& container, QWidget* parent = nullptr);
  DashboardConnectedGroup* group() const;
  DashboardConnectedButton* segment(models::Mode mode) const;
};

// One line across a row of the desktop grid: the glyph and label, then the segments.
class OutboundModeBar final : public DashboardCard {
 public:
  explicit OutboundModeBar(container::ProviderContainer& container, QWidget* parent = nullptr);
  DashboardConnectedGroup* group() const;
  DashboardConnectedButton* segment(models::Mode mode) const;
  DashboardFitText* label() const;
};

}  // namespace korvel::screens
