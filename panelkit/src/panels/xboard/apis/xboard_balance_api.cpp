#include "panelkit/src/panels/xboard/apis/xboard_balance_api.h"

#include "panelkit/src/core/exceptions/error_guard.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/http/answer_checks.h"
#include "platform/records/json.h"

namespace korvel::panelkit {

namespace {

// The answer's message when it is text.
std::optional<std::string> textMessage(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto message = answer.find("message");
  if (message == answer.end() || !message->is_string()) return std::nullopt;
  return message->get<std::string>();
}

}  // namespace

QCoro::Task<SystemConfig> XBoardBalanceApi::getSystemConfig(ValidityScope scope) {
  try {
    const Json answer = co_await _http->getRequest("/api/v1/user/comm/config", {}, std::move(scope));
    const auto data = answer.is_object() ? answer.find("data") : answer.end();
    if (data == answer.end() || !data->is_object()) throw ApiException("系统配置响应缺少 data 字段");
    co_return SystemConfig::fromJson(*data);
  } catch (...) {
    rethrowWithPrefix("获取系统配置失败: ");
  }
}

QCoro::Task<TransferResult> XBoardBalanceApi::transferCommission(std::int64_t amount, ValidityScope scope) {
  if (amount <= 0) throw ParameterException("transfer amount must be positive (cents), got " + std::to_string(amount));
  try {
    Json body = Json::object();
    body["transfer_amount"] = amount;
    const Json answer = co_await _http->postRequest("/api/v1/user/transfer", std::move(body), std::move(scope));
    requireConfirmedSuccess(answer);
    co_return TransferResult{.success = true, .message = textMessage(answer), .updatedUserInfo = std::nullopt};
  } catch (...) {
    rethrowWithPrefix("划转佣金失败: ");
  }
}

QCoro::Task<WithdrawResult> XBoardBalanceApi::withdrawCommission(std::string withdrawMethod,
                                                                 std::string withdrawAccount, ValidityScope scope) {
  if (withdrawMethod.empty()) throw ParameterException("withdrawMethod cannot be empty");
  if (withdrawAccount.empty()) throw ParameterException("withdrawAccount cannot be empty");
  try {
    Json body = Json::object();
    body["withdraw_method"] = std::move(withdrawMethod);
    body["withdraw_account"] = std::move(withdrawAccount);
    const Json answer = co_await _http->postRequest("/api/v1/user/ticket/withdraw", std::move(body), std::move(scope));
    requireConfirmedSuccess(answer);
    co_return WithdrawResult{.success = true, .message = textMessage(answer), .withdrawId = std::nullopt};
  } catch (...) {
    rethrowWithPrefix("提现申请失败: ");
  }
}

}  // namespace korvel::panelkit
