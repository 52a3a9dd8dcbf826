#pragma once

// The invitation page's sections that follow the panel's data by themselves: the balance card, the
// share links, the invite code card and the entry to the commission records.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/xboard/models/xb_invite.h"
#include "korvel_app/xboard/models/xb_panel_content.h"
#include "korvel_app/xboard/providers/invite_provider.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "platform/async/completer.h"
#include "platform/base/subscription.h"
#include "platform/records/collections.h"

namespace brisel {
class ScopeWatcher;
class TextButton;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::xboard {

class XbGradientAction;
class XbLabel;
class XbListRow;
class XbShareLinksCard;

// Whether the service has a link to share: it is on and has an address.
bool shareLinkAvailable(const XbShareLink& link);

namespace detail {

// The brand gradient card with the commission and account balances and the two money actions.
class BalanceCard : public QWidget {
 public:
  BalanceCard(const XbInviteInfo& info, std::function<void()> onTransfer, std::function<void()> onWithdraw,
              QWidget* parent = nullptr);

  QWidget* transferButton() const { return _transfer; }
  QWidget* withdrawButton() const { return _withdraw; }
  // "¥" and the yuan with two decimals.
  static QString amountText(double yuan);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  double topHeight() const;
  // The card within the widget, which keeps the panel cards' shadow room around it.
  QRectF box() const;

  XbInviteInfo _info;
  QWidget* _transfer;
  QWidget* _withdraw;
  brisel::ScopeWatcher* _watcher;
  brisel::Color _brand;
  brisel::TextStyle _labelStyle;
  brisel::TextStyle _amountStyle;
  brisel::TextStyle _sideAmountStyle;
  brisel::TextStyle _noteStyle;
};

// The share links of the present login, with the active invite code in what is copied. Keeps the
// last link received while a reload runs or fails; takes no room while there is nothing to show.
class ShareLinksSection : public QWidget {
 public:
  ShareLinksSection(container::ProviderContainer& container, std::optional<std::string> inviteCode,
                    QWidget* parent = nullptr);
  ~ShareLinksSection() override;

  void setInviteCode(std::optional<std::string> inviteCode);
  // Reads the link again: only for the same owner and while it does not load.
  void retry();

  const std::optional<XbShareLink>& lastLink() const { return _lastLink; }
  bool recheckAfterLoad() const { return _recheckAfterLoad; }
  XbShareLinksCard* card() const { return _card; }
  QWidget* progressBar() const { return _bar; }
  QWidget* preparingLine() const { return _preparing; }
  QWidget* retryButton() const { return _retry; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void _refresh();
  void _rebuild();
  void _recovered();

  container::ProviderContainer* _container;
  container::WidgetWatcher* _watcher;
  std::unique_ptr<XbPanelRecoverySource> _recovery;
  Subscription _recoveryListen;
  std::optional<std::string> _inviteCode;
  std::optional<CommissionReadOwner> _owner;
  std::optional<XbShareLink> _lastLink;
  bool _recheckAfterLoad = false;
  bool _loading = false;
  std::exception_ptr _error;

  struct Shown {
    bool loading = false;
    bool preparing = false;
    bool failed = false;
    std::optional<XbShareLink> link;
    std::optional<std::string> code;
    bool operator==(const Shown&) const = default;
  };
  std::optional<Shown> _shown;
  QWidget* _body = nullptr;
  QWidget* _bar = nullptr;
  QWidget* _preparing = nullptr;
  QWidget* _retry = nullptr;
  XbShareLinksCard* _card = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// "我的邀请码": the active code to copy, or the button that reads (and may create) one.
class InviteCodeCard : public QWidget {
 public:
  // Puts the text on the clipboard; false or a throw: it failed. Default: the system clipboard.
  using CopyText = std::function<QCoro::Task<bool>(QString)>;

  InviteCodeCard(container::ProviderContainer& container, std::optional<std::string> code, CopyText copy = {},
                 QWidget* parent = nullptr);
  ~InviteCodeCard() override;

  bool hasCode() const { return _code.has_value(); }
  bool copying() const { return _copying; }
  XbGradientAction* copyButton() const { return _copyButton; }
  // Without a code: the button under the box, and its text now.
  brisel::TextButton* retryButton() const { return _retry; }
  QString retryText() const;
  QString tipText() const;

  // Copies the code as the button does; nothing while a copy runs.
  QCoro::Task<void> copy();
  // The retry button's press.
  void fetchCode();

 private:
  void _refresh();

  container::ProviderContainer* _container;
  std::optional<QString> _code;
  CopyText _copyText;
  bool _copying = false;
  container::WidgetWatcher* _watcher;
  XbGradientAction* _copyButton = nullptr;
  brisel::TextButton* _retry = nullptr;
  XbLabel* _tip = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// "查看返佣记录": opens the commission records; once they have loaded it shows how many well-formed
// records there are.
class RecordsEntry : public QWidget {
 public:
  explicit RecordsEntry(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~RecordsEntry() override;

  // None for an empty list, or when any record has an identifier of 0 or less, an amount that is not
  // a finite number above 0, or an identifier seen before.
  static std::optional<std::size_t> verifiedRecordCount(const List<XbCommissionRecord>& records);
  // "至少 50 条" from 50 on (the read asks for 50), else "共 n 条".
  static QString countText(std::size_t count);

  // The count shown now, or none.
  const std::optional<QString>& shownCount() const { return _count; }
  XbListRow* row() const { return _row; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void _refresh();
  void _listenForRecovery();
  void _open();

  container::ProviderContainer* _container;
  container::WidgetWatcher* _watcher;
  std::unique_ptr<XbPanelRecoverySource> _recovery;
  Subscription _recoveryListen;
  XbPendingRead _pending;
  std::optional<QString> _count;
  bool _built = false;
  XbListRow* _row = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace detail

}  // namespace korvel::xboard
