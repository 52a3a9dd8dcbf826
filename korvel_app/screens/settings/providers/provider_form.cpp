#include "korvel_app/screens/settings/providers/provider_form.h"

#include <QEvent>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <utility>

#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/named_url_form.h"
#include "platform/async/completer.h"

namespace korvel::screens::detail {

namespace {

const l10n::AppLocalizations& providerFormTexts() { return l10n::currentAppLocalizations(); }

}  // namespace

std::optional<QString> validateProviderUrl(const QString& text) {
  const l10n::AppLocalizations& t = providerFormTexts();
  const QString value = text.trimmed();
  if (value.isEmpty()) return t.emptyTip(t.url());
  const QUrl url(value, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) return std::nullopt;
  return t.providerUrlTip();
}

ProviderForm::ProviderForm(models::ClashProvider provider, std::set<std::string> otherLabels,
                           std::function<void(models::ClashProvider)> done, QWidget* parent)
    : QWidget(parent), _provider(std::move(provider)), _otherLabels(std::move(otherLabels)), _done(std::move(done)) {
  const l10n::AppLocalizations& t = providerFormTexts();
  _page = new form::FormPage({.title = t.options(), .onSubmit = [this] { _handleSubmit(); }}, this);
  const bool remote = !_provider.url.empty();
  _labelField = new form::FormRowTextField(
      {.initialValue = QString::fromStdString(_provider.label),
       .hintText = t.required(),
       .inputFormatters = form::maxLengthFormatters(form::kMaxNameLength),
       .onChanged = [this](const QString& text) { _handleChanged(text); },
       .onSubmitted = [this, remote](const QString&) {
         if (remote) _urlField->input()->setFocus(Qt::TabFocusReason);
         else _handleSubmit();
       }});
  _labelRow = new form::FormRow({.label = t.name(), .trailing = _labelField});
  std::vector<QWidget*> rows{_labelRow};
  if (remote) {
    _urlField = new form::FormRowTextField({.initialValue = QString::fromStdString(_provider.url),
                                            .hintText = t.required(),
                                            .onChanged = [this](const QString& text) { _handleChanged(text); },
                                            .onSubmitted = [this](const QString&) { _handleSubmit(); }});
    _urlRow = new form::FormRow({.label = t.url(), .trailing = _urlField});
    rows.push_back(_urlRow);
  }
  _page->setChildren(std::move(rows));
}

std::optional<ProviderForm::Failure> ProviderForm::validate() const {
  const l10n::AppLocalizations& t = providerFormTexts();
  const QString label = _labelField->text().trimmed();
  if (label.isEmpty()) return Failure{ProviderField::label, t.emptyTip(t.name())};
  if (_otherLabels.contains(label.toStdString())) return Failure{ProviderField::label, t.existsTip(t.name())};
  if (_urlField) {
    if (std::optional<QString> message = validateProviderUrl(_urlField->text()))
      return Failure{ProviderField::url, *message};
  }
  return std::nullopt;
}

void ProviderForm::_handleSubmit() {
  if (validate()) {
    _submitted = true;
    _refresh();
    return;
  }
  models::ClashProvider edited = _provider;
  edited.label = _labelField->text().trimmed().toStdString();
  // A local provider had no URL row: its empty URL keeps it local.
  edited.url = _urlField ? _urlField->text().trimmed().toStdString() : _provider.url;
  if (_done) _done(std::move(edited));
}

void ProviderForm::_handleChanged(const QString&) {
  if (_submitted) _refresh();
}

void ProviderForm::_refresh() {
  const std::optional<Failure> failure = _submitted ? validate() : std::nullopt;
  _labelRow->setHasError(failure && failure->field == ProviderField::label);
  if (_urlRow) _urlRow->setHasError(failure && failure->field == ProviderField::url);
  _page->setError(failure ? std::optional<QString>(failure->message) : std::nullopt);
  updateGeometry();
}

QSize ProviderForm::sizeHint() const { return _page->sizeHint(); }
int ProviderForm::heightForWidth(int width) const { return _page->heightForWidth(width); }
void ProviderForm::resizeEvent(QResizeEvent*) { _page->setGeometry(rect()); }

bool ProviderForm::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

QCoro::Task<std::optional<models::ClashProvider>> showProviderForm(QWidget* from, models::ClashProvider provider,
                                                                   std::set<std::string> otherLabels) {
  auto result = std::make_shared<std::optional<models::ClashProvider>>();
  auto formRef = std::make_shared<QPointer<ProviderForm>>();
  auto* form = new ProviderForm(std::move(provider), std::move(otherLabels),
                                [result, formRef](models::ClashProvider edited) {
                                  if (result->has_value()) return;
                                  *result = std::move(edited);
                                  if (*formRef) form::closeSheetAround(*formRef);
                                });
  *formRef = form;
  // The sheet alone holds the completer: a sheet gone with its window ends the wait unanswered.
  try {
    co_return co_await async::awaitProduced<std::optional<models::ClashProvider>>([&](auto& closed) {
      brisel::showSheet(from, form, [result, closed]() mutable { closed.complete(std::move(*result)); });
    });
  } catch (const async::BrokenPromise&) {
    co_return std::nullopt;
  }
}

}  // namespace korvel::screens::detail
