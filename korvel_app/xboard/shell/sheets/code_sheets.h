#pragma once

// The registration and password-reset sheets: an address from the account field and the panel's
// suffixes, a mailed code, a password. Registration signs the new account in; a reset closes the
// sheet and says so on the screen below.

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/shell/sheets/sheet_form.h"
#include "korvel_app/xboard/shell/sheets/xb_auth_sheet_frame.h"
#include "platform/base/subscription_group.h"

namespace brisel {
class IconButton;
class TextField;
}  // namespace brisel

namespace korvel::xboard {

class AuthNetworkHint;
class XbAuthLinks;
class XbDomainError;
class XbEmailAccountField;
class XbEmailSuffixHint;
class XbGradientAction;
class XbSheetScaffold;
class XbVerifyCodeField;

// What both sheets hold and do alike.
class XbCodeSheet : public XbAuthSheetBody {
 public:
  enum class Kind { registration, reset };
  ~XbCodeSheet() override;

  Kind kind() const { return _kind; }
  brisel::TextField* accountField() const { return _account; }
  brisel::TextField* codeField() const { return _code; }
  brisel::TextField* passwordField() const { return _password; }
  XbEmailAccountField* emailField() const { return _emailRow; }
  XbVerifyCodeField* verifyField() const { return _codeRow; }
  AuthNetworkHint* networkHint() const { return _hint; }
  XbEmailSuffixHint* notLoadedHint() const { return _notLoaded; }
  XbEmailSuffixHint* suffixHint() const { return _listHint; }
  XbGradientAction* action() const { return _action; }
  XbAuthLinks* links() const { return _links; }

  const QStringList& suffixes() const { return _suffixes; }
  const std::optional<QString>& message() const { return _message; }
  bool showNetworkHint() const { return _showNetworkHint; }
  bool submitting() const { return _guard.submitting(); }
  int cooldownSeconds() const { return _cooldown.cooldownSeconds(); }

  // For pictures: the message line as a failure leaves it.
  void showMessage(const QString& message, bool networkHint);

 protected:
  XbCodeSheet(Kind kind, XbAuthSheetEnv env, QWidget* opener, QWidget* parent);

  // The offline guard: true, with the hint and its text, when the request must not be sent.
  bool _guardOffline();
  QCoro::Task<void> _sendCode();
  QCoro::Task<void> _submitForm();
  virtual QCoro::Task<void> _send(std::shared_ptr<bool> alive, std::string email, std::string code,
                                  std::string password) = 0;
  void setFailure(const XbDomainError& error, const char* fallback);
  bool ready() const;
  void refresh();

  Kind _kind;
  XbAuthSheetEnv _env;
  QPointer<QWidget> _opener;
  XbSubmitGuard _guard;
  XbCooldownGuard _cooldown;
  QStringList _suffixes;
  bool _lookupFailed = false;
  std::optional<QString> _selectedSuffix;
  bool _obscure = true;
  std::optional<QString> _message;
  bool _showNetworkHint = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

 private:
  void suffixesChanged();

  brisel::TextField* _account;
  brisel::TextField* _code;
  brisel::TextField* _password;
  brisel::IconButton* _eye;
  AuthNetworkHint* _hint;
  XbEmailAccountField* _emailRow;
  XbEmailSuffixHint* _notLoaded;
  XbEmailSuffixHint* _listHint;
  XbVerifyCodeField* _codeRow;
  XbGradientAction* _action;
  XbAuthLinks* _links;
  SubscriptionGroup _listening;
};

class RegisterSheet final : public XbCodeSheet {
 public:
  RegisterSheet(XbAuthSheetEnv env, QWidget* opener, QWidget* parent = nullptr);

 private:
  QCoro::Task<void> _send(std::shared_ptr<bool> alive, std::string email, std::string code,
                          std::string password) override;
};

class ForgotPwdSheet final : public XbCodeSheet {
 public:
  ForgotPwdSheet(XbAuthSheetEnv env, QWidget* opener, QWidget* parent = nullptr);

 private:
  QCoro::Task<void> _send(std::shared_ptr<bool> alive, std::string email, std::string code,
                          std::string password) override;
};

}  // namespace korvel::xboard
