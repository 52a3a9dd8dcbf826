#pragma once

#include <string>

#include <qcoro/qcorotask.h>

#include "panelkit/src/api/models/subscription_model.h"
#include "panelkit/src/panels/xboard/apis/xboard_subscription_api.h"

namespace korvel::panelkit {

class ApiFactory;

class XBoardSubscriptionAdapter {
 public:
  explicit XBoardSubscriptionAdapter(const ApiFactory& factory);

  QCoro::Task<SubscriptionModel> getSubscription(ValidityScope scope = {});
  // The subscription address, empty when the panel sends none.
  QCoro::Task<std::string> getSubscribeUrl(ValidityScope scope = {});

  static SubscriptionModel mapSubscription(const SubscriptionInfo& subscription);

 private:
  XBoardSubscriptionApi _api;
};

}  // namespace korvel::panelkit
