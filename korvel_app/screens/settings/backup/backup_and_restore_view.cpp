#include "korvel_app/screens/settings/backup/backup_and_restore_view.h"

#include <QDateTime>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/motion/fade_boxes.h"
#include "brisel_ui/motion/fade_through.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/webdav.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/l10n/relative_time.h"
#include "korvel_app/models/dav_password.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/backup.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/config_item.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/settings/backup/webdav_form.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"
#include "platform/securestore/secure_store.h"

namespace korvel::screens {

namespace {

const l10n::AppLocalizations& backupTexts() { return l10n::currentAppLocalizations(); }

constexpr int kDavFileNameMaxLength = 255;
constexpr double kDavDotSize = 8;
constexpr double kDavIndicatorSize = 12;
constexpr int kDavIndicatorBox = 14;
constexpr int kDavFailureGap = 4;

// The filled dot of the indicator: the success colour, or the error colour.
class DavDot final : public QWidget {
 public:
  explicit DavDot(bool reachable, QWidget* parent = nullptr)
      : QWidget(parent), _reachable(reachable), _watcher(new brisel::ScopeWatcher(this, [this] { update(); })) {
    setAttribute(Qt::WA_TranslucentBackground);
  }
  bool reachable() const { return _reachable; }
  QSize sizeHint() const override { return {kDavIndicatorBox, kDavIndicatorBox}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush((_reachable ? scheme.success() : scheme.error).toQColor());
    const QPointF centre = QRectF(rect()).center();
    painter.drawEllipse(centre, kDavDotSize / 2, kDavDotSize / 2);
  }

 private:
  bool _reachable;
  brisel::ScopeWatcher* _watcher;
};

// "Connectivity: " and the indicator after it, on the subtitle's line; after a check the
// server refused the account in, the words "Authentication failed" too, in the error colour:
// a red dot alone does not say that the password is wrong.
class DavConnectivityLine final : public QWidget {
 public:
  explicit DavConnectivityLine(common::DAVConnectionController& controller)
      : _controller(controller),
        _label(new EmojiText(backupTexts().connectivity(), std::nullopt, 1, TextOverflow::ellipsis, this)),
        _indicator(new detail::DavConnectionIndicator(controller, this)),
        _failure(new EmojiText(backupTexts().webDAVAuthenticationFailed(), std::nullopt, 1, TextOverflow::ellipsis,
                               this)) {
    _failure->setObjectName(QStringLiteral("davAuthenticationFailed"));
    _watcher = new brisel::ScopeWatcher(this, [this] {
      // The subtitle's own style, only coloured.
      const brisel::TextStyle* ambient = brisel::DefaultTextStyle::maybeOf(*_watcher);
      brisel::TextStyle style =
          ambient ? *ambient : brisel::resolveAppTextStyle(brisel::AppTextStyle::body, brisel::Theme::of(*_watcher));
      style.color = brisel::Theme::colorSchemeOf(*_watcher).error;
      _failure->setStyle(style);
      updateGeometry();
    });
    _watcher->refreshNow();
    _showFailure();
    _listening = controller.listen([this](std::optional<bool>) { _showFailure(); });
  }
  ~DavConnectivityLine() override { _listening.cancel(); }
  detail::DavConnectionIndicator* indicator() const { return _indicator; }
  QSize sizeHint() const override {
    const QSize label = _label->sizeHint();
    const int failure = _failure->isVisibleTo(this) ? kDavFailureGap + _failure->sizeHint().width() : 0;
    return {label.width() + kDavIndicatorBox + failure, std::max(label.height(), kDavIndicatorBox)};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }

 private:
  void _showFailure() {
    _failure->setVisible(_controller.value() == false && _controller.authenticationFailed());
    _place();
    updateGeometry();
  }
  void _place() {
    const int labelWidth = std::min(_label->sizeHint().width(), std::max(0, width() - kDavIndicatorBox));
    _label->setGeometry(0, 0, labelWidth, height());
    _indicator->setGeometry(labelWidth, (height() - kDavIndicatorBox) / 2, kDavIndicatorBox, kDavIndicatorBox);
    const int failureLeft = labelWidth + kDavIndicatorBox + kDavFailureGap;
    _failure->setGeometry(failureLeft, 0, std::max(0, width() - failureLeft), height());
  }

  common::DAVConnectionController& _controller;
  EmojiText* _label;
  detail::DavConnectionIndicator* _indicator;
  EmojiText* _failure;
  brisel::ScopeWatcher* _watcher = nullptr;
  Subscription _listening;
};

QWidget* davGlyph() { return new brisel::GlyphIcon({.glyph = glyphs::cloudDown()}); }

// Answers the password the client signs in with, read afresh for every check.
common::DAVConnectionController::PasswordReader davPasswordReader(securestore::SecureStore* secrets) {
  return [secrets]() -> QCoro::Task<std::string> {
    if (!secrets) co_return std::string();
    auto reading = models::readDavPassword(*secrets);
    const Result<std::optional<std::string>> stored = co_await std::move(reading);
    co_return stored.ok() && stored.value() ? *stored.value() : std::string();
  };
}

// The remote file is one name inside the backup folder: a name that is blank, holds a
// separator or climbs out of the folder would put the archive somewhere else.
std::optional<QString> davFileNameError(const QString& text) {
  const l10n::AppLocalizations& t = backupTexts();
  if (text.trimmed().isEmpty()) return t.emptyTip(t.file());
  if (text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\')) || text == QStringLiteral(".") ||
      text == QStringLiteral(".."))
    return t.webDAVFileNameTip();
  return std::nullopt;
}

QString restoreStrategyText(const models::RestoreStrategy& strategy) {
  const l10n::AppLocalizations& t = backupTexts();
  return strategy == models::RestoreStrategy::override ? t.restoreStrategyOverride() : t.restoreStrategyCompatible();
}

}  // namespace

QString localBackupFileName() {
  return QStringLiteral("Vornix") + QStringLiteral("_backup_") + l10n::formatDateOnly(QDateTime::currentDateTime()) +
         QStringLiteral(".zip");
}

// ---- the indicator ----

namespace detail {

DavConnectionIndicator::DavConnectionIndicator(common::DAVConnectionController& controller, QWidget* parent)
    : QWidget(parent), _switcher(brisel::makeFadeThroughBox(nullptr, this)) {
  // The switcher redraws its pictures each frame, so that the activity indicator keeps turning.
  _switcher->setLivePictures(true);
  _show(controller.value());
  _listening = controller.listen([this](std::optional<bool> value) { _show(value); });
}

DavConnectionIndicator::~DavConnectionIndicator() { _listening.cancel(); }

QWidget* DavConnectionIndicator::currentView() const { return _switcher->currentChild(); }

QSize DavConnectionIndicator::sizeHint() const { return {kDavIndicatorBox, kDavIndicatorBox}; }

void DavConnectionIndicator::resizeEvent(QResizeEvent*) { _switcher->setGeometry(rect()); }

void DavConnectionIndicator::_show(std::optional<bool> value) {
  if (_started && value == _shown) return;
  _started = true;
  _shown = value;
  QWidget* view = nullptr;
  QString key;
  if (!value) {
    auto* box = new QWidget;
    auto* spinner = new brisel::ActivityIndicator({.size = kDavIndicatorSize}, box);
    spinner->setGeometry(0, 0, kDavIndicatorBox, kDavIndicatorBox);
    view = box;
    key = QStringLiteral("checking");
  } else {
    view = new DavDot(*value);
    key = *value ? QStringLiteral("reachable") : QStringLiteral("unreachable");
  }
  view->setObjectName(key);
  _switcher->setChild(view, key);
}

}  // namespace detail

// ---- the restore options ----

RestoreOptionsDialog::RestoreOptionsDialog(QWidget* parent) : brisel::AlertDialog(parent) {
  const l10n::AppLocalizations& t = backupTexts();
  setTitle(t.restore());
  const auto closeWith = [this](models::RestoreOption option) {
    return [this, option] {
      if (brisel::AlertRoute* route = alertRouteAround(this)) route->close(int(option));
    };
  };
  _onlyProfiles = new ListItem(t.restoreOnlyConfig(), {.onTap = closeWith(models::RestoreOption::onlyProfiles)});
  _allData = new ListItem(t.restoreAllData(), {.onTap = closeWith(models::RestoreOption::all)});
  auto* rows = new ListColumn;
  rows->addChild(_onlyProfiles);
  rows->addChild(_allData);
  setContent(rows);
  setActions({});
}

QCoro::Task<std::optional<models::RestoreOption>> RestoreOptionsDialog::ask(QWidget* context, QWidget* asker) {
  auto showing = dialogs().showCommonDialog(new RestoreOptionsDialog, context, true, asker);
  const std::optional<int> answer = co_await std::move(showing);
  if (!answer) co_return std::nullopt;
  if (*answer == int(models::RestoreOption::onlyProfiles)) co_return models::RestoreOption::onlyProfiles;
  if (*answer == int(models::RestoreOption::all)) co_return models::RestoreOption::all;
  co_return std::nullopt;
}

// ---- the page ----

BackupAndRestore::BackupAndRestore(container::ProviderContainer& container, Picker* picker, ChooseSavePath save,
                                   QWidget* parent)
    : QWidget(parent),
      _container(container),
      _picker(picker ? picker : &screens::picker()),
      _save(save ? std::move(save) : ChooseSavePath(&chooseSaveWithFileDialog)),
      _controller(std::make_shared<common::DAVConnectionController>(
          davPasswordReader(container.read(providers::actionEnvironmentProvider)->secrets))),
      _column(new ListColumn) {
  const l10n::AppLocalizations& t = backupTexts();
  // The controller follows the settings from the first value on, for as long as the page stands.
  _davListening = container.listen(
      providers::davSettingProvider,
      [controller = std::weak_ptr<common::DAVConnectionController>(_controller)](
          const std::optional<models::DAVProps>& props) {
        if (auto held = controller.lock()) async::detach(held->update(props));
      },
      true);

  _column->addChild(_buildRemoteSection());
  _column->addChild(buildListSection(
      {
          new ListItem(t.backup(), {.onTap = [this] { _localBackup(); }}),
          new ListItem(t.restore(), {.onTap = [this] { _localRestore(); }}),
      },
      {.title = t.local()}));
  _column->addChild(buildListSection(
      {new ConfigOptionsItem<models::RestoreStrategy>(
          container,
          {.selector = configSelectorOf(providers::appSettingProvider.select(
               [](const models::AppSettingProps& settings) { return settings.restoreStrategy; })),
           .title = [](const l10n::AppLocalizations& texts) { return texts.restoreStrategy(); },
           .onChanged =
               [](container::ProviderContainer& ref, const models::RestoreStrategy& strategy) {
                 ref.read(providers::appSettingProvider.notifier())->updateState([strategy](models::AppSettingProps settings) {
                   settings.restoreStrategy = strategy;
                   return settings;
                 });
               }},
          {models::RestoreStrategy::compatible, models::RestoreStrategy::override}, &restoreStrategyText)},
      {.title = t.options()}));

  auto* body = new ScrolledListColumn(_column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sides = sheetPaddingOf(watcher);
    return QMarginsF(sides.left(), topInsetInsidePaddingOf(watcher), sides.right(),
                     bottomInsetOf(watcher) + sides.bottom());
  });
  _scaffold = new Scaffold(body, ScaffoldOptions{.title = t.backupAndRestore()}, this);
  _busyWatcher = new container::WidgetWatcher(this, container, [this] {
    _scaffold->setLoading(_busyWatcher->watch(providers::loadingProvider(models::LoadingTag::backup_restore)));
  });
  _busyWatcher->refreshNow();
}

BackupAndRestore::~BackupAndRestore() {
  _davListening.cancel();
  // The rows go first: their indicators follow the controller.
  delete _scaffold;
  _scaffold = nullptr;
  _controller->dispose();
}

void BackupAndRestore::resizeEvent(QResizeEvent*) {
  if (_scaffold) _scaffold->setGeometry(rect());
}

QWidget* BackupAndRestore::_buildRemoteSection() {
  _remote = new ListSectionRow;
  _remoteWatcher = new container::WidgetWatcher(_remote, _container, [this] { _refreshRemote(); });
  _remoteWatcher->refreshNow();
  return _remote;
}

void BackupAndRestore::_refreshRemote() {
  const l10n::AppLocalizations& t = backupTexts();
  const std::optional<models::DAVProps> props = _remoteWatcher->watch(providers::davSettingProvider);
  std::vector<QWidget*> rows;
  if (!props) {
    auto* bind = new brisel::TonalButton(brisel::TonalButtonSize::section, t.bind());
    bind->setOnPressed([this] { _openForm(); });
    rows.push_back(new ListItem(t.noInfo(), {.leading = davGlyph(), .subtitle = t.pleaseBindWebDAV(), .trailing = bind}));
  } else {
    const QString user = QString::fromStdString(props->user);
    // One line; the whole name in a tooltip only while it is cut.
    auto* title = new brisel::TooltipLabel(user, brisel::AppTextStyle::body, 1);
    auto* edit = new brisel::TonalButton(brisel::TonalButtonSize::section, t.edit());
    edit->setOnPressed([this] { _openForm(); });
    rows.push_back(new ListItem(title, {.leading = davGlyph(),
                                        .subtitle = new DavConnectivityLine(*_controller),
                                        .trailing = edit}));
    const QString fileName = QString::fromStdString(props->fileName);
    rows.push_back(ListItem::input(
        t.file(), fileName, t.file(), fileName,
        [this](std::optional<QString> value) {
          if (value) _setFileName(*value);
        },
        {.resetValue = QString::fromStdString(models::DAVProps{}.fileName),
         .validator = &davFileNameError,
         .maxLength = kDavFileNameMaxLength}));
    rows.push_back(new ListItem(t.backup(), {.onTap = [this] { _remoteBackup(); }}));
    rows.push_back(new ListItem(t.restore(), {.onTap = [this] { _remoteRestore(); }}));
  }
  _remote->setSection(buildListSection(std::move(rows), {.title = t.remote()}));
}

void BackupAndRestore::_setFileName(const QString& fileName) {
  _container.read(providers::davSettingProvider.notifier())
      ->updateState([name = fileName.toStdString()](std::optional<models::DAVProps> props) {
        if (props) props->fileName = name;
        return props;
      });
}

void BackupAndRestore::_openForm() {
  const std::optional<models::DAVProps> current = _container.read(providers::davSettingProvider);
  auto* form = new WebDAVForm(_container, current);
  QPointer<WebDAVForm> formRef(form);
  QPointer<BackupAndRestore> self(this);
  brisel::showSheet(this, form, [self, formRef] {
    // A submit may have changed only the stored password, which the settings do not show:
    // the controller checks again with what it reads now.
    if (!self || !formRef || !formRef->submitted()) return;
    async::detach(self->_controller->update(self->_container.read(providers::davSettingProvider)));
  });
}

QCoro::Task<> BackupAndRestore::runWithMessage(QString message, std::function<QCoro::Task<bool>()> task, QString title) {
  providers::GlobalState* state = _container.read(providers::actionEnvironmentProvider)->state;
  QPointer<BackupAndRestore> self(this);
  auto running = state->loadingRun<bool>(std::move(task), models::LoadingTag::backup_restore, false, title.toStdString());
  const std::optional<bool> done = co_await std::move(running);
  if (done != true || !self) co_return;
  // In the page's theme: under the panel, the brand's.
  auto showing = dialogs().showMessage(std::move(message), {.title = std::move(title), .asker = self});
  co_await std::move(showing);
}

void BackupAndRestore::_backupWith(std::function<QCoro::Task<bool>(QString archivePath)> deliver) {
  async::detach([](QPointer<BackupAndRestore> self, std::function<QCoro::Task<bool>(QString)> deliver) -> QCoro::Task<> {
    const l10n::AppLocalizations& t = backupTexts();
    auto action = self->_container.read(providers::backupActionProvider.notifier());
    auto running = self->runWithMessage(
        t.backupSuccess(),
        [action, deliver]() -> QCoro::Task<bool> {
          auto backing = action->backup(deliver);
          co_return co_await std::move(backing);
        },
        t.backup());
    co_await std::move(running);
  }(QPointer<BackupAndRestore>(this), std::move(deliver)));
}

QCoro::Task<> BackupAndRestore::_restoreWith(
    models::RestoreOption option, std::function<QCoro::Task<std::optional<QString>>(QString targetPath)> obtain) {
  const l10n::AppLocalizations& t = backupTexts();
  auto action = _container.read(providers::backupActionProvider.notifier());
  auto running = runWithMessage(
      t.restoreSuccess(),
      [action, option, obtain]() -> QCoro::Task<bool> {
        auto restoring = action->restore(option, obtain);
        co_return co_await std::move(restoring);
      },
      t.restore());
  co_await std::move(running);
}

void BackupAndRestore::_localBackup() {
  QPointer<BackupAndRestore> self(this);
  _backupWith([self, save = _save](QString archivePath) -> QCoro::Task<bool> {
    auto saving = saveFileWithDialog(QPointer<QWidget>(self.data()), localBackupFileName(), archivePath, save);
    const std::optional<QString> chosen = co_await std::move(saving);
    co_return chosen.has_value();
  });
}

void BackupAndRestore::_remoteBackup() {
  std::shared_ptr<common::DAVClient> client = _controller->client();
  if (!client) return;
  _backupWith([client](QString archivePath) -> QCoro::Task<bool> {
    auto uploading = client->upload(std::move(archivePath));
    co_await std::move(uploading);
    co_return true;
  });
}

void BackupAndRestore::_localRestore() {
  async::detach([](QPointer<BackupAndRestore> self) -> QCoro::Task<> {
    auto asking = RestoreOptionsDialog::ask(Dialogs::contextOf(self), self);
    const std::optional<models::RestoreOption> option = co_await std::move(asking);
    if (!option || !self) co_return;
    auto picking = self->_picker->pickerFile(QPointer<QWidget>(self.data()));
    const std::optional<PickedPath> picked = co_await std::move(picking);
    if (!picked || picked->path.isEmpty() || !self) co_return;
    auto restoring = self->_restoreWith(
        *option, [path = picked->path](QString) -> QCoro::Task<std::optional<QString>> { co_return path; });
    co_await std::move(restoring);
  }(QPointer<BackupAndRestore>(this)));
}

void BackupAndRestore::_remoteRestore() {
  if (!_controller->client()) return;
  async::detach([](QPointer<BackupAndRestore> self) -> QCoro::Task<> {
    auto asking = RestoreOptionsDialog::ask(Dialogs::contextOf(self), self);
    const std::optional<models::RestoreOption> option = co_await std::move(asking);
    if (!option || !self) co_return;
    // The client of the settings as they are now: they may have changed while the dialog stood.
    std::shared_ptr<common::DAVClient> client = self->_controller->client();
    if (!client) co_return;
    auto restoring = self->_restoreWith(*option, [client](QString target) -> QCoro::Task<std::optional<QString>> {
      auto downloading = client->download(target);
      co_await std::move(downloading);
      co_return target;
    });
    co_await std::move(restoring);
  }(QPointer<BackupAndRestore>(this)));
}

}  // namespace korvel::screens
