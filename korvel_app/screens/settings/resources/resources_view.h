#pragma once

// The resources page: the downloadable files the core and the profiles rely on (the four geo
// databases, and the icon sets, rule providers and scripts that come from a URL), each with its
// size or count and how long ago it was updated; updating one or all of them, and the switch
// and interval of the automatic update.

#include <QString>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/lists/brisel_list.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/screens/components/resource_item.h"
#include "platform/records/collections.h"

namespace brisel {
class NullStatusSwitcher;
class ScopeWatcher;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {

class Scaffold;

// The remote items of the database lists, in their order: icon sets and rule providers with a
// URL, scripts that have one. Traffic-inspection modules are off in this build: always empty.
struct ResourcesSnapshot {
  List<models::IconSet> iconSets;
  List<models::MitmModule> modules;
  List<models::ClashProvider> ruleProviders;
  List<models::Script> scripts;
  friend bool operator==(const ResourcesSnapshot&, const ResourcesSnapshot&) = default;
};
// From the lists as they are now; a list not loaded yet counts as empty.
ResourcesSnapshot resourcesSnapshotOf(container::ProviderContainer& container);
// The updating keys of the page: the four geo databases, then every item of the snapshot.
std::vector<std::string> resourcesPageKeys(const std::optional<ResourcesSnapshot>& snapshot);

// The file information of the geo databases and of the snapshot's rule providers and scripts
// below `dataDir`, by resource key, read on one background worker: none for a path that is no
// regular file. Icon sets have no entry.
QCoro::Task<FileInfoMap> readResourceFileInfos(std::string dataDir, ResourcesSnapshot snapshot);

// ---- sections of a lazily built list ----

// One row of a section: its identity, how it is made, and how a row its key made before is
// brought up to date (false: made again).
struct SliverRow {
  QString key;
  std::function<QWidget*()> make;
  std::function<bool(QWidget*)> update;
};
// One entry of the list: a row in its place in its group, or a block of its own (no place).
struct SliverEntry {
  QString key;
  std::function<QWidget*()> make;
  std::function<bool(QWidget*)> update;
  std::optional<brisel::ItemPosition> position;
};

// Nothing for no rows; else the header with the title (a gap without one), the rows in their
// places, and the footer when given.
std::vector<SliverEntry> sliverSectionOf(std::vector<SliverRow> rows, std::optional<QString> title = std::nullopt,
                                         std::optional<QString> footer = std::nullopt);
template <class T, class ItemBuilder>
std::vector<SliverEntry> sliverSection(const List<T>& items, ItemBuilder itemBuilder,
                                       std::optional<QString> title = std::nullopt,
                                       std::optional<QString> footer = std::nullopt) {
  std::vector<SliverRow> rows;
  for (const T& item : items) rows.push_back(itemBuilder(item));
  return sliverSectionOf(std::move(rows), std::move(title), std::move(footer));
}

namespace detail {

// The list of entries: each made when it comes into view, kept by its key while the entries
// change, so that a row keeps its state when its item moves or changes.
class SliverList final : public brisel::BriselListView {
 public:
  explicit SliverList(QWidget* parent = nullptr);
  ~SliverList() override;
  void setEntries(std::vector<SliverEntry> entries);
  const std::vector<SliverEntry>& entries() const { return *_entries; }
  // The widget made for the entry of `key`, when it is live.
  QWidget* widgetOf(const QString& key) const;

 private:
  class Host;
  void scheduleRemeasure();

  std::shared_ptr<std::vector<SliverEntry>> _entries;
  bool _remeasureScheduled = false;
  brisel::ScopeWatcher* _insets;
};

}  // namespace detail

// The interval dialog's check: empty, not a number, or not above 0 is refused.
std::optional<QString> validateResourceUpdateInterval(const QString& text);
// Asks for the automatic update's interval in hours (digits only, six at most); the interval
// entered, or none when cancelled.
QCoro::Task<std::optional<std::int64_t>> showResourceUpdateIntervalDialog(std::int64_t current,
                                                                          QWidget* context = nullptr);

class ResourcesView : public QWidget {
 public:
  explicit ResourcesView(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~ResourcesView() override;

  Scaffold* scaffold() const { return _scaffold; }
  brisel::NullStatusSwitcher* switcher() const { return _switcher; }
  detail::SliverList* list() const { return _list; }
  const std::optional<ResourcesSnapshot>& snapshot() const { return _snapshot; }
  const FileInfoMapPtr& fileInfos() const { return _fileInfos; }
  // Whether the title bar's "Update" can run: no key of the page is updating.
  bool canUpdateAll() const { return _canUpdateAll; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> _load();
  void _refresh();
  std::vector<SliverEntry> _entriesOf(const ResourcesSnapshot& snapshot, bool autoUpdate, std::int64_t interval);
  QCoro::Task<> _updateAll();
  void _updateAutoUpdate(bool value);
  QCoro::Task<> _updateInterval();

  container::ProviderContainer& _container;
  std::optional<ResourcesSnapshot> _snapshot;
  FileInfoMapPtr _fileInfos = std::make_shared<const FileInfoMap>();
  bool _canUpdateAll = true;
  Scaffold* _scaffold = nullptr;
  brisel::NullStatusSwitcher* _switcher = nullptr;
  detail::SliverList* _list = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
};

}  // namespace korvel::screens
