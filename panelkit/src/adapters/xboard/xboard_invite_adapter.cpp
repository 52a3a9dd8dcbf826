#include "panelkit/src/adapters/xboard/xboard_invite_adapter.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/factory/api_factory.h"

namespace korvel::panelkit {

namespace {

constexpr const char* kMoneyUnconfirmed = "资金操作结果尚未确认";

InviteCodeModel mapInviteCode(const InviteCode& c) {
  return {.userId = c.userId,
          .code = c.code,
          .pv = c.pv,
          .status = c.status,
          .createdAt = c.createdAt,
          .updatedAt = c.updatedAt};
}

CommissionDetailModel mapCommissionDetail(const CommissionDetail& d) {
  return {.id = d.id,
          .orderAmount = d.orderAmount,
          .tradeNo = d.tradeNo,
          .getAmount = d.getAmount,
          .createdAt = d.createdAt};
}

}  // namespace

XBoardInviteAdapter::XBoardInviteAdapter(const ApiFactory& factory)
    : _invites(factory.httpService(), factory.sessionRevisionReader()), _balance(factory.httpService()) {}

QCoro::Task<InviteInfoModel> XBoardInviteAdapter::getInviteInfo(ValidityScope scope) {
  const ApiResponse<InviteInfo> response = co_await _invites.fetchInviteInfo(std::move(scope));
  if (!response.data) throw ApiException("Invite info response missing data field");
  co_return mapInviteInfo(*response.data);
}

QCoro::Task<List<CommissionDetailModel>> XBoardInviteAdapter::getCommissionDetails(std::int64_t page,
                                                                                   ValidityScope scope) {
  const ApiResponse<List<CommissionDetail>> response = co_await _invites.fetchCommissionDetails(page, std::move(scope));
  std::vector<CommissionDetailModel> details;
  if (response.data) {
    details.reserve(response.data->size());
    for (const CommissionDetail& detail : *response.data) details.push_back(mapCommissionDetail(detail));
  }
  co_return List<CommissionDetailModel>(std::move(details));
}

QCoro::Task<std::string> XBoardInviteAdapter::generateInviteCode(ValidityScope scope) {
  const ApiResponse<InviteCode> response = co_await _invites.generateInviteCode(std::move(scope));
  if (!response.data) throw ApiException("Generated invite code response missing data field");
  co_return std::string(response.data->code);
}

InviteInfoModel XBoardInviteAdapter::mapInviteInfo(const InviteInfo& info) {
  std::vector<InviteCodeModel> codes;
  codes.reserve(info.codes.size());
  for (const InviteCode& code : info.codes) codes.push_back(mapInviteCode(code));
  return {.codes = List<InviteCodeModel>(std::move(codes)), .stat = info.stat};
}

QCoro::Task<List<std::string>> XBoardInviteAdapter::getWithdrawMethods(ValidityScope scope) {
  const SystemConfig config = co_await _balance.getSystemConfig(std::move(scope));
  co_return List<std::string>(config.withdrawMethods);
}

QCoro::Task<bool> XBoardInviteAdapter::transferCommission(double amount, ValidityScope scope) {
  // The largest integer a double holds exactly: anything above may not be the amount meant.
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
