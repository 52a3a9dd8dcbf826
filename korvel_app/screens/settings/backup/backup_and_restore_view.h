#pragma once

// The backup and restore page: the whole application state saved to a file or a WebDAV server
// and brought back. The page binds and edits the WebDAV account (in the WebDAV form), shows
// whether its server answers, names the remote file, asks before every restore whether the
// settings come back too, and offers the restore strategy. The work is the backup action's;
// the page runs it under the one busy flag of backups and reports how it went.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "brisel_ui/overlays/alert_dialog.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/components/picker.h"
#include "platform/base/subscription.h"
#include "platform/container/container.h"

namespace brisel {
class PageTransitionSwitcher;
}
namespace korvel::common {
class DAVConnectionController;
}
namespace korvel::container {
class WidgetWatcher;
}

namespace korvel::screens {

class ListColumn;
class ListItem;
class ListSectionRow;
class Scaffold;

// "Vornix_backup_<yyyy-MM-dd>.zip", of the local date today.
QString localBackupFileName();

namespace detail {

// Whether the WebDAV server answers: a small activity indicator while a check runs, then a
// dot in the success colour, or in the error colour when it did not answer. Follows the
// controller it is given (which must outlive it) and fades through each change.
class DavConnectionIndicator final : public QWidget {
 public:
  explicit DavConnectionIndicator(common::DAVConnectionController& controller, QWidget* parent = nullptr);
  ~DavConnectionIndicator() override;

  // What it shows: none while a check runs.
  std::optional<bool> shown() const { return _shown; }
  // The view shown now (the activity indicator or the dot).
  QWidget* currentView() const;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _show(std::optional<bool> value);

  brisel::PageTransitionSwitcher* _switcher;
  std::optional<bool> _shown;
  bool _started = false;
  Subscription _listening;
};

}  // namespace detail

// Asks whether a restore brings back the profiles only or all data: "Restore profiles only"
// answers onlyProfiles, "Restore all data" answers all.
class RestoreOptionsDialog final : public brisel::AlertDialog {
 public:
  explicit RestoreOptionsDialog(QWidget* parent = nullptr);
  ListItem* onlyProfilesRow() const { return _onlyProfiles; }
  ListItem* allDataRow() const { return _allData; }

  // Shows the dialog over `context`, in the theme of `asker` (the page) when it is given; none
  // when it is dismissed (a tap outside it, Escape).
  static QCoro::Task<std::optional<models::RestoreOption>> ask(QWidget* context, QWidget* asker = nullptr);

 private:
  ListItem* _onlyProfiles;
  ListItem* _allData;
};

class BackupAndRestore final : public QWidget {
 public:
  // Files are picked through `picker` and saved through `save` (the application's when none).
  explicit BackupAndRestore(container::ProviderContainer& container, Picker* picker = nullptr,
                            ChooseSavePath save = {}, QWidget* parent = nullptr);
  ~BackupAndRestore() override;

  Scaffold* scaffold() const { return _scaffold; }
  // The three sections, top to bottom: remote, local and options.
  ListColumn* column() const { return _column; }
  ListSectionRow* remoteSection() const { return _remote; }
  common::DAVConnectionController& controller() const { return *_controller; }

  // Runs `task` under the busy flag of backups; when it answers true, shows `message` in a
  // dialog titled `title`. A failure shows in the error dialog under the same title instead.
  QCoro::Task<> runWithMessage(QString message, std::function<QCoro::Task<bool>()> task, QString title);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildRemoteSection();
  void _refreshRemote();
  void _openForm();
  void _setFileName(const QString& fileName);
  // A backup handed to `deliver`, and a restore of what `obtain` fetches, each run and reported
  // under the busy flag.
  void _backupWith(std::function<QCoro::Task<bool>(QString archivePath)> deliver);
  QCoro::Task<> _restoreWith(models::RestoreOption option,
                             std::function<QCoro::Task<std::optional<QString>>(QString targetPath)> obtain);
  void _localBackup();
  void _remoteBackup();
  void _localRestore();
  void _remoteRestore();

  container::ProviderContainer& _container;
  Picker* _picker;
  ChooseSavePath _save;
  std::shared_ptr<common::DAVConnectionController> _controller;
  Subscription _davListening;
  ListColumn* _column = nullptr;
  ListSectionRow* _remote = nullptr;
  container::WidgetWatcher* _remoteWatcher = nullptr;
  container::WidgetWatcher* _busyWatcher = nullptr;
  Scaffold* _scaffold = nullptr;
};

}  // namespace korvel::screens
