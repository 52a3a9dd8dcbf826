#pragma once

// The reset-traffic entry of the panel: the exhausted prompt of the nodes tab and the home tab's
// traffic notice open the reset-traffic page through it, once per navigator.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "korvel_app/xboard/models/xb_domain_subscription.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

class XboardService;

// The reset-traffic page and what it is opened with.
struct XbResetTrafficArgs {
  std::optional<std::int64_t> planId;
  XbDomainSubscription subscription;
  std::shared_ptr<XboardService> service;
  int authGeneration = 0;
  // Whether a subscription may have its traffic reset: some traffic, 80 % or more of it used.
  std::function<bool(const XbDomainSubscription&)> eligible;
};
// The dialog may close with a page (a QObject* in its value): it is pushed once the dialog is
// gone, while the opening view's route is on top and the sign-in and service are unchanged.
using XbResetTrafficPage = std::function<QWidget*(XbResetTrafficArgs)>;
// Installs the reset-traffic page (the panel pages provide it); none: the action opens nothing.
void setXbResetTrafficPage(XbResetTrafficPage page);

// Whether `subscription` is far enough used for the reset offer: a plan, some traffic, and at
// least 80 % of it used.
bool xbTrafficResetOffered(const XbDomainSubscription& subscription);

// The reset-traffic action of the exhausted prompt and the home tab's traffic notice: a dialog
// on the root navigator for an eligible signed-in account, at most one per navigator; a toast
// while the account data is loading or failed.
void openResetTraffic(QWidget* context, container::ProviderContainer& container);

}  // namespace korvel::xboard
