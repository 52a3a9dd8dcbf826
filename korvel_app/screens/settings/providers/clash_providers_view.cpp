#include "korvel_app/screens/settings/providers/clash_providers_view.h"

#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/lists/list_row.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/form_fields.h"
#include "brisel_ui/theme/theme.h"
#include "codeloom/document.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/clash_providers.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/chip_title.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/resource_item.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/form/named_url_form.h"
#include "korvel_app/screens/components/picker.h"
#include "korvel_app/screens/components/subscription_views.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/settings/providers/provider_form.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/enums.h"

namespace korvel::screens {

namespace {

struct ClashProvidersStyle {
  double mutedOpacity = 0.6;
  double timeEndPadding = 16;
};
constexpr ClashProvidersStyle kClashProviders;

using models::ClashProvider;

const l10n::AppLocalizations& clashProvidersTexts() { return l10n::currentAppLocalizations(); }

bool isEditableProvider(const ClashProvider& provider) {
  return provider.url.empty() && provider.format != models::RuleProviderFormat::mrs;
}

providers::GlobalState& providersGlobalStateOf(container::ProviderContainer& container) {
  providers::GlobalState* state = container.read(providers::actionEnvironmentProvider)->state;
  return state ? *state : providers::globalState();
}

std::string providerDataDirOf(container::ProviderContainer& container) {
  return container.read(providers::actionEnvironmentProvider)->dataDir().toStdString();
}

brisel::TextStyle providerSubtitleStyleOf(const brisel::ThemeData& theme) {
  brisel::TextStyle footnote = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, theme);
  footnote.color = theme.colorScheme().onSurface.withOpacity(kClashProviders.mutedOpacity);
  return footnote;
}

// The row of one provider: label with its behaviour chip, remote or local, the update time.
class ClashProviderRow final : public QWidget {
 public:
  ClashProviderRow(container::ProviderContainer& container, const ClashProvider& provider, std::function<void()> onTap)
      : _decoration(new brisel::DecorationListItem(QString(), this)),
        _subtitle(new EmojiText(provider.url.empty() ? clashProvidersTexts().local() : clashProvidersTexts().remote())),
        _watcher(new brisel::ScopeWatcher(this, [this] { _subtitle->setStyle(providerSubtitleStyleOf(brisel::Theme::of(*_watcher))); })) {
    std::optional<QString> tag;
    if (provider.behavior) tag = QString::fromStdString(std::string(records::enumName(*provider.behavior)));
    _decoration->row().setTitle(new ChipTitle({.title = QString::fromStdString(provider.label), .tag = tag}));
    _decoration->row().setSubtitle(_subtitle);
    _decoration->setTrailing(new detail::RuleSetUpdateTime(container, provider));
    _decoration->setOnTap(std::move(onTap));
    _watcher->refreshNow();
  }

  QSize sizeHint() const override { return _decoration->sizeHint(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _decoration->heightForWidth(width); }

 protected:
  void resizeEvent(QResizeEvent*) override { _decoration->setGeometry(rect()); }

 private:
  brisel::DecorationListItem* _decoration;
  EmojiText* _subtitle;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace

std::string providerBaseNameOfUrl(const std::string& url) {
  if (QUrl(QString::fromStdString(url)).scheme().isEmpty()) return {};
  return std::string(models::stripExtension(common::fileNameFromUrl(url)));
}

// ---- RuleSetUpdateTime ----

namespace detail {

RuleSetUpdateTime::RuleSetUpdateTime(container::ProviderContainer& container, ClashProvider provider, QWidget* parent)
    : QWidget(parent), _container(container), _provider(std::move(provider)),
      _watcher(new container::WidgetWatcher(this, container, [this] { _rebuild(); })) {
  _readFileInfo();
  _watcher->refreshNow();
}

void RuleSetUpdateTime::_rebuild() {
  const bool busy = _watcher->watch(providers::loadingProvider(models::LoadingTag::ruleProviders));
  // A store, sync or import just ended: the file may be new.
  if (_wasBusy && !busy) _readFileInfo();
  _wasBusy = busy;
}

void RuleSetUpdateTime::_readFileInfo() {
  std::optional<QDateTime> time;
  try {
    time = ruleProviderFileTime(providerDataDirOf(_container), _provider);
  } catch (...) {
    // Without a data directory there is no file to tell of.
  }
  if (_text && time == _fileTime) return;
  _fileTime = time;
  delete _text;
  _text = new LastUpdateTimeText(_fileTime, {.style = brisel::AppTextStyle::footnote, .compact = true}, this);
  _text->show();
  resizeEvent(nullptr);
  updateGeometry();
}

QString RuleSetUpdateTime::text() const { return _text ? _text->text() : QString(); }

QSize RuleSetUpdateTime::sizeHint() const {
  const QSize text = _text ? _text->sizeHint() : QSize();
  return {text.width() + int(kClashProviders.timeEndPadding), text.height()};
}

void RuleSetUpdateTime::resizeEvent(QResizeEvent*) {
  if (_text) _text->setGeometry(0, 0, std::max(0, width() - int(kClashProviders.timeEndPadding)), height());
}

}  // namespace detail

// ---- ClashProvidersView ----

ClashProvidersView::ClashProvidersView(container::ProviderContainer& container, Picker* picker, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _picker(picker ? picker : &screens::picker()),
      _providersAction(container.read(providers::clashProvidersActionProvider.notifier())) {
  const l10n::AppLocalizations& t = clashProvidersTexts();
  _page = new ListPage(
      container,
      {.title = t.ruleProviders(),
       .itemsOf = [](container::WidgetWatcher& watcher) -> std::optional<std::vector<ClashProvider>> {
         const auto state = watcher.watch(providers::clashProvidersProvider);
         if (const auto* providers = state.valueOrNull()) return providers->toVector();
         return std::nullopt;
       },
       .itemBuilder = [this](const ClashProvider& provider, std::size_t,
                             const form::ListEditorRowState&) -> QWidget* { return _buildRow(provider); },
       .onReorder =
           [this](int from, int to) {
             _container.read(providers::clashProvidersProvider.notifier())->order(std::size_t(from), std::size_t(to));
           },
       .addActions = {{.label = t.startFromScratch(), .icon = glyphs::pencilOnPage().get(),
                       .onTap = [this] { _handleToEditor(std::nullopt); }},
                      {.label = t.importUrl(), .icon = glyphs::cloudDown().get(), .onTap = [this] { _handleImportFromUrl(); }},
                      {.label = t.importFile(), .icon = glyphs::trayUp().get(),
                       .onTap = [this] { _handleImportFromFile(); }}},
       .emptyText = t.noRuleProvidersYet(),
       .emptyIllustration = brisel::NullStatusIllustration::rules,
       .idOf = [](const ClashProvider& provider) { return provider.id; },
       .menuItemsOf = [this](const ClashProvider& provider) { return _menuItems(provider); },
       .loadingOf =
           [](container::WidgetWatcher& watcher) {
             return watcher.watch(providers::loadingProvider(models::LoadingTag::ruleProviders));
           }},
      this);
}

ClashProvidersView::~ClashProvidersView() = default;

void ClashProvidersView::resizeEvent(QResizeEvent*) { _page->setGeometry(rect()); }

std::string ClashProvidersView::_dataDir() const { return providerDataDirOf(_container); }

QWidget* ClashProvidersView::_buildRow(const ClashProvider& provider) {
  return new ClashProviderRow(_container, provider, [this, provider] {
    if (isEditableProvider(provider)) _handleToEditor(provider);
    else _handlePreview(provider);
  });
}

std::vector<brisel::PopupMenuItem> ClashProvidersView::_menuItems(const ClashProvider& provider) {
  const l10n::AppLocalizations& t = clashProvidersTexts();
  std::vector<brisel::PopupMenuItem> entries;
  if (isEditableProvider(provider))
    entries.push_back({.label = t.edit(), .icon = brisel::glyphs::edit().get(), .onTap = [this, provider] { _handleToEditor(provider); }});
  if (provider.format == models::RuleProviderFormat::mrs)
    entries.push_back({.label = t.preview(), .onTap = [this, provider] { _handlePreview(provider); }});
  if (!provider.url.empty()) {
    entries.push_back({.label = t.sync(), .icon = glyphs::refresh().get(), .onTap = [this, provider] {
                         async::detach([](QPointer<ClashProvidersView> self, ClashProvider provider) -> QCoro::Task<> {
                           if (!self) co_return;
                           co_await self->_storeProvider(provider, std::nullopt, provider, true);
                         }(this, provider));
                       }});
  }
  entries.push_back({.label = t.options(), .onTap = [this, provider] { _handleOptions(provider); }});
  entries.push_back({.label = t.delete_(), .icon = glyphs::trash().get(), .onTap = [this, provider] { _handleDelete(provider); },
                     .destructive = true});
  return entries;
}

// ---- names ----

std::set<std::string> ClashProvidersView::_providerNames(const std::optional<ClashProvider>& except) const {
  std::set<std::string> names;
  const auto state = _container.read(providers::clashProvidersProvider);
  if (const auto* providers = state.valueOrNull())
    for (const ClashProvider& provider : *providers)
      if (!except || provider.id != except->id) names.insert(provider.label);
  return names;
}

std::optional<QString> ClashProvidersView::_validateName(const QString& text, const std::optional<ClashProvider>& except,
                                                         bool optional) const {
  const l10n::AppLocalizations& t = clashProvidersTexts();
  const QString name = text.trimmed();
  if (name.isEmpty()) return optional ? std::nullopt : std::optional<QString>(t.emptyTip(t.name()));
  if (_providerNames(except).contains(name.toStdString())) return t.existsTip(t.name());
  return std::nullopt;
}

std::string ClashProvidersView::_uniqueName(const std::string& base, const std::optional<std::set<std::string>>& taken) const {
  const std::set<std::string> names = taken ? *taken : _providerNames();
  const std::string fallback = clashProvidersTexts().ruleProviders().toStdString();
  return common::uniqueLabel(base, fallback, [&names](const std::string& name) { return names.contains(name); });
}

// ---- stores ----

QCoro::Task<bool> ClashProvidersView::_storeProvider(ClashProvider provider, std::optional<QByteArray> content,
                                                     std::optional<ClashProvider> previous, bool refresh) {
  std::shared_ptr<providers::ClashProvidersAction> action = _providersAction;
  providers::PutProviderOptions options{.content = content ? std::optional<std::string>(content->toStdString()) : std::nullopt,
                                        .previous = std::move(previous),
                                        .refresh = refresh};
  const std::string title = provider.label;
  auto running = providersGlobalStateOf(_container).loadingRun<ClashProvider>(
      [action, provider, options]() { return action->putProvider(provider, options); }, models::LoadingTag::ruleProviders,
      false, title);
  const std::optional<ClashProvider> stored = co_await std::move(running);
  co_return stored.has_value();
}

void ClashProvidersView::_handleOptions(const ClashProvider& provider) {
  async::detach(showProviderOptions(this, _container, provider));
}

QCoro::Task<> showProviderOptions(QWidget* context, container::ProviderContainer& container, ClashProvider provider) {
  std::set<std::string> others;
  const auto state = container.read(providers::clashProvidersProvider);
  if (const auto* providers = state.valueOrNull())
    for (const ClashProvider& stored : *providers)
      if (stored.id != provider.id) others.insert(stored.label);
  auto showing = detail::showProviderForm(context, provider, std::move(others));
  const std::optional<ClashProvider> edited = co_await std::move(showing);
  if (!edited) co_return;
  std::shared_ptr<providers::ClashProvidersAction> action = container.read(providers::clashProvidersActionProvider.notifier());
  auto running = providersGlobalStateOf(container).loadingRun<ClashProvider>(
      [action, edited = *edited, provider]() { return action->putProvider(edited, {.previous = provider}); },
      models::LoadingTag::ruleProviders, false, edited->label);
  co_await std::move(running);
}

// ---- editor and preview ----

void ClashProvidersView::_handleToEditor(std::optional<ClashProvider> provider) {
  QPointer<ClashProvidersView> self(this);
  const QString path = provider ? QString::fromStdString(provider->filePath(_dataDir())) : QString();
  EditorPage::Loader loader = [path]() -> QCoro::Task<EditorPage::Document> {
    if (path.isEmpty()) {
      auto loading = codeloom::CodeLoomDocument::load(QString());
      co_return EditorPage::Document(co_await std::move(loading));
    }
    co_return co_await loadDocumentOrDefault(path);
  };
  auto save = [self, provider](QWidget* context, QString title, EditorContentPtr content) -> QCoro::Task<bool> {
    if (!self) co_return false;
    co_return co_await self->_saveFromEditor(context, provider, std::move(title), std::move(content));
  };
  pushEditorPage(this, _container,
                 {.title = provider ? QString::fromStdString(provider->label) : QString(),
                  .loader = std::move(loader),
                  .language = Language::yaml,
                  .titleEditable = true,
                  .onSave = [save](QWidget* context, QString title, EditorContentPtr content) -> QCoro::Task<> {
                    co_await save(context, std::move(title), std::move(content));
                  },
                  .onPop = [save](QWidget* context, QString title, EditorContentPtr content) -> QCoro::Task<bool> {
                    auto asking = dialogs().showSaveChangesConfirm(std::nullopt, context);
                    const std::optional<bool> answer = co_await std::move(asking);
                    if (!answer) co_return false;
                    if (!*answer) co_return true;
                    // The save closes the page once it has stored.
                    async::detach([](auto save, QPointer<QWidget> context, QString title,
                                     EditorContentPtr content) -> QCoro::Task<> {
                      co_await save(context, std::move(title), std::move(content));
                    }(save, QPointer<QWidget>(context), std::move(title), std::move(content)));
                    co_return false;
                  },
                  .schema = EditorSchema::provider});
}

QCoro::Task<bool> ClashProvidersView::_saveFromEditor(QWidget* pageWidget, std::optional<ClashProvider> edited,
                                                      QString title, EditorContentPtr content) {
  QPointer<ClashProvidersView> self(this);
  QPointer<QWidget> page(pageWidget);
  const l10n::AppLocalizations& t = clashProvidersTexts();
  QString name = title.trimmed();
  if (name.isEmpty()) {
    auto asking = dialogs().showInputDialog(
        {.title = t.save(),
         .labelText = t.name(),
         .validator = [self, edited](const QString& text) -> std::optional<QString> {
           return self ? self->_validateName(text, edited) : std::nullopt;
         },
         .maxLength = form::kMaxNameLength},
        page ? Dialogs::contextOf(page) : nullptr);
    const std::optional<QString> entered = co_await std::move(asking);
    if (!self || !entered) co_return false;
    name = entered->trimmed();
    if (name.isEmpty()) co_return false;
  }
  if (_providerNames(edited).contains(name.toStdString())) {
    auto telling = dialogs().showMessage(t.existsTip(t.name()), {.title = t.tip()});
    co_await std::move(telling);
    co_return false;
  }
  ClashProvider record = edited ? *edited : providers::newClashProvider(name.toStdString());
  record.label = name.toStdString();
  auto reading = content->readBytes();
  QByteArray bytes = co_await std::move(reading);
  if (!self) co_return false;
  auto storing = _storeProvider(record, std::move(bytes), edited);
  const bool stored = co_await std::move(storing);
  if (stored) brisel::popPageIfCurrent(page);
  co_return stored;
}

void ClashProvidersView::_handlePreview(const ClashProvider& provider) {
  const std::string dataDir = _dataDir();
  const QString path = QString::fromStdString(provider.filePath(dataDir));
  EditorPage::Loader loader;
  if (provider.format == models::RuleProviderFormat::mrs) {
    // Compiled rule sets are the core's to read.
    std::shared_ptr<core::CoreHandlerInterface> core = _container.read(providers::coreHandlerProvider);
    loader = [core, path]() -> QCoro::Task<EditorPage::Document> {
      auto dumping = core->dumpRuleSet(path.toStdString());
      const std::string text = co_await std::move(dumping);
      auto loading = codeloom::CodeLoomDocument::load(QString::fromStdString(text));
      co_return EditorPage::Document(co_await std::move(loading));
    };
  } else {
    loader = [path] { return loadDocumentOrDefault(path); };
  }
  pushEditorPage(this, _container,
                 {.title = QString::fromStdString(provider.label),
                  .loader = std::move(loader),
                  .language = Language::yaml,
                  .titleEditable = false,
                  .schema = EditorSchema::provider});
}

// ---- delete ----

void ClashProvidersView::_handleDelete(const ClashProvider& provider) { async::detach(_deleteProvider(provider)); }

QCoro::Task<> ClashProvidersView::_deleteProvider(ClashProvider provider) {
  QPointer<ClashProvidersView> self(this);
  const l10n::AppLocalizations& t = clashProvidersTexts();
  List<models::Profile> users;
  try {
    auto finding = _providersAction->profilesUsingProvider(models::ProviderKind::rule, provider.label);
    users = co_await std::move(finding);
  } catch (...) {
    // Not knowing who uses it, the plain question is asked.
  }
  if (!self) co_return;
  const QString label = QString::fromStdString(provider.label);
  QString message = t.deleteTip(label);
  if (!users.empty()) {
    QStringList names;
    for (const models::Profile& profile : users) names << QString::fromStdString(profile.displayLabel());
    message = t.providerInUse(label, names.join(QStringLiteral(", ")));
  }
  auto asking = dialogs().showConfirm(message, {.title = t.tip(), .confirmText = t.delete_(), .destructive = true},
                                      Dialogs::contextOf(this));
  const std::optional<bool> answer = co_await std::move(asking);
  if (!self || answer != true) co_return;
  _container.read(providers::clashProvidersProvider.notifier())->remove(provider.id);
  try {
    _providersAction->deleteFiles(provider);
  } catch (const std::exception& e) {
    common::commonPrint().log("delete files of " + provider.label + " failed: " + e.what(), common::LogLevel::warning);
  }
}

// ---- imports ----

void ClashProvidersView::_handleImportFromFile() { async::detach(_importFromFile()); }

QCoro::Task<> ClashProvidersView::_importFromFile() {
  QPointer<ClashProvidersView> self(this);
  Picker* picker = _picker;
  auto picking = providersGlobalStateOf(_container).safeRun<std::optional<std::pair<QString, QByteArray>>>(
      [picker, self]() -> QCoro::Task<std::optional<std::pair<QString, QByteArray>>> {
        auto choosing = picker->pickerFile(self.data());
        const std::optional<PickedPath> picked = co_await std::move(choosing);
        if (!picked) co_return std::nullopt;
        auto reading = readPickedFileBytes(picked->path);
        QByteArray bytes = co_await std::move(reading);
        co_return std::pair<QString, QByteArray>(picked->name, std::move(bytes));
      },
      {.silence = true});
  const auto picked = co_await std::move(picking);
  if (!self || !picked || !*picked) co_return;
  const std::string name = _uniqueName(std::string(models::stripExtension((*picked)->first.toStdString())));
  co_await _storeProvider(providers::newClashProvider(name), (*picked)->second);
}

void ClashProvidersView::_handleImportFromUrl() { async::detach(_importFromUrl()); }

QCoro::Task<> ClashProvidersView::_importFromUrl() {
  QPointer<ClashProvidersView> self(this);
  const l10n::AppLocalizations& t = clashProvidersTexts();
  common::TextSet used;
  const auto state = _container.read(providers::clashProvidersProvider);
  if (const auto* providers = state.valueOrNull())
    for (const ClashProvider& provider : *providers)
      if (!provider.url.empty()) used.insert(provider.url);
  auto showing = form::showNamedUrlForm(
      this, {.title = t.importUrl(),
             .labelValidator = [self](const QString& text) -> std::optional<QString> {
               return self ? self->_validateName(text, std::nullopt, true) : std::nullopt;
             },
             .urlValidator = [](const QString& text) { return detail::validateProviderUrl(text); },
             .allowBatch = true,
             .existing = used});
  const std::optional<std::vector<form::NamedUrl>> entries = co_await std::move(showing);
  if (!self || !entries || entries->empty()) co_return;
  if (entries->size() == 1) {
    const form::NamedUrl& entry = entries->front();
    const std::string name = entry.label.empty() ? _uniqueName(providerBaseNameOfUrl(entry.url)) : entry.label;
    co_await _storeProvider(providers::newClashProvider(name, entry.url));
    co_return;
  }
  std::set<std::string> taken = _providerNames();
  std::vector<providers::BatchUpdateItem> items;
  std::shared_ptr<providers::ClashProvidersAction> action = _providersAction;
  for (const form::NamedUrl& entry : *entries) {
    const std::string name = _uniqueName(providerBaseNameOfUrl(entry.url), taken);
    taken.insert(name);
    ClashProvider provider = providers::newClashProvider(name, entry.url);
    items.push_back({.label = name, .load = [action, provider]() -> QCoro::Task<void> {
                       co_await action->putProvider(provider);
                     }});
  }
  co_await providersGlobalStateOf(_container).runBatchUpdate(models::LoadingTag::ruleProviders, std::move(items));
}

}  // namespace korvel::screens
