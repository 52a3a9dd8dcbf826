#pragma once

// The edit page of a file or URL profile: its name, subscription URL, age secret key and
// automatic updating, and its document, which can be replaced by an uploaded file or edited in
// the editor page. A new document is checked by the core before it replaces the stored one; a
// changed URL or key downloads the subscription again.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "brisel_ui/overlays/sheet_scopes.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/screens/components/list_item.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
}
namespace korvel::providers {
class SetupAction;
}
namespace brisel {
class ContextMenuRegion;
class FadeBox;
class PopGuard;
class ScopeWatcher;
class Switch;
}  // namespace brisel

namespace korvel::screens {

class Picker;
class ListItem;
class ListSection;
class EditorContent;
namespace form {
class FormPage;
class FormRow;
class FormRowTextField;
class FormRowSecretTextField;
}  // namespace form

// The fields the form checks.
enum class ProfileField { label, url, autoUpdateInterval };

struct ProfileFormValues {
  models::ProfileType type = models::ProfileType::file;
  QString label;
  QString url;
  bool autoUpdate = false;
  QString interval;
};

struct ProfileFormFailure {
  ProfileField field;
  QString message;
  friend bool operator==(const ProfileFormFailure&, const ProfileFormFailure&) = default;
};

// The first failing check of the form, or none. A name is checked as typed; URL and interval
// only for URL profiles, the interval only with automatic updating on.
std::optional<ProfileFormFailure> validateProfileForm(const ProfileFormValues& values);

// The interval text as whole minutes when it is a positive integer ("000015" is 15).
std::optional<std::int64_t> parseIntervalMinutes(const QString& text);

// Lets the core check `bytes` as a configuration document, through a temporary file that is
// removed again whatever the outcome: the core's message, or none when the document is good.
// A failure of the call itself passes on.
QCoro::Task<std::optional<std::string>> validateConfigBytes(container::ProviderContainer& container, QByteArray bytes);

class EditProfileView : public QWidget {
 public:
  // `close` ends the page (openItemPage); `picker` picks uploads (the process's when null).
  EditProfileView(container::ProviderContainer& container, models::Profile profile, ItemPageClose close,
                  Picker* picker = nullptr, QWidget* parent = nullptr);
  // Asks the set-up action to apply the current profile if what it depends on changed.
  ~EditProfileView() override;

  // Validates and saves; the page closes once saved.
  QCoro::Task<> handleConfirm();
  // Picks a file and holds its bytes as the pending file.
  QCoro::Task<> uploadProfileFile();
  // Opens the profile's document (or the last edit) in the editor page.
  void editProfileFile();

  const models::Profile& profile() const { return _profile; }
  form::FormPage* page() const { return _page; }
  form::FormRowTextField* nameField() const { return _labelController; }
  // Null for a file profile.
  form::FormRowTextField* urlField() const { return _urlController; }
  form::FormRowSecretTextField* ageSecretKeyField() const { return _ageSecretKeyController; }
  form::FormRowTextField* intervalField() const { return _autoUpdateDurationController; }
  form::FormRow* nameRow() const { return _nameRow; }
  form::FormRow* urlRow() const { return _urlRow; }
  form::FormRow* intervalRow() const { return _intervalRow; }
  // Null for a file profile.
  form::FormRow* autoUpdateRow() const { return _autoUpdateRow; }
  brisel::Switch* autoUpdateSwitch() const { return _autoUpdateSwitch; }
  bool autoUpdate() const { return _autoUpdate; }
  // The file row with its context menu; null while the file is unknown or missing.
  brisel::ContextMenuRegion* fileItem() const { return _fileRegion; }
  ListItem* fileRow() const { return _fileRow; }
  const std::optional<models::FileInfo>& fileInfo() const { return _fileInfo; }
  const std::optional<QByteArray>& pendingFile() const { return _pendingFile; }
  // The current validation result (none before a refused save).
  std::optional<ProfileFormFailure> shownFailure() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  ProfileFormValues _values() const;
  void _handleChanged(const QString& text);
  void _setAutoUpdate(bool value);
  void _refresh();
  void _rebuildSections();
  void _setFileInfo(std::optional<models::FileInfo> info);
  void _loadFileInfo();
  void _takePendingFile(QByteArray bytes);
  void _closePage();
  void _installGuard();
  void _followSheet();
  void _handleLeave(std::function<void(bool)> answer);
  QCoro::Task<> _askLeave(std::function<void(bool)> answer);
  QCoro::Task<> _checkAndCloseEditor(QPointer<QWidget> editor, QByteArray bytes);

  container::ProviderContainer& _container;
  models::Profile _profile;
  ItemPageClose _close;
  Picker* _picker;
  std::shared_ptr<providers::SetupAction> _setupAction;

  form::FormPage* _page = nullptr;
  form::FormRowTextField* _labelController = nullptr;
  form::FormRowTextField* _urlController = nullptr;
  form::FormRowSecretTextField* _ageSecretKeyController = nullptr;
  form::FormRowTextField* _autoUpdateDurationController = nullptr;
  form::FormRow* _nameRow = nullptr;
  form::FormRow* _urlRow = nullptr;
  form::FormRow* _ageSecretKeyRow = nullptr;
  form::FormRow* _autoUpdateRow = nullptr;
  form::FormRow* _intervalRow = nullptr;
  brisel::Switch* _autoUpdateSwitch = nullptr;
  QPointer<ListSection> _formSection;
  QPointer<ListSection> _autoUpdateSection;
  QPointer<ListSection> _fileSection;
  brisel::FadeBox* _fileFade = nullptr;
  QPointer<brisel::ContextMenuRegion> _fileRegion;
  QPointer<ListItem> _fileRow;
  // Rows between two sections.
  QWidget* _stash = nullptr;

  bool _autoUpdate = false;
  bool _showErrors = false;
  bool _saving = false;
  std::optional<QByteArray> _pendingFile;
  std::optional<QByteArray> _editedContent;
  std::optional<models::FileInfo> _fileInfo;

  QPointer<brisel::PopGuard> _guard;
  brisel::ScopeWatcher* _sheetWatcher = nullptr;
  std::shared_ptr<brisel::SheetDismissNotifier> _dismissSlot;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The page as openItemPage shows it: the view on a navigator of its own, on which its editor
// opens when the page is in a side sheet (which lies above the application's navigator).
QWidget* makeEditProfilePage(container::ProviderContainer& container, models::Profile profile, ItemPageClose close,
                             Picker* picker = nullptr);

}  // namespace korvel::screens
