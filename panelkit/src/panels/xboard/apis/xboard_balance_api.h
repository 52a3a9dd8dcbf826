#pragma once

#include <cstdint>
#include <string>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/panels/xboard/models/xboard_balance_models.h"

namespace korvel::panelkit {

// The commission endpoints. The two writes are sent once, never retried or replayed: an answer that
// does not confirm them is an EndpointException (200), since the money may have moved.
class XBoardBalanceApi {
 public:
  explicit XBoardBalanceApi(HttpService& http) : _http(&http) {}

  // GET /api/v1/user/comm/config.
  QCoro::Task<SystemConfig> getSystemConfig(ValidityScope scope = {});
  // POST /api/v1/user/transfer: `amount` cents from the commission into the account balance.
  QCoro::Task<TransferResult> transferCommission(std::int64_t amount, ValidityScope scope = {});
  // POST /api/v1/user/ticket/withdraw.
  QCoro::Task<WithdrawResult> withdrawCommission(std::string withdrawMethod, std::string withdrawAccount,
                                                 ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
