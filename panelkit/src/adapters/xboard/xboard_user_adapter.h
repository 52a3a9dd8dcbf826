#pragma once

#include <qcoro/qcorotask.h>

#include "panelkit/src/api/models/user_model.h"
#include "panelkit/src/panels/xboard/apis/xboard_user_info_api.h"

namespace korvel::panelkit {

class ApiFactory;

class XBoardUserAdapter {
 public:
  explicit XBoardUserAdapter(const ApiFactory& factory);

  // Fails with ApiException "User info response missing data field" when the answer has none.
  QCoro::Task<UserModel> getUserInfo(ValidityScope scope = {});

  static UserModel mapUser(const UserInfo& user);

 private:
  XBoardUserInfoApi _api;
};

}  // namespace korvel::panelkit
