#pragma once

// The custom proxy editor's quick edit: the proxy as a share link, edited as text and read
// back through the core, keeping what a link cannot carry while the type stays.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"

namespace brisel {
class BriselTextArea;
class BriselButton;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::core {
class CoreHandlerInterface;
}

namespace korvel::screens::custom {

namespace detail {

// Reads the submitted text; throws a MessageException with the text to show when it fails.
using ShareLinkSubmit = std::function<QCoro::Task<Definition>(QString text)>;

// The dialog's content: the link field with its error under it. Confirm submits; a text equal
// to the initial link (white space aside) closes without a result.
class ShareLinkDialog final : public QWidget {
 public:
  ShareLinkDialog(QString initialLink, ShareLinkSubmit onSubmit, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  const std::optional<QString>& error() const { return _error; }
  bool busy() const { return _busy; }

  // Closes the dialog with the definition read, with none for an unchanged link, or stays
  // open with the error.
  QCoro::Task<> submit();

  // Called when the dialog closes; with none for an unchanged link.
  std::function<void(std::optional<Definition>)> onClose;

 private:
  QString _initialLink;
  ShareLinkSubmit _onSubmit;
  std::optional<QString> _error;
  bool _busy = false;
};

// What Confirm runs: decodes `text` and `initialLink` in one call and merges back what the old
// link could not carry when the type stayed.
QCoro::Task<Definition> submitShareLink(core::CoreHandlerInterface& core, Definition current, QString initialLink,
                                        QString text);

}  // namespace detail

// Opens the dialog on the proxy in `customProxyProvider` of `scope` as a link ("" when the core
// cannot write one); answers the definition it closed with, none when cancelled or unchanged.
QCoro::Task<std::optional<Definition>> editProxyAsShareLink(QWidget* context, container::ProviderContainer& scope);

}  // namespace korvel::screens::custom
