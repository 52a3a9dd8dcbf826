#include "korvel_app/screens/settings/scripts/scripts_view.h"

#include <QDateTime>
#include <QPointer>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/routes/navigator.h"
#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/snowflake.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/scripts.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/interface_seams.h"
#include "korvel_app/screens/components/updating_time_trailing.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

QString scriptQs(const std::string& text) { return QString::fromStdString(text); }

std::optional<QDateTime> qDateTimeOf(DateTime time) {
  return QDateTime::fromMSecsSinceEpoch(time.millisecondsSinceEpoch());
}

// The row of one script: its label, whether it is written here or downloaded, and when it
// last changed (a spinner while it downloads).
QWidget* makeScriptItem(container::ProviderContainer& container, const models::Script& script,
                        std::function<void()> onTap) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  auto* row = new brisel::DecorationListItem(QString());
  row->row().setTitle(new brisel::TooltipLabel(scriptQs(script.label), brisel::AppTextStyle::body, 2));
  row->setSubtitle(script.url ? t.remote() : t.local());
  row->setTrailing(new UpdatingTimeTrailing(container, script.updatingKey(), qDateTimeOf(script.lastUpdateTime)));
  row->setOnTap(std::move(onTap));
  return row;
}

// The UTF-8 text of a picked file; a file that is not UTF-8 is refused.
std::string decodeUtf8(const QByteArray& bytes, const std::string& name) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw common::MessageException(name + " is not UTF-8 text");
  return text.toStdString();
}

// The last non-empty segment of the URL's path, "" when none.
std::string nameBaseOfUrl(const std::string& url) {
  const QUrl parsed(scriptQs(url));
  if (!parsed.isValid()) return {};
  const QStringList segments = parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return segments.isEmpty() ? std::string() : segments.last().toStdString();
}

// The global state of the page's container, which runs the page's guarded tasks.
providers::GlobalState& guardedRunner(container::ProviderContainer& container) {
  return *container.read(providers::actionEnvironmentProvider)->state;
}

}  // namespace

ScriptsView::ScriptsView(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _scriptsAction(container.read(providers::scriptsActionProvider.notifier())) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  const QPointer<ScriptsView> self(this);
  _page = new Page(
      container,
      {.title = t.script(),
       .itemsOf = [](container::WidgetWatcher& watcher) -> std::optional<std::vector<models::Script>> {
         const auto value = watcher.watch(providers::scriptsProvider);
         const List<models::Script>* scripts = value.valueOrNull();
         if (!scripts) return std::nullopt;
         return scripts->toVector();
       },
       .itemBuilder =
           [this](const models::Script& script, std::size_t, const form::ListEditorRowState&) {
             return makeScriptItem(_container, script, [self = QPointer<ScriptsView>(this), script] {
               if (self) self->handleToEditor(script);
             });
           },
       .onReorder =
           [this](int from, int to) {
             _container.read(providers::scriptsProvider.notifier())->order(std::size_t(from), std::size_t(to));
           },
       .addActions = {{.label = t.startFromScratch(),
                       .icon = glyphs::pencilOnPage().get(),
                       .onTap = [self] {
                         if (self) self->handleToEditor(std::nullopt);
                       }},
                      {.label = t.importUrl(),
                       .icon = glyphs::cloudDown().get(),
                       .onTap = [self] {
                         if (self) async::detach(self->handleImportFromUrl());
                       }},
                      {.label = t.importFile(),
                       .icon = glyphs::trayUp().get(),
                       .onTap = [self] {
                         if (self) async::detach(self->handleImportFromFile());
                       }}},
       .emptyText = t.noScriptsYet(),
       .idOf = [](const models::Script& script) { return script.id; },
       .menuItemsOf = [this](const models::Script& script) { return menuOf(script); },
       .loadingOf =
           [](container::WidgetWatcher& watcher) {
             return watcher.watch(providers::loadingProvider(models::LoadingTag::scripts));
           }},
      this);
}

List<models::Script> ScriptsView::scripts() const {
  const auto value = _container.read(providers::scriptsProvider);
  const List<models::Script>* scripts = value.valueOrNull();
  return scripts ? *scripts : List<models::Script>();
}

std::vector<brisel::PopupMenuItem> ScriptsView::menuOf(const models::Script& script) {
  // A download in progress is not started twice.
  if (_container.read(providers::isUpdatingProvider(script.updatingKey()))) return {};
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  const QPointer<ScriptsView> self(this);
  std::vector<brisel::PopupMenuItem> items{{.label = t.edit(),
                                            .icon = brisel::glyphs::edit().get(),
                                            .onTap = [self, script] {
                                              if (self) self->handleToEditor(script);
                                            }}};
  if (script.url) {
    items.push_back({.label = t.url(), .icon = glyphs::cloudDown().get(), .onTap = [self, script] {
                       if (self) async::detach(self->handleChangeUrl(script));
                     }});
    items.push_back({.label = t.sync(), .icon = glyphs::refresh().get(), .onTap = [self, script] {
                       if (self) async::detach(self->handleSync(script));
                     }});
  }
  items.push_back({.label = t.delete_(), .icon = glyphs::trash().get(), .onTap = [self, script] {
                     if (self) async::detach(self->handleDelete(script));
                   },
                   .destructive = true});
  return items;
}

EditorPage* ScriptsView::handleToEditor(std::optional<models::Script> script) {
  const QString fallback = scriptQs(std::string(providers::kScriptTemplate));
  EditorPage::Options options{.title = script ? scriptQs(script->label) : QString(),
                              .language = models::Language::javaScript,
                              .titleEditable = true,
                              .schema = EditorSchema::config};
  if (script) {
    const QString path = scriptQs(script->filePath(_container.read(providers::actionEnvironmentProvider)->dataDir().toStdString()));
    options.loader = [path, fallback] { return loadDocumentOrDefault(path, fallback); };
  } else {
    options.content = fallback;
  }
  const QPointer<ScriptsView> self(this);
  options.onSave = [self, script](QWidget* editor, QString title, EditorContentPtr content) -> QCoro::Task<> {
    if (!self) co_return;
    const QPointer<QWidget> page(editor);
    auto reading = content->readText();
    QString text = co_await std::move(reading);
    if (!self) co_return;
    auto saving = self->saveFromEditor(page, std::move(title), std::move(text), script);
    const bool saved = co_await std::move(saving);
    if (saved && page) brisel::popPageIfCurrent(page);
  };
  options.onPop = [self, script](QWidget* editor, QString title, EditorContentPtr content) -> QCoro::Task<bool> {
    const QPointer<QWidget> page(editor);
    QCoro::Task<std::optional<bool>> asking = dialogs().showSaveChangesConfirm(std::nullopt, editor);
    const std::optional<bool> answer = co_await std::move(asking);
    if (!answer) co_return false;
    if (!*answer) co_return true;
    // Saving closes the editor once the script is stored.
    async::detach([](QPointer<ScriptsView> self, QPointer<QWidget> page, QString title, EditorContentPtr content,
                     std::optional<models::Script> script) -> QCoro::Task<> {
      auto reading = content->readText();
      QString text = co_await std::move(reading);
      if (!self) co_return;
      auto saving = self->saveFromEditor(page, std::move(title), std::move(text), script);
      const bool saved = co_await std::move(saving);
      if (saved && page) brisel::popPageIfCurrent(page);
    }(self, page, std::move(title), std::move(content), script));
    co_return false;
  };
  return pushEditorPage(this, _container, std::move(options));
}

QCoro::Task<bool> ScriptsView::saveFromEditor(QWidget* editor, QString title, QString text,
                                              std::optional<models::Script> script) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  const QPointer<ScriptsView> self(this);
  const QPointer<QWidget> page(editor);
  QString name = title.trimmed();
  if (name.isEmpty()) {
    const List<models::Script> current = scripts();
    QCoro::Task<std::optional<QString>> asking = dialogs().showInputDialog(
        {.title = t.save(),
         .hintText = t.pleaseEnterScriptName(),
         .validator = [current, script](const QString& value) -> std::optional<QString> {
           const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
           const QString trimmed = value.trimmed();
           if (trimmed.isEmpty()) return texts.emptyTip(texts.name());
           if (models::scriptLabelTaken(current, trimmed.toStdString(), script)) return texts.existsTip(texts.name());
           return std::nullopt;
         },
         .maxLength = common::kMaxLabelLength,
         .autofocus = true},
        page ? Dialogs::contextOf(page) : nullptr);
    const std::optional<QString> answer = co_await std::move(asking);
    if (!self || !answer || answer->trimmed().isEmpty()) co_return false;
    name = answer->trimmed();
  }
  if (models::scriptLabelTaken(scripts(), name.toStdString(), script)) {
    QCoro::Task<std::optional<bool>> telling = dialogs().showMessage(t.existsTip(t.name()));
    co_await std::move(telling);
    co_return false;
  }
  models::Script next = script.value_or(models::Script{.id = common::snowflake().nextId(), .lastUpdateTime = DateTime::now()});
  next.label = name.toStdString();
  const std::shared_ptr<providers::ScriptsAction> action = _scriptsAction;
  auto running = guardedRunner(_container).safeRun<bool>(
      [action, next, text = text.toStdString()]() -> QCoro::Task<bool> {
        auto writing = action->writeContent(next, text);
        models::Script written = co_await std::move(writing);
        action->putScript(std::move(written));
        co_return true;
      },
      {.title = name.toStdString()});
  const std::optional<bool> saved = co_await std::move(running);
  co_return saved.value_or(false);
}

QCoro::Task<> ScriptsView::storeImported(std::string nameBase, std::string text, std::optional<std::string> url) {
  const std::string label =
      providers::importedScriptLabel(nameBase, l10n::currentAppLocalizations().script().toStdString(), scripts());
  const models::Script script{.id = common::snowflake().nextId(), .label = label, .lastUpdateTime = DateTime::now(), .url = url};
  auto writing = _scriptsAction->writeContent(script, std::move(text));
  models::Script written = co_await std::move(writing);
  _scriptsAction->putScript(std::move(written));
}

QCoro::Task<> ScriptsView::handleImportFromFile() {
  const QPointer<ScriptsView> self(this);
  auto picking = guardedRunner(_container).safeRun<std::optional<providers::PickedFile>>(
      [self]() -> QCoro::Task<std::optional<providers::PickedFile>> { return pickFileOver(QPointer<QWidget>(self.data())); });
  const std::optional<std::optional<providers::PickedFile>> picked = co_await std::move(picking);
  if (!self || !picked || !*picked) co_return;
  const providers::PickedFile file = **picked;
  auto importing = guardedRunner(_container).safeRun<void>([self, file]() -> QCoro::Task<> {
    std::string text = decodeUtf8(file.bytes, file.name);
    if (!self) co_return;
    auto storing = self->storeImported(file.name, std::move(text), std::nullopt);
    co_await std::move(storing);
  });
  co_await std::move(importing);
}

QCoro::Task<> ScriptsView::handleImportFromUrl() {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  const QPointer<ScriptsView> self(this);
  QCoro::Task<std::optional<QString>> asking = dialogs().showUrlInputDialog(t.importUrl(), {});
  const std::optional<QString> url = co_await std::move(asking);
  if (!self || !url) co_return;
  const auto environment = _container.read(providers::actionEnvironmentProvider);
  common::Request* requests = environment->request ? environment->request : &common::request();
  auto running = guardedRunner(_container).loadingRun<void>(
      [self, requests, url = url->toStdString()]() -> QCoro::Task<> {
        auto downloading = requests->getTextResponseForUrl(url);
        const http::HttpResponse response = co_await std::move(downloading);
        if (!self) co_return;
        auto storing = self->storeImported(nameBaseOfUrl(url), response.body.toStdString(), url);
        co_await std::move(storing);
      },
      models::LoadingTag::scripts, false, t.importUrl().toStdString());
  co_await std::move(running);
}

QCoro::Task<> ScriptsView::handleSync(models::Script script) {
  const std::shared_ptr<providers::ScriptsAction> action = _scriptsAction;
  auto running = guardedRunner(_container).safeRun<void>(
      [action, script]() -> QCoro::Task<> {
        auto syncing = action->syncScript(script);
        co_await std::move(syncing);
      },
      {.title = script.label});
  co_await std::move(running);
}

QCoro::Task<> ScriptsView::handleChangeUrl(models::Script script) {
  const QPointer<ScriptsView> self(this);
  QCoro::Task<std::optional<QString>> asking =
      dialogs().showUrlInputDialog(l10n::currentAppLocalizations().url(), {.value = scriptQs(script.url.value_or(""))});
  const std::optional<QString> url = co_await std::move(asking);
  if (!self || !url || url->toStdString() == script.url.value_or("")) co_return;
  // The new address is stored only with the text it gave.
  script.url = url->toStdString();
  auto syncing = handleSync(std::move(script));
  co_await std::move(syncing);
}

QCoro::Task<> ScriptsView::handleDelete(models::Script script) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  const QPointer<ScriptsView> self(this);
  QCoro::Task<std::optional<bool>> asking = dialogs().showConfirm(
      t.deleteTip(t.script()), {.confirmText = t.delete_(), .destructive = true}, Dialogs::contextOf(this));
  const std::optional<bool> answer = co_await std::move(asking);
  if (!self || answer != true) co_return;
  _scriptsAction->deleteScript(script);
}

void ScriptsView::resizeEvent(QResizeEvent*) { _page->setGeometry(rect()); }

}  // namespace korvel::screens
