#pragma once

// Invitations and commission: the codes and their statistics, the commission bookings, a new
// code, the commission settings, and moving commission into the balance or out through a
// withdrawal request. The library keeps one adapter for its whole life; the code generation
// tells sessions apart by their revision.

#include <string>

#include <qcoro/qcorotask.h>

#include "panelkit/src/api/models/invite_model.h"
#include "panelkit/src/panels/xboard/apis/xboard_balance_api.h"
#include "panelkit/src/panels/xboard/apis/xboard_invite_api.h"

namespace korvel::panelkit {

class ApiFactory;

class XBoardInviteAdapter {
 public:
  explicit XBoardInviteAdapter(const ApiFactory& factory);

  // An answer without data fails with ApiException.
  QCoro::Task<InviteInfoModel> getInviteInfo(ValidityScope scope = {});
  // A page of 50 bookings (the library asks for the first only); none without data.
  QCoro::Task<List<CommissionDetailModel>> getCommissionDetails(std::int64_t page, ValidityScope scope = {});
  // The new code's text, confirmed by reading the codes back.
  QCoro::Task<std::string> generateInviteCode(ValidityScope scope = {});

  QCoro::Task<List<std::string>> getWithdrawMethods(ValidityScope scope = {});
  // `amount` in cents must be a finite whole number from 1 to 2^53 - 1 (ParameterException before
  // anything is sent). True once the panel confirmed; otherwise EndpointException (200).
  QCoro::Task<bool> transferCommission(double amount, ValidityScope scope = {});
  // The method is checked before the account; true once the panel confirmed.
  QCoro::Task<bool> withdrawCommission(std::string method, std::string account, ValidityScope scope = {});

  static InviteInfoModel mapInviteInfo(const InviteInfo& info);

 private:
  XBoardInviteApi _invites;
  XBoardBalanceApi _balance;
};

}  // namespace korvel::panelkit
