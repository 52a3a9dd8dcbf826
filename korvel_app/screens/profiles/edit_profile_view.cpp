#include "korvel_app/screens/profiles/edit_profile_view.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <chrono>
#include <exception>
#include <filesystem>
#include <utility>
#include <vector>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/fade_boxes.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/routes/navigator.h"
#include "codeloom/document.h"
#include "korvel_app/common/atomic_file.h"
#include "korvel_app/common/traffic_show.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/named_url_form.h"
#include "korvel_app/screens/components/resource_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/picker.h"
#include "korvel_app/screens/components/subscription_views.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/profiles/profile_pages.h"
#include "korvel_app/common/request.h"
#include "platform/async/delay.h"
#include "platform/async/detach.h"

namespace korvel::screens {

namespace {

using namespace std::chrono_literals;

struct EditProfileStyle {
  // Between the interval field and its unit.
  int unitGap = 4;
  double chevronSize = 20;
  int trailingGap = 4;
  QMarginsF fileRowPadding{16, 0, 16, 0};
  // The subscription is downloaded again once the page has gone.
  std::chrono::milliseconds updateDelay = 300ms;
  int maxIntervalDigits = 10;
};
constexpr EditProfileStyle kEditProfile;

const l10n::AppLocalizations& editProfileTexts() { return l10n::currentAppLocalizations(); }

providers::GlobalState& editProfileStateOf(container::ProviderContainer& container) {
  providers::GlobalState* state = container.read(providers::actionEnvironmentProvider)->state;
  return state ? *state : providers::globalState();
}

std::string secretKeyOf(const models::Profile& profile) {
  return profile.ageSecretKey ? profile.ageSecretKey->reveal() : std::string();
}

// The interval field followed by its unit, "minutes", in the subheadline style.
class IntervalEditor final : public QWidget {
 public:
  IntervalEditor(form::FormRowTextField* field, const QString& unit) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kEditProfile.unitGap);
    auto* text = new brisel::StyledText(unit);
    text->setAppStyle(brisel::AppTextStyle::subheadline);
    text->setMaxLines(1);
    // The unit keeps its width; the field takes what is left.
    text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(field, 1);
    layout->addWidget(text, 0);
  }
};

// The switch at the end of its row.
class EndAligned final : public QWidget {
 public:
  explicit EndAligned(QWidget* child) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(child, 0);
  }
};

// The size of the file and a disclosure chevron.
class FileSizeTrailing final : public QWidget {
 public:
  explicit FileSizeTrailing(const QString& size) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kEditProfile.trailingGap);
    auto* text = new brisel::StyledText(size);
    text->setAppStyle(brisel::AppTextStyle::subheadline);
    text->setMaxLines(1);
    layout->addWidget(text);
    layout->addWidget(new brisel::GlyphIcon({.glyph = brisel::glyphs::chevron(), .size = kEditProfile.chevronSize}));
  }
};

}  // namespace

// ---- validation ----

std::optional<std::int64_t> parseIntervalMinutes(const QString& text) {
  bool ok = false;
  const qlonglong minutes = text.toLongLong(&ok);
  if (!ok || minutes < 1) return std::nullopt;
  return minutes;
}

std::optional<ProfileFormFailure> validateProfileForm(const ProfileFormValues& values) {
  const l10n::AppLocalizations& t = editProfileTexts();
  if (values.label.isEmpty()) return ProfileFormFailure{ProfileField::label, t.profileNameNullValidationDesc()};
  if (values.type != models::ProfileType::url) return std::nullopt;
  if (values.url.isEmpty()) return ProfileFormFailure{ProfileField::url, t.profileUrlNullValidationDesc()};
  if (!common::isUrl(values.url.toStdString()))
    return ProfileFormFailure{ProfileField::url, t.profileUrlInvalidValidationDesc()};
  if (!values.autoUpdate) return std::nullopt;
  if (values.interval.isEmpty())
    return ProfileFormFailure{ProfileField::autoUpdateInterval, t.profileAutoUpdateIntervalNullValidationDesc()};
  if (!parseIntervalMinutes(values.interval))
    return ProfileFormFailure{ProfileField::autoUpdateInterval, t.profileAutoUpdateIntervalInvalidValidationDesc()};
  return std::nullopt;
}

QCoro::Task<std::optional<std::string>> validateConfigBytes(container::ProviderContainer& container, QByteArray bytes) {
  auto environment = container.read(providers::actionEnvironmentProvider);
  std::shared_ptr<core::CoreHandlerInterface> core = container.read(providers::coreHandlerProvider);
  const std::string path =
      QDir(environment->tempDir()).filePath(QString::fromStdString(common::temporaryFileName())).toStdString();
  std::exception_ptr failure;
  std::optional<std::string> message;
  try {
    auto writing = common::safeWriteFile(path, std::move(bytes));
    co_await std::move(writing);
    auto validating = core->validateConfig(path);
    message = co_await std::move(validating);
  } catch (...) {
    failure = std::current_exception();
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (failure) std::rethrow_exception(failure);
  co_return message;
}

// ---- the page ----

EditProfileView::EditProfileView(container::ProviderContainer& container, models::Profile profile, ItemPageClose close,
                                 Picker* picker, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _profile(std::move(profile)),
      _close(std::move(close)),
      _picker(picker ? picker : &screens::picker()),
      _setupAction(container.read(providers::setupActionProvider.notifier())),
      _autoUpdate(_profile.autoUpdate) {
  const l10n::AppLocalizations& t = editProfileTexts();
  const bool remote = _profile.type == models::ProfileType::url;
  _stash = new QWidget(this);
  _stash->hide();
  _page = new form::FormPage({.title = t.edit(), .onSubmit = [this] { async::detach(handleConfirm()); }}, this);

  const auto changed = [this](const QString& text) { _handleChanged(text); };
  const auto next = [this](const QString&) { focusNextChild(); };
  _labelController = new form::FormRowTextField({.initialValue = QString::fromStdString(_profile.label),
                                                 .hintText = t.required(),
                                                 .inputFormatters = form::maxLengthFormatters(form::kMaxNameLength),
                                                 .onChanged = changed,
                                                 .onSubmitted = next});
  _nameRow = new form::FormRow({.label = t.name(), .trailing = _labelController});
  std::vector<QWidget*> fields{_nameRow};
  if (remote) {
    _urlController = new form::FormRowTextField({.initialValue = QString::fromStdString(_profile.url),
                                                 .hintText = t.required(),
                                                 .inputFormatters = form::maxLengthFormatters(form::kMaxUrlLength),
                                                 .onChanged = changed,
                                                 .onSubmitted = next});
    _urlController->editor()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase |
                                                  Qt::ImhNoPredictiveText);
    _urlRow = new form::FormRow({.label = t.url(), .trailing = _urlController});
    fields.push_back(_urlRow);
  }
  _ageSecretKeyController = new form::FormRowSecretTextField(
      {.initialValue = QString::fromStdString(secretKeyOf(_profile)), .hintText = t.optional(), .onSubmitted = next});
  _ageSecretKeyRow = new form::FormRow({.label = t.ageSecretKey(), .trailing = _ageSecretKeyController});
  fields.push_back(_ageSecretKeyRow);
  _formSection = buildListSection(std::move(fields));

  if (remote) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(_profile.autoUpdateDuration).count();
    _autoUpdateDurationController =
        new form::FormRowTextField({.initialValue = QString::number(minutes),
                                    .hintText = t.required(),
                                    .inputFormatters = form::maxLengthFormatters(kEditProfile.maxIntervalDigits),
                                    .onChanged = changed,
                                    .onSubmitted = next});
    QLineEdit* editor = _autoUpdateDurationController->editor();
    editor->setInputMethodHints(Qt::ImhDigitsOnly);
    editor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), editor));
    _intervalRow = new form::FormRow(
        {.label = t.autoUpdateInterval(), .trailing = new IntervalEditor(_autoUpdateDurationController, t.minutes())});
    _autoUpdateSwitch = new brisel::Switch;
    _autoUpdateSwitch->setValue(_autoUpdate);
    _autoUpdateSwitch->setOnChanged([this](bool value) { _setAutoUpdate(value); });
    _autoUpdateRow = new form::FormRow(
        {.label = t.autoUpdate(), .trailing = new EndAligned(_autoUpdateSwitch), .onTap = [this] { _setAutoUpdate(!_autoUpdate); }});
  }

  _rebuildSections();
  // The keyboard moves through the fields in page order.
  std::vector<QWidget*> order{_labelController->editor()};
  if (_urlController) order.push_back(_urlController->editor());
  order.push_back(_ageSecretKeyController->editor());
  if (_autoUpdateDurationController) order.push_back(_autoUpdateDurationController->editor());
  for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  _refresh();
  _sheetWatcher = new brisel::ScopeWatcher(this, [this] { _followSheet(); });
  _sheetWatcher->refreshNow();
  // Read after the first frame: the page shows at once, the file row follows.
  QTimer::singleShot(0, this, [this] { _loadFileInfo(); });
}

EditProfileView::~EditProfileView() {
  *_alive = false;
  if (_dismissSlot) _dismissSlot->setValue({});
  delete _guard.data();
  try {
    if (_setupAction) _setupAction->scheduleApply();
  } catch (...) {
    // The application's state went first (the window closing): there is nothing to apply.
  }
}

ProfileFormValues EditProfileView::_values() const {
  return ProfileFormValues{
      .type = _profile.type,
      .label = _labelController->text(),
      .url = _urlController ? _urlController->text() : QString::fromStdString(_profile.url),
      .autoUpdate = _autoUpdate,
      .interval = _autoUpdateDurationController ? _autoUpdateDurationController->text() : QString()};
}

std::optional<ProfileFormFailure> EditProfileView::shownFailure() const {
  return _showErrors ? validateProfileForm(_values()) : std::nullopt;
}

void EditProfileView::_handleChanged(const QString&) {
  if (_showErrors) _refresh();
}

void EditProfileView::_setAutoUpdate(bool value) {
  if (value == _autoUpdate) return;
  _autoUpdate = value;
  if (_autoUpdateSwitch) _autoUpdateSwitch->setValue(value);
  _rebuildSections();
  _refresh();
}

void EditProfileView::_refresh() {
  const std::optional<ProfileFormFailure> failure = shownFailure();
  const auto marks = [&failure](ProfileField field) { return failure && failure->field == field; };
  _nameRow->setHasError(marks(ProfileField::label));
  if (_urlRow) _urlRow->setHasError(marks(ProfileField::url));
  if (_intervalRow) _intervalRow->setHasError(marks(ProfileField::autoUpdateInterval));
  _page->setError(failure ? std::optional<QString>(failure->message) : std::nullopt);
  updateGeometry();
}

void EditProfileView::_rebuildSections() {
  std::vector<QWidget*> children{_formSection};
  if (_autoUpdateRow) {
    // The interval row comes and goes with the switch: the section is made anew around the
    // same rows, so that what was typed stays.
    const bool hasInterval = _autoUpdateSection && _intervalRow->parentWidget() != _stash;
    if (!_autoUpdateSection || hasInterval != _autoUpdate) {
      ListSection* old = _autoUpdateSection;
      _autoUpdateRow->setParent(_stash);
      _intervalRow->setParent(_stash);
      std::vector<QWidget*> rows{_autoUpdateRow};
      if (_autoUpdate) rows.push_back(_intervalRow);
      _autoUpdateSection = buildListSection(std::move(rows));
      children.push_back(_autoUpdateSection);
      if (_fileSection) children.push_back(_fileSection);
      _page->setChildren(std::move(children));
      delete old;
      return;
    }
    children.push_back(_autoUpdateSection);
  }
  if (_fileSection) children.push_back(_fileSection);
  _page->setChildren(std::move(children));
}

// ---- the file row ----

void EditProfileView::_loadFileInfo() {
  std::optional<models::FileInfo> info;
  try {
    const std::string dataDir = _container.read(providers::actionEnvironmentProvider)->dataDir().toStdString();
    info = readFileInfo(models::profileFilePath(dataDir, _profile.id));
  } catch (...) {
    // Without a data directory there is no file to show.
  }
  _setFileInfo(info);
}

void EditProfileView::_setFileInfo(std::optional<models::FileInfo> info) {
  const l10n::AppLocalizations& t = editProfileTexts();
  _fileInfo = std::move(info);
  if (!_fileInfo) {
    if (_fileSection) {
      ListSection* old = _fileSection;
      _fileSection = nullptr;
      _fileFade = nullptr;
      _rebuildSections();
      delete old;
    }
    return;
  }
  std::optional<QDateTime> modified;
  if (_fileInfo->lastModified.microsecondsSinceEpoch() != 0)
    modified = QDateTime::fromMSecsSinceEpoch(_fileInfo->lastModified.millisecondsSinceEpoch());
  QWidget* subtitle = modified ? static_cast<QWidget*>(new LastUpdateTimeText(
                                     modified, {.style = brisel::AppTextStyle::footnote}))
                               : nullptr;
  ItemView subtitleView = subtitle ? ItemView(subtitle) : ItemView(t.unknown());
  const QString size = common::trafficShowText(common::toTrafficShow(double(_fileInfo->size)));
  auto* row = new ListItem(t.profile(), {.subtitle = std::move(subtitleView),
                                         .trailing = new FileSizeTrailing(size),
                                         .padding = kEditProfile.fileRowPadding,
                                         .onTap = [this] { editProfileFile(); }});
  auto* region = new brisel::ContextMenuRegion;
  region->setChild(row);
  region->setEntries({{.label = t.edit(), .icon = brisel::glyphs::edit().get(), .onTap = [this] { editProfileFile(); }},
                      {.label = t.upload(), .icon = glyphs::trayUp().get(),
                       .onTap = [this] { async::detach(uploadProfileFile()); }}});
  _fileRow = row;
  _fileRegion = region;
  if (!_fileFade) {
    _fileFade = new brisel::FadeBox(nullptr, Qt::Alignment());
    _fileSection = buildListSection({_fileFade});
    _fileFade->setChild(region, QStringLiteral("file"));
    _rebuildSections();
  } else {
    _fileFade->setChild(region, QStringLiteral("file"));
  }
  _fileFade->updateGeometry();
  updateGeometry();
}

void EditProfileView::_takePendingFile(QByteArray bytes) {
  const auto size = bytes.size();
  _pendingFile = std::move(bytes);
  // A file that did not exist stays unshown: only the stored document is described.
  if (_fileInfo) _setFileInfo(models::FileInfo{.size = size, .lastModified = DateTime::now()});
  _refresh();
}

QCoro::Task<> EditProfileView::uploadProfileFile() {
  QPointer<EditProfileView> self(this);
  Picker* picker = _picker;
  auto picking = editProfileStateOf(_container).safeRun<std::optional<QByteArray>>(
      [picker, self]() -> QCoro::Task<std::optional<QByteArray>> {
        auto choosing = picker->pickerFile(self.data());
        const std::optional<PickedPath> picked = co_await std::move(choosing);
        if (!picked) co_return std::nullopt;
        auto reading = readPickedFileBytes(picked->path);
        co_return co_await std::move(reading);
      });
  const std::optional<std::optional<QByteArray>> bytes = co_await std::move(picking);
  if (!self || !bytes || !*bytes) co_return;
  _takePendingFile(**bytes);
}

void EditProfileView::editProfileFile() {
  const QString label = QString::fromStdString(_profile.label).trimmed();
  const QString title = label.isEmpty() ? QString::number(_profile.id) : label;
  EditorPage::Loader loader;
  if (_editedContent) {
    loader = [text = QString::fromUtf8(*_editedContent)]() -> QCoro::Task<EditorPage::Document> {
      auto loading = codeloom::CodeLoomDocument::load(text);
      co_return EditorPage::Document(co_await std::move(loading));
    };
  } else {
    const std::string dataDir = _container.read(providers::actionEnvironmentProvider)->dataDir().toStdString();
    loader = [path = QString::fromStdString(models::profileFilePath(dataDir, _profile.id))] {
      return loadDocumentOrDefault(path);
    };
  }
  // Free of captures that the editor's handlers own: a check runs on after the editor is gone.
  const auto check = [](QPointer<EditProfileView> self, QPointer<QWidget> editor,
                        EditorContentPtr content) -> QCoro::Task<> {
    auto reading = content->readBytes();
    QByteArray bytes = co_await std::move(reading);
    if (!self || !editor) co_return;
    auto checking = self->_checkAndCloseEditor(editor, std::move(bytes));
    co_await std::move(checking);
  };
  QPointer<EditProfileView> self(this);
  EditorPage::Options options{.title = title,
       .loader = std::move(loader),
       .language = Language::yaml,
       .titleEditable = false,
       .onSave = [self, check](QWidget* editor, QString, EditorContentPtr content) -> QCoro::Task<> {
         return check(self, QPointer<QWidget>(editor), std::move(content));
       },
       .onPop = [self, check, title](QWidget* editor, QString, EditorContentPtr content) -> QCoro::Task<bool> {
         return [](QPointer<EditProfileView> self, QPointer<QWidget> editor, EditorContentPtr content, QString title,
                   decltype(check) check) -> QCoro::Task<bool> {
           auto asking = dialogs().showConfirm(editProfileTexts().hasCacheChange(), {.title = title},
                                               editor ? Dialogs::contextOf(editor) : nullptr);
           const std::optional<bool> answer = co_await std::move(asking);
           if (answer != true) co_return true;
           // The editor stays open while the text is checked; the check closes it.
           async::detach(check(self, editor, std::move(content)));
           co_return false;
         }(self, QPointer<QWidget>(editor), std::move(content), title, check);
       },
       .schema = EditorSchema::config};
  // Over the application's navigator; in a side sheet, which lies above it, on the sheet's own.
  if (pushEditorPage(this, _container, options)) return;
  if (brisel::Navigator* inSheet = brisel::Navigator::of(this))
    inSheet->push(new EditorPage(_container, std::move(options)), brisel::RouteKind::fade);
}

QCoro::Task<> EditProfileView::_checkAndCloseEditor(QPointer<QWidget> editor, QByteArray bytes) {
  QPointer<EditProfileView> self(this);
  const l10n::AppLocalizations& t = editProfileTexts();
  container::ProviderContainer* container = &_container;
  auto checking = editProfileStateOf(_container).safeRun<std::optional<std::string>>(
      [container, bytes]() { return validateConfigBytes(*container, bytes); }, {.silence = false});
  const std::optional<std::optional<std::string>> verdict = co_await std::move(checking);
  if (!self) co_return;
  if (verdict && *verdict) {
    auto telling = dialogs().showMessage(QString::fromStdString(**verdict), {.title = t.tip()});
    co_await std::move(telling);
    co_return;
  }
  // A check that could not run was shown; the text is taken all the same.
  _editedContent = bytes;
  _takePendingFile(std::move(bytes));
  brisel::popPageIfCurrent(editor);
}

// ---- saving ----

QCoro::Task<> EditProfileView::handleConfirm() {
  if (_saving) co_return;
  QPointer<EditProfileView> self(this);
  const l10n::AppLocalizations& t = editProfileTexts();
  const ProfileFormValues values = _values();
  if (validateProfileForm(values)) {
    _showErrors = true;
    _refresh();
    co_return;
  }
  container::ProviderContainer* container = &_container;
  models::Profile base = _profile;
  for (const models::Profile& stored : container->read(providers::profilesProvider))
    if (stored.id == _profile.id) base = stored;
  const std::optional<std::int64_t> minutes = parseIntervalMinutes(values.interval);
  models::Profile edited = base;
  edited.label = values.label.toStdString();
  edited.url = values.url.toStdString();
  edited.ageSecretKey = Secret<std::string>(_ageSecretKeyController->text().trimmed().toStdString());
  edited.autoUpdateDuration =
      minutes ? std::chrono::duration_cast<Duration>(std::chrono::minutes(*minutes)) : base.autoUpdateDuration;
  edited.autoUpdate = _autoUpdate;
  // A file profile has no source to download from: its key only opens the next upload.
  const bool sourceChanged = edited.type == models::ProfileType::url &&
                             (edited.url != base.url || secretKeyOf(edited) != secretKeyOf(base));
  providers::GlobalState& state = editProfileStateOf(_container);

  if (!_pendingFile) {
    if (sourceChanged) {
      std::shared_ptr<providers::ProfilesAction> action = container->read(providers::profilesActionProvider.notifier());
      async::detach(state.safeRun<void>([action, edited]() -> QCoro::Task<> {
        co_await async::delay(kEditProfile.updateDelay);
        auto updating = action->updateProfile(edited);
        co_await std::move(updating);
      }));
    } else {
      providers::putProfileAndSelect(*container, edited);
    }
  } else {
    if (edited.type == models::ProfileType::url && _autoUpdate) {
      auto asking = dialogs().showConfirm(t.profileHasUpdate(), {.title = t.tip()}, Dialogs::contextOf(this));
      const std::optional<bool> answer = co_await std::move(asking);
      if (!self) co_return;
      if (answer == true) edited.autoUpdate = false;
    }
    const QByteArray bytes = *_pendingFile;
    _saving = true;
    _page->setBusy(true);
    auto saving = state.safeRun<models::Profile>(
        [container, edited, bytes]() { return providers::saveProfileFile(*container, edited, bytes); });
    const std::optional<models::Profile> saved = co_await std::move(saving);
    if (self) {
      _saving = false;
      _page->setBusy(false);
    }
    // The check or the write failed and was shown: the pending file stays for another try.
    if (!saved) co_return;
    providers::putProfileAndSelect(*container, *saved);
    if (self) _pendingFile.reset();
  }
  if (self) _closePage();
}

void EditProfileView::_closePage() {
  if (_close) _close(QVariant());
}

// ---- leaving with a pending file ----

void EditProfileView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _installGuard();
}

void EditProfileView::_installGuard() {
  // A full page (the compact layout) is guarded on its navigator; a side sheet through its
  // dismissal.
  if (_guard || _dismissSlot) return;
  // The page of the application's navigator, past the navigator of the page's own editor.
  QWidget* page = nullptr;
  for (QWidget* w = this; w && !page; w = w->parentWidget()) {
    auto* navigator = dynamic_cast<brisel::Navigator*>(w->parentWidget());
    if (navigator && !dynamic_cast<brisel::SheetPagesNavigator*>(navigator)) page = w;
  }
  if (!page) return;
  _guard = new brisel::PopGuard(page, [self = QPointer<EditProfileView>(this)](std::function<void(bool)> answer) {
    if (!self) return answer(true);
    self->_handleLeave(std::move(answer));
  });
}

void EditProfileView::_followSheet() {
  // In a side sheet a tap beside it comes here instead of closing it.
  const std::shared_ptr<brisel::SheetDismissNotifier>* slot = brisel::SheetDismissScope::maybeOf(*_sheetWatcher);
  std::shared_ptr<brisel::SheetDismissNotifier> next = slot ? *slot : nullptr;
  if (next == _dismissSlot) return;
  if (_dismissSlot) _dismissSlot->setValue({});
  _dismissSlot = next;
  if (!next) return;
  // Runs to its end at once: the question, if any, is asked on its own.
  next->setValue(brisel::SheetDismissHandler([self = QPointer<EditProfileView>(this)]() -> QCoro::Task<> {
    if (self) {
      self->_handleLeave([self](bool leave) {
        if (leave && self) self->_closePage();
      });
    }
    co_return;
  }));
}

void EditProfileView::_handleLeave(std::function<void(bool)> answer) {
  if (!_pendingFile || _saving) return answer(!_saving);
  async::detach(_askLeave(std::move(answer)));
}

QCoro::Task<> EditProfileView::_askLeave(std::function<void(bool)> answer) {
  QPointer<EditProfileView> self(this);
  const l10n::AppLocalizations& t = editProfileTexts();
  auto asking = dialogs().showConfirm(t.fileIsUpdate(), {.title = t.tip()}, Dialogs::contextOf(this));
  const std::optional<bool> confirmed = co_await std::move(asking);
  if (!self) co_return;
  if (confirmed == true) {
    // The save closes the page once it has stored.
    answer(false);
    auto saving = handleConfirm();
    co_await std::move(saving);
    co_return;
  }
  _pendingFile.reset();
  answer(true);
}

// ---- geometry ----

QSize EditProfileView::sizeHint() const { return _page->sizeHint(); }
int EditProfileView::heightForWidth(int width) const { return _page->heightForWidth(width); }
void EditProfileView::resizeEvent(QResizeEvent*) { _page->setGeometry(rect()); }

bool EditProfileView::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

// ---- the opener ----

QWidget* makeEditProfilePage(container::ProviderContainer& container, models::Profile profile, ItemPageClose close,
                             Picker* picker) {
  return new brisel::SheetPagesNavigator(new EditProfileView(container, std::move(profile), std::move(close), picker));
}

void openEditProfilePage(QWidget* from, container::ProviderContainer& container, const models::Profile& profile) {
  async::detach(
      [](QPointer<QWidget> from, container::ProviderContainer* container, models::Profile profile) -> QCoro::Task<> {
        if (!from) co_return;
        auto opening = openItemPage(from, [container, profile](ItemPageClose close) -> QWidget* {
          return makeEditProfilePage(*container, profile, std::move(close));
        });
        co_await std::move(opening);
      }(QPointer<QWidget>(from), &container, profile));
}

}  // namespace korvel::screens
