#include "korvel_app/screens/editor/quick_edit.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <set>
#include <string>


#include "brisel_ui/routes/navigator.h"
#include "codeloom/rope.h"
#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/input_entries.h"
#include "korvel_app/common/network_error.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/format_error.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "platform/async/completer.h"

namespace korvel::screens {

namespace {

bool isFormatFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const models::FormatError&) {
    return true;
  } catch (const codeloom::FormatError&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The window's navigator around `context`: a sheet's own navigator holds only the sheet's
// pages, so the editor goes past it and covers the whole window. A sheet of the window's
// overlay stands beside the root navigator rather than in it: there the editor is a page of
// the sheet's own navigator, above the sheet's page and gone with it.
brisel::Navigator* quickEditNavigatorOf(QWidget* context) {
  brisel::Navigator* innermost = brisel::Navigator::of(context);
  brisel::Navigator* navigator = innermost;
  while (navigator && dynamic_cast<brisel::SheetPagesNavigator*>(navigator)) {
    QWidget* above = navigator->parentWidget();
    navigator = above ? brisel::Navigator::of(above) : nullptr;
  }
  return navigator ? navigator : innermost;
}

std::string quickEditLimitTip(const QString& label, int limit) {
  return l10n::currentAppLocalizations().maxLengthTip(label, limit).toStdString();
}

}  // namespace

namespace detail {
QCoro::Task<bool> quickEditSaveHook(QWidget* context, QString text, QString initialText, QuickEditSave save,
                                    std::optional<QString> invalidMessage);
}

namespace {

// The editor's leave handler: reads the edited text, then the save hook decides.
QCoro::Task<bool> quickEditLeave(QWidget* context, EditorContentPtr content, QString initialText, QuickEditSave save,
                                 std::optional<QString> invalidMessage) {
  QCoro::Task<QString> reading = content->readText();
  QString text = co_await std::move(reading);
  QCoro::Task<bool> deciding =
      detail::quickEditSaveHook(context, std::move(text), std::move(initialText), std::move(save), std::move(invalidMessage));
  co_return co_await std::move(deciding);
}

}  // namespace

namespace detail {

QCoro::Task<bool> quickEditSaveHook(QWidget* context, QString text, QString initialText, QuickEditSave save,
                                    std::optional<QString> invalidMessage) {
  if (text == initialText) co_return true;
  std::exception_ptr failure;
  try {
    QCoro::Task<> saving = save(std::move(text));
    co_await std::move(saving);
    co_return true;
  } catch (const QuickEditCancelled&) {
    co_return false;
  } catch (...) {
    failure = std::current_exception();
  }
  const QString message = invalidMessage && isFormatFailure(failure)
                              ? *invalidMessage
                              : QString::fromStdString(common::localizedErrorText(failure, providers::globalState().texts()));
  QPointer<QWidget> guard(context);
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  QCoro::Task<std::optional<bool>> asking = dialogs().showConfirm(
      message + QStringLiteral("\n\n") + texts.discardChanges(), Dialogs::ConfirmOptions{.destructive = true},
      guard ? Dialogs::contextOf(guard) : nullptr);
  const std::optional<bool> discard = co_await std::move(asking);
  co_return discard.value_or(false);
}

QuickEditSave quickEditListSave(std::function<void(std::vector<QString>)> apply, std::optional<int> itemMaxLength,
                                QuickEditItemValidator itemValidator) {
  return [apply = std::move(apply), itemMaxLength, itemValidator = std::move(itemValidator)](QString text) -> QCoro::Task<> {
    common::EntryOptions options{.maxLength = itemMaxLength};
    if (itemValidator)
      options.isValid = [&itemValidator](const std::string& value) {
        return !itemValidator(QString::fromStdString(value)).has_value();
      };
    const std::string utf8 = text.toStdString();
    const common::ParsedInput<std::string> parsed = common::parseInputEntries(utf8, options);
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    if (!parsed.isValid()) {
      const std::optional<std::string> summary = common::describeInputIssues(
          parsed.issues,
          [&](const common::InputIssue& issue) -> std::string {
            if (issue.kind == common::InputIssueKind::invalidValue && itemValidator)
              return itemValidator(QString::fromStdString(issue.text)).value_or(QString()).toStdString();
            return quickEditLimitTip(texts.value(), itemMaxLength.value_or(0));
          },
          providers::globalState().texts());
      throw common::MessageException(summary.value_or(std::string()));
    }
    std::vector<QString> values;
    values.reserve(parsed.values.size());
    for (const std::string& value : parsed.values) values.push_back(QString::fromStdString(value));
    apply(std::move(values));
    co_return;
  };
}

QuickEditSave quickEditMapSave(std::function<void(std::vector<std::pair<QString, QString>>)> apply, int maxKeyLength,
                               int maxValueLength, QuickEditMapOptions options) {
  return [apply = std::move(apply), maxKeyLength, maxValueLength, options = std::move(options)](QString text) -> QCoro::Task<> {
    const std::string utf8 = text.toStdString();
    const common::ParsedInput<common::MapEntry> parsed = common::parseMapEntries(
        utf8, {.ignoreKeyCase = options.ignoreKeyCase, .maxKeyLength = maxKeyLength, .maxValueLength = maxValueLength});
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    if (!parsed.isValid()) {
      const std::optional<std::string> summary = common::describeInputIssues(
          parsed.issues,
          [&](const common::InputIssue& issue) -> std::string {
            switch (issue.kind) {
              case common::InputIssueKind::keyTooLong: return quickEditLimitTip(texts.key(), maxKeyLength);
              case common::InputIssueKind::valueTooLong: return quickEditLimitTip(texts.value(), maxValueLength);
              default: return texts.emptyTip(texts.value()).toStdString();
            }
          },
          providers::globalState().texts());
      throw common::MessageException(summary.value_or(std::string()));
    }
    std::set<std::string> reserved;
    for (const QString& key : options.reservedKeys) reserved.insert(common::foldKey(key.toStdString(), options.ignoreKeyCase));
    for (const common::MapEntry& entry : parsed.values)
      if (reserved.contains(common::foldKey(entry.first, options.ignoreKeyCase)))
        throw common::MessageException(texts.existsTip(QString::fromStdString(entry.first)).toStdString());
    std::vector<std::pair<QString, QString>> entries;
    entries.reserve(parsed.values.size());
    for (const auto& [key, value] : parsed.values) entries.emplace_back(QString::fromStdString(key), QString::fromStdString(value));
    apply(std::move(entries));
    co_return;
  };
}

}  // namespace detail

EditorPage* pushEditorPage(QWidget* context, container::ProviderContainer& container, EditorPage::Options page) {
  brisel::Navigator* navigator = quickEditNavigatorOf(context);
  if (!navigator) return nullptr;
  const bool mobile = isMobileOf(context);
  auto* editor = new EditorPage(container, std::move(page));
  navigator->push(editor, mobile ? brisel::RouteKind::card : brisel::RouteKind::fade);
  return editor;
}

QCoro::Task<> openQuickEdit(QWidget* context, container::ProviderContainer& container, QuickEditSave save,
                            QString initialText, QString title, QuickEditOptions options,
                            std::function<void(EditorPage*)> shown) {
  EditorPage::Options page{
      .title = std::move(title),
      .content = initialText,
      .language = options.language,
      .onPop = [save = std::move(save), initialText, invalidMessage = options.invalidMessage](
                   QWidget* context, QString, EditorContentPtr content) {
        return quickEditLeave(context, std::move(content), initialText, save, invalidMessage);
      },
      .readOnly = false,
      .schema = options.schema};
  EditorPage* editor = pushEditorPage(context, container, std::move(page));
  if (!editor) co_return;
  auto closed = std::make_shared<async::Completer<void>>();
  QObject::connect(editor, &QObject::destroyed, [closed] { closed->complete(); });
  if (shown) shown(editor);
  QCoro::Task<> closing = closed->future();
  co_await std::move(closing);
}

QCoro::Task<> quickEditList(QWidget* context, container::ProviderContainer& container, std::vector<QString> items,
                            std::function<void(std::vector<QString>)> apply, QString title,
                            std::optional<int> itemMaxLength, QuickEditItemValidator itemValidator,
                            std::function<void(EditorPage*)> shown) {
  QStringList lines(items.begin(), items.end());
  QuickEditSave save = detail::quickEditListSave(std::move(apply), itemMaxLength, std::move(itemValidator));
  QCoro::Task<> editing = openQuickEdit(context, container, std::move(save), lines.join(QLatin1Char('\n')),
                                        std::move(title), {.language = Language::text}, std::move(shown));
  co_await std::move(editing);
}

QCoro::Task<> quickEditMap(QWidget* context, container::ProviderContainer& container,
                           std::vector<std::pair<QString, QString>> entries, int maxKeyLength,
                           std::function<void(std::vector<std::pair<QString, QString>>)> apply, QString title,
                           int maxValueLength, QuickEditMapOptions options, std::function<void(EditorPage*)> shown) {
  QStringList lines;
  for (const auto& [key, value] : entries) lines << key + QStringLiteral(": ") + value;
  QuickEditSave save = detail::quickEditMapSave(std::move(apply), maxKeyLength, maxValueLength, std::move(options));
  QCoro::Task<> editing = openQuickEdit(context, container, std::move(save), lines.join(QLatin1Char('\n')),
                                        std::move(title), {.language = Language::text}, std::move(shown));
  co_await std::move(editing);
}

}  // namespace korvel::screens
