// The resources page over files in the fixture's data directory: the four geo databases with
// their sizes and ages, a large icon set, a rule provider being updated and a remote script
// (a local one is not listed); the page still loading its lists; automatic updates on with
// their interval; and the page's two dialogs, the geo URL and the interval refused at 0.
// File times are set relative to now, so the ages read the same on any day.

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <chrono>
#include <string>
#include <vector>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/geo_resource.h"
#include "korvel_app/providers/actions/resources.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/resources/resource_items.h"
#include "korvel_app/screens/settings/resources/resources_view.h"
#include "platform/async/detach.h"
#include "platform/async/stream.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

using namespace std::chrono_literals;

// A file of `size` bytes (sparse) written `ago` before now.
void writeEntryResourceFile(const QString& path, qint64 size, std::chrono::minutes ago) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.resize(size);
  file.setFileTime(QDateTime::currentDateTime().addSecs(-std::chrono::seconds(ago).count()),
                   QFileDevice::FileModificationTime);
}

const models::ClashProvider& entryResourceProvider() {
  static const models::ClashProvider provider{.id = 301, .label = "Ad blocking", .url = "https://rules.example.com/ads.yaml",
                                              .behavior = models::RuleProviderBehavior::domain,
                                              .format = models::RuleProviderFormat::yaml, .order = 0};
  return provider;
}

}  // namespace

bool isResourcesPage(EntryPage page) {
  return page == EntryPage::resources || page == EntryPage::resourcesLoading || page == EntryPage::resourcesAutoUpdate ||
         page == EntryPage::geoUrlDialog || page == EntryPage::updateIntervalDialog;
}

std::vector<container::Override> resourcesOverrides(EntryPage page) {
  if (page != EntryPage::resourcesLoading) return {};
  // A list that never arrives: the page stays loading.
  return {providers::mitmModulesProvider.overrideWithBuild([](container::Ref, providers::MitmModules&) {
    return async::Stream<List<models::MitmModule>>(
        [](async::Stream<List<models::MitmModule>>::Handlers) { return Subscription(); });
  })};
}

void seedResources(ScreensFixture& fixture, EntryPage page) {
  if (!isResourcesPage(page) || page == EntryPage::resourcesLoading) return;
  container::ProviderContainer& container = fixture.container();
  const std::string dataDir = container.read(providers::actionEnvironmentProvider)->dataDir().toStdString();
  const auto geoFile = [&](models::GeoResource resource) {
    return QString::fromStdString(models::pathBelow(dataDir, providers::geoResourceFileName(resource)));
  };
  writeEntryResourceFile(geoFile(models::GeoResource::MMDB), 6'081'331, 3h);
  writeEntryResourceFile(geoFile(models::GeoResource::ASN), 10'690'560, 2 * 24h);
  writeEntryResourceFile(geoFile(models::GeoResource::GEOIP), 1'100'800, 40min);
  // GEOSITE was never downloaded: no size, "Unknown".

  std::vector<models::IconSetIcon> icons;
  for (int i = 0; i < 1500; ++i)
    icons.push_back({.name = "icon_" + std::to_string(i) + ".png", .url = "https://icons.example/" + std::to_string(i)});
  const models::IconSet iconSet{.id = 201, .name = "Country and service icons", .url = "https://icons.example/all.json",
                                .icons = List<models::IconSetIcon>(std::move(icons)),
                                .lastUpdateTime = DateTime::now().add(-std::chrono::hours(26)), .order = 0};
  const models::Script remote{.id = 401, .label = "Rename nodes",
                              .lastUpdateTime = DateTime::now().add(-std::chrono::hours(5)),
                              .url = std::string("https://scripts.example.com/rename.js"), .order = 0};
  const models::Script local{.id = 402, .label = "My local tweaks", .lastUpdateTime = DateTime::now(), .order = 1};
  database::Database& db = fixture.database();
  korvel::testing::runUntilComplete(db.batch([&](database::Batch& batch) {
    batch.insertOnConflictUpdate(db.iconSets(), database::toCompanion(iconSet));
    batch.insertOnConflictUpdate(db.clashProviders(), database::toCompanion(entryResourceProvider()));
    batch.insertOnConflictUpdate(db.scripts(), database::toCompanion(remote));
    batch.insertOnConflictUpdate(db.scripts(), database::toCompanion(local));
  }));
  writeEntryResourceFile(QString::fromStdString(entryResourceProvider().filePath(dataDir)), 52'300, 90min);
  writeEntryResourceFile(QString::fromStdString(remote.filePath(dataDir)), 2'400, 5h);

  if (page == EntryPage::resources) {
    container.read(providers::updatingKeysProvider.notifier())->begin(providers::ruleProviderUpdateKey(entryResourceProvider()));
  }
  container.read(providers::patchClashConfigProvider.notifier())->updateState([page](models::PatchClashConfig patch) {
    patch.geoAutoUpdate = page == EntryPage::resourcesAutoUpdate;
    patch.geoUpdateInterval = 48;
    // A mirror of its own: the URL dialog offers "Reset".
    patch.geoXUrl = Map<models::GeoResource, std::string>(std::vector<std::pair<models::GeoResource, std::string>>{
        {models::GeoResource::MMDB, "https://mirror.example.com/geo/geoip.metadb"},
        {models::GeoResource::ASN, models::defaultGeoUrl(models::GeoResource::ASN)},
        {models::GeoResource::GEOIP, models::defaultGeoUrl(models::GeoResource::GEOIP)},
        {models::GeoResource::GEOSITE, models::defaultGeoUrl(models::GeoResource::GEOSITE)}});
    return patch;
  });
}

QWidget* makeResourcesEntryPage(container::ProviderContainer& container) { return new ResourcesView(container); }

void openResourcesOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page == EntryPage::geoUrlDialog) {
    detail::GeoResourceItem* row = nullptr;
    korvel::testing::processEventsUntil(
        [&] {
          for (auto* item : brisel::childrenOfType<detail::GeoResourceItem>(&root))
            if (item->resource() == models::GeoResource::MMDB) row = item;
          return row != nullptr;
        },
        std::chrono::seconds(3));
    if (row) async::detach(row->editUrl());
    return;
  }
  if (page != EntryPage::updateIntervalDialog) return;
  async::detach(showResourceUpdateIntervalDialog(48, root.home()));
  // Typed once the dialog has come in and taken the focus.
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
  for (brisel::InputDialog* dialog : brisel::childrenOfType<brisel::InputDialog>(&root)) {
    if (!dialog->isVisible()) continue;
    QLineEdit* editor = dialog->field()->editor();
    editor->selectAll();
    editor->insert(QStringLiteral("0"));
  }
}

}  // namespace korvel::screens::entry
