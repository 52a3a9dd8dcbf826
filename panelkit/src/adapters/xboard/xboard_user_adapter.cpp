#include "panelkit/src/adapters/xboard/xboard_user_adapter.h"

#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/factory/api_factory.h"

namespace korvel::panelkit {

XBoardUserAdapter::XBoardUserAdapter(const ApiFactory& factory) : _api(factory.httpService()) {}

QCoro::Task<UserModel> XBoardUserAdapter::getUserInfo(ValidityScope scope) {
  const ApiResponse<UserInfo> response = co_await _api.getUserInfo(std::move(scope));
  if (!response.data) throw ApiException("User info response missing data field");
  co_return mapUser(*response.data);
}

UserModel XBoardUserAdapter::mapUser(const UserInfo& u) {
  return {.email = u.email,
          .transferEnable = u.transferEnable,
          .lastLoginAt = u.lastLoginAt,
          .createdAt = u.createdAt,
          .banned = u.banned,
          .remindExpire = u.remindExpire,
          .remindTraffic = u.remindTraffic,
          .expiredAt = u.expiredAt,
          .balance = u.balance,
          .commissionBalance = u.commissionBalance,
          .planId = u.planId,
          .discount = u.discount,
          .commissionRate = u.commissionRate,
          .telegramId = u.telegramId,
          .uuid = u.uuid,
          .avatarUrl = u.avatarUrl};
}

}  // namespace korvel::panelkit
