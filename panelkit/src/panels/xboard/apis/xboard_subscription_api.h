#pragma once

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/panels/xboard/models/xboard_subscription_models.h"

namespace korvel::panelkit {

class XBoardSubscriptionApi {
 public:
  explicit XBoardSubscriptionApi(HttpService& http) : _http(&http) {}

  // GET /api/v1/user/getSubscribe: never retried by the retry rule, but replayable on another
  // endpoint.
  QCoro::Task<SubscriptionInfo> getSubscription(ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
