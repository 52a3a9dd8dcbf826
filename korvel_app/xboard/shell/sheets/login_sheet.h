#pragma once

// The login sheet: e-mail and password, and the user's side of line trouble: a login the panel
// could not be reached for turns into a banner whose "重新检测" races the panel's lines again.

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/shell/sheets/sheet_form.h"
#include "korvel_app/xboard/shell/sheets/xb_auth_sheet_frame.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "platform/base/subscription_group.h"

namespace brisel {
class IconButton;
class StyledButton;
class TextField;
}  // namespace brisel

namespace korvel::xboard {

class XbAuthLinks;
class XbGradientAction;
class XbLabel;
class XbSheetScaffold;
class XbLineBanner;

class LoginSheet : public XbAuthSheetBody {
 public:
  // The longest a login is waited for; a later answer signs nobody in.
  static constexpr std::chrono::seconds kLoginLimit{15};

  // `opener` opens the other sheets when a link swaps this one for them.
  LoginSheet(XbAuthSheetEnv env, QWidget* opener, QWidget* parent = nullptr);
  ~LoginSheet() override;

  brisel::TextField* emailField() const { return _email; }
  brisel::TextField* passwordField() const { return _password; }
  brisel::IconButton* eyeButton() const { return _eye; }
  XbGradientAction* action() const { return _action; }
  XbAuthLinks* links() const { return _links; }
  XbLineBanner* banner() const { return _banner; }
  XbLabel* offlineLine() const { return _offline; }

  bool submitting() const { return _guard.submitting(); }
  const std::optional<QString>& message() const { return _message; }
  bool lineNotice() const { return _lineNotice; }
  bool checking() const { return _checking; }
  bool checkSucceeded() const { return _checkSucceeded; }

  // The banner's states as a screen shows them, for pictures: its message, checking or found.
  void showBannerState(const QString& message, bool checking, bool succeeded);

 private:
  QCoro::Task<void> _submit();
  QCoro::Task<void> _login(std::shared_ptr<bool> alive, std::string email, std::string password);
  QCoro::Task<void> _recheck();
  void _invalidateCheck();
  void networkRecovered();
  bool ready() const;
  bool offline() const;
  void refresh();

  XbAuthSheetEnv _env;
  QPointer<QWidget> _opener;
  XbSubmitGuard _guard;
  bool _obscure = true;
  std::optional<QString> _message;
  bool _lineNotice = false;
  bool _checking = false;
  bool _checkSucceeded = false;
  int _checkToken = 0;

  brisel::TextField* _email;
  brisel::TextField* _password;
  brisel::IconButton* _eye;
  XbLabel* _offline;
  XbLineBanner* _banner;
  XbGradientAction* _action;
  XbAuthLinks* _links;
  SubscriptionGroup _listening;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The login sheet's line banner: an icon, the message and the re-check button, tinted green
// once a line was found, else in the error colour.
class XbLineBanner : public XbPainted {
 public:
  explicit XbLineBanner(std::function<void()> onCheck, QWidget* parent = nullptr);
  void set(const QString& message, bool succeeded, bool checking, bool buttonEnabled);

  QString text() const;
  bool succeeded() const { return _succeeded; }
  brisel::StyledButton* button() const { return _button; }
  // Null while checking.
  QWidget* icon() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int layOut(int width, bool place) const;

  bool _succeeded = false;
  bool _checking = false;
  QWidget* _iconBox;
  XbLabel* _label;
  brisel::StyledButton* _button;
};

}  // namespace korvel::xboard
