#pragma once

// The custom proxy editor's quick edit: the proxy as a share link, edited as text and read
// back through the core, keeping what a link cannot carry while the type stays.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "brisel_ui/overlays/alert_dialog.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"

namespace brisel {
class TextFormField;
class StyledButton;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::core {
class CoreHandlerInterface;
}

namespace korvel::screens::custom {

namespace detail {

// Reads the submitted text; throws (a MessageException for the user's own mistakes) when it
// cannot.
using ShareLinkSubmit = std::function<QCoro::Task<Definition>(QString text)>;

// "Quick edit": the link field with its error under it and Confirm. A text equal to the
// initial link (white space aside) closes without a result; one submit runs at a time.
class ShareLinkDialog final : public brisel::AlertDialog {
 public:
  ShareLinkDialog(QString initialLink, ShareLinkSubmit onSubmit, QWidget* parent = nullptr);

  brisel::TextFormField* field() const { return _field; }
  brisel::StyledButton* confirmButton() const { return _confirm; }
  const std::optional<QString>& error() const { return _error; }
  bool busy() const { return _busy; }

  // Told once, when the dialog closes itself: the definition read, or none for an unchanged
  // link.
  void setOnDone(std::function<void(std::optional<Definition>)> done) { _done = std::move(done); }


 private:
  // What Confirm runs.
  QCoro::Task<> _submit();
  void refresh();
  void finish(std::optional<Definition> result);

  QString _initialLink;
  ShareLinkSubmit _onSubmit;
  std::function<void(std::optional<Definition>)> _done;
  std::optional<QString> _error;
  bool _busy = false;
  brisel::TextFormField* _field;
  brisel::StyledButton* _confirm;
};

// Shows the dialog over the sheet or page of `context`; what it closed with, none when it was
// dismissed or the link stayed as it was.
QCoro::Task<std::optional<Definition>> showShareLinkDialog(QWidget* context, QString initialLink,
                                                           ShareLinkSubmit onSubmit);

// What Confirm runs: decodes `text` and, when there is one, `initialLink` in one core call;
// with the old link read and the type unchanged from `current`, keeps what that link could not
// carry.
QCoro::Task<Definition> submitShareLink(core::CoreHandlerInterface& core, Definition current, QString initialLink,
                                        QString text);

}  // namespace detail

// Opens the dialog on the proxy in `customProxyProvider` of `scope` as a link ("" when the core
// cannot write one); answers the definition it closed with, none when dismissed or unchanged,
// or when `context` went away meanwhile.
QCoro::Task<std::optional<Definition>> editProxyAsShareLink(QWidget* context, container::ProviderContainer& scope);

}  // namespace korvel::screens::custom
