#include "korvel_app/screens/components/dialogs.h"

#include <QApplication>
#include <QPointer>
#include <stdexcept>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/routes/route_arrivals.h"
#include "brisel_ui/text/form_fields.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/scope.h"
#include "korvel_app/common/request.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/resources.h"
#include "platform/async/completer.h"

namespace korvel::screens {

namespace {

constexpr int kUrlMaxLength = 2048;

enum DialogAnswer : int { kAnswerCancel = 0, kAnswerConfirm = 1 };

// Sheets and alerts host the dialogs opened inside them.
bool hostsAlerts(QWidget* widget) {
  return dynamic_cast<brisel::AlertRoute*>(widget) || dynamic_cast<brisel::ModalRoute*>(widget);
}

const l10n::AppLocalizations& dialogTexts() { return l10n::currentAppLocalizations(); }

// Waits for an alert's route; none when it went without an answer (its window closed).
QCoro::Task<std::optional<int>> alertClosedValue(brisel::AlertRoute* route) {
  try {
    auto closing = async::awaitProduced<std::optional<int>>([route](auto& closed) {
      route->onClosed([closed](std::optional<int> value) mutable { closed.complete(value); });
    });
    co_return co_await std::move(closing);
  } catch (const async::BrokenPromise&) {
    co_return std::nullopt;
  }
}

// The alert lies over the navigator, outside the theme of a page below it that has one of its
// own: it is shown in that theme. None when the two agree.
brisel::ThemeDataPtr askersTheme(QWidget* asker, QWidget* over) {
  if (!asker || !over) return nullptr;
  brisel::ThemeDataPtr asked;
  brisel::ThemeDataPtr around;
  {
    brisel::ScopeWatcher at(asker, [] {});
    asked = brisel::Theme::dataOf(at);
  }
  {
    brisel::ScopeWatcher at(over, [] {});
    around = brisel::Theme::dataOf(at);
  }
  return asked != around ? asked : nullptr;
}

}  // namespace

brisel::TextButton* alertClosingButton(const QString& text, int answer) {
  auto* button = new brisel::TextButton(text);
  button->setOnPressed([button, answer] {
    if (brisel::AlertRoute* route = alertRouteAround(button)) route->close(answer);
  });
  return button;
}

brisel::AlertRoute* alertRouteAround(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* route = dynamic_cast<brisel::AlertRoute*>(w)) return route;
  }
  return nullptr;
}

QWidget* Dialogs::defaultContext() { return contextOf(QApplication::focusWidget()); }

QWidget* Dialogs::contextOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    // The widget that shows the route is the context: the new alert lies above the route.
    if (hostsAlerts(w) && w->parentWidget()) return w->parentWidget();
  }
  QWidget* root = brisel::rootNavigatorKey().currentWidget();
  if (!root) throw std::logic_error("a dialog was shown before the root navigator existed");
  return root;
}

QCoro::Task<std::optional<int>> Dialogs::showCommonDialog(QWidget* dialog, QWidget* context, bool dismissible,
                                                           QWidget* asker) const {
  QWidget* over = context ? context : defaultContext();
  brisel::AlertRoute* route = brisel::showAlertDialog(
      over, dialog, dismissible, nullptr, {},
      askersTheme(asker ? asker : context ? nullptr : QApplication::focusWidget(), over));
  co_return co_await alertClosedValue(route);
}

QCoro::Task<std::optional<QString>> Dialogs::showInputDialog(brisel::InputDialog::Options options, QWidget* context,
                                                             std::function<void(brisel::InputDialog*)> shown) const {
  QWidget* over = context ? context : defaultContext();
  try {
    co_return co_await async::awaitProduced<std::optional<QString>>([&](auto& closed) {
      brisel::InputDialog* dialog = brisel::showInputDialog(
          over, std::move(options), [closed](std::optional<QString> text) mutable { closed.complete(std::move(text)); });
      if (dialog && shown) shown(dialog);
    });
  } catch (const async::BrokenPromise&) {
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<bool>> Dialogs::showTextDialog(TextDialogOptions options, QWidget* context) const {
  auto* dialog = new brisel::AlertDialog;
  dialog->setTitle(options.title.value_or(dialogTexts().tip()));
  auto* content = new brisel::SelectableText(options.message, brisel::AppTextStyle::subheadline);
  content->setAlignment(Qt::AlignLeading);
  dialog->setContent(content);
  std::vector<QWidget*> actions;
  if (options.cancelable) actions.push_back(alertClosingButton(options.cancelText.value_or(dialogTexts().cancel()), kAnswerCancel));
  actions.push_back(alertClosingButton(options.confirmText.value_or(dialogTexts().confirm()), kAnswerConfirm));
  dialog->setDestructive(options.destructive);
  dialog->setActions(std::move(actions));
  const std::optional<int> answer =
      co_await showCommonDialog(dialog, context, options.dismissible.value_or(true), options.asker);
  if (!answer) co_return std::nullopt;
  co_return *answer == kAnswerConfirm;
}

QCoro::Task<void> Dialogs::showContentDialog(QString title, QWidget* content, QWidget* context,
                                             std::optional<QString> buttonText) const {
  auto* dialog = new brisel::AlertDialog;
  dialog->setTitle(title);
  dialog->setContent(content);
  dialog->setActions({alertClosingButton(buttonText.value_or(dialogTexts().confirm()), kAnswerConfirm)});
  co_await showCommonDialog(dialog, context);
}

QCoro::Task<std::optional<bool>> Dialogs::showMessage(QString message, MessageOptions options) const {
  return showTextDialog({.cancelable = false,
                         .dismissible = options.dismissible,
                         .message = std::move(message),
                         .title = options.title,
                         .asker = options.asker});
}

QCoro::Task<std::optional<bool>> Dialogs::showMessage(QString message) const {
  return showMessage(std::move(message), MessageOptions{});
}

QCoro::Task<std::optional<bool>> Dialogs::showConfirm(QString message) const {
  return showConfirm(std::move(message), ConfirmOptions{});
}

QCoro::Task<std::optional<bool>> Dialogs::showConfirm(QString message, ConfirmOptions options, QWidget* context) const {
  return showTextDialog({.cancelable = true,
                         .dismissible = true,
                         .message = std::move(message),
                         .title = std::move(options.title),
                         .cancelText = std::move(options.cancelText),
                         .confirmText = std::move(options.confirmText),
                         .destructive = options.destructive},
                        context);
}

QCoro::Task<bool> Dialogs::showTips(QString message, TipsOptions options, QWidget* context) const {
  auto asking = showConfirm(std::move(message),
                            {.title = std::move(options.title),
                             .cancelText = std::move(options.cancelText),
                             .confirmText = std::move(options.confirmText),
                             .destructive = options.destructive},
                            context);
  co_return co_await std::move(asking) == true;
}

QCoro::Task<bool> Dialogs::showTips(QString message) const { return showTips(std::move(message), TipsOptions{}); }

QCoro::Task<std::optional<bool>> Dialogs::showSaveChangesConfirm(std::optional<QString> title, QWidget* context) const {
  return showConfirm(dialogTexts().saveChanges(), {.title = std::move(title)}, context);
}

std::optional<QString> Dialogs::urlInputError(const QString& text, const UrlAccepts& accepts) {
  if (text.isEmpty()) return dialogTexts().emptyTip(dialogTexts().value());
  std::optional<bool> valid = accepts ? accepts(text) : std::nullopt;
  if (!valid) valid = common::isUrl(text.toStdString());
  if (*valid) return std::nullopt;
  return dialogTexts().urlTip(dialogTexts().value());
}

std::optional<QString> Dialogs::ageSecretKeyError(const QString& text) {
  if (text.trimmed().isEmpty()) return dialogTexts().emptyTip(dialogTexts().ageSecretKey());
  return std::nullopt;
}

QCoro::Task<std::optional<QString>> Dialogs::showUrlInputDialog(QString title, UrlInputOptions options) const {
  return showInputDialog({.title = std::move(title),
                  .value = std::move(options.value),
                  .labelText = dialogTexts().url(),
                  .validator = [accepts = std::move(options.accepts)](
                                   const QString& text) { return urlInputError(text, accepts); },
                  .maxLength = kUrlMaxLength,
                  .autofocus = true});
}

QCoro::Task<std::optional<QString>> Dialogs::showAgeSecretKeyDialog() const {
  return showInputDialog({.title = dialogTexts().ageEncryptedProfile(),
                  .value = {},
                  .labelText = dialogTexts().ageSecretKey(),
                  .validator = &ageSecretKeyError,
                  .obscure = true,
                  .autofocus = true});
}

QCoro::Task<void> Dialogs::showQrCode(QString data, QString caption, QString title) const {
  co_await showContentDialog(title, makeQrCodeDialogContent(data, caption), nullptr, dialogTexts().close());
}

void Dialogs::showUpdateFailures(const std::vector<models::UpdatingMessage>& failures, const ShowBanner& show) const {
  const ShowBanner banner = show ? show : ShowBanner(&brisel::showBanner);
  if (failures.empty()) return;
  if (failures.size() == 1) {
    const models::UpdatingMessage& only = failures.front();
    banner(dialogTexts().failedItem(QString::fromStdString(only.label), QString::fromStdString(only.message)),
           brisel::BannerLevel::error, {});
    return;
  }
  banner(dialogTexts().failedCount(int(failures.size())), brisel::BannerLevel::error, [failures] {
    // The sheet opens where an alert would: above the sheet or dialog that has the focus.
    QWidget* context = nullptr;
    try {
      context = defaultContext();
    } catch (const std::logic_error&) {
      return;
    }
    brisel::showSideSheet(context, makeFailureDetailsPage(failures));
  });
}

const Dialogs& dialogs() {
  static const Dialogs instance;
  return instance;
}

QCoro::Task<void> showTipText(QString text, QWidget* context) {
  Dialogs::TextDialogOptions options{.message = std::move(text), .title = dialogTexts().cannotSave()};
  co_await dialogs().showTextDialog(std::move(options), context);
}

}  // namespace korvel::screens
