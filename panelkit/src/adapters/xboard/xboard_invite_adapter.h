#pragma once

// Invitations and commission: the commission settings, and moving commission
// into the balance or out through a withdrawal request. The library keeps one
// adapter for its whole life.

#include <string>

#include <qcoro/qcorotask.h>

#include "panelkit/src/panels/xboard/apis/xboard_balance_api.h"

namespace korvel::panelkit {

class ApiFactory;

class XBoardInviteAdapter {
 public:
  explicit XBoardInviteAdapter(const ApiFactory& factory);

  QCoro::Task<List<std::string>> getWithdrawMethods(ValidityScope scope = {});
  // `amount` in cents must be a finite whole number from 1 to 2^53 - 1
  // (ParameterException before anything is sent). True once the panel
  // confirmed; otherwise EndpointException (200).
  QCoro::Task<bool> transferCommission(double amount, ValidityScope scope = {});
  // The method is checked before the account; true once the panel confirmed.
  QCoro::Task<bool> withdrawCommission(std::string method, std::string account, ValidityScope scope = {});

 private:
  XBoardBalanceApi _balance;
};

}  // namespace korvel::panelkit
