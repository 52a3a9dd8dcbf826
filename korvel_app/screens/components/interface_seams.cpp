#include "korvel_app/screens/components/interface_seams.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/common/print.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/l10n/update_notes.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/scripts.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/picker.h"
#include "korvel_app/shell/bootstrap.h"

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
  auto asking = dialogs().showInputDialog(std::move(options), context, [selectAll](brisel::InputDialog* dialog) {
    if (!selectAll) dialog->field()->editor()->deselect();
  });
  const std::optional<QString> text = co_await std::move(asking);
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

namespace {

// The notes of a release in the theme's styles, followed as the theme changes. The notes are
// outside text: escaped, never markup.
class ReleaseNotesLabel : public QLabel {
 public:
  explicit ReleaseNotesLabel(std::vector<l10n::ReleaseNoteSpan> spans)
      : _spans(std::move(spans)), _watcher(new brisel::ScopeWatcher(this, [this] { refresh(); })) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    _watcher->refreshNow();
  }

 private:
  void refresh() {
    const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
    const brisel::ColorScheme& scheme = theme.colorScheme();
    QString html;
    for (std::size_t i = 0; i < _spans.size(); ++i) {
      const l10n::ReleaseNoteSpan& span = _spans[i];
      QString text = span.text;
      // The last line's break would only add an empty line above the buttons.
      if (i + 1 == _spans.size())
        while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
      const brisel::TextStyle style = brisel::resolveAppTextStyle(
          span.style == l10n::ReleaseNoteSpan::Style::title2 ? brisel::AppTextStyle::title2
                                                             : brisel::AppTextStyle::subheadline,
          theme, span.emphasized);
      const brisel::Color color = span.colour == l10n::ReleaseNoteSpan::Colour::primary ? scheme.primaryText()
                                  : span.colour == l10n::ReleaseNoteSpan::Colour::error ? scheme.error
                                                                                        : scheme.onSurface;
      html += QStringLiteral("<span style=\"font-family:'%1'; font-size:%2px; font-weight:%3; color:%4;\">%5</span>")
                  .arg(style.fontFamily)
                  .arg(style.fontSize)
                  .arg(style.fontWeight)
                  .arg(color.toQColor().name(QColor::HexArgb))
                  .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>")));
    }
    setText(html);
  }

  std::vector<l10n::ReleaseNoteSpan> _spans;
  brisel::ScopeWatcher* _watcher;
};

constexpr int kOfferCancel = 0;
constexpr int kOfferConfirm = 1;

}  // namespace

QWidget* makeUpdateOfferDialog(const providers::UpdateOffer& offer) {
  auto* dialog = new brisel::AlertDialog;
  dialog->setTitle(l10n::currentAppLocalizations().discoverNewVersion());
  dialog->setContent(new ReleaseNotesLabel(l10n::releaseNotesText(QString::fromStdString(offer.tag), offer.body)));
  const QString cancel =
      offer.cancelText ? QString::fromStdString(*offer.cancelText) : l10n::currentAppLocalizations().cancel();
  dialog->setActions({alertClosingButton(cancel, kOfferCancel),
                      alertClosingButton(QString::fromStdString(offer.confirmText), kOfferConfirm)});
  return dialog;
}

QCoro::Task<std::optional<bool>> offerUpdateOver(QPointer<QWidget> context, providers::UpdateOffer offer) {
  QWidget* dialog = makeUpdateOfferDialog(offer);
  const std::optional<int> answer = co_await dialogs().showCommonDialog(dialog, context ? Dialogs::contextOf(context) : nullptr);
  if (!answer) co_return std::nullopt;
  co_return *answer == kOfferConfirm;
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
  environment.offerUpdate = [root](providers::UpdateOffer offer) {
    return offerUpdateOver(QPointer<QWidget>(root ? root() : nullptr), std::move(offer));
  };
  environment.confirm = [root](providers::ConfirmRequest request) -> QCoro::Task<std::optional<bool>> {
    QPointer<QWidget> context(root ? root() : nullptr);
    // Named: GCC 12 destroys an aggregate temporary of a co_await expression twice.
    auto asking = dialogs().showConfirm(
        QString::fromStdString(request.message),
        {.title = QString::fromStdString(request.title),
         .confirmText =
             request.confirmText ? std::optional(QString::fromStdString(*request.confirmText)) : std::nullopt,
         .destructive = request.destructive},
        context ? Dialogs::contextOf(context) : nullptr);
    co_return co_await std::move(asking);
  };
  environment.showMessage = [](std::string title, std::string message) -> QCoro::Task<void> {
    auto showing = dialogs().showMessage(QString::fromStdString(message), {.title = QString::fromStdString(title)});
    co_await std::move(showing);
  };
  environment.showBanner = [](std::string text, brisel::BannerLevel level, std::function<void()> onTap) {
    brisel::showBanner(QString::fromStdString(text), level, std::move(onTap));
  };
  if (environment.updateDir) {
    environment.clearUpdateDownloads = [directory = environment.updateDir] {
      std::optional<QString> path;
      try {
        path = directory();
      } catch (const std::exception& error) {
        common::commonPrint().log(std::string("Clearing update downloads failed: ") + error.what(),
                                  common::LogLevel::warning);
      }
      shell::clearUpdateDownloads(path);
    };
  }
}

}  // namespace korvel::screens
