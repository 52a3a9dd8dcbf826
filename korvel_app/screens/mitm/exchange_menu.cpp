#include "korvel_app/screens/mitm/exchange_menu.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <utility>

#include "brisel_ui/overlays/banner.h"
#include "korvel_app/common/atomic_file.h"
#include "korvel_app/common/mitm_export.h"
#include "korvel_app/common/mitm_module.h"
#include "korvel_app/common/path.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/dialogs.h"
#include "platform/container/container.h"

namespace korvel::screens {

namespace {

void copyWithNote(const QString& text, const QString& note) {
  QGuiApplication::clipboard()->setText(text);
  brisel::showBanner(note);
}

// Writes the bytes to a file of our own and offers that for saving; whether it was saved.
QCoro::Task<bool> saveExchangeFile(QPointer<QWidget> from, ChooseSavePath chooseSave, std::string name,
                                   std::string bytes) {
  const QString tempDir = common::appPath().tempDirPath().value();
  const QString path = QDir(tempDir).filePath(QString::fromStdString(common::temporaryFileName()));
  auto writing = common::safeWriteFile(path.toStdString(), std::move(bytes));
  co_await std::move(writing);
  auto saving = saveFileWithDialog(from, QString::fromStdString(name), path, std::move(chooseSave));
  const std::optional<QString> saved = co_await std::move(saving);
  co_return saved.has_value();
}

QCoro::Task<bool> confirmOver(QPointer<QWidget> from, std::string title, std::string message, std::string confirmText) {
  // The line may have been rebuilt meanwhile: the dialog then stands over the whole window.
  QWidget* over = from ? Dialogs::contextOf(from) : nullptr;
  auto asking = dialogs().showConfirm(QString::fromStdString(message),
                                      {.title = QString::fromStdString(title),
                                       .confirmText = QString::fromStdString(confirmText),
                                       .destructive = false},
                                      over);
  const std::optional<bool> answer = co_await std::move(asking);
  co_return answer == true;
}

providers::ExchangeMenuHost exchangeMenuHost(QWidget* context, container::ProviderContainer& container,
                                             ChooseSavePath chooseSave) {
  QPointer<QWidget> from(context);
  container::ProviderContainer* shared = &container;
  return {
      .confirm =
          [from](std::string title, std::string message, std::string confirmText) {
            return confirmOver(from, std::move(title), std::move(message), std::move(confirmText));
          },
      .copyText = [](std::string text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); },
      .showMessage = [](std::string text) { brisel::showBanner(QString::fromStdString(text)); },
      .saveFile =
          [from, chooseSave = std::move(chooseSave)](std::string name, std::string bytes) {
            return saveExchangeFile(from, chooseSave, std::move(name), std::move(bytes));
          },
      .openRuleEditor = [from, shared](std::optional<models::MitmModule> module, std::string section, std::string line,
                                       providers::RuleAttachments attachments) -> QCoro::Task<void> {
        auto opening = mitm::openModuleRuleEditor(from, *shared, std::move(module), std::move(section), std::move(line),
                                                  std::move(attachments));
        co_await std::move(opening);
      }};
}

}  // namespace

std::vector<brisel::PopupMenuItem> mitmExchangeMenu(QWidget* context, container::ProviderContainer& container,
                                                    providers::ExchangeLoader load, const MitmExchangeMenuFacts& facts,
                                                    const std::vector<models::MitmModule>& modules) {
  return mitmExchangeMenu(context, container, std::move(load), facts, modules, &chooseSaveWithFileDialog);
}

std::vector<brisel::PopupMenuItem> mitmExchangeMenu(QWidget* context, container::ProviderContainer& container,
                                                    providers::ExchangeLoader load, const MitmExchangeMenuFacts& facts,
                                                    const std::vector<models::MitmModule>& modules,
                                                    ChooseSavePath chooseSave) {
  std::vector<models::MitmModule> local;
  for (const models::MitmModule& module : modules)
    if (!module.url) local.push_back(module);
  providers::ExchangeMenuContext menu{.container = &container,
                                      .state = &mitm::moduleEditorRunnerOf(container),
                                      .host = exchangeMenuHost(context, container, std::move(chooseSave))};
  return providers::exchangeMenuEntries(
      std::move(menu), std::move(load),
      {.pending = facts.pending, .responseSize = facts.responseSize, .status = facts.status, .url = facts.url}, local);
}

namespace mitm {

QCoro::Task<EditorPage*> openModuleRuleEditor(QWidget* context, container::ProviderContainer& container,
                                              std::optional<models::MitmModule> module, std::string section,
                                              std::string line, MitmAttachments attachments) {
  QPointer<QWidget> from(context);
  if (module) {
    const QString dataDir = container.read(providers::actionEnvironmentProvider)->dataDir();
    const QString path = QString::fromStdString(module->filePath(dataDir.toStdString()));
    auto reading = moduleEditorRunnerOf(container).safeRun<QByteArray>([path] { return readPickedFileBytes(path); });
    const std::optional<QByteArray> text = co_await std::move(reading);
    // A failed read was shown already.
    if (!text) co_return nullptr;
    if (!common::insertLineInModuleSection(text->toStdString(), section, line)) {
      copyWithNote(QString::fromStdString(line), l10n::currentAppLocalizations().mitmRuleCopiedForStash());
      co_return nullptr;
    }
  }
  if (!from) co_return nullptr;
  // The editor reads the text itself; the line goes into it as the one unsaved change.
  EditorPage::Edit edit = [section = std::move(section), line = std::move(line)](const QString& loaded) {
    return QString::fromStdString(common::withModuleRuleLine(loaded.toStdString(), section, line));
  };
  co_return openModuleEditor(from, container, std::move(module), std::move(attachments), std::move(edit));
}

}  // namespace mitm

}  // namespace korvel::screens
