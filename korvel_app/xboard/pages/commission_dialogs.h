#pragma once

// The two dialogs of the invitation page's balance card. The transfer dialog moves part or all
// of the commission balance into the account balance; the withdrawal dialog checks the two
// withdrawal conditions against fresh panel data and then applies for paying out the whole
// commission balance. Both run under their login's commission write slot, compare amounts in
// whole cents only, never send a money move twice, and turn every outcome the panel did not
// confirm into the pending review for the rest of the login.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/models/xb_invite.h"
#include "korvel_app/xboard/pages/commission_write_guard.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "platform/base/subscription.h"
#include "platform/records/collections.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace brisel {
class AnchoredPopup;
class Checkbox;
class TextButton;
class TextField;
}  // namespace brisel

namespace korvel::xboard {

class CommissionPendingReview;
class CommissionSession;
class XbAppLifecycle;
class XbDomainError;
class XbGradientAction;
class XbLabel;
class XbPurchaseActions;
class XbRecoverySource;
class XboardService;

// What the dialogs take from their surroundings; tests and the screens entry give their own.
struct CommissionDialogHooks {
  // Default: the container's count of network recoveries.
  XbRecoverySource* recovery = nullptr;
  // Default: the application's.
  XbAppLifecycle* lifecycle = nullptr;
};

// The frame of both dialogs in the window of `context`: on a screen narrower than 360 they keep
// 10 from its edges.
XbDialogFrame commissionDialogFrame(const QWidget* context);

// The body of the transfer dialog for the page's figures `info`, or the pending review when
// the session is pending. The invitation page shows it with showXbDialog, not dismissed by a
// barrier tap.
QWidget* makeTransferDialog(container::ProviderContainer& container, XbInviteInfo info,
                            std::shared_ptr<XboardService> service, std::shared_ptr<CommissionSession> session);

namespace detail {

class WithdrawAmountTile;
class WithdrawConditionRow;
class WithdrawMethodChooser;

// "划转到账户余额".
class TransferDialog : public QWidget {
 public:
  TransferDialog(container::ProviderContainer& container, XbInviteInfo info, std::shared_ptr<XboardService> service,
                 std::shared_ptr<CommissionSession> session, QWidget* parent = nullptr);
  ~TransferDialog() override;

  bool busy() const { return _busy; }
  const std::optional<QString>& status() const { return _status; }
  // The form while it is shown, else null (the pending review stands in its place).
  QWidget* form() const;
  CommissionPendingReview* review() const { return _review; }
  brisel::TextField* amountField() const { return _amount; }
  // "全部".
  QWidget* allButton() const { return _all; }
  XbGradientAction* confirmButton() const { return _confirm; }
  QWidget* cancelButton() const { return _cancel; }
  // The status line's text while shown.
  QString statusText() const;

  // "确认划转".
  QCoro::Task<void> submit();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool _isCurrent() const;
  bool _routeCurrent() const;
  void _fillAll();
  void _close();
  void _refresh();

  container::ProviderContainer* _container;
  XbInviteInfo _info;
  std::shared_ptr<XboardService> _service;
  std::shared_ptr<CommissionSession> _session;
  bool _busy = false;
  std::optional<QString> _status;

  container::WidgetWatcher* _watcher = nullptr;
  QWidget* _form = nullptr;
  CommissionPendingReview* _review = nullptr;
  brisel::TextField* _amount = nullptr;
  QWidget* _all = nullptr;
  XbLabel* _statusLine = nullptr;
  XbGradientAction* _confirm = nullptr;
  QWidget* _cancel = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace detail

// "佣金提现": the conditions stage, then the form stage. Belongs to the service and the sign-in
// generation it was opened with; once either changed it only says so.
class WithdrawCommissionDialog : public QWidget {
 public:
  static constexpr std::int64_t kThresholdCents = 20000;
  static constexpr std::int64_t kInviteThreshold = 10;

  WithdrawCommissionDialog(container::ProviderContainer& container, std::shared_ptr<XboardService> service,
                           int authGeneration, CommissionDialogHooks hooks = {}, QWidget* parent = nullptr);
  ~WithdrawCommissionDialog() override;

  // The offered methods of the panel's list: blank entries and repeats dropped (the first
  // stays), the panel's order and spelling kept.
  static QStringList offeredMethods(const List<std::string>& methods);

  bool formStage() const { return _formStage; }
  bool amountLoading() const { return _amountLoading; }
  bool countLoading() const { return _countLoading; }
  bool methodsLoading() const { return _methodsLoading; }
  bool submitting() const { return _submitting; }
  bool outcomeUnconfirmed() const { return _outcomeUnconfirmed; }
  bool confirmed() const { return _confirmed; }
  const std::optional<std::int64_t>& availableCents() const { return _availableCents; }
  const std::optional<std::int64_t>& inviteCount() const { return _inviteCount; }
  const QStringList& methods() const { return _methods; }
  const std::optional<QString>& selectedMethod() const { return _selectedMethod; }
  bool conditionsMet() const;
  bool formValid() const;
  bool canSubmit() const;

  // What the dialog shows, for tests and the screens entry.
  QString amountTileText() const;
  QString amountRowStatus() const;
  QString countRowStatus() const;
  QString summaryText() const;
  // The network line, the methods' failure line or the account-change line, while shown.
  QString noticeText() const;
  // "支付宝提现请联系在线客服提供收款码。", while shown.
  QString methodNoteText() const;
  CommissionPendingReview* review() const { return _review; }
  // The primary and secondary action of the stage shown, or null.
  XbPurchaseActions* actions() const;
  // "重新检测" or "重试", while shown.
  QWidget* retryButton() const;
  // The payout method's drop-down, and the list it shows while open.
  QWidget* methodChooser() const;
  brisel::AnchoredPopup* methodPopup() const;
  brisel::TextField* accountField() const { return _account; }
  brisel::Checkbox* confirmBox() const { return _tick; }
  // "关闭" alone: the account changed, or the outcome of the application is unconfirmed.
  QWidget* closeOnlyButton() const;

  // Chooses a method of the list, as the drop-down does.
  void chooseMethod(const QString& method);
  // Re-runs the condition checks; with `failedOnly` only those whose error is transient.
  void checkConditions(bool failedOnly = false);
  void loadMethods();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool _isCurrent() const;
  bool _routeCurrent() const;
  std::shared_ptr<CommissionSession> _session() const;
  QCoro::Task<void> _runChecks(bool amount, bool count, int generation, CommissionWriteHold hold);
  QCoro::Task<void> _checkAmount(int generation);
  QCoro::Task<void> _checkCount(int generation);
  bool _checkActive(int generation) const;
  QCoro::Task<void> _readMethods(int generation, CommissionWriteHold hold);
  void _continue();
  QCoro::Task<void> _submit();
  void _resumeAfterRecovery();
  void _recovered();
  void _close();
  void _update();
  void _refresh();
  void _toast(const QString& text);

  container::ProviderContainer* _container;
  std::shared_ptr<XboardService> _service;
  int _authGeneration;
  CommissionDialogHooks _hooks;
  std::unique_ptr<XbRecoverySource> _ownRecovery;
  Subscription _recoveryListen;

  int _generation = 0;
  bool _closing = false;
  bool _amountLoading = false;
  bool _countLoading = false;
  std::optional<std::int64_t> _availableCents;
  std::optional<std::int64_t> _inviteCount;
  std::exception_ptr _amountError;
  std::exception_ptr _countError;
  bool _recoveryPending = false;
  bool _formStage = false;
  bool _methodsLoading = false;
  QStringList _methods;
  std::exception_ptr _methodsError;
  std::optional<QString> _selectedMethod;
  bool _confirmed = false;
  bool _submitting = false;
  bool _outcomeUnconfirmed = false;

  container::WidgetWatcher* _watcher = nullptr;
  QWidget* _body = nullptr;
  CommissionPendingReview* _review = nullptr;
  XbLabel* _inert = nullptr;
  QWidget* _conditions = nullptr;
  detail::WithdrawAmountTile* _availableTile = nullptr;
  detail::WithdrawConditionRow* _amountRow = nullptr;
  detail::WithdrawConditionRow* _countRow = nullptr;
  XbLabel* _summary = nullptr;
  XbLabel* _networkLine = nullptr;
  brisel::TextButton* _recheck = nullptr;
  QWidget* _form = nullptr;
  detail::WithdrawAmountTile* _wholeTile = nullptr;
  XbLabel* _methodsFailed = nullptr;
  brisel::TextButton* _retry = nullptr;
  QWidget* _fields = nullptr;
  detail::WithdrawMethodChooser* _chooser = nullptr;
  brisel::TextField* _account = nullptr;
  XbLabel* _methodNote = nullptr;
  brisel::Checkbox* _tick = nullptr;
  XbPurchaseActions* _conditionActions = nullptr;
  XbPurchaseActions* _formActions = nullptr;
  QWidget* _closeOnlyRow = nullptr;
  brisel::TextButton* _closeOnly = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::xboard
