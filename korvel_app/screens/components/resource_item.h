#pragma once

// The rows of downloadable resources (rule providers, scripts, icon sets, geo databases): the
// label, how long ago the file was written, a short fact or the busy sign, and a menu to sync,
// edit or copy the link; and the holder that reads a resource's file information when the row
// is first shown without it and again after each update of the resource.

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/overlays/popup_menu_model.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/resources.h"

namespace brisel {
class ContextMenuRegion;
class DecorationListItem;
class FadeBox;
class ScopeWatcher;
class StyledText;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}

namespace korvel::screens {

// ---- the row ----

struct ResourceItemFields {
  QString label;
  // Offered for copying.
  std::optional<QString> link;
  // A short fact at the row's end (the file's size).
  std::optional<QString> chip;
  std::optional<QDateTime> lastUpdate;
  // The file information is still being read.
  bool loading = false;
  // The resource is being synchronised now.
  bool updating = false;
  std::function<QCoro::Task<void>()> sync;
  // The tap and the "Edit" entry; none for neither.
  std::function<void()> edit;
};

// The title on one line; under it "Unknown" when no time is known once the information
// is read, else how long ago the file was written (empty while it is read); at the end the busy
// sign while updating, else the chip, cross-fading (at once without animations). Its menu:
// "Sync" while not updating, run through the guarded runner with the label as title and a
// failure shown in a dialog; "Edit" with an edit action; "Copy link" with a link.
class ResourceItem final : public QWidget {
 public:
  ResourceItem(container::ProviderContainer& container, ResourceItemFields fields, QWidget* parent = nullptr);
  ~ResourceItem() override;

  // The row rebuilt with new fields: the parts that changed follow.
  void setFields(ResourceItemFields fields);
  const ResourceItemFields& fields() const { return _fields; }
  std::vector<brisel::PopupMenuItem> menuEntries();
  QCoro::Task<> runSync();

  brisel::DecorationListItem* decoration() const { return _decoration; }
  brisel::ContextMenuRegion* region() const { return _region; }
  brisel::FadeBox* trailing() const { return _trailing; }
  // What the subtitle reads now.
  QString subtitleText() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class Trailing { none, chip, updating };
  void refreshSubtitle();
  void refreshTrailing();

  container::ProviderContainer& _container;
  ResourceItemFields _fields;
  brisel::ContextMenuRegion* _region;
  brisel::DecorationListItem* _decoration;
  brisel::StyledText* _title;
  brisel::FadeBox* _trailing;
  std::optional<Trailing> _shownTrailing;
  std::optional<QString> _shownChip;
  QWidget* _subtitle = nullptr;
  brisel::ScopeWatcher* _watcher;
};

// ---- file information ----

// The size and last modification of the regular file at `path` (links followed), or none when
// there is none. A modification in 1970 or earlier is kept as no time (DateTime()).
std::optional<models::FileInfo> readFileInfo(const std::string& path);
// The file's modification as a time; none when it is absent.
std::optional<QDateTime> lastModifiedOf(const models::FileInfo& info);
// The last modification of a rule provider's file below `dataDir`; none without the file.
std::optional<QDateTime> ruleProviderFileTime(const std::string& dataDir, const models::ClashProvider& provider);
// The same read for the rule provider rows: none without a provider or without its file.
QCoro::Task<std::optional<QDateTime>> fileModifiedTimeOf(std::string dataDir,
                                                               std::optional<models::ClashProvider> provider);

// The file information a page read for its rows before showing them, by resource key. A key
// mapped to none: the file was looked for and is not there; a missing key: nobody looked.
using FileInfoMap = std::map<std::string, std::optional<models::FileInfo>>;
using FileInfoMapPtr = std::shared_ptr<const FileInfoMap>;

// The row of a resource whose file information it reads itself. It reads when it is made
// unless the page's map already holds the key (even as none), and again after every end of
// an update of the resource (its key leaving the updating set). Until a read has ended the
// map's entry stands; a newer read replaces a pending one, and what is known stays shown while
// it runs. The builder gives the row's fields for the information now and whether it is still
// being read; it may watch what else the row follows, and runs again when that changes.
class FileInfoBuilder final : public QWidget {
 public:
  using Loader = std::function<QCoro::Task<std::optional<models::FileInfo>>()>;
  using Builder = std::function<ResourceItemFields(container::WidgetWatcher& watcher,
                                                   const std::optional<models::FileInfo>& info, bool loading)>;

  FileInfoBuilder(container::ProviderContainer& container, std::string key, FileInfoMapPtr preloaded, Loader loader,
                  Builder builder, QWidget* parent = nullptr);
  ~FileInfoBuilder() override;

  // Another record of the same resource: its loader and builder. Nothing is read again.
  void setRecord(Loader loader, Builder builder);

  const std::string& key() const { return _key; }
  ResourceItem* item() const { return _item; }
  // The information shown now, whether a read is pending and how many were started.
  std::optional<models::FileInfo> info() const;
  bool isLoading() const;
  int loads() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Load;
  void startLoad();
  void rebuild();

  container::ProviderContainer& _container;
  std::string _key;
  FileInfoMapPtr _preloaded;
  Loader _loader;
  Builder _builder;
  std::shared_ptr<Load> _load;
  std::optional<bool> _wasUpdating;
  bool _building = false;
  ResourceItem* _item = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
};

}  // namespace korvel::screens
