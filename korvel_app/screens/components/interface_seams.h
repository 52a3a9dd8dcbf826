#pragma once

// The interface's side of the seams through which the actions ask the user something or move
// the pages: the text input dialog, the file and QR-code pickers and the return to the root
// navigator's first page. The host and the screens entry hand them to the actions'
// environment.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace korvel::providers {
struct ActionEnvironment;
struct PickedFile;
struct ScriptChange;
struct TextInputRequest;
struct UpdateOffer;
}  // namespace korvel::providers

namespace korvel::screens {

// Shows the kit's input dialog over `context`; the entered text, or none when it was
// dismissed (or there is no context).
QCoro::Task<std::optional<std::string>> inputTextOver(QPointer<QWidget> context, providers::TextInputRequest request);

// Lets the user pick one file with the process-wide picker over `context`, and reads it
// (bounded); none when the pick is cancelled.
QCoro::Task<std::optional<providers::PickedFile>> pickFileOver(QPointer<QWidget> context);

// Shows what a download changes in a script over `context` and asks whether to replace its
// text; true only when the user confirms.
QCoro::Task<bool> confirmScriptChangeOver(QWidget* context, providers::ScriptChange change);

// "New version found": the tag and the release's notes in the theme's styles, the offer's
// cancel and confirm buttons (closing with 0 and 1).
QWidget* makeUpdateOfferDialog(const providers::UpdateOffer& offer);
// Shows it over `context`; true, false, or none when dismissed.
QCoro::Task<std::optional<bool>> offerUpdateOver(QPointer<QWidget> context, providers::UpdateOffer offer);

// Pops the root navigator of the kit root `root` to its first page.
void popRootToFirstRoute(QWidget* root);

// Sets `inputText`, `pickFile`, `pickQrCodeText`, `confirmScriptChange` and `popToFirstRoute` of `environment` to
// work on the kit root that `root` answers at the time of the call (null: nothing is shown),
// and the update's dialogs, banners and the clearing of its `updateDir`.
void wireInterfaceSeams(providers::ActionEnvironment& environment, std::function<QWidget*()> root);

}  // namespace korvel::screens
