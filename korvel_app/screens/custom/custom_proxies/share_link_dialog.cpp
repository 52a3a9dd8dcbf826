#include "korvel_app/screens/custom/custom_proxies/share_link_dialog.h"

#include <QPointer>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/network_error.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/screens/components/dialogs.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens::custom {

namespace detail {

namespace {
// The route's answer when the dialog closed itself (with or without a definition).
constexpr int kShareLinkDone = 1;
constexpr int kShareLinkMinLines = 3;
constexpr int kShareLinkMaxLines = 6;

std::optional<Json> typeOf(const Definition& definition) {
  const AnyValue* found = definition.find("type");
  if (!found) return std::nullopt;
  return found->json();
}
}  // namespace

ShareLinkDialog::ShareLinkDialog(QString initialLink, ShareLinkSubmit onSubmit, QWidget* parent)
    : brisel::AlertDialog(parent),
      _initialLink(std::move(initialLink)),
      _onSubmit(std::move(onSubmit)),
      _field(new brisel::TextFormField),
      _confirm(new brisel::TextButton(l10n::currentAppLocalizations().confirm())) {
  _field->setMinLines(kShareLinkMinLines);
  _field->setMaxLines(kShareLinkMaxLines);
  _field->setNewlineOnReturn(true);
  _field->input()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
  _field->setInitialValue(_initialLink);
  _confirm->setOnPressed([this] { async::detach(_submit()); });
  setForm(true);
  setDestructive(false);
  setTitle(l10n::currentAppLocalizations().quickEdit());
  setContent(new brisel::FormFieldHolder(_field, [this] { resizeEvent(nullptr); }));
  setActions({_confirm});
  refresh();
}

void ShareLinkDialog::refresh() {
  _field->setFormDecoration(brisel::InputDecoration{.hintText = QStringLiteral("vless://…"), .errorText = _error, .errorMaxLines = 3});
  _confirm->setInert(_busy);
}

void ShareLinkDialog::finish(std::optional<Definition> result) {
  if (_done) _done(std::move(result));
  if (brisel::AlertRoute* route = alertRouteAround(this)) route->close(kShareLinkDone);
}

QCoro::Task<> ShareLinkDialog::_submit() {
  const QString text = _field->text().trimmed();
  if (text == _initialLink) {
    finish(std::nullopt);
    co_return;
  }
  if (_busy) co_return;
  _busy = true;
  _error.reset();
  refresh();
  const QPointer<ShareLinkDialog> self(this);
  std::optional<Definition> result;
  std::exception_ptr failure;
  try {
    ShareLinkSubmit onSubmit = _onSubmit;
    QCoro::Task<Definition> reading = onSubmit(text);
    result = co_await std::move(reading);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  _busy = false;
  if (failure) _error = QString::fromStdString(common::localizedErrorText(failure, l10n::appTextLookup()));
  refresh();
  if (result) finish(std::move(result));
}

QCoro::Task<std::optional<Definition>> showShareLinkDialog(QWidget* context, QString initialLink,
                                                           ShareLinkSubmit onSubmit) {
  auto* dialog = new ShareLinkDialog(std::move(initialLink), std::move(onSubmit));
  auto result = std::make_shared<std::optional<Definition>>();
  dialog->setOnDone([result](std::optional<Definition> done) { *result = std::move(done); });
  const std::optional<int> closed =
      co_await dialogs().showCommonDialog(dialog, context ? Dialogs::contextOf(context) : nullptr);
  if (closed != kShareLinkDone) co_return std::nullopt;
  co_return *result;
}

QCoro::Task<Definition> submitShareLink(core::CoreHandlerInterface& core, Definition current, QString initialLink,
                                        QString text) {
  std::vector<std::string> lines{text.toStdString()};
  if (!initialLink.isEmpty()) lines.push_back(initialLink.toStdString());
  QCoro::Task<List<List<AnyValue>>> decoding = core.decodeShareLinks(List<std::string>(std::move(lines)));
  const List<List<AnyValue>> decoded = co_await std::move(decoding);
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  const List<AnyValue> found = decoded.empty() ? List<AnyValue>() : decoded[0];
  if (found.empty()) throw common::MessageException(t.shareLinksInvalid().toStdString());
  if (found.size() > 1) throw common::MessageException(t.singleShareLinkOnly().toStdString());
  Definition next = definitionOf(found[0].json());
  if (decoded.size() < 2 || decoded[1].empty()) co_return next;
  if (typeOf(next) != typeOf(current)) co_return next;
  co_return mergeRetainedFields(next, current, definitionOf(decoded[1][0].json()));
}

}  // namespace detail

QCoro::Task<std::optional<Definition>> editProxyAsShareLink(QWidget* context, container::ProviderContainer& scope) {
  const QPointer<QWidget> guard(context);
  // One core serves the link shown and the reading of the edited one.
  const std::shared_ptr<core::CoreHandlerInterface> core = scope.read(providers::coreHandlerProvider);
  const Definition opened = scope.read(providers::customProxyProvider).definition;
  QString initialLink;
  try {
    if (!core) throw std::runtime_error("no core");
    QCoro::Task<List<std::string>> encoding = core->encodeShareLinks(List<AnyValue>({AnyValue(definitionJson(opened))}));
    const List<std::string> links = co_await std::move(encoding);
    if (!links.empty()) initialLink = QString::fromStdString(links[0]);
  } catch (...) {
    // A proxy the core cannot write as a link opens the dialog empty.
    initialLink.clear();
  }
  if (!guard) co_return std::nullopt;
  container::ProviderContainer* scopeRef = &scope;
  detail::ShareLinkSubmit onSubmit = [core, guard, scopeRef, opened, initialLink](QString text) -> QCoro::Task<Definition> {
    if (!core) throw std::runtime_error("no core");
    // The definition as it is now; the scope lives as long as the editor does.
    const Definition current = guard ? scopeRef->read(providers::customProxyProvider).definition : opened;
    QCoro::Task<Definition> reading = detail::submitShareLink(*core, current, initialLink, std::move(text));
    co_return co_await std::move(reading);
  };
  QCoro::Task<std::optional<Definition>> showing =
      detail::showShareLinkDialog(guard.data(), initialLink, std::move(onSubmit));
  std::optional<Definition> result = co_await std::move(showing);
  if (!guard) co_return std::nullopt;
  co_return result;
}

}  // namespace korvel::screens::custom
