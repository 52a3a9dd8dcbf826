#pragma once

// The application's standard dialogs, so that every screen asks, confirms and reports in the
// same words: message and confirmation alerts, the URL and age secret key inputs, the QR code
// of a link, and the report of failed batch updates. Each call shows one dialog and ends with
// it; `dialogs()` is the one instance.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/text/form_fields.h"

class QWidget;

namespace brisel {
class AlertRoute;
class TextButton;
}
namespace korvel::models {
struct UpdatingMessage;
}

namespace korvel::screens {

class Dialogs {
 public:
  struct TextDialogOptions {
    // Offers a cancel button before the confirming one.
    bool cancelable = false;
    // None: dismissible.
    std::optional<bool> dismissible;
    QString message;
    // None: "Tip".
    std::optional<QString> title;
    std::optional<QString> cancelText;
    std::optional<QString> confirmText;
    // Marks the confirming action as destructive.
    bool destructive = false;
    // The widget the dialog answers for (see showCommonDialog).
    QWidget* asker = nullptr;
  };
  struct MessageOptions {
    std::optional<QString> title;
    std::optional<bool> dismissible;
    // The widget the dialog answers for (see showCommonDialog).
    QWidget* asker = nullptr;
  };
  struct ConfirmOptions {
    std::optional<QString> title;
    std::optional<QString> cancelText;
    std::optional<QString> confirmText;
    bool destructive = false;
  };
  // None: "Tip", "Confirm", "Cancel".
  struct TipsOptions {
    std::optional<QString> title;
    std::optional<QString> confirmText;
    std::optional<QString> cancelText;
    bool destructive = false;
  };
  // Decides a typed URL: true or false, or none to leave it to the URL test.
  using UrlAccepts = std::function<std::optional<bool>(const QString& text)>;
  struct UrlInputOptions {
    UrlAccepts accepts;
    // The initial text.
    QString value;
  };

  // The widget on which a dialog without a context of its own is shown: the route around the
  // keyboard focus when that is a sheet or an alert (so a dialog opened there lies above it),
  // else the root navigator. Throws std::logic_error when there is no root navigator.
  static QWidget* defaultContext();
  // The same for a dialog opened from `widget`: above the sheet or alert `widget` sits in,
  // else the root navigator.
  static QWidget* contextOf(QWidget* widget);

  // Shows `dialog` as an alert over `context` (the default context when null); the value it
  // was closed with, or none when it was dismissed. A dismissible dialog also closes on a tap
  // outside it or Escape. The dialog takes the kit theme in force at `asker` (without one and
  // without a context, at the keyboard focus) when it differs from the theme over there: a page
  // under a theme of its own, as the panel's pages are under its brand, gets its dialogs in it.
  QCoro::Task<std::optional<int>> showCommonDialog(QWidget* dialog, QWidget* context = nullptr,
                                                   bool dismissible = true, QWidget* asker = nullptr) const;

  // An alert with the message as selectable text: true when confirmed, false when cancelled,
  // none when dismissed. Over `context`, or the default context when null.
  QCoro::Task<std::optional<bool>> showTextDialog(TextDialogOptions options, QWidget* context = nullptr) const;
  // An alert titled `title` showing `content` (the dialog takes it), with one button that
  // closes it ("Confirm" when no text is given). Ends when it closes.
  QCoro::Task<void> showContentDialog(QString title, QWidget* content, QWidget* context = nullptr,
                                      std::optional<QString> buttonText = std::nullopt) const;
  // Only the confirming button.
  QCoro::Task<std::optional<bool>> showMessage(QString message, MessageOptions options) const;
  QCoro::Task<std::optional<bool>> showMessage(QString message) const;
  // Cancel and confirm; always dismissible. Only true means consent.
  QCoro::Task<std::optional<bool>> showConfirm(QString message, ConfirmOptions options,
                                               QWidget* context = nullptr) const;
  QCoro::Task<std::optional<bool>> showConfirm(QString message) const;
  // The tip dialog: the message, cancel and confirm. True only when the user confirms; a
  // cancel, a dismissal or the dialog going with its window answer false.
  QCoro::Task<bool> showTips(QString message, TipsOptions options, QWidget* context = nullptr) const;
  QCoro::Task<bool> showTips(QString message) const;
  // showConfirm asking "Save the changes?".
  QCoro::Task<std::optional<bool>> showSaveChangesConfirm(std::optional<QString> title = std::nullopt,
                                                          QWidget* context = nullptr) const;

  // The kit's input dialog over `context` (the default context when null); `shown` is told
  // the dialog once it is shown. The entered text, or none when it was cancelled or dismissed.
  QCoro::Task<std::optional<QString>> showInputDialog(brisel::InputDialog::Options options, QWidget* context = nullptr,
                                                      std::function<void(brisel::InputDialog*)> shown = {}) const;
  // Asks for a URL of at most 2048 characters, checked while the user types: empty is refused,
  // then `accepts` decides when it answers, else the URL test. The text, or none.
  QCoro::Task<std::optional<QString>> showUrlInputDialog(QString title, UrlInputOptions options) const;
  // Asks, obscured, for the key of an encrypted profile; blank is refused. The key, or none.
  QCoro::Task<std::optional<QString>> showAgeSecretKeyDialog() const;
  // The QR code of `data` (240 wide) with the caption under it, or the too-long hint when no
  // code holds it; one "Close" action.
  QCoro::Task<void> showQrCode(QString data, QString caption, QString title) const;

  // How a banner is shown: its text, level and what a tap on it does.
  using ShowBanner = std::function<void(const QString& text, brisel::BannerLevel level, std::function<void()> onTap)>;
  // Nothing for none; one failure as an error banner "<label>: <message>"; several as
  // "<n> items failed. Tap to view", whose tap opens their details, grouped by message, in a
  // side sheet. The banner is shown by `show`, else on the root navigator's banner host.
  void showUpdateFailures(const std::vector<models::UpdatingMessage>& failures, const ShowBanner& show = {}) const;

  // The validation of the URL dialog: the message that refuses `text`, or none.
  static std::optional<QString> urlInputError(const QString& text, const UrlAccepts& accepts);
  static std::optional<QString> ageSecretKeyError(const QString& text);
};

// The process-wide dialogs.
const Dialogs& dialogs();

// The failures of a batch, one group per distinct message in the order each first occurs,
// each with its labels in list order.
struct FailureGroup {
  QString message;
  std::vector<QString> labels;
};
std::vector<FailureGroup> groupFailuresByMessage(const std::vector<models::UpdatingMessage>& failures);

// The page of the failure details: "Error details", one section per message.
QWidget* makeFailureDetailsPage(const std::vector<models::UpdatingMessage>& failures);

// What the QR code dialog shows: the code of `data` with `caption` under it, or the hint that
// the text is too long for a code.
QWidget* makeQrCodeDialogContent(const QString& data, const QString& caption);

// The alert route that shows `widget`, or null.
brisel::AlertRoute* alertRouteAround(QWidget* widget);
// A text button that closes the alert around it with `answer`.
brisel::TextButton* alertClosingButton(const QString& text, int answer);

// Tells why an editor cannot save: a message dialog titled "Can't save". Ends when it closes.
QCoro::Task<void> showTipText(QString text, QWidget* context = nullptr);

}  // namespace korvel::screens
