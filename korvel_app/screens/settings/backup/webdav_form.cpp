#include "korvel_app/screens/settings/backup/webdav_form.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <memory>
#include <string>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/common/print.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/dav_password.h"
#include "korvel_app/models/web_url.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/list_section.h"
#include "platform/async/detach.h"
#include "platform/securestore/secure_store.h"

namespace korvel::screens {

namespace {

const l10n::AppLocalizations& davFormTexts() { return l10n::currentAppLocalizations(); }

const std::string kDavPasswordKey(models::kDavPasswordSecretKey);

}  // namespace

namespace detail {

bool isDavAddress(const QString& uri) {
  // Any URL check passes ftp too, but the client speaks only http and https: the form says so
  // before a backup finds out.
  const std::optional<QUrl> url = models::parseWebUrl(uri.toStdString());
  return url && (url->scheme() == QStringLiteral("http") || url->scheme() == QStringLiteral("https"));
}

std::optional<DavFieldError> davFormError(const QString& uri, const QString& user, const QString& password) {
  const l10n::AppLocalizations& t = davFormTexts();
  if (uri.isEmpty() || !isDavAddress(uri)) return DavFieldError{DavField::uri, t.addressTip()};
  if (user.isEmpty()) return DavFieldError{DavField::user, t.emptyTip(t.account())};
  if (password.isEmpty()) return DavFieldError{DavField::password, t.emptyTip(t.password())};
  return std::nullopt;
}

}  // namespace detail

WebDAVForm::WebDAVForm(container::ProviderContainer& container, std::optional<models::DAVProps> props,
                       securestore::SecureStore* secrets, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _props(std::move(props)),
      _secrets(secrets ? secrets : container.read(providers::actionEnvironmentProvider)->secrets) {
  const l10n::AppLocalizations& t = davFormTexts();
  _page = new form::FormPage({.title = t.webDAVConfiguration(), .onSubmit = [this] { _submit(); }}, this);
  const auto changed = [this](const QString&) { _handleChanged(); };
  _uriController = new form::FormRowTextField(
      {.initialValue = _props ? QString::fromStdString(_props->uri) : QString(),
       .hintText = t.required(),
       .inputFormatters = form::maxLengthFormatters(kDavAddressMaxLength),
       .onChanged = changed,
       .onSubmitted = [this](const QString&) { _userController->editor()->setFocus(Qt::TabFocusReason); }});
  _uriController->editor()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
  _userController = new form::FormRowTextField(
      {.initialValue = _props ? QString::fromStdString(_props->user) : QString(),
       .hintText = t.required(),
       .inputFormatters = form::maxLengthFormatters(kDavAccountMaxLength),
       .onChanged = changed,
       .onSubmitted = [this](const QString&) { _passwordController->editor()->setFocus(Qt::TabFocusReason); }});
  _passwordController = new form::FormRowSecretTextField({.hintText = t.required(),
                                                          .inputFormatters = form::maxLengthFormatters(kDavPasswordMaxLength),
                                                          .onChanged = [this](const QString&) {
                                                            _passwordTyped = true;
                                                            _handleChanged();
                                                          },
                                                          .onSubmitted = [this](const QString&) { _submit(); }});
  _uriRow = new form::FormRow({.label = t.address(), .trailing = _uriController});
  _userRow = new form::FormRow({.label = t.account(), .trailing = _userController});
  _passwordRow = new form::FormRow({.label = t.password(), .trailing = _passwordController});
  std::vector<QWidget*> sections{buildListSection({_uriRow, _userRow, _passwordRow})};
  if (_props) {
    _deleteRow = new form::FormRow({.label = t.delete_(), .onTap = [this] { _delete(); }});
    // The label in the scheme's error colour, following the theme.
    auto* label = static_cast<brisel::StyledText*>(_deleteRow->labelView());
    auto watcher = std::make_shared<brisel::ScopeWatcher*>(nullptr);
    *watcher = new brisel::ScopeWatcher(label, [label, watcher] {
      if (*watcher) label->setColor(brisel::Theme::colorSchemeOf(**watcher).error);
    });
    (*watcher)->refreshNow();
    sections.push_back(buildListSection({_deleteRow}));
  }
  _page->setChildren(std::move(sections));
  // A long address shows from its scheme on, not from its end, cut with "…" until it is edited.
  _uriController->setElidesWhileUnfocused(true);
  _uriController->editor()->setCursorPosition(0);
  _userController->editor()->setCursorPosition(0);
  QWidget::setTabOrder(_uriController->editor(), _userController->editor());
  QWidget::setTabOrder(_userController->editor(), _passwordController->editor());
  if (_props) _fillPassword();
  _refresh();
}

WebDAVForm::~WebDAVForm() = default;

form::FormRow* WebDAVForm::row(detail::DavField field) const {
  switch (field) {
    case detail::DavField::uri: return _uriRow;
    case detail::DavField::user: return _userRow;
    case detail::DavField::password: return _passwordRow;
  }
  return nullptr;
}

void WebDAVForm::_fillPassword() {
  if (!_secrets) return;
  async::detach([](QPointer<WebDAVForm> self, securestore::SecureStore* secrets) -> QCoro::Task<> {
    auto reading = models::readDavPassword(*secrets);
    const Result<std::optional<std::string>> stored = co_await std::move(reading);
    // What the user typed meanwhile wins over what was stored.
    if (!self || self->_passwordTyped || !stored.ok() || !stored.value()) co_return;
    self->_passwordController->setText(QString::fromStdString(*stored.value()));
    self->_refresh();
  }(QPointer<WebDAVForm>(this), _secrets));
}

std::optional<detail::DavFieldError> WebDAVForm::_error() const {
  return detail::davFormError(_uriController->text(), _userController->text(), _passwordController->text());
}

void WebDAVForm::_refresh() {
  const std::optional<detail::DavFieldError> error = _showErrors ? _error() : std::nullopt;
  for (const detail::DavField field : {detail::DavField::uri, detail::DavField::user, detail::DavField::password})
    row(field)->setHasError(error && error->first == field);
  std::optional<QString> message = error ? std::optional(error->second) : std::nullopt;
  if (!message && _storeError) message = _storeError;
  _page->setError(std::move(message));
  updateGeometry();
}

void WebDAVForm::_handleChanged() {
  const bool hadStoreError = _storeError.has_value();
  _storeError.reset();
  if (_showErrors || hadStoreError) _refresh();
}

void WebDAVForm::_submit() {
  if (_saving) return;
  if (_error()) {
    _showErrors = true;
    _refresh();
    return;
  }
  models::DAVProps next{.uri = _uriController->text().toStdString(),
                        .user = _userController->text().toStdString(),
                        .password = {},
                        .fileName = _props ? _props->fileName : models::DAVProps{}.fileName};
  std::string password = _passwordController->text().toStdString();
  _saving = true;
  common::Preferences* preferences = _container.read(providers::actionEnvironmentProvider)->preferences;
  async::detach([](QPointer<WebDAVForm> self, securestore::SecureStore* secrets, common::Preferences* preferences,
                   models::DAVProps next, std::string password) -> QCoro::Task<> {
    const auto refuse = [&self](const std::string& message) {
      self->_saving = false;
      self->_storeError = QString::fromStdString(message);
      self->_refresh();
    };
    if (!secrets) {
      if (self) refuse("no secure storage");
      co_return;
    }
    // The password and the binding are stored both or neither: the password first, since
    // settings without it would point at an account nothing can sign in to; when the binding
    // cannot be saved, the password that stood before comes back.
    auto reading = secrets->read(kDavPasswordKey);
    const Result<std::optional<std::string>> previous = co_await std::move(reading);
    if (!self) co_return;
    if (!previous.ok()) {
      refuse(previous.error().message);
      co_return;
    }
    auto writing = secrets->write(kDavPasswordKey, std::move(password));
    const Result<void> written = co_await std::move(writing);
    if (!self) co_return;
    if (!written.ok()) {
      refuse(written.error().message);
      co_return;
    }
    if (preferences) {
      models::Config config = self->_container.read(providers::configProvider);
      config.davProps = next;
      const Result<bool> saved = preferences->saveConfig(config.toJson());
      if (!saved) {
        auto restoring = previous.value() ? secrets->write(kDavPasswordKey, *previous.value())
                                          : secrets->remove(kDavPasswordKey);
        const Result<void> restored = co_await std::move(restoring);
        if (!restored.ok())
          common::commonPrint().log("dav password restore error " + restored.error().toString(),
                                    common::LogLevel::error);
        if (self) refuse(saved.error().message);
        co_return;
      }
    }
    self->_saving = false;
    self->_container.read(providers::davSettingProvider.notifier())->setValue(std::move(next));
    self->_submitted = true;
    form::closeSheetAround(self);
  }(QPointer<WebDAVForm>(this), _secrets, preferences, std::move(next), std::move(password)));
}

void WebDAVForm::_delete() {
  if (_saving) return;
  _container.read(providers::davSettingProvider.notifier())->setValue(std::nullopt);
  if (_secrets) {
    // Nothing waits for it: the binding is gone either way, and a password left behind is
    // replaced by the next binding's.
    async::detach([](securestore::SecureStore* secrets) -> QCoro::Task<> {
      auto removing = secrets->remove(kDavPasswordKey);
      const Result<void> removed = co_await std::move(removing);
      if (!removed.ok())
        common::commonPrint().log("dav password remove error " + removed.error().toString(), common::LogLevel::warning);
    }(_secrets));
  }
  form::closeSheetAround(this);
}

QSize WebDAVForm::sizeHint() const { return _page->sizeHint(); }
int WebDAVForm::heightForWidth(int width) const { return _page->heightForWidth(width); }
void WebDAVForm::resizeEvent(QResizeEvent*) { _page->setGeometry(rect()); }

bool WebDAVForm::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

}  // namespace korvel::screens
