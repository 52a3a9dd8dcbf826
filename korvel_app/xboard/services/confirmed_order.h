#pragma once

// The plan page's side of the confirmed order flow: the flow runs only while the page is shown,
// its stages and its question reach the page only then, and whatever the flow throws becomes an
// unconfirmed answer instead of an error the page cannot read.

#include <functional>
#include <optional>
#include <string>

#include "korvel_app/xboard/services/xboard_service.h"

namespace korvel::xboard {

struct ConfirmedOrderPage {
  std::function<bool()> isMounted;
  // None: the page has no route of its own.
  std::function<bool()> isCurrentRoute;
  std::function<bool()> ownCheck;
  // Shows the existing-order dialog; true only when the user chose to replace the order.
  ConflictQuestion showConflictDialog;
  StageCallback onStage;
};

// Mounted, its route (if any) current, and its own check holds.
bool confirmedOrderPageActive(const ConfirmedOrderPage& page);
// Hands a stage to the page only while it is active.
StageCallback confirmedOrderStageForwarder(ConfirmedOrderPage page);

QCoro::Task<XbResult<std::optional<std::string>>> runConfirmedOrder(XboardService& service, ConfirmedOrderQuote quote,
                                                                    ConfirmedOrderPage page);

}  // namespace korvel::xboard
