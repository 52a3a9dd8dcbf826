#include "korvel_app/screens/components/interface_seams.h"

#include <QLineEdit>
#include <algorithm>

#include "brisel_ui/app/app.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/scripts.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/picker.h"

namespace korvel::screens {

QCoro::Task<std::optional<std::string>> inputTextOver(QPointer<QWidget> context, providers::TextInputRequest request) {
  if (!context) co_return std::nullopt;
  brisel::InputDialog::Options options{
      .title = QString::fromStdString(request.title),
      .value = QString::fromStdString(request.initialValue),
      .labelText = QString::fromStdString(request.label),
      .obscure = request.secret,
      .maxLength = request.maxLength,
      .autofocus = true};
  if (request.validator) {
    options.validator = [validator = request.validator](const QString& text) -> std::optional<QString> {
      const std::optional<std::string> message = validator(text.toStdString());
      return message ? std::optional(QString::fromStdString(*message)) : std::nullopt;
    };
  }
  const bool selectAll = request.selectAll;
  const std::optional<QString> text =
      co_await dialogs().showInputDialog(std::move(options), context, [selectAll](brisel::InputDialog* dialog) {
        if (!selectAll) dialog->field()->editor()->deselect();
      });
  if (!text) co_return std::nullopt;
  co_return text->toStdString();
}

QCoro::Task<std::optional<providers::PickedFile>> pickFileOver(QPointer<QWidget> context) {
  auto picking = picker().pickerFile(context);
  const std::optional<PickedPath> picked = co_await std::move(picking);
  if (!picked) co_return std::nullopt;
  auto reading = readPickedFileBytes(picked->path);
  QByteArray bytes = co_await std::move(reading);
  providers::PickedFile file{.name = picked->name.toStdString(), .bytes = std::move(bytes)};
  co_return file;
}

namespace {

// Lines of a script's change shown before the rest is counted, and their longest shown text.
constexpr int kShownChangeLines = 40;
constexpr int kShownLineLength = 160;

}  // namespace

QCoro::Task<bool> confirmScriptChangeOver(QWidget* context, providers::ScriptChange change) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  const std::vector<providers::ScriptChangeLine> lines = providers::scriptChangeLines(change.before, change.after);
  QString message = t.scriptChangeTip(QString::fromStdString(change.label)) + QStringLiteral("\n");
  const int shown = std::min<int>(int(lines.size()), kShownChangeLines);
  for (int i = 0; i < shown; ++i) {
    QString text = QString::fromStdString(lines[std::size_t(i)].text);
    if (text.size() > kShownLineLength) text = text.left(kShownLineLength) + QStringLiteral("…");
    message += QStringLiteral("\n") + QChar::fromLatin1(lines[std::size_t(i)].kind) + QStringLiteral(" ") + text;
  }
  if (int(lines.size()) > shown) message += QStringLiteral("\n… +%1").arg(int(lines.size()) - shown);
  QCoro::Task<std::optional<bool>> asking =
      dialogs().showTextDialog({.cancelable = true, .message = message, .title = QString::fromStdString(change.label)},
                               context ? Dialogs::contextOf(context) : nullptr);
  const std::optional<bool> answer = co_await std::move(asking);
  co_return answer == true;
}

void popRootToFirstRoute(QWidget* root) {
  auto* app = dynamic_cast<brisel::BriselApp*>(root);
  if (!app) return;
  brisel::Navigator& navigator = app->navigator();
  // Each pop first finishes the one before; the bound only guards against a stuck stack.
  for (int guard = navigator.depth(); guard > 0 && navigator.depth() > 1; --guard) {
    if (!navigator.pop()) break;
  }
  navigator.finishTransition();
}

void wireInterfaceSeams(providers::ActionEnvironment& environment, std::function<QWidget*()> root) {
  environment.inputText = [root](providers::TextInputRequest request) {
    return inputTextOver(QPointer<QWidget>(root ? root() : nullptr), std::move(request));
  };
  environment.askAgeSecretKey = []() -> QCoro::Task<std::optional<std::string>> {
    const std::optional<QString> key = co_await dialogs().showAgeSecretKeyDialog();
    if (!key) co_return std::nullopt;
    co_return key->toStdString();
  };
  environment.popToFirstRoute = [root] {
    if (root) popRootToFirstRoute(root());
  };
  environment.pickFile = [root] { return pickFileOver(QPointer<QWidget>(root ? root() : nullptr)); };
  environment.confirmScriptChange = [root](providers::ScriptChange change) {
    return confirmScriptChangeOver(root ? root() : nullptr, std::move(change));
  };
  environment.pickQrCodeText = [root] {
    return picker().pickerConfigQRCode(QPointer<QWidget>(root ? root() : nullptr));
  };
}

}  // namespace korvel::screens
