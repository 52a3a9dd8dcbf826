#include "korvel_app/screens/components/interface_seams.h"

#include <QLineEdit>

#include "brisel_ui/app/app.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/providers/actions/environment.h"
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
  environment.pickQrCodeText = [root] {
    return picker().pickerConfigQRCode(QPointer<QWidget>(root ? root() : nullptr));
  };
}

}  // namespace korvel::screens
