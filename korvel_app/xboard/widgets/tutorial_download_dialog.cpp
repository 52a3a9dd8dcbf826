#include "korvel_app/xboard/widgets/tutorial_download_dialog.h"

// Complete before the panel library's headers, which hold its values.
#include "platform/records/json.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/status/loading.h"
#include "korvel_app/models/enum_constants.h"
#include "korvel_app/xboard/html/tutorial_packages.h"
#include "korvel_app/xboard/providers/xb_update_providers.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/xb_update_probe.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "panelkit/src/adapters/xboard/xboard_app_version_adapter.h"
#include "panelkit/src/api/models/app_update_model.h"
#include "panelkit/src/xboard_sdk.h"
#include "platform/async/detach.h"
#include "platform/async/timeout.h"
#include "platform/container/container.h"

namespace korvel::xboard {

namespace {

using Phase = TutorialDownloadDialog::Phase;

QString textOf(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// "cn" and "overseas" as they stand, anything else unknown; compared exactly.
std::string regionKey(const std::string& tag) {
  if (tag == "cn" || tag == "overseas") return tag;
  return "unknown";
}

QCoro::Task<std::optional<panelkit::AppUpdateModel>> readLatest(std::shared_ptr<panelkit::XBoardSDK> sdk,
                                                                models::TutorialPackage package) {
  const models::TutorialPackageInfo& info = models::tutorialPackageInfo(package);
  std::optional<std::string> format;
  if (info.format == "deb" || info.format == "rpm") format = std::string(info.format);
  auto asking = sdk->appVersionAdapter()->fetchLatest(std::string(info.architecture), 0, std::string(info.platform),
                                                       std::move(format));
  co_return co_await std::move(asking);
}

}  // namespace

const container::Provider<TutorialLaunch> tutorialLaunchProvider("tutorialLaunchProvider", [](container::Ref) {
  return TutorialLaunch([](QUrl url) -> QCoro::Task<bool> { co_return QDesktopServices::openUrl(url); });
});

const container::Provider<TutorialManifestRead> tutorialManifestProvider(
    "tutorialManifestProvider", [](container::Ref ref) {
      container::ProviderContainer* c = &ref.container();
      return TutorialManifestRead(
          [c](models::TutorialPackage package) -> QCoro::Task<std::optional<panelkit::AppUpdateModel>> {
            std::shared_ptr<panelkit::XBoardSDK> sdk = c->read(xboardSdkProvider);
            if (!sdk) throw std::runtime_error("Version service not ready");
            auto reading = readLatest(std::move(sdk), package);
            co_return co_await std::move(reading);
          });
    });

const container::Provider<bool> tutorialLoopbackHttpProvider("tutorialLoopbackHttpProvider",
                                                             [](container::Ref) { return false; });

QString tutorialPackageName(models::TutorialPackage package) {
  using P = models::TutorialPackage;
  switch (package) {
    case P::windowsX64: return QStringLiteral("Windows（x64）安装包");
    case P::windowsArm: return QStringLiteral("Windows（ARM64）安装包");
    case P::macIntel: return QStringLiteral("macOS（Intel 芯片）安装包");
    case P::macApple: return QStringLiteral("macOS（Apple 芯片）安装包");
    case P::android64: return QStringLiteral("Android（arm64-v8a）安装包");
    case P::android32: return QStringLiteral("Android（armeabi-v7a）安装包");
    default: break;
  }
  const models::TutorialPackageInfo& info = models::tutorialPackageInfo(package);
  return QStringLiteral("Linux（%1）%2 安装包").arg(textOf(info.architecture), textOf(info.format).toUpper());
}

QString TutorialDownloadDialog::statusLineOf(Phase phase) {
  switch (phase) {
    case Phase::fetching: return QStringLiteral("正在获取下载线路…");
    case Phase::checking: return QStringLiteral("正在检测下载线路…");
    case Phase::unavailable: return QStringLiteral("当前安装包暂无下载。");
    case Phase::failed: return QStringLiteral("读取下载线路失败，请重试。");
    case Phase::manual: return QStringLiteral("自动下载未完成，请选择一条线路下载。");
    case Phase::opened: return QStringLiteral("已打开下载链接。如果下载没有开始，可以再次打开。");
  }
  return {};
}

TutorialDownloadDialog::TutorialDownloadDialog(container::ProviderContainer& container,
                                               std::optional<models::TutorialPackage> package,
                                               std::function<bool()> isCurrent, QWidget* parent)
    : QWidget(parent), _container(&container), _package(package), _isCurrent(std::move(isCurrent)) {
  setObjectName(QStringLiteral("tutorial-download"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setMinimumWidth(300);
  _rebuild();
}

TutorialDownloadDialog::~TutorialDownloadDialog() {
  *_alive = false;
  // A probe still running ends with the dialog.
  if (_probe) _probe->cancel();
}

void TutorialDownloadDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_started) return;
  _started = true;
  // After the first frame: the dialog's route is then the current one.
  QPointer<TutorialDownloadDialog> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->_isActive()) async::detach(self->load());
  });
}

bool TutorialDownloadDialog::_isActive() const {
  if (!*_alive) return false;
  if (_isCurrent && !_isCurrent()) return false;
  return xbSheetIsCurrent(this);
}

void TutorialDownloadDialog::_setPhase(Phase phase) {
  _phase = phase;
  _rebuild();
}

QCoro::Task<void> TutorialDownloadDialog::load() {
  const std::shared_ptr<bool> alive = _alive;
  _regions.clear();
  _setPhase(Phase::fetching);
  if (!_package) {
    _setPhase(Phase::unavailable);
    co_return;
  }
  const models::TutorialPackage package = *_package;
  container::ProviderContainer* c = _container;
  const bool loopback = c->read(tutorialLoopbackHttpProvider);
  try {
    const TutorialManifestRead manifest = c->read(tutorialManifestProvider);
    auto reading = async::withTimeout(manifest(package), kTutorialManifestLimit, c->clock());
    const std::optional<panelkit::AppUpdateModel> release = co_await std::move(reading);
    if (!*alive || !_isActive()) co_return;
    // Https only (the package's own test lets plain http through), each address once.
    std::vector<std::string> candidates;
    if (release) {
      for (std::string& url : release->downloadCandidates(loopback)) {
        if (!html::tutorialPackageAccepts(package, QString::fromStdString(url))) continue;
        if (std::find(candidates.begin(), candidates.end(), url) == candidates.end()) candidates.push_back(std::move(url));
      }
    }
    if (candidates.empty()) {
      _setPhase(Phase::unavailable);
      co_return;
    }
    std::vector<std::pair<std::string, std::string>> regions;
    for (const panelkit::AppDownload& download : release->downloads) {
      const std::string url = QString::fromStdString(download.url).trimmed().toStdString();
      if (std::find(candidates.begin(), candidates.end(), url) == candidates.end()) continue;
      const auto known = std::find_if(regions.begin(), regions.end(), [&](const auto& entry) { return entry.first == url; });
      if (known == regions.end()) {
        regions.emplace_back(url, download.region);
      } else {
        known->second = download.region;
      }
    }
    _regions = std::move(regions);
    _setPhase(Phase::checking);
    const std::shared_ptr<XbUpdateSourceProbe> probe(c->read(xbUpdateSourceProbeFactoryProvider)());
    _probe = probe;
    auto probing = probe->start(candidates);
    const std::vector<std::string> ordered = co_await std::move(probing);
    if (!*alive) co_return;
    if (_probe == probe) _probe.reset();
    if (!_isActive()) co_return;
    if (ordered.empty() || probe->servedCount() == 0) {
      _setPhase(Phase::manual);
      co_return;
    }
    auto opening = _openUrl(ordered.front());
    co_await std::move(opening);
  } catch (...) {
    if (*alive && _isActive()) _setPhase(Phase::failed);
  }
}

QCoro::Task<void> TutorialDownloadDialog::_openUrl(std::string url) {
  if (!_isActive() || _opening) co_return;
  if (std::none_of(_regions.begin(), _regions.end(), [&](const auto& entry) { return entry.first == url; })) co_return;
  const std::shared_ptr<bool> alive = _alive;
  _opening = true;
  _rebuild();
  bool opened = false;
  try {
    const TutorialLaunch launch = _container->read(tutorialLaunchProvider);
    auto launching = launch(QUrl(QString::fromStdString(url)));
    opened = co_await std::move(launching);
  } catch (...) {
    // A refused launch leads to the manual choice, never to an error.
    opened = false;
  }
  if (!*alive || !_isActive()) co_return;
  _opening = false;
  _lastUrl = opened ? std::optional(url) : std::nullopt;
  _setPhase(opened ? Phase::opened : Phase::manual);
}

void TutorialDownloadDialog::_rebuild() {
  if (_body) {
    _body->hide();
    _body->deleteLater();
  }
  _lineButtons.clear();
  _retry = nullptr;
  _reopen = nullptr;
  _texts.clear();
  _body = new QWidget;
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(24, 22, 24, 16);
  column->setSpacing(0);
  const auto text = [&](const QString& line, XbLabel::Style style, int gapAfter) {
    column->addWidget(new XbLabel(line, style));
    column->addSpacing(gapAfter);
    _texts << line;
  };
  text(QStringLiteral("客户端下载"), {.size = 18, .weight = 700}, 10);
  if (_package) text(tutorialPackageName(*_package), {.size = 14, .weight = 600}, 8);
  text(statusLineOf(_phase), {.size = 13.5, .ink = XbInk::textSecondary, .lineHeight = 1.55}, 12);
  if (_phase == Phase::fetching || _phase == Phase::checking) {
    auto* progress = new brisel::LinearProgressIndicator();
    progress->setObjectName(QStringLiteral("tutorial-download-progress"));
    column->addWidget(progress);
    column->addSpacing(14);
  }
  if (_phase == Phase::manual) {
    struct Group {
      const char* key;
      QString heading;
    };
    const Group groups[] = {{"cn", QStringLiteral("国内线路")},
                            {"overseas", QStringLiteral("海外线路")},
                            {"unknown", QStringLiteral("备用线路")}};
    for (const Group& group : groups) {
      std::vector<std::string> urls;
      for (const auto& [url, tag] : _regions)
        if (regionKey(tag) == group.key) urls.push_back(url);
      if (urls.empty()) continue;
      text(group.heading, {.size = 13, .weight = 600}, 4);
      auto* row = new QHBoxLayout;
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(4);
      for (std::size_t i = 0; i < urls.size(); ++i) {
        auto* button = new brisel::TextButton(QStringLiteral("线路 %1").arg(i + 1));
        button->setObjectName(QStringLiteral("tutorial-line-%1-%2").arg(QString::fromLatin1(group.key)).arg(i + 1));
        button->setAccessibleDescription(QString::fromStdString(urls[i]));
        button->setEnabled(!_opening);
        // The brand on the dialog's card, kept readable in both brightnesses.
        auto look = std::make_shared<brisel::ScopeWatcher*>(nullptr);
        *look = new brisel::ScopeWatcher(button, [button, look] {
          brisel::ScopeWatcher& w = **look;
          button->setStyle(brisel::buttonStyleFrom({.foregroundColor = brisel::Color(
                                                        xbReadableWithMargin(brisel::Theme::colorSchemeOf(w).primary.toQColor(),
                                                                             XbTokens::of(w).card.toQColor())
                                                            .rgba())}));
        });
        (*look)->refreshNow();
        // As tall as it asks to be: the dialog's height is measured from the rows.
        button->setFixedHeight(button->sizeHint().height());
        QPointer<TutorialDownloadDialog> self(this);
        button->setOnPressed([self, url = urls[i]] {
          if (self) async::detach(self->_openUrl(url));
        });
        row->addWidget(button);
        _lineButtons.push_back(button);
      }
      row->addStretch(1);
      column->addLayout(row);
      column->addSpacing(10);
    }
  }
  column->addSpacing(10);
  QPointer<TutorialDownloadDialog> self(this);
  const bool second = _phase == Phase::failed || _phase == Phase::opened;
  auto* actions = new XbPurchaseActions({.confirmLabel = _phase == Phase::failed ? QStringLiteral("重新获取")
                                                                                 : QStringLiteral("打开下载链接"),
                                         .onConfirm = {},
                                         .onCancel = [self] {
                                           if (self) closeXbSheet(self);
                                         },
                                         .cancelLabel = QStringLiteral("返回教程"),
                                         .fontSize = 14});
  _back = actions->cancelButton();
  if (!second) {
    actions->confirmButton()->hide();
  } else {
    XbGradientAction* confirm = actions->confirmButton();
    XbGradientAction::Props props = confirm->props();
    if (_phase == Phase::failed) {
      props.onPressed = [self] {
        if (self) async::detach(self->load());
      };
      _retry = confirm;
    } else {
      // Disabled while a launch runs.
      if (!_opening)
        props.onPressed = [self] {
          if (self && self->_lastUrl) async::detach(self->_openUrl(*self->_lastUrl));
        };
      _reopen = confirm;
    }
    confirm->setProps(std::move(props));
  }
  column->addWidget(actions);
  layout()->addWidget(_body);
  // Laid out now: a press right after a change lands on what it shows.
  _body->show();
  layout()->activate();
  xbSheetContentChanged(this);
}

QCoro::Task<void> showTutorialDownloadDialog(QWidget* context, container::ProviderContainer& container,
                                             std::optional<models::TutorialPackage> package,
                                             std::function<bool()> isCurrent) {
  container::ProviderContainer* c = &container;
  auto showing = showXbDialog(
      context, [c, package, isCurrent] { return new TutorialDownloadDialog(*c, package, isCurrent); }, xbBrandColor());
  co_await std::move(showing);
}

}  // namespace korvel::xboard
