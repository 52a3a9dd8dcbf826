#pragma once

// The balance card's openers of the commission transfer and withdrawal dialogs. Both refuse while
// signed out and while a commission write holds the session's slot; a session with an unconfirmed
// money move shows its review instead. At most one withdrawal dialog stands on a navigator.

#include <QWidget>

#include "korvel_app/xboard/models/xb_invite.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

// "划转到余额": `info` is the page's invite information when the button was pressed.
void openCommissionTransfer(QWidget* context, container::ProviderContainer& container, const XbInviteInfo& info);
// "佣金提现".
void openCommissionWithdrawal(QWidget* context, container::ProviderContainer& container);
// Whether a withdrawal dialog stands on the outermost navigator around `context`.
bool commissionWithdrawalOpen(QWidget* context);

}  // namespace korvel::xboard
