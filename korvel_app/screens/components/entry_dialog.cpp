#include "korvel_app/screens/components/entry_dialog.h"

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/dialogs.h"
#include "platform/async/completer.h"

namespace korvel::screens {

namespace {
constexpr int kEntryConfirmed = 1;
}  // namespace

EntryDialog::EntryDialog(Options options, QWidget* parent)
    : brisel::AlertDialog(parent), _options(std::move(options)), _field(new brisel::TextFormField) {
  _field->setFormDecoration(brisel::InputDecoration{.hintText = _options.field.label});
  _field->setValidator([this](const QString& text) { return errorFor(text); });
  _field->setValidateOnInteraction(true);
  _field->setInputLimit(_options.maxLength);
  _field->setInitialValue(_options.field.value);
  _field->setOnSubmitted([this](const QString&) { submit(); });
  auto* confirm = new brisel::TextButton(l10n::currentAppLocalizations().confirm());
  confirm->setOnPressed([this] { submit(); });
  setForm(true);
  setDestructive(false);
  setTitle(_options.title);
  setContent(new brisel::FormFieldHolder(_field, [this] { resizeEvent(nullptr); }));
  setActions({confirm});
}

std::optional<QString> EntryDialog::errorFor(const QString& text) const {
  if (_options.field.validator) {
    if (std::optional<QString> error = _options.field.validator(text)) return error;
  }
  if (!text.isEmpty()) return std::nullopt;
  // Empty is refused whatever the field's own check says.
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  return texts.emptyTip(texts.value());
}

void EntryDialog::submit() {
  if (!_field->validate()) return;
  if (_confirmed) _confirmed(_field->text());
}

void EntryDialog::showEvent(QShowEvent* event) {
  brisel::AlertDialog::showEvent(event);
  // The route shows the dialog once for its entrance picture, then live once it stands.
  const brisel::AlertRoute* route = alertRouteAround(this);
  if (_focused || (route && route->value() < 1)) return;
  _focused = true;
  _field->setFocus();
}

namespace detail {

QCoro::Task<std::optional<QString>> showEntryDialogText(EntryDialog::Options options, QWidget* context) {
  auto* dialog = new EntryDialog(std::move(options));
  auto confirmed = std::make_shared<std::optional<QString>>();
  dialog->setOnConfirmed([dialog, confirmed](const QString& text) {
    *confirmed = text;
    if (brisel::AlertRoute* route = alertRouteAround(dialog)) route->close(kEntryConfirmed);
  });
  const std::optional<int> closed = co_await dialogs().showCommonDialog(dialog, context);
  if (closed != kEntryConfirmed) co_return std::nullopt;
  co_return *confirmed;
}

}  // namespace detail

}  // namespace korvel::screens
