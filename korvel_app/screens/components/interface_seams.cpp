#include "korvel_app/screens/components/interface_seams.h"

#include <QLineEdit>

#include "brisel_ui/app/app.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/screens/components/picker.h"
#include "platform/async/completer.h"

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
  async::Completer<std::optional<std::string>> completer;
  brisel::InputDialog* dialog =
      brisel::showInputDialog(context, std::move(options), [completer](std::optional<QString> text) mutable {
        completer.complete(text ? std::optional(text->toStdString()) : std::nullopt);
      });
  if (dialog && !request.selectAll) dialog->field()->editor()->deselect();
  co_return co_await completer;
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
  environment.popToFirstRoute = [root] {
    if (root) popRootToFirstRoute(root());
  };
  environment.pickFile = [root] { return pickFileOver(QPointer<QWidget>(root ? root() : nullptr)); };
  environment.pickQrCodeText = [root] {
    return picker().pickerConfigQRCode(QPointer<QWidget>(root ? root() : nullptr));
  };
}

}  // namespace korvel::screens
