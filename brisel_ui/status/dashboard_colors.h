#pragma once

#include "brisel_ui/colour/color_scheme.h"
#include "platform/records/record.h"

namespace brisel {

class ScopeWatcher;

// The colours the dashboard's cells paint with, taken from the kit scheme.
struct DashboardColors {
  Color page;
  Color card;
  Color block;
  Color inset;
  // The primary colour laid lightly over a card.
  Color primaryTint;
  Color successContainer;
  Color onSuccessContainer;
  Color warning;
  Color warningContainer;
  Color onWarningContainer;

  KORVEL_RECORD(DashboardColors, page, card, block, inset, primaryTint, successContainer, onSuccessContainer, warning,
                warningContainer, onWarningContainer)

  static DashboardColors fromScheme(const ColorScheme& scheme);
  // From the scheme of the nearest theme, followed.
  static DashboardColors of(ScopeWatcher& watcher);
};

}  // namespace brisel
