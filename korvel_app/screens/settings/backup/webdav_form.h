#pragma once

// The WebDAV account form, in a sheet: address, account and password, checked when the user
// submits and then while they type. The password is a credential: it goes to secure storage,
// and the settings keep an empty one. Opened with settings, the form edits them and offers
// the row that unbinds WebDAV.

#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

#include "korvel_app/models/config.h"
#include "platform/container/container.h"

namespace korvel::screens::form {
class FormPage;
class FormRow;
class FormRowTextField;
class FormRowSecretTextField;
}  // namespace korvel::screens::form

namespace korvel::securestore {
class SecureStore;
}

namespace korvel::screens {

inline constexpr int kDavAddressMaxLength = 2048;
inline constexpr int kDavAccountMaxLength = 128;
inline constexpr int kDavPasswordMaxLength = 512;

namespace detail {

enum class DavField { uri, user, password };
// A refused form: the field that fails first and its message.
using DavFieldError = std::pair<DavField, QString>;

// Whether `uri` is an http or https URL with a host, the only addresses the client serves.
bool isDavAddress(const QString& uri);

// The first rule the texts break, as typed (not trimmed): an address that is empty or no
// http or https URL with a host; an empty account; an empty password.
std::optional<DavFieldError> davFormError(const QString& uri, const QString& user, const QString& password);

}  // namespace detail

class WebDAVForm final : public QWidget {
 public:
  // `props`: the settings it edits, none for a new binding. The password comes from `secrets`
  // (none: the action environment's store).
  WebDAVForm(container::ProviderContainer& container, std::optional<models::DAVProps> props,
             securestore::SecureStore* secrets = nullptr, QWidget* parent = nullptr);
  ~WebDAVForm() override;

  form::FormPage* page() const { return _page; }
  form::FormRowTextField* uriField() const { return _uriController; }
  form::FormRowTextField* userField() const { return _userController; }
  form::FormRowSecretTextField* passwordField() const { return _passwordController; }
  form::FormRow* row(detail::DavField field) const;
  // The row that unbinds WebDAV; null for a new binding.
  form::FormRow* deleteRow() const { return _deleteRow; }
  // Whether the form closed itself after storing what it was given (not after a delete).
  bool submitted() const { return _submitted; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::optional<detail::DavFieldError> _error() const;
  void _refresh();
  void _handleChanged();
  void _submit();
  void _delete();
  void _fillPassword();

  container::ProviderContainer& _container;
  std::optional<models::DAVProps> _props;
  securestore::SecureStore* _secrets;
  form::FormPage* _page;
  form::FormRowTextField* _uriController;
  form::FormRowTextField* _userController;
  form::FormRowSecretTextField* _passwordController;
  form::FormRow* _uriRow;
  form::FormRow* _userRow;
  form::FormRow* _passwordRow;
  form::FormRow* _deleteRow = nullptr;
  // Why the store refused the password; shown until the user types again.
  std::optional<QString> _storeError;
  bool _showErrors = false;
  bool _passwordTyped = false;
  bool _saving = false;
  bool _submitted = false;
};

}  // namespace korvel::screens
