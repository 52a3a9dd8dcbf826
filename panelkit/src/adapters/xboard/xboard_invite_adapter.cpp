#include "panelkit/src/adapters/xboard/xboard_invite_adapter.h"

#include <cmath>
#include <cstdint>

#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/factory/api_factory.h"

namespace korvel::panelkit {

namespace {

constexpr const char* kMoneyUnconfirmed = "资金操作结果尚未确认";

}  // namespace

XBoardInviteAdapter::XBoardInviteAdapter(const ApiFactory& factory) : _balance(factory.httpService()) {}

QCoro::Task<List<std::string>> XBoardInviteAdapter::getWithdrawMethods(ValidityScope scope) {
  const SystemConfig config = co_await _balance.getSystemConfig(std::move(scope));
  co_return List<std::string>(config.withdrawMethods);
}

QCoro::Task<bool> XBoardInviteAdapter::transferCommission(double amount, ValidityScope scope) {
  // The largest integer a double holds exactly: anything above may not be the
  // amount meant.
  constexpr double kMaxExact = 9007199254740991.0;
  if (!std::isfinite(amount) || amount <= 0 || amount > kMaxExact || std::trunc(amount) != amount) {
    throw ParameterException("amount must be a positive exact integer (cents)");
  }
  const TransferResult result =
      co_await _balance.transferCommission(static_cast<std::int64_t>(amount), std::move(scope));
  if (!result.success) throw EndpointException(kMoneyUnconfirmed, 200);
  co_return true;
}

QCoro::Task<bool> XBoardInviteAdapter::withdrawCommission(std::string method, std::string account,
                                                          ValidityScope scope) {
  if (method.empty()) throw ParameterException("method cannot be empty");
  if (account.empty()) throw ParameterException("account cannot be empty");
  const WithdrawResult result =
      co_await _balance.withdrawCommission(std::move(method), std::move(account), std::move(scope));
  if (!result.success) throw EndpointException(kMoneyUnconfirmed, 200);
  co_return true;
}

}  // namespace korvel::panelkit
