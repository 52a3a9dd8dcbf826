#include "korvel_app/screens/mitm/module_editor.h"

#include <QPointer>
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "brisel_ui/navigation/back_layer.h"
#include "korvel_app/common/mitm_module_parser.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/mitm_modules.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/mitm/module_skips_view.h"
#include "platform/async/background.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens::mitm {

namespace {

// What the saves of one editor page share: the module as last stored (none until a new one has
// been created, so that a later save edits the module the first one created), the files to
// attach and the steps.
struct ModuleEditorState {
  container::ProviderContainer* container = nullptr;
  std::optional<models::MitmModule> module;
  MitmAttachments attachments;
  ModuleSaveSteps steps;
  // A save runs: another one (the save on leaving while the save button's runs) is not started,
  // so that a new module is created once.
  bool saving = false;
};
using ModuleEditorStatePtr = std::shared_ptr<ModuleEditorState>;

// Stores the module of that id again switched on, unless it has gone meanwhile.
void switchModuleOn(container::ProviderContainer& container, std::int64_t id) {
  const std::shared_ptr<providers::MitmModules> modules = container.read(providers::mitmModulesProvider.notifier());
  for (models::MitmModule module : modules->currentValue()) {
    if (module.id != id) continue;
    if (module.enabled) return;
    module.enabled = true;
    modules->put(std::move(module));
    return;
  }
}

QCoro::Task<models::MitmModule> storeModuleText(ModuleEditorStatePtr state, std::string text) {
  models::MitmModule saved;
  if (state->module) {
    auto saving = state->steps.saveEdited(*state->module, std::move(text));
    saved = co_await std::move(saving);
  } else {
    auto creating = state->steps.create(std::move(text));
    saved = co_await std::move(creating);
  }
  state->module = saved;
  if (!state->attachments.empty()) {
    auto attaching = state->steps.attach(saved, state->attachments);
    saved = co_await std::move(attaching);
    state->module = saved;
  }
  co_return saved;
}

// Saves the page's text; a module that came back closes the page, and one that came back
// switched off asks whether to run its scripts. A failure is shown and keeps the page.
QCoro::Task<> saveModuleFromPage(ModuleEditorStatePtr state, QPointer<QWidget> page, EditorContentPtr content) {
  if (!page || state->saving) co_return;
  state->saving = true;
  QString text;
  try {
    auto reading = content->readText();
    text = co_await std::move(reading);
  } catch (const std::runtime_error&) {
    // The page went meanwhile, and its text with it.
    state->saving = false;
    co_return;
  }
  auto running =
      moduleEditorRunnerOf(*state->container)
          .loadingRun<models::MitmModule>([state, text = text.toStdString()] { return storeModuleText(state, text); },
                                          models::LoadingTag::mitm);
  const std::optional<models::MitmModule> saved = co_await std::move(running);
  state->saving = false;
  if (!saved) co_return;
  if (page) brisel::popPageIfCurrent(page);
  if (saved->enabled) co_return;
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  auto asking =
      dialogs().showConfirm(t.mitmScriptRisk(), {.title = t.mitmScriptRiskTitle(), .confirmText = t.turnOn()});
  const std::optional<bool> answer = co_await std::move(asking);
  if (answer == true) switchModuleOn(*state->container, saved->id);
}

// Confirmed: saving runs and closes the page once the module is stored; the cancel button
// leaves without saving; a dismissed question keeps the page.
QCoro::Task<bool> leaveModuleEditor(ModuleEditorStatePtr state, QPointer<QWidget> page, EditorContentPtr content) {
  auto asking = dialogs().showSaveChangesConfirm(std::nullopt, page);
  const std::optional<bool> answer = co_await std::move(asking);
  if (!answer) co_return false;
  if (!*answer) co_return true;
  async::detach(saveModuleFromPage(std::move(state), page, std::move(content)));
  co_return false;
}

// What the parse for the ignored lines takes to the worker: plain values only.
struct SkipsParse {
  std::string text;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::pair<std::string, std::string>> resources;
  MitmAttachments attachments;
};

// The attachments count as stored already: their lines are not reported as missing files.
List<models::MitmModuleSkip> skipsOfParse(SkipsParse parse) {
  std::vector<std::pair<std::string, std::string>> resources = std::move(parse.resources);
  for (const auto& [name, bytes] : parse.attachments) {
    std::string stored = models::mitmResourceFileName(name, std::string_view(bytes.constData(), bytes.size()));
    const auto same =
        std::find_if(resources.begin(), resources.end(), [&](const auto& entry) { return entry.first == name; });
    if (same != resources.end())
      same->second = std::move(stored);
    else
      resources.emplace_back(name, std::move(stored));
  }
  return common::parseMitmModule(parse.text, common::StringMap(std::move(parse.values)),
                                 common::StringMap(std::move(resources)))
      .skips;
}

QCoro::Task<List<models::MitmModuleSkip>> readModuleSkips(ModuleEditorStatePtr state, EditorContentPtr content) {
  auto reading = content->readText();
  const QString text = co_await std::move(reading);
  SkipsParse parse{.text = text.toStdString(), .values = {}, .resources = {}, .attachments = state->attachments};
  if (state->module) {
    parse.values = state->module->arguments.toVector();
    parse.resources = state->module->resources.toVector();
  }
  auto parsing = async::runInBackground(&skipsOfParse, std::move(parse));
  co_return co_await std::move(parsing);
}

QCoro::Task<> showIgnoredLines(ModuleEditorStatePtr state, QPointer<QWidget> page, EditorContentPtr content) {
  auto running = moduleEditorRunnerOf(*state->container).safeRun<List<models::MitmModuleSkip>>([state, content] {
    return readModuleSkips(state, content);
  });
  const std::optional<List<models::MitmModuleSkip>> skips = co_await std::move(running);
  if (skips && page) showModuleSkips(page, *skips);
}

QCoro::Task<EditorPage::Document> loadModuleDocument(container::ProviderContainer* container,
                                                     models::MitmModule module) {
  const QString dataDir = container->read(providers::actionEnvironmentProvider)->dataDir();
  auto loading = loadDocumentOrDefault(QString::fromStdString(module.filePath(dataDir.toStdString())));
  co_return co_await std::move(loading);
}

}  // namespace

providers::GlobalState& moduleEditorRunnerOf(container::ProviderContainer& container) {
  providers::GlobalState* state = container.read(providers::actionEnvironmentProvider)->state;
  return state ? *state : providers::globalState();
}

ModuleSaveSteps moduleSaveStepsOf(container::ProviderContainer& container) {
  std::shared_ptr<providers::MitmModulesAction> action =
      container.read(providers::mitmModulesActionProvider.notifier());
  return {.create = [action](std::string text) { return action->createModule(std::move(text)); },
          .saveEdited =
              [action](models::MitmModule module, std::string text) {
                return action->saveModule(std::move(module), std::move(text), {.edited = true});
              },
          .attach =
              [action](models::MitmModule saved, MitmAttachments attachments) {
                return action->attachFiles(std::move(saved), std::move(attachments));
              }};
}

QString newModuleTemplate(const QString& name) {
  return QStringLiteral("#!name=") + name +
         QStringLiteral("\n#!desc=\n\n[URL Rewrite]\n\n[MITM]\nhostname = %APPEND%\n");
}

EditorPage* openModuleEditor(QWidget* context, container::ProviderContainer& container,
                             std::optional<models::MitmModule> module, MitmAttachments attachments,
                             EditorPage::Edit edit, ModuleSaveSteps steps) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  ModuleSaveSteps action = moduleSaveStepsOf(container);
  if (!steps.create) steps.create = std::move(action.create);
  if (!steps.saveEdited) steps.saveEdited = std::move(action.saveEdited);
  if (!steps.attach) steps.attach = std::move(action.attach);
  auto state = std::make_shared<ModuleEditorState>(ModuleEditorState{
      .container = &container, .module = module, .attachments = std::move(attachments), .steps = std::move(steps)});

  EditorPage::Options options{.title = module ? QString::fromStdString(module->name) : t.mitmNewModule(),
                              .language = models::Language::ini,
                              .edit = std::move(edit)};
  if (module) {
    options.loader = [container = &container, module = *module] { return loadModuleDocument(container, module); };
  } else {
    options.content = newModuleTemplate(t.mitmModule());
  }
  options.onSave = [state](QWidget* page, QString, EditorContentPtr content) {
    return saveModuleFromPage(state, QPointer<QWidget>(page), std::move(content));
  };
  options.onPop = [state](QWidget* page, QString, EditorContentPtr content) {
    return leaveModuleEditor(state, QPointer<QWidget>(page), std::move(content));
  };
  options.menuActions = {{.label = t.mitmIgnoredLines(), .onTap = [state](QWidget* page, EditorContentPtr content) {
                            async::detach(showIgnoredLines(state, QPointer<QWidget>(page), std::move(content)));
                          }}};
  return pushEditorPage(context, container, std::move(options));
}

}  // namespace korvel::screens::mitm
