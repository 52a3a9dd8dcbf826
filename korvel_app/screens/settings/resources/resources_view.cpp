#include "korvel_app/screens/settings/resources/resources_view.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/common/print.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/geo_resource.h"
#include "korvel_app/providers/actions/resources.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/settings/resources/resource_items.h"
#include "platform/async/background.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/enums.h"

namespace korvel::screens {

namespace {

struct ResourcesStyle {
  int intervalMaxLength = 6;
};
constexpr ResourcesStyle kResources;

const l10n::AppLocalizations& resourcesTexts() { return l10n::currentAppLocalizations(); }

template <class T, class P>
List<T> resourcesListOf(container::ProviderContainer& container, const P& provider) {
  const auto value = container.read(provider);
  return value.valueOrNull() ? *value.valueOrNull() : List<T>();
}

template <class T, class Keep>
List<T> resourcesKept(const List<T>& items, Keep keep) {
  std::vector<T> kept;
  for (const T& item : items)
    if (keep(item)) kept.push_back(item);
  return List<T>(std::move(kept));
}

// The rows of one kind: made for the item, and later given the item as it is now.
template <class Row, class T, class Make>
SliverRow resourceSliverRow(std::string key, T item, Make make, void (Row::*set)(T)) {
  return {.key = QString::fromStdString(key),
          .make = [make, item] { return static_cast<QWidget*>(make(item)); },
          .update = [set, item](QWidget* widget) {
            auto* row = dynamic_cast<Row*>(widget);
            if (!row) return false;
            (row->*set)(item);
            return true;
          }};
}

bool resourcesKeepAsIs(QWidget*) { return true; }

// The loading sign at its own size in the middle of the page.
class ResourcesLoadingView final : public QWidget {
 public:
  ResourcesLoadingView() : _sign(new brisel::ActivityIndicator({}, this)) {}

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize side = _sign->sizeHint();
    _sign->setGeometry(QRect(QPoint((width() - side.width()) / 2, (height() - side.height()) / 2), side));
  }

 private:
  brisel::ActivityIndicator* _sign;
};

}  // namespace

ResourcesSnapshot resourcesSnapshotOf(container::ProviderContainer& container) {
  return {.iconSets = resourcesKept(resourcesListOf<models::IconSet>(container, providers::iconSetsProvider),
                                    [](const models::IconSet& set) { return !set.url.empty(); }),
          // Traffic inspection is switched off in this build: no modules are listed or updated.
          .modules = {},
          .ruleProviders =
              resourcesKept(resourcesListOf<models::ClashProvider>(container, providers::clashProvidersProvider),
                            [](const models::ClashProvider& provider) { return !provider.url.empty(); }),
          .scripts = resourcesKept(resourcesListOf<models::Script>(container, providers::scriptsProvider),
                                   [](const models::Script& script) { return script.url.has_value(); })};
}

std::vector<std::string> resourcesPageKeys(const std::optional<ResourcesSnapshot>& snapshot) {
  std::vector<std::string> keys;
  for (models::GeoResource resource : records::enumValues<models::GeoResource>())
    keys.push_back(providers::geoResourceUpdateKey(resource));
  if (!snapshot) return keys;
  for (const auto& set : snapshot->iconSets) keys.push_back(providers::iconSetUpdateKey(set));
  for (const auto& provider : snapshot->ruleProviders) keys.push_back(providers::ruleProviderUpdateKey(provider));
  for (const auto& script : snapshot->scripts) keys.push_back(script.updatingKey());
  for (const auto& module : snapshot->modules) keys.push_back(providers::mitmModuleUpdateKey(module));
  return keys;
}

QCoro::Task<FileInfoMap> readResourceFileInfos(std::string dataDir, ResourcesSnapshot snapshot) {
  std::vector<std::string> keys;
  std::vector<std::string> paths;
  for (models::GeoResource resource : records::enumValues<models::GeoResource>()) {
    keys.push_back(providers::geoResourceUpdateKey(resource));
    paths.push_back(models::pathBelow(dataDir, providers::geoResourceFileName(resource)));
  }
  for (const auto& provider : snapshot.ruleProviders) {
    keys.push_back(providers::ruleProviderUpdateKey(provider));
    paths.push_back(provider.filePath(dataDir));
  }
  for (const auto& script : snapshot.scripts) {
    keys.push_back(script.updatingKey());
    paths.push_back(script.filePath(dataDir));
  }
  auto reading = async::runInBackground(
      [](std::vector<std::string> files) {
        std::vector<std::optional<models::FileInfo>> infos;
        infos.reserve(files.size());
        for (const std::string& file : files) infos.push_back(readFileInfo(file));
        return infos;
      },
      std::move(paths));
  const std::vector<std::optional<models::FileInfo>> infos = co_await std::move(reading);
  FileInfoMap map;
  for (std::size_t i = 0; i < keys.size() && i < infos.size(); ++i) map[keys[i]] = infos[i];
  co_return map;
}

std::vector<SliverEntry> sliverSectionOf(std::vector<SliverRow> rows, std::optional<QString> title,
                                         std::optional<QString> footer) {
  std::vector<SliverEntry> entries;
  if (rows.empty()) return entries;
  const QString section = rows.front().key;
  if (title) {
    entries.push_back({.key = QStringLiteral("header:") + section + QLatin1Char(':') + *title,
                       .make = [text = *title]() -> QWidget* { return new brisel::ListHeader(text); },
                       .update = &resourcesKeepAsIs});
  } else {
    entries.push_back({.key = QStringLiteral("gap:") + section,
                       .make = []() -> QWidget* { return new ListSectionGap; },
                       .update = &resourcesKeepAsIs});
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    entries.push_back({.key = rows[i].key,
                       .make = std::move(rows[i].make),
                       .update = std::move(rows[i].update),
                       .position = brisel::itemPositionOf(i, rows.size())});
  }
  if (footer) {
    entries.push_back({.key = QStringLiteral("footer:") + section + QLatin1Char(':') + *footer,
                       .make = [text = *footer]() -> QWidget* { return new ListFooter(text); },
                       .update = &resourcesKeepAsIs});
  }
  return entries;
}

// ---- SliverList ----

namespace detail {

// One entry of the list, below the scope that tells a row its place in its group.
class SliverList::Host final : public QWidget {
 public:
  Host(std::function<void()> grew, QWidget* parent)
      : QWidget(parent), _grew(std::move(grew)),
        _position(new brisel::ItemPositionProvider(this, brisel::ItemPosition::startAndEnd)) {}

  void bind(const SliverEntry& entry) {
    if (entry.position) _position->setValue(*entry.position);
    if (_child && _key == entry.key && entry.update && entry.update(_child)) return;
    delete _child;
    _key = entry.key;
    _child = entry.make ? entry.make() : nullptr;
    if (_child) {
      _child->setParent(this);
      _child->setGeometry(rect());
      _child->show();
    }
    updateGeometry();
  }
  const QString& key() const { return _key; }
  QWidget* child() const { return _child; }

  QSize sizeHint() const override { return {0, heightForWidth(width())}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    if (!_child) return 0;
    return _child->hasHeightForWidth() ? _child->heightForWidth(width) : _child->sizeHint().height();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_child) _child->setGeometry(rect());
  }
  bool event(QEvent* event) override {
    // The entry changed its height: the list measures again.
    if (event->type() == QEvent::LayoutRequest && _grew) _grew();
    return QWidget::event(event);
  }

 private:
  std::function<void()> _grew;
  brisel::ItemPositionProvider* _position;
  QString _key;
  QPointer<QWidget> _child;
};

SliverList::SliverList(QWidget* parent)
    : BriselListView(parent), _entries(std::make_shared<std::vector<SliverEntry>>()) {
  setRowFactory([this](QWidget* parent) -> QWidget* { return new Host([this] { scheduleRemeasure(); }, parent); });
  setRowBinder([entries = _entries](QWidget* row, std::size_t index) {
    if (index < entries->size()) static_cast<Host*>(row)->bind((*entries)[index]);
  });
  setItemKeys(
      [entries = _entries](std::size_t index) -> ItemKey {
        return index < entries->size() ? QVariant((*entries)[index].key) : QVariant();
      },
      [entries = _entries](const ItemKey& key) -> std::optional<std::size_t> {
        const QString wanted = key.toString();
        for (std::size_t i = 0; i < entries->size(); ++i)
          if ((*entries)[i].key == wanted) return i;
        return std::nullopt;
      });
  _insets = new brisel::ScopeWatcher(this, [this] {
    const QMarginsF sides = sheetPaddingOf(*_insets);
    setPadding(QMarginsF(sides.left(), topInsetInsidePaddingOf(*_insets), sides.right(),
                         bottomInsetOf(*_insets) + sides.bottom()));
  });
  _insets->refreshNow();
}

SliverList::~SliverList() = default;

void SliverList::setEntries(std::vector<SliverEntry> entries) {
  *_entries = std::move(entries);
  setItemCount(_entries->size());
  itemsChanged();
}

QWidget* SliverList::widgetOf(const QString& key) const {
  // Host has no meta-object of its own: findChildren would hand back any widget.
  for (Host* host : brisel::childrenOfType<Host>(this))
    if (host->isVisible() && host->key() == key) return host->child();
  return nullptr;
}

void SliverList::scheduleRemeasure() {
  if (_remeasureScheduled) return;
  _remeasureScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _remeasureScheduled = false;
    remeasure();
  });
}

}  // namespace detail

// ---- the interval dialog ----

std::optional<QString> validateResourceUpdateInterval(const QString& text) {
  const l10n::AppLocalizations& t = resourcesTexts();
  const QString label = t.resourceUpdateInterval();
  if (text.isEmpty()) return t.emptyTip(label);
  bool number = false;
  const qlonglong value = text.toLongLong(&number);
  if (!number) return t.numberTip(label);
  if (value <= 0) return t.resourceUpdateIntervalTip();
  return std::nullopt;
}

QCoro::Task<std::optional<std::int64_t>> showResourceUpdateIntervalDialog(std::int64_t current, QWidget* context) {
  const l10n::AppLocalizations& t = resourcesTexts();
  auto asking = dialogs().showInputDialog(
      {.title = t.resourceUpdateInterval(),
       .value = QString::number(current),
       .suffixText = t.hours(),
       .validator = &validateResourceUpdateInterval,
       .maxLength = kResources.intervalMaxLength,
       .autofocus = true},
      context, [](brisel::InputDialog* dialog) {
        // One line, so that the line editor's check keeps out everything but digits.
        dialog->field()->setMaxLines(1);
        QLineEdit* editor = dialog->field()->editor();
        editor->setInputMethodHints(Qt::ImhDigitsOnly);
        editor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), editor));
      });
  const std::optional<QString> text = co_await std::move(asking);
  bool number = false;
  const qlonglong value = text.value_or(QString()).toLongLong(&number);
  if (!number || value <= 0) co_return std::nullopt;
  co_return std::int64_t(value);
}

// ---- ResourcesView ----

ResourcesView::ResourcesView(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  const l10n::AppLocalizations& t = resourcesTexts();
  _list = new detail::SliverList;
  _switcher = new brisel::NullStatusSwitcher(
      {.loading = true, .loadingView = new ResourcesLoadingView, .content = _list});
  _scaffold = new Scaffold(_switcher, ScaffoldOptions{.title = t.resources()}, this);
  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
  async::detach(_load());
}

ResourcesView::~ResourcesView() = default;

void ResourcesView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

QCoro::Task<> ResourcesView::_load() {
  const QPointer<ResourcesView> self(this);
  container::ProviderContainer& container = _container;
  try {
    auto iconSets = container.read(providers::iconSetsProvider.future());
    auto ruleProviders = container.read(providers::clashProvidersProvider.future());
    auto scripts = container.read(providers::scriptsProvider.future());
    auto modules = container.read(providers::mitmModulesProvider.future());
    co_await std::move(iconSets);
    co_await std::move(ruleProviders);
    co_await std::move(scripts);
    co_await std::move(modules);
  } catch (...) {
    // The page shows what the lists hold.
  }
  if (!self) co_return;
  FileInfoMap infos;
  try {
    auto reading = readResourceFileInfos(resourcesDataDirOf(container), resourcesSnapshotOf(container));
    infos = co_await std::move(reading);
  } catch (...) {
    // Each row then reads its own.
    infos.clear();
  }
  if (!self) co_return;
  self->_snapshot = resourcesSnapshotOf(container);
  self->_fileInfos = std::make_shared<const FileInfoMap>(std::move(infos));
  self->_watcher->refreshNow();
}

void ResourcesView::_refresh() {
  _watcher->watch(providers::iconSetsProvider);
  _watcher->watch(providers::clashProvidersProvider);
  _watcher->watch(providers::scriptsProvider);
  _watcher->watch(providers::mitmModulesProvider);
  const models::PatchClashConfig patch = _watcher->watch(providers::patchClashConfigProvider);
  const Set<std::string> updating = _watcher->watch(providers::updatingKeysProvider);
  // The file information is not read again: rows new to the page read their own.
  if (_snapshot) _snapshot = resourcesSnapshotOf(_container);

  const std::vector<std::string> keys = resourcesPageKeys(_snapshot);
  const bool canUpdate =
      std::none_of(keys.begin(), keys.end(), [&](const std::string& key) { return updating.contains(key); });
  if (canUpdate != _canUpdateAll || _scaffold->options().actions.empty()) {
    _canUpdateAll = canUpdate;
    ScaffoldOptions options = _scaffold->options();
    const QPointer<ResourcesView> self(this);
    options.actions = {brisel::IconButtonData{
        .glyph = glyphs::refresh(),
        .onPressed = canUpdate ? std::make_shared<const std::function<void()>>([self] {
          if (self) async::detach(self->_updateAll());
        })
                               : nullptr,
        .tooltip = resourcesTexts().update()}};
    _scaffold->setOptions(std::move(options));
  }

  _switcher->setLoading(!_snapshot);
  if (_snapshot) _list->setEntries(_entriesOf(*_snapshot, patch.geoAutoUpdate, patch.geoUpdateInterval));
}

std::vector<SliverEntry> ResourcesView::_entriesOf(const ResourcesSnapshot& snapshot, bool autoUpdate,
                                                   std::int64_t interval) {
  const l10n::AppLocalizations& t = resourcesTexts();
  container::ProviderContainer& container = _container;
  const FileInfoMapPtr infos = _fileInfos;
  const QPointer<ResourcesView> self(this);
  std::vector<SliverEntry> entries;

  // The switch and, while it is on, the interval. Made again when either changes.
  entries.push_back(
      {.key = QStringLiteral("auto-update:%1:%2").arg(autoUpdate).arg(interval),
       .make = [self, autoUpdate, interval]() -> QWidget* {
         const l10n::AppLocalizations& texts = resourcesTexts();
         std::vector<QWidget*> rows{ListItem::toggle(texts.autoUpdate(), autoUpdate, [self](bool value) {
           if (self) self->_updateAutoUpdate(value);
         })};
         if (autoUpdate) {
           rows.push_back(new ListItem(texts.resourceUpdateInterval(),
                                       {.subtitle = QString::number(interval) + QLatin1Char(' ') + texts.hours(),
                                        .onTap = [self] {
                                          if (self) async::detach(self->_updateInterval());
                                        }}));
         }
         return buildListSection(std::move(rows));
       },
       .update = &resourcesKeepAsIs});

  entries.push_back({.key = QStringLiteral("geo"),
                     .make = [&container, infos]() -> QWidget* {
                       std::vector<QWidget*> rows;
                       for (models::GeoResource resource : records::enumValues<models::GeoResource>())
                         rows.push_back(new detail::GeoResourceItem(container, resource, infos));
                       return buildListSection(std::move(rows), {.title = resourcesTexts().geoResources()});
                     },
                     .update = &resourcesKeepAsIs});

  const auto append = [&entries](std::vector<SliverEntry> section) {
    for (SliverEntry& entry : section) entries.push_back(std::move(entry));
  };
  append(sliverSection(
      snapshot.iconSets,
      [&container](const models::IconSet& set) {
        return resourceSliverRow<detail::IconSetItem>(
            providers::iconSetUpdateKey(set), set,
            [&container](const models::IconSet& item) { return new detail::IconSetItem(container, item); },
            &detail::IconSetItem::setIconSet);
      },
      t.iconSets()));
  append(sliverSection(
      snapshot.ruleProviders,
      [&container, infos](const models::ClashProvider& provider) {
        return resourceSliverRow<detail::RuleProviderItem>(
            providers::ruleProviderUpdateKey(provider), provider,
            [&container, infos](const models::ClashProvider& item) {
              return new detail::RuleProviderItem(container, item, infos);
            },
            &detail::RuleProviderItem::setProvider);
      },
      t.ruleProviders()));
  append(sliverSection(
      snapshot.scripts,
      [&container, infos](const models::Script& script) {
        return resourceSliverRow<detail::ScriptItem>(
            script.updatingKey(), script,
            [&container, infos](const models::Script& item) { return new detail::ScriptItem(container, item, infos); },
            &detail::ScriptItem::setScript);
      },
      t.script()));
  return entries;
}

QCoro::Task<> ResourcesView::_updateAll() {
  auto action = _container.read(providers::resourcesActionProvider.notifier());
  List<models::UpdatingMessage> failures;
  try {
    auto updating = action->updateAll();
    failures = co_await std::move(updating);
  } catch (...) {
    common::commonPrint().log("update resources: " + describeError(std::current_exception()),
                              common::LogLevel::warning);
  }
  dialogs().showUpdateFailures(failures.toVector());
}

void ResourcesView::_updateAutoUpdate(bool value) {
  _container.read(providers::patchClashConfigProvider.notifier())
      ->updateState([value](models::PatchClashConfig patch) {
        patch.geoAutoUpdate = value;
        return patch;
      });
}

QCoro::Task<> ResourcesView::_updateInterval() {
  const QPointer<ResourcesView> self(this);
  const std::int64_t current = _container.read(providers::patchClashConfigProvider).geoUpdateInterval;
  auto asking = showResourceUpdateIntervalDialog(current, Dialogs::contextOf(this));
  const std::optional<std::int64_t> interval = co_await std::move(asking);
  if (!self || !interval) co_return;
  self->_container.read(providers::patchClashConfigProvider.notifier())
      ->updateState([hours = *interval](models::PatchClashConfig patch) {
        patch.geoUpdateInterval = hours;
        return patch;
      });
}

}  // namespace korvel::screens
