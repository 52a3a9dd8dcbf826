#include "korvel_app/screens/settings/resources/resource_items.h"

#include <QPointer>
#include <QUrl>
#include <utility>

#include "brisel_ui/status/dashboard_stat.h"
#include "korvel_app/common/traffic_show.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/geo_resource.h"
#include "korvel_app/providers/actions/resources.h"
#include "korvel_app/providers/actions/scripts.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/dialogs.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/enums.h"

namespace korvel::screens {

namespace {

constexpr int kGeoUrlMaxLength = 2048;

const l10n::AppLocalizations& resourceTexts() { return l10n::currentAppLocalizations(); }

QString geoResourceName(models::GeoResource resource) {
  return QString::fromStdString(std::string(records::enumName(resource)));
}

std::optional<QString> geoUrlOf(const models::PatchClashConfig& patch, models::GeoResource resource) {
  for (const auto& [key, url] : patch.geoXUrl)
    if (key == resource) return QString::fromStdString(url);
  return std::nullopt;
}

std::optional<QString> optionalText(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return QString::fromStdString(text);
}

// A record's time; the epoch stands for none.
std::optional<QDateTime> recordTimeOf(const std::optional<DateTime>& time) {
  if (!time || *time == DateTime()) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(time->millisecondsSinceEpoch());
}

QCoro::Task<std::optional<models::FileInfo>> readResourceFile(std::string path) { co_return readFileInfo(path); }

}  // namespace

std::string resourcesDataDirOf(container::ProviderContainer& container) {
  try {
    const auto environment = container.read(providers::actionEnvironmentProvider);
    if (environment && environment->dataDir) return environment->dataDir().toStdString();
  } catch (...) {
    // Without a data directory there are no files to tell of.
  }
  return {};
}

QString resourceSizeText(std::int64_t bytes) {
  return common::trafficShowText(common::toTrafficShow(double(bytes)));
}

// ---- UpdateGeoUrlFormDialog ----

std::optional<QString> UpdateGeoUrlFormDialog::validate(const QString& text) {
  const l10n::AppLocalizations& t = resourceTexts();
  if (text.isEmpty()) return t.emptyTip(QString()).trimmed();
  // Lenient: any URI reference, relative ones too.
  if (!QUrl(text, QUrl::StrictMode).isValid()) return t.urlTip(QString()).trimmed();
  return std::nullopt;
}

brisel::InputDialog::Options UpdateGeoUrlFormDialog::options() const {
  return {.title = title,
          .value = url,
          .resetValue = defaultUrl,
          .validator = &UpdateGeoUrlFormDialog::validate,
          .maxLength = kGeoUrlMaxLength,
          .autofocus = true};
}

QCoro::Task<std::optional<QString>> UpdateGeoUrlFormDialog::show(QWidget* context) const {
  return dialogs().showInputDialog(options(), context, [](brisel::InputDialog* dialog) {
    dialog->field()->input()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
  });
}

namespace detail {

// ---- ResourceRow ----

void ResourceRow::setContent(QWidget* content) {
  content->setParent(this);
  _content = content;
  content->show();
  updateGeometry();
}

QSize ResourceRow::sizeHint() const { return _content ? _content->sizeHint() : QSize(); }
int ResourceRow::heightForWidth(int width) const { return _content ? _content->heightForWidth(width) : 0; }
void ResourceRow::resizeEvent(QResizeEvent*) {
  if (_content) _content->setGeometry(rect());
}

// ---- GeoResourceItem ----

GeoResourceItem::GeoResourceItem(container::ProviderContainer& container, models::GeoResource resource,
                                 FileInfoMapPtr preloaded, QWidget* parent)
    : ResourceRow(parent), _container(container), _resource(resource) {
  const std::string path = models::pathBelow(resourcesDataDirOf(container), providers::geoResourceFileName(resource));
  const std::string key = providers::geoResourceUpdateKey(resource);
  const QPointer<GeoResourceItem> self(this);
  _builder = new FileInfoBuilder(
      container, key, std::move(preloaded), [path] { return readResourceFile(path); },
      [self, key, resource, &container](container::WidgetWatcher& watcher, const std::optional<models::FileInfo>& info,
                                        bool loading) {
        const bool updating = watcher.watch(providers::isUpdatingProvider(key));
        const std::optional<QString> url = geoUrlOf(watcher.watch(providers::patchClashConfigProvider), resource);
        ResourceItemFields fields{.label = geoResourceName(resource),
                                  .link = url,
                                  .chip = info ? std::optional(resourceSizeText(info->size)) : std::nullopt,
                                  .lastUpdate = info ? lastModifiedOf(*info) : std::nullopt,
                                  .loading = loading,
                                  .updating = updating,
                                  .sync = [&container, resource]() -> QCoro::Task<void> {
                                    auto geo = container.read(providers::geoResourceActionProvider.notifier());
                                    auto updating = geo->update(resource, true);
                                    co_await std::move(updating);
                                  }};
        if (url) fields.edit = [self] {
          if (self) async::detach(self->editUrl());
        };
        return fields;
      });
  setContent(_builder);
}

QCoro::Task<> GeoResourceItem::editUrl() {
  const QPointer<GeoResourceItem> self(this);
  const models::GeoResource resource = _resource;
  const QString name = geoResourceName(resource);
  const std::optional<QString> current = geoUrlOf(_container.read(providers::patchClashConfigProvider), resource);
  const UpdateGeoUrlFormDialog dialog{.title = name,
                                      .url = current.value_or(QString()),
                                      .defaultUrl = QString::fromStdString(models::defaultGeoUrl(resource))};
  auto asking = dialog.show(Dialogs::contextOf(this));
  const std::optional<QString> next = co_await std::move(asking);
  if (!self || !next || *next == current) co_return;
  std::optional<QString> refused;
  try {
    self->_container.read(providers::geoResourceActionProvider.notifier())->updateUrl(resource, next->toStdString());
  } catch (const std::exception& failure) {
    refused = QString::fromUtf8(failure.what());
  }
  // Shown over the row's page: the URL dialog's route is still closing and would take it along.
  if (!refused) co_return;
  Dialogs::TextDialogOptions message{.message = *refused, .title = name};
  auto showing = dialogs().showTextDialog(std::move(message), Dialogs::contextOf(self));
  co_await std::move(showing);
}

// ---- IconSetItem ----

IconSetItem::IconSetItem(container::ProviderContainer& container, models::IconSet iconSet, QWidget* parent)
    : ResourceRow(parent), _container(container), _iconSet(std::move(iconSet)) {
  _item = new ResourceItem(container, {}, this);
  setContent(_item);
  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
}

void IconSetItem::setIconSet(models::IconSet iconSet) {
  if (iconSet == _iconSet) return;
  _iconSet = std::move(iconSet);
  _watcher->refreshNow();
}

void IconSetItem::_refresh() {
  const bool updating = _watcher->watch(providers::isUpdatingProvider(providers::iconSetUpdateKey(_iconSet)));
  container::ProviderContainer& container = _container;
  _item->setFields({.label = QString::fromStdString(_iconSet.name),
                    .link = optionalText(_iconSet.url),
                    .chip = brisel::formatCompactCount(std::int64_t(_iconSet.icons.size())),
                    .lastUpdate = recordTimeOf(_iconSet.lastUpdateTime),
                    .updating = updating,
                    .sync = [&container, iconSet = _iconSet]() -> QCoro::Task<void> {
                      auto updating = container.read(providers::resourcesActionProvider.notifier())->updateIconSet(iconSet);
                      co_await std::move(updating);
                    }});
}

// ---- RuleProviderItem ----

RuleProviderItem::RuleProviderItem(container::ProviderContainer& container, models::ClashProvider provider,
                                   FileInfoMapPtr preloaded, QWidget* parent)
    : ResourceRow(parent), _container(container), _provider(std::move(provider)) {
  _builder = new FileInfoBuilder(container, providers::ruleProviderUpdateKey(_provider), std::move(preloaded),
                                 _loader(), _fields());
  setContent(_builder);
}

void RuleProviderItem::setProvider(models::ClashProvider provider) {
  if (provider == _provider) return;
  _provider = std::move(provider);
  _builder->setRecord(_loader(), _fields());
}

FileInfoBuilder::Loader RuleProviderItem::_loader() const {
  return [path = _provider.filePath(resourcesDataDirOf(_container))] { return readResourceFile(path); };
}

FileInfoBuilder::Builder RuleProviderItem::_fields() const {
  return [&container = _container, provider = _provider](container::WidgetWatcher& watcher,
                                                         const std::optional<models::FileInfo>& info, bool loading) {
    return ResourceItemFields{
        .label = QString::fromStdString(provider.label),
        .link = optionalText(provider.url),
        .chip = info ? std::optional(resourceSizeText(info->size)) : std::nullopt,
        .lastUpdate = info ? lastModifiedOf(*info) : std::nullopt,
        .loading = loading,
        .updating = watcher.watch(providers::isUpdatingProvider(providers::ruleProviderUpdateKey(provider))),
        .sync = [&container, provider]() -> QCoro::Task<void> {
          auto updating = container.read(providers::resourcesActionProvider.notifier())->updateRuleProvider(provider);
          co_await std::move(updating);
        }};
  };
}

// ---- ScriptItem ----

ScriptItem::ScriptItem(container::ProviderContainer& container, models::Script script, FileInfoMapPtr preloaded,
                       QWidget* parent)
    : ResourceRow(parent), _container(container), _script(std::move(script)) {
  _builder = new FileInfoBuilder(container, _script.updatingKey(), std::move(preloaded), _loader(), _fields());
  setContent(_builder);
}

void ScriptItem::setScript(models::Script script) {
  if (script == _script) return;
  _script = std::move(script);
  _builder->setRecord(_loader(), _fields());
}

FileInfoBuilder::Loader ScriptItem::_loader() const {
  return [path = _script.filePath(resourcesDataDirOf(_container))] { return readResourceFile(path); };
}

FileInfoBuilder::Builder ScriptItem::_fields() const {
  // The time is the record's, the last download; the file's may be a local edit.
  return [&container = _container, script = _script](container::WidgetWatcher& watcher,
                                                     const std::optional<models::FileInfo>& info, bool) {
    return ResourceItemFields{
        .label = QString::fromStdString(script.label),
        .link = script.url ? optionalText(*script.url) : std::nullopt,
        .chip = info ? std::optional(resourceSizeText(info->size)) : std::nullopt,
        .lastUpdate = recordTimeOf(script.lastUpdateTime),
        .loading = false,
        .updating = watcher.watch(providers::isUpdatingProvider(script.updatingKey())),
        .sync = [&container, script]() -> QCoro::Task<void> {
          auto syncing = container.read(providers::scriptsActionProvider.notifier())->syncScript(script);
          co_await std::move(syncing);
        }};
  };
}

}  // namespace detail

}  // namespace korvel::screens
