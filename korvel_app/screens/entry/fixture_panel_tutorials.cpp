// The panel's tutorials: the list 560 and 1280 wide (loading, loaded, empty, failed, the last list
// after a failed refresh), failed by a time-out and by an expired sign-in, the detail (loading, an
// article, an empty body, the lock notice, a failed read) and the download dialog in each phase.

#include <QPointer>
#include <QTimer>

#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/tutorial_pages.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/tutorial_provider.h"
#include "korvel_app/xboard/providers/xb_update_providers.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/xb_update_probe.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "korvel_app/xboard/widgets/tutorial_download_dialog.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "panelkit/src/api/models/app_update_model.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace tutorialentry {

using namespace xboard;
using Phase = TutorialDownloadDialog::Phase;

enum class Shown {
  loading,
  loaded,
  empty,
  failed,
  timedOut,
  expired,
  stale,
  article,
  articleLoading,
  articleEmpty,
  locked,
  articleFailed,
  dialog
};

constexpr std::int64_t kArticle = 1;
constexpr std::int64_t kLocked = 2;
constexpr std::int64_t kFailing = 3;
constexpr std::int64_t kLoading = 7;
constexpr std::int64_t kEmpty = 8;

XbTutorial tutorial(std::int64_t id, const char* title, const char* date, bool ip = false) {
  return XbTutorial{.id = id, .ipTutorial = ip, .title = title, .updatedAt = *DateTime::parse(std::string(date) + "T10:30:00Z")};
}

const char* kArticleHtml =
    "<h2>安装客户端</h2><p>下载安装包后双击打开，按提示把应用拖入“应用程序”文件夹。首次打开时，系统可能询问是否允许"
    "添加代理配置，请选择<strong>允许</strong>。</p><h3>登录账号</h3><p>使用注册时的邮箱登录：</p>"
    "<p><button onclick=\"copy('user@example.com')\">复制邮箱</button></p>"
    "<ul><li>登录后订阅会自动同步。</li><li>节点列表每天更新一次。</li></ul>"
    "<p>遇到问题？先看看<a href=\"https://panel.example/#/docs/2\">常见问题</a>，或者"
    "<button onclick=\"jump(4)\">查看导入订阅教程</button></p>";

struct Fixture {
  Shown list = Shown::loading;
  // Reads that never end: the loading pictures.
  async::Completer<List<XbTutorial>> neverList;
  async::Completer<XbTutorialDetail> neverDetail;
  // The reads of the stale picture's page: the first answers, the refresh after it fails.
  int staleReads = 0;
  async::Completer<std::optional<panelkit::AppUpdateModel>> neverRelease;
  async::Completer<bool> neverCheck;
  Phase phase = Phase::fetching;
  container::ProviderContainer container{{
      providers::seededWith(authStateProvider, AuthState::authenticated),
      isOfflineProvider.overrideWithBuild([](container::Ref) { return false; }),
      xboardServiceProvider.overrideWithBuild(
          [](container::Ref) -> std::shared_ptr<XboardService> { return std::make_shared<xboard::testing::ScriptedService>(); }),
      ipTutorialPlanAccessProvider.overrideWithBuild([](container::Ref, IpTutorialPlanAccess&) { return false; }),
      tutorialsProvider.overrideWithBuild([this](container::Ref) -> QCoro::Task<List<XbTutorial>> {
        switch (list) {
          case Shown::loading: co_return co_await neverList.future();
          case Shown::empty: co_return List<XbTutorial>{};
          case Shown::failed: throw XbServer("暂时无法加载", 403);
          case Shown::timedOut: throw XbNetwork("timed out", panelkit::NetworkErrorKind::timeout);
          case Shown::expired: throw XbUnauthorized("登录已过期");
          case Shown::stale:
            if (staleReads++ > 0) throw XbNetwork("offline", panelkit::NetworkErrorKind::connectionFailed);
            break;
          default: break;
        }
        co_return List<XbTutorial>{
            tutorial(1, "macOS 快速上手：安装、登录与第一次连接", "2025-03-08"),
            tutorial(4, "导入订阅", "2025-03-02"),
            tutorial(2, "改 IP 教程", "2025-02-20", true),
            tutorial(5, "Windows 客户端常见问题与解决办法（防火墙、系统代理、开机自启动、更新失败以及连接超时等情况的排查步骤）",
                     "2025-01-11"),
            tutorial(6, "Android 使用说明", "2024-12-20"),
        };
      }),
      tutorialDetailProvider(kArticle).overrideWithBuild([](container::Ref) -> QCoro::Task<XbTutorialDetail> {
        co_return XbTutorialDetail{.id = kArticle,
                                   .title = "macOS 快速上手",
                                   .content = kArticleHtml,
                                   .resourceBase = std::string("https://panel.example/"),
                                   .updatedAt = *DateTime::parse("2025-03-08T10:30:00Z")};
      }),
      tutorialDetailProvider(kLocked).overrideWithBuild([](container::Ref) -> QCoro::Task<XbTutorialDetail> {
        co_return XbTutorialDetail{.id = kLocked,
                                   .ipTutorial = true,
                                   .title = "改 IP 教程",
                                   .content = "<p>更换出口地址的步骤。</p>",
                                   .updatedAt = *DateTime::parse("2025-02-20T10:30:00Z")};
      }),
      tutorialDetailProvider(kLoading).overrideWithBuild([this](container::Ref) -> QCoro::Task<XbTutorialDetail> {
        co_return co_await neverDetail.future();
      }),
      tutorialDetailProvider(kEmpty).overrideWithBuild([](container::Ref) -> QCoro::Task<XbTutorialDetail> {
        co_return XbTutorialDetail{.id = kEmpty,
                                   .title = "Linux 使用说明",
                                   .content = "\n  \n",
                                   .updatedAt = *DateTime::parse("2025-01-05T10:30:00Z")};
      }),
      tutorialDetailProvider(kFailing).overrideWithBuild([](container::Ref) -> QCoro::Task<XbTutorialDetail> {
        throw XbServer("服务器繁忙，请稍后再试", 403);
        co_return XbTutorialDetail{};
      }),
      tutorialManifestProvider.overrideWithBuild([this](container::Ref) -> TutorialManifestRead {
        return [this](models::TutorialPackage) -> QCoro::Task<std::optional<panelkit::AppUpdateModel>> {
          if (phase == Phase::fetching) co_return co_await neverRelease.future();
          if (phase == Phase::failed) throw std::runtime_error("Version service not ready");
          panelkit::AppUpdateModel model;
          model.versionCode = 58;
          model.versionName = "1.5.8";
          model.downloads = {{"https://cn1.mirror.example/korvel-1.5.8-arm64.dmg", "cn"},
                             {"https://cn2.mirror.example/korvel-1.5.8-arm64.dmg", "cn"},
                             {"https://dl.mirror.example/korvel-1.5.8-arm64.dmg", "overseas"},
                             {"https://any.mirror.example/korvel-1.5.8-arm64.dmg", ""}};
          co_return model;
        };
      }),
      tutorialLaunchProvider.overrideWithBuild([](container::Ref) -> TutorialLaunch {
        return [](QUrl) -> QCoro::Task<bool> { co_return true; };
      }),
      xbUpdateSourceProbeFactoryProvider.overrideWithBuild([this](container::Ref) -> XbUpdateSourceProbeFactory {
        return [this] {
          return std::make_unique<XbUpdateSourceProbe>(XbUpdateSourceProbeOptions{
              .budget = std::chrono::hours(1),
              .check = [this](std::string url, http::CancelToken) -> QCoro::Task<bool> {
                if (phase == Phase::checking) co_return co_await neverCheck.future();
                co_return phase == Phase::opened && url.find("dl.mirror") != std::string::npos;
              }});
        };
      }),
  }};
  Fixture() { container.read(apiEndpointProvider.notifier())->set("https://panel.example/"); }
};

Fixture& fixture() {
  // Made once for the program: the pictures of both brightnesses read the same state.
  static Fixture* made = new Fixture;
  return *made;
}

struct TutorialCase {
  EntryPage page;
  Shown shown;
  int width;
  std::optional<Phase> phase = std::nullopt;
};
constexpr TutorialCase kTutorialPages[] = {
    {EntryPage::panelTutorialListLoading560, Shown::loading, 560},
    {EntryPage::panelTutorialListLoading1280, Shown::loading, 1280},
    {EntryPage::panelTutorialListLoaded560, Shown::loaded, 560},
    {EntryPage::panelTutorialListLoaded1280, Shown::loaded, 1280},
    {EntryPage::panelTutorialListEmpty560, Shown::empty, 560},
    {EntryPage::panelTutorialListEmpty1280, Shown::empty, 1280},
    {EntryPage::panelTutorialListFailed560, Shown::failed, 560},
    {EntryPage::panelTutorialListFailed1280, Shown::failed, 1280},
    {EntryPage::panelTutorialListTimeout560, Shown::timedOut, 560},
    {EntryPage::panelTutorialListExpired560, Shown::expired, 560},
    {EntryPage::panelTutorialListStale560, Shown::stale, 560},
    {EntryPage::panelTutorialListStale1280, Shown::stale, 1280},
    {EntryPage::panelTutorialDetailArticle, Shown::article, 560},
    {EntryPage::panelTutorialDetailLocked, Shown::locked, 560},
    {EntryPage::panelTutorialDetailFailed, Shown::articleFailed, 560},
    {EntryPage::panelTutorialDetailLoading, Shown::articleLoading, 560},
    {EntryPage::panelTutorialDetailEmpty, Shown::articleEmpty, 560},
    {EntryPage::panelTutorialDownloadFetching, Shown::dialog, 560, Phase::fetching},
    {EntryPage::panelTutorialDownloadChecking, Shown::dialog, 560, Phase::checking},
    {EntryPage::panelTutorialDownloadUnavailable, Shown::dialog, 560, Phase::unavailable},
    {EntryPage::panelTutorialDownloadFailed, Shown::dialog, 560, Phase::failed},
    {EntryPage::panelTutorialDownloadManual, Shown::dialog, 560, Phase::manual},
    {EntryPage::panelTutorialDownloadOpened, Shown::dialog, 560, Phase::opened},
};

const TutorialCase* caseOf(EntryPage page) { return entryCaseOf(kTutorialPages, page); }

}  // namespace tutorialentry

bool isPanelTutorialPage(EntryPage page) { return tutorialentry::caseOf(page) != nullptr; }

QSize panelTutorialPageSize(EntryPage page) {
  const tutorialentry::TutorialCase* shown = tutorialentry::caseOf(page);
  return {shown ? shown->width : 560, shown && shown->width < 700 ? 1000 : 900};
}

QWidget* makePanelTutorialPage(EntryPage page) {
  using tutorialentry::Shown;
  const tutorialentry::TutorialCase* shown = tutorialentry::caseOf(page);
  tutorialentry::Fixture& f = tutorialentry::fixture();
  switch (shown->shown) {
    case Shown::loading:
    case Shown::loaded:
    case Shown::empty:
    case Shown::failed:
    case Shown::timedOut:
    case Shown::expired:
      f.list = shown->shown;
      f.container.invalidate(xboard::tutorialsProvider);
      return new xboard::TutorialListPage(f.container);
    case Shown::stale: {
      f.list = shown->shown;
      f.staleReads = 0;
      f.container.invalidate(xboard::tutorialsProvider);
      auto* made = new xboard::TutorialListPage(f.container);
      // A refresh once the first list is shown, which fails for a reason that keeps that list.
      QPointer<xboard::TutorialListPage> page(made);
      QTimer::singleShot(100, made, [page] {
        if (page && page->body()) async::detach(page->body()->reload());
      });
      return made;
    }
    case Shown::articleLoading: return new xboard::TutorialDetailPage(f.container, tutorialentry::kLoading);
    case Shown::articleEmpty: return new xboard::TutorialDetailPage(f.container, tutorialentry::kEmpty);
    case Shown::article:
    case Shown::dialog: return new xboard::TutorialDetailPage(f.container, tutorialentry::kArticle);
    case Shown::locked: return new xboard::TutorialDetailPage(f.container, tutorialentry::kLocked);
    case Shown::articleFailed: return new xboard::TutorialDetailPage(f.container, tutorialentry::kFailing);
  }
  return new QWidget;
}

void openPanelTutorialOverlay(EntryPage page, brisel::BriselApp& root) {
  const tutorialentry::TutorialCase* shown = tutorialentry::caseOf(page);
  if (!shown || !shown->phase) return;
  tutorialentry::Fixture& f = tutorialentry::fixture();
  f.phase = *shown->phase;
  std::optional<models::TutorialPackage> package = models::TutorialPackage::macApple;
  if (f.phase == xboard::TutorialDownloadDialog::Phase::unavailable) package.reset();
  async::detach([](QPointer<QWidget> at, container::ProviderContainer* c,
                   std::optional<models::TutorialPackage> package) -> QCoro::Task<void> {
    if (!at) co_return;
    co_await xboard::showTutorialDownloadDialog(at, *c, package, [] { return true; });
  }(&root, &f.container, package));
}

}  // namespace korvel::screens::entry
