// The panel shell over stand-in tab pages on a hand-driven frame clock: how tabs switch and move
// the pages, sub-pages on the content navigator, the hand-overs between tabs, the expired login
// and the update offer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <functional>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_key.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/providers/auth_expiry_notice_provider.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/widgets/xb_error_boundary.h"
#include "korvel_app/xboard/shell/widgets/xb_nav_rail.h"
#include "korvel_app/xboard/shell/xb_shell_pager.h"
#include "korvel_app/xboard/shell/xboard_app_shell.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "panelkit/src/api/models/app_update_model.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/base/memory_release.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/log_hook_capture.h"

namespace korvel::xboard {
namespace {

using Tab = XboardAppShell::ShellTab;
using namespace std::chrono_literals;

// A tab page that counts how often it was made and what the shell handed it.
class StandInPage final : public QWidget {
 public:
  explicit StandInPage(QString name) { setObjectName(name); }
  void hold(Subscription subscription) { _held = std::move(subscription); }
  int changes = 0;

 private:
  Subscription _held;
};

// The picture of a window's first frame: grabbed as soon as its first paint pass is over, ahead
// of the work queued meanwhile, with what `state` read then.
struct FirstFrameGrab final : QObject {
  FirstFrameGrab(QWidget* window, std::function<std::pair<bool, bool>()> state)
      : _window(window), _state(std::move(state)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~FirstFrameGrab() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == _window) {
      QCoreApplication::instance()->removeEventFilter(this);
      QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
    }
    return false;
  }
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    layout = _state();
    image = _window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return true;
  }
  QImage image;
  std::pair<bool, bool> layout;

 private:
  QWidget* _window;
  std::function<std::pair<bool, bool>()> _state;
};

// How many saturated pixels of a picture are of the brand's hue, and how many blue.
struct PixelHues {
  int brand = 0;
  int blue = 0;
  static PixelHues of(const QImage& image, brisel::Color brand) {
    const int brandHue = QColor::fromRgba(brand.argb()).hsvHue();
    PixelHues hues;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = QColor::fromRgb(image.pixel(x, y));
        if (pixel.hsvSaturationF() < 0.35 || pixel.valueF() < 0.3) continue;
        const int hue = pixel.hsvHue();
        const int fromBrand = std::min(std::abs(hue - brandHue), 360 - std::abs(hue - brandHue));
        if (fromBrand <= 15) ++hues.brand;
        if (hue >= 195 && hue <= 250) ++hues.blue;
      }
    return hues;
  }
};

struct ShellTest : ::testing::Test {
  xbtest::ManualFrames frames;
  bool signedIn = false;
  container::ProviderContainer container{{authStateProvider.overrideWithBuild(
      [this](container::Ref, AuthStateHolder&) { return signedIn ? AuthState::authenticated : AuthState::unauthenticated; })}};
  brisel::BriselApp root{nullptr, nullptr};
  XboardAppShell* shell = nullptr;

  std::map<QString, int> builds;
  std::map<QString, StandInPage*> pages;
  std::function<void(const QString& group, const QString& proxy)> showOnNodes;
  XbShopTabArgs shopArgs;
  XbNodesTabArgs nodesArgs;
  bool shopThrows = false;
  int shownUpdates = 0;
  std::optional<async::Completer<void>> openDialog;
  bool dialogFails = false;

  StandInPage* made(const QString& name) {
    ++builds[name];
    auto* page = new StandInPage(name);
    pages[name] = page;
    return page;
  }

  XbShellTabPages standIns() {
    return {.home = [this](XbHomeTabArgs args) -> QWidget* {
              showOnNodes = args.showOnNodes;
              return made("home");
            },
            .nodes = [this](XbNodesTabArgs args) -> QWidget* {
              nodesArgs = args;
              StandInPage* page = made("nodes");
              page->hold(args.changed([page] { ++page->changes; }));
              return page;
            },
            .shop = [this](XbShopTabArgs args) -> QWidget* {
              if (shopThrows) throw std::runtime_error("the shop broke");
              shopArgs = args;
              StandInPage* page = made("shop");
              page->hold(args.changed([page] { ++page->changes; }));
              return page;
            },
            .mine = [this](XbMineTabArgs) -> QWidget* { return made("mine"); }};
  }

  void SetUp() override {
    root.setAttribute(Qt::WA_DontShowOnScreen);
    root.setNavigatorKey(&brisel::rootNavigatorKey());
    setWidth(1280);
  }

  // Given, the shell's hook for the window's first frame keeps the callback here.
  std::optional<std::function<void()>> firstFrame;
  bool holdForFirstFrame = false;

  int logins = 0;

  void start() {
    XboardAppShell::Options options{.pages = standIns()};
    options.login = [this](QWidget*) { ++logins; };
    if (holdForFirstFrame)
      options.afterFirstFrame = [this](std::function<void()> callback) { firstFrame = std::move(callback); };
    options.showUpdate = [this](QWidget*, panelkit::AppUpdateModel) -> QCoro::Task<void> {
      ++shownUpdates;
      if (dialogFails) throw std::runtime_error("the dialog failed");
      openDialog.emplace();
      async::Completer<void> closed = *openDialog;
      co_await closed;
    };
    shell = new XboardAppShell(container, std::move(options));
    root.setHome(shell);
    root.show();
    settle();
  }

  void setWidth(int width) {
    container.read(providers::viewSizeProvider.notifier())->setValue({.width = double(width), .height = 800});
    root.resize(width, 800);
    settle();
  }

  void settle() {
    for (int i = 0; i < 4; ++i) {
      async::drainMicrotasks();
      QCoreApplication::processEvents();
    }
  }
  // Runs frames for `time`, with what waits after them.
  void run(std::chrono::milliseconds time = 16ms) {
    frames.advance(time);
    settle();
  }

  brisel::Navigator& content() { return *shell->contentNavigator(); }
  void pushSubpage() {
    content().push(new QWidget, brisel::RouteKind::fade);
    run(400ms);
  }
  static std::shared_ptr<const panelkit::AppUpdateModel> update(std::int64_t code, bool force = false) {
    return std::make_shared<const panelkit::AppUpdateModel>(panelkit::AppUpdateModel{.versionCode = code, .force = force});
  }
  void offer(std::shared_ptr<const panelkit::AppUpdateModel> model) {
    container.read(availableUpdateProvider.notifier())->publish(std::move(model));
    settle();
  }
  void closeDialog() {
    ASSERT_TRUE(openDialog);
    openDialog->complete();
    openDialog.reset();
    settle();
    run();
  }
};

TEST_F(ShellTest, ATabSwitchAnimatesOnlyToANeighbourOnTheNarrowLayoutWithMotion) {
  const struct Case {
    const char* name;
    int width;
    bool reducedMotion;
    Tab from;
    Tab to;
    bool animates;
  } cases[] = {
      {"neighbour", 560, false, Tab::home, Tab::nodes, true},
      {"neighbour back", 560, false, Tab::nodes, Tab::home, true},
      {"two away", 560, false, Tab::home, Tab::shop, false},
      {"three away", 560, false, Tab::mine, Tab::home, false},
      {"reduced motion", 560, true, Tab::home, Tab::nodes, false},
      {"wide neighbour", 1280, false, Tab::home, Tab::nodes, false},
      {"leaving settings for a neighbour", 1280, false, Tab::settings, Tab::mine, false},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setWidth(1280);
    shell->selectTab(int(c.from));
    setWidth(c.width);
    if (c.from == Tab::settings) {
      ASSERT_EQ(shell->tab(), Tab::settings);
    }
    run(400ms);
    frames.frames.setReducedMotion(c.reducedMotion);
    shell->selectTab(int(c.to));
    EXPECT_EQ(shell->tab(), c.to);
    EXPECT_EQ(shell->pager()->isMoving(), c.animates);
    if (c.animates) {
      EXPECT_NE(shell->pager()->position(), double(int(c.to)));
      run(150ms);
      EXPECT_TRUE(shell->pager()->isMoving());
      // The page left moves as a picture: hidden, its tickers off.
      EXPECT_FALSE(shell->pager()->pageAt(int(c.from))->isVisible());
      EXPECT_TRUE(shell->pager()->pageAt(int(c.to))->isVisible());
      run(200ms);
    }
    EXPECT_FALSE(shell->pager()->isMoving());
    EXPECT_EQ(shell->pager()->position(), double(int(c.to)));
    frames.frames.setReducedMotion(false);
  }
}

TEST_F(ShellTest, PagesAreMadeOnTheirFirstVisitOnceAndOnlyTheCurrentOneIsShown) {
  start();
  // At the start only the home tab is made; the others wait for their first visit.
  EXPECT_EQ(builds, (std::map<QString, int>{{"home", 1}}));
  for (Tab tab : {Tab::nodes, Tab::shop, Tab::settings, Tab::mine})
    EXPECT_EQ(shell->pager()->pageAt(int(tab)), nullptr) << int(tab);
  shell->selectTab(int(Tab::nodes));
  run(400ms);
  auto* ticking = new brisel::WidgetTickerProvider(pages["nodes"]);
  for (Tab tab : {Tab::shop, Tab::settings, Tab::mine, Tab::home}) {
    shell->selectTab(int(tab));
    run(400ms);
  }
  setWidth(560);
  run(400ms);
  shell->selectTab(int(Tab::nodes));
  run(400ms);
  setWidth(1280);
  run(400ms);
  for (const char* name : {"home", "nodes", "shop", "mine"}) EXPECT_EQ(builds[name], 1) << name;
  // The settings page came with its first visit and stays.
  EXPECT_NE(shell->boundary(Tab::settings), nullptr);
  for (int i = 0; i < detail::kShellTabCount; ++i)
    EXPECT_EQ(shell->pager()->pageAt(i)->isVisible(), i == int(Tab::nodes)) << i;
  EXPECT_TRUE(ticking->tickerModeEnabled());
  shell->selectTab(int(Tab::home));
  run(400ms);
  EXPECT_FALSE(ticking->tickerModeEnabled());
  EXPECT_FALSE(pages["nodes"]->isVisible());
}

// With the window's first frame to wait for, no tab page is made before it, not even on a tab
// picked meanwhile; once it is out, the current tab's page is made, shown and laid over the
// whole host.
TEST_F(ShellTest, TheFirstPageIsMadeOnceTheWindowsFirstFrameIsOut) {
  holdForFirstFrame = true;
  start();
  ASSERT_TRUE(firstFrame);
  EXPECT_TRUE(builds.empty());
  run(400ms);
  shell->selectTab(int(Tab::shop));
  run(400ms);
  EXPECT_TRUE(builds.empty());
  for (int i = 0; i < detail::kShellTabCount; ++i) EXPECT_EQ(shell->pager()->pageAt(i), nullptr) << i;
  (*firstFrame)();
  settle();
  EXPECT_EQ(builds, (std::map<QString, int>{{"shop", 1}}));
  QWidget* page = shell->pager()->pageAt(int(Tab::shop));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->geometry(), shell->pager()->rect());
  shell->selectTab(int(Tab::home));
  run(400ms);
  EXPECT_EQ(builds, (std::map<QString, int>{{"shop", 1}, {"home", 1}}));
}

// Before the view's size is stored (it reads 0 until a frame shows it), the layout is that of the
// window's real width: a wide window starts with the rail and 设置, never the bottom bar.
TEST_F(ShellTest, BeforeTheViewsSizeIsStoredTheWindowsOwnWidthDecidesTheLayout) {
  for (const auto& [width, narrow] : {std::pair(1280, false), std::pair(560, true)}) {
    SCOPED_TRACE(width);
    container.read(providers::viewSizeProvider.notifier())->setValue({.width = 0, .height = 0});
    root.resize(width, 800);
    holdForFirstFrame = true;
    start();
    EXPECT_EQ(shell->rail() != nullptr && shell->rail()->isVisible(), !narrow);
    EXPECT_EQ(shell->bottomBar() != nullptr && shell->bottomBar()->isVisible(), narrow);
    // The stored size takes over once it is there.
    container.read(providers::viewSizeProvider.notifier())->setValue({.width = double(width), .height = 800});
    settle();
    EXPECT_EQ(shell->rail() != nullptr && shell->rail()->isVisible(), !narrow);
    root.setHome(new QWidget);
    shell = nullptr;
    settle();
  }
}

// The window's first frame at start-up, before the view's size is stored: shown at its real width
// under the application's own theme (seeded with its default blue accent), it is already the wide
// layout with the rail and 设置, in the build's brand (set before the window shows, here a green
// unlike the placeholder's red) and without a trace of that blue.
TEST_F(ShellTest, TheWindowsFirstFrameIsTheWideLayoutInTheBrandsColours) {
  struct BrandGuard {
    startup::XboardConfig before = startup::XboardConfig::current();
    ~BrandGuard() { startup::XboardConfig::setCurrent(before); }
  } guard;
  startup::XboardConfig build = guard.before;
  build.brandColor = 0xFF0F9D58;
  startup::XboardConfig::setCurrent(build);
  const auto scheme = [](brisel::Color seed) {
    return std::make_shared<const brisel::ColorScheme>(brisel::ColorScheme::fromSeed(brisel::Brightness::light, seed));
  };
  root.setThemes(brisel::ThemeData::create({.colorScheme = scheme(brisel::Color(0xFF007AFF))}), nullptr,
                 brisel::ThemeMode::light);
  container.read(providers::viewSizeProvider.notifier())->setValue({.width = 0, .height = 0});
  // A window the platform exposes and paints, as a real start's.
  root.setAttribute(Qt::WA_DontShowOnScreen, false);
  root.resize(1280, 800);
  FirstFrameGrab first(&root, [this] {
    return std::pair(shell->rail() != nullptr && shell->rail()->isVisible(),
                     shell->bottomBar() != nullptr && shell->bottomBar()->isVisible());
  });
  holdForFirstFrame = true;
  start();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !first.image.isNull(); }, 5s));
  EXPECT_TRUE(first.layout.first) << "no rail in the first frame";
  EXPECT_FALSE(first.layout.second) << "the narrow layout's bottom bar in the first frame";
  const PixelHues hues = PixelHues::of(first.image, brisel::Color(build.brandColor));
  EXPECT_GT(hues.brand, 100) << "the brand's accent is missing from the first frame";
  EXPECT_EQ(hues.blue, 0) << "a blue accent in the first frame";
}

// A shell gone before the first frame ignores it.
TEST_F(ShellTest, AFirstFrameAfterTheShellWentMakesNothing) {
  holdForFirstFrame = true;
  start();
  ASSERT_TRUE(firstFrame);
  delete shell;
  shell = nullptr;
  (*firstFrame)();
  settle();
  EXPECT_TRUE(builds.empty());
}

TEST_F(ShellTest, TheCurrentTabAgainClosesItsSubpagesAndTheBarReturns) {
  setWidth(560);
  start();
  ASSERT_NE(shell->bottomBar(), nullptr);
  EXPECT_TRUE(shell->bottomBar()->isVisible());
  pushSubpage();
  pushSubpage();
  EXPECT_TRUE(shell->contentCanPop());
  // A sub-page covers the whole content area, without the bar.
  EXPECT_FALSE(shell->bottomBar()->isVisible());
  EXPECT_EQ(shell->contentNavigator()->geometry().bottom(), shell->rect().bottom());

  shell->selectTab(int(Tab::home));
  run(600ms);
  EXPECT_EQ(content().depth(), 1);
  EXPECT_FALSE(shell->contentCanPop());
  EXPECT_TRUE(shell->bottomBar()->isVisible());
  EXPECT_EQ(shell->tab(), Tab::home);

  // With nothing open it does nothing.
  shell->selectTab(int(Tab::home));
  run(400ms);
  EXPECT_EQ(shell->tab(), Tab::home);
  EXPECT_FALSE(shell->pager()->isMoving());
}

TEST_F(ShellTest, AnotherTabClosesSubpagesAndBackPopsOne) {
  start();
  pushSubpage();
  pushSubpage();
  // The back key and the mouse's back button on the sub-page, which uses neither.
  QTest::keyClick(content().currentPage(), Qt::Key_Back);
  run(600ms);
  EXPECT_EQ(content().depth(), 2);
  pushSubpage();
  QTest::mouseClick(content().currentPage(), Qt::BackButton);
  run(600ms);
  EXPECT_EQ(content().depth(), 2);
  shell->selectTab(int(Tab::mine));
  run(600ms);
  EXPECT_EQ(content().depth(), 1);
  EXPECT_FALSE(shell->handleBack());
}

TEST_F(ShellTest, NarrowingOnSettingsReturnsToTheLastMainTabAfterTheFrameKeepingSubpages) {
  start();
  shell->selectTab(int(Tab::shop));
  shell->selectTab(int(Tab::settings));
  run(400ms);
  pushSubpage();
  container.read(providers::viewSizeProvider.notifier())->setValue({.width = 560, .height = 800});
  settle();
  // The bar shows the last main tab at once; the move waits for the frame.
  EXPECT_EQ(shell->tab(), Tab::settings);
  EXPECT_EQ(shell->effectiveTab(), Tab::shop);
  ASSERT_NE(shell->bottomBar(), nullptr);
  EXPECT_EQ(shell->bottomBar()->selectedIndex(), int(Tab::shop));
  run();
  EXPECT_EQ(shell->tab(), Tab::shop);
  EXPECT_EQ(content().depth(), 2);
  EXPECT_EQ(shell->pager()->position(), double(int(Tab::shop)));
}

TEST_F(ShellTest, TheNodesHandOverCountsEveryRequest) {
  start();
  ASSERT_TRUE(showOnNodes);
  pushSubpage();
  showOnNodes("香港", "HK 01");
  run(600ms);
  EXPECT_EQ(shell->tab(), Tab::nodes);
  EXPECT_EQ(content().depth(), 1);
  EXPECT_EQ(nodesArgs.target(), (XbNodesTarget{.group = "香港", .proxy = "HK 01", .serial = 1}));
  const int heard = pages["nodes"]->changes;
  // The same line again is a new request.
  showOnNodes("香港", "HK 01");
  EXPECT_EQ(nodesArgs.target().serial, 2);
  EXPECT_GT(pages["nodes"]->changes, heard);
}

// A page pushed over the tabs (a tutorial's lock, an expired list) reaches the shell's shop and
// sign-in as the tabs do: the shop closes the sub-pages over it.
TEST_F(ShellTest, APushedPageOpensTheShopAndTheSignIn) {
  start();
  auto* page = new QWidget;
  content().push(page, brisel::RouteKind::fade);
  run(400ms);
  openXbLogin(page);
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(content().depth(), 2);
  openXbShop(page, container);
  run(600ms);
  EXPECT_EQ(shell->tab(), Tab::shop);
  EXPECT_NE(shopArgs.state().pendingIntent, nullptr);
  EXPECT_EQ(content().depth(), 1);
}

TEST_F(ShellTest, AShopIntentIsTakenByIdentityAndDroppedWhenTheShopIsLeft) {
  start();
  QWidget* insidePage = pages["home"];
  openXbShop(insidePage, container);
  const XbShopIntentPtr first = shopArgs.state().pendingIntent;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(shell->tab(), Tab::shop);
  EXPECT_TRUE(shopArgs.state().active);
  EXPECT_FALSE(first->authenticated);
  EXPECT_FALSE(first->useLivePlan);

  // An equal intent is another request.
  openXbShop(insidePage, container);
  const XbShopIntentPtr second = shopArgs.state().pendingIntent;
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  shopArgs.consumeIntent(first);
  EXPECT_EQ(shopArgs.state().pendingIntent, second);
  shopArgs.consumeIntent(second);
  EXPECT_EQ(shopArgs.state().pendingIntent, nullptr);

  openXbShop(insidePage, container);
  EXPECT_NE(shopArgs.state().pendingIntent, nullptr);
  shell->selectTab(int(Tab::mine));
  EXPECT_EQ(shopArgs.state().pendingIntent, nullptr);
  EXPECT_FALSE(shopArgs.state().active);

  // Without a shell above, nothing opens.
  QWidget outside;
  openXbShop(&outside, container);
  EXPECT_EQ(shell->tab(), Tab::mine);
  EXPECT_EQ(shopArgs.state().pendingIntent, nullptr);
}

// What an intent records of the session: the plan only from loaded account data, and the live
// plan while signed in without it.
TEST(XbShopIntentMaking, RecordsThePlanOnlyFromLoadedAccountData) {
  enum class Account { loaded, loading, failed };
  const struct Case {
    const char* name;
    bool signedIn;
    bool bootstrapReady;
    Account account;
    std::optional<std::int64_t> planId;
    bool useLivePlan;
  } cases[] = {
      {"signed out", false, true, Account::loaded, std::nullopt, false},
      {"signed in, account loaded", true, true, Account::loaded, 12, false},
      {"signed in, account loading", true, true, Account::loading, std::nullopt, true},
      {"signed in, account failed", true, true, Account::failed, std::nullopt, false},
      {"signed in before the bootstrap", true, false, Account::loaded, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    async::Completer<void> never;
    container::ProviderContainer container{
        {authStateProvider.overrideWithBuild([&c](container::Ref, AuthStateHolder&) {
           return c.signedIn ? AuthState::authenticated : AuthState::unauthenticated;
         }),
         userProfileProvider.overrideWithBuild([&c, never](container::Ref) -> QCoro::Task<XbDomainSubscription> {
           if (c.account == Account::loading) co_await never;
           if (c.account == Account::failed) throw std::runtime_error("no account");
           co_return XbDomainSubscription{.planId = 12};
         })}};
    container.read(bootstrapReadyProvider.notifier())->set(c.bootstrapReady);
    (void)container.read(userProfileProvider);
    for (int i = 0; i < 4; ++i) async::drainMicrotasks();
    const XbShopIntentPtr intent = makeXbShopIntent(container);
    EXPECT_EQ(intent->authenticated, c.signedIn);
    EXPECT_EQ(intent->planId, c.planId);
    EXPECT_EQ(intent->useLivePlan, c.useLivePlan);
    EXPECT_EQ(intent->sessionGeneration, container.read(authStateProvider.notifier())->session()->sessionGeneration());
  }
}

TEST_F(ShellTest, AnExpiredLoginIsHandledOnceForTheNewestNotice) {
  start();
  shell->selectTab(int(Tab::nodes));
  pushSubpage();
  root.navigator().push(new QWidget, brisel::RouteKind::fade);
  run(400ms);
  ASSERT_EQ(root.navigator().depth(), 2);
  QPointer<brisel::AlertRoute> alert = brisel::showAlertDialog(root.navigator().currentPage(), new QWidget);
  run(600ms);
  ASSERT_TRUE(alert && alert->isVisible());
  AuthExpiryNotice& notice = *container.read(authExpiryNoticeProvider.notifier());
  notice.raise();
  notice.raise();
  settle();
  EXPECT_EQ(shell->tab(), Tab::nodes);
  run();
  EXPECT_EQ(shell->tab(), Tab::mine);
  ASSERT_NE(XbCenterToast::current(), nullptr);
  run(600ms);
  EXPECT_EQ(root.navigator().depth(), 1);
  EXPECT_TRUE(!alert || !alert->isVisible());
  EXPECT_EQ(content().depth(), 1);
  run(4s);

  // A notice heard while signed in again changes nothing.
  QWidget* shownToast = XbCenterToast::current();
  shell->selectTab(int(Tab::home));
  root.navigator().push(new QWidget, brisel::RouteKind::fade);
  run(400ms);
  notice.raise();
  signedIn = true;
  container.invalidate(authStateProvider);
  settle();
  run(600ms);
  EXPECT_EQ(shell->tab(), Tab::home);
  EXPECT_EQ(root.navigator().depth(), 2);
  EXPECT_EQ(XbCenterToast::current(), shownToast);
}

TEST_F(ShellTest, AnUpdateIsOfferedOncePerOfferAndNeverOverASubpage) {
  start();
  offer(update(7));
  run();
  EXPECT_EQ(shownUpdates, 1);
  // The same offer while its dialog is open is not shown again.
  offer(update(7));
  run();
  EXPECT_EQ(shownUpdates, 1);
  closeDialog();
  run();
  EXPECT_EQ(shownUpdates, 1);
  EXPECT_EQ(container.read(availableUpdateProvider).prompt, nullptr);

  // Another offer while a sub-page is open waits for the tab host.
  pushSubpage();
  offer(update(8));
  run();
  EXPECT_EQ(shownUpdates, 1);
  shell->handleBack();
  run(600ms);
  run();
  EXPECT_EQ(shownUpdates, 2);
  closeDialog();

  // A forced offer of the same version is another offer.
  offer(update(8, true));
  run();
  EXPECT_EQ(shownUpdates, 3);
  closeDialog();

  // Nor over a page covering the shell.
  root.navigator().push(new QWidget, brisel::RouteKind::fade);
  run(400ms);
  offer(update(9));
  run();
  EXPECT_EQ(shownUpdates, 3);
}

TEST_F(ShellTest, AFailingUpdateDialogStillLetsTheNextOfferThrough) {
  korvel::testing::LogHookCapture log(korvel::testing::LogHookCapture::SoftAsserts::logged);
  start();
  dialogFails = true;
  offer(update(3));
  run();
  EXPECT_EQ(shownUpdates, 1);
  // The failure is not swallowed: it reaches the process's report of failed tasks.
  const auto lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const auto& line) { return line.text.find("the dialog failed") != std::string::npos; }));
  dialogFails = false;
  offer(update(4));
  run();
  EXPECT_EQ(shownUpdates, 2);
  closeDialog();
}

TEST_F(ShellTest, AThrowingTabShowsItsErrorWhileTheOthersWork) {
  shopThrows = true;
  start();
  for (Tab tab : {Tab::nodes, Tab::mine, Tab::shop}) {
    shell->selectTab(int(tab));
    run(400ms);
  }
  EXPECT_EQ(shell->boundary(Tab::shop)->page(), nullptr);
  auto* fallback = dynamic_cast<detail::XbErrorFallback*>(shell->boundary(Tab::shop)->fallback());
  ASSERT_NE(fallback, nullptr);
  fallback->refreshNow();
  EXPECT_EQ(fallback->headline(), QStringLiteral("「商店」出错了"));
  for (Tab tab : {Tab::home, Tab::nodes, Tab::mine}) EXPECT_NE(shell->boundary(tab)->page(), nullptr);
  shell->selectTab(int(Tab::shop));
  run(400ms);
  EXPECT_TRUE(fallback->isVisible());
  shell->selectTab(int(Tab::mine));
  run(400ms);
  EXPECT_TRUE(pages["mine"]->isVisible());
}

TEST_F(ShellTest, ASwipeOnTheNarrowLayoutTurnsToTheNeighbour) {
  setWidth(560);
  start();
  detail::ShellPager* pager = shell->pager();
  const QPoint from(400, 300);
  QTest::mousePress(pager, Qt::LeftButton, {}, from);
  for (int dx = 20; dx <= 300; dx += 20) QTest::mouseMove(pager, from - QPoint(dx, 0));
  QTest::mouseRelease(pager, Qt::LeftButton, {}, from - QPoint(300, 0));
  EXPECT_EQ(shell->tab(), Tab::nodes);
  run(400ms);
  EXPECT_EQ(pager->position(), 1.0);
  EXPECT_EQ(content().depth(), 1);
}

// The neighbour a swipe reveals is made as it comes into view, before the swipe settles on it.
TEST_F(ShellTest, ASwipeMakesTheNeighbourItReveals) {
  setWidth(560);
  start();
  detail::ShellPager* pager = shell->pager();
  ASSERT_EQ(pager->pageAt(int(Tab::nodes)), nullptr);
  const QPoint from(400, 300);
  QTest::mousePress(pager, Qt::LeftButton, {}, from);
  QTest::mouseMove(pager, from - QPoint(20, 0));
  QTest::mouseMove(pager, from - QPoint(60, 0));
  ASSERT_NE(pager->pageAt(int(Tab::nodes)), nullptr);
  EXPECT_TRUE(pager->pageAt(int(Tab::nodes))->isVisible());
  EXPECT_EQ(builds["nodes"], 1);
  // Let go short of a fifth of a page: the row returns home and the page made stays.
  QTest::mouseRelease(pager, Qt::LeftButton, {}, from - QPoint(60, 0));
  run(400ms);
  EXPECT_EQ(shell->tab(), Tab::home);
  EXPECT_FALSE(pager->pageAt(int(Tab::nodes))->isVisible());
  EXPECT_EQ(builds["nodes"], 1);
  EXPECT_EQ(pager->pageAt(int(Tab::shop)), nullptr);
}

// Clicks along the middle line of `surface`, from its start to its end, each with the frames
// after it; answers the tabs the shell showed, in the order they were first reached.
std::vector<Tab> clickAlong(ShellTest& test, QWidget* surface, Qt::Orientation along) {
  std::vector<Tab> reached;
  const int length = along == Qt::Horizontal ? surface->width() : surface->height();
  for (int at = 4; at < length; at += 8) {
    const QPoint point = along == Qt::Horizontal ? QPoint(at, surface->height() / 2) : QPoint(surface->width() / 2, at);
    QWidget* target = surface->childAt(point) ? surface->childAt(point) : surface;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(surface, point));
    test.run(400ms);
    // Whatever a click opened over the shell is closed again.
    test.content().finishTransition();
    while (test.content().depth() > 1) test.content().pop();
    test.run(400ms);
    if (std::find(reached.begin(), reached.end(), test.shell->tab()) == reached.end()) reached.push_back(test.shell->tab());
  }
  return reached;
}

// The bar's four slots, left to right, each selecting its tab.
TEST_F(ShellTest, ClickingAlongTheBottomBarSelectsTheFourTabsInOrder) {
  setWidth(560);
  start();
  XbBottomBar* bar = shell->bottomBar();
  ASSERT_NE(bar, nullptr);
  if (!bar->sizeHint().isValid()) GTEST_SKIP() << "the bottom bar is still the declared one";
  EXPECT_EQ(clickAlong(*this, bar, Qt::Horizontal), (std::vector<Tab>{Tab::home, Tab::nodes, Tab::shop, Tab::mine}));
  EXPECT_EQ(bar->selectedIndex(), int(shell->tab()));
}

// Every tab, the settings tab too, is reached by a click on the rail, which shows it selected.
TEST_F(ShellTest, ClickingDownTheRailReachesEveryTab) {
  start();
  XbNavRail* rail = shell->rail();
  ASSERT_NE(rail, nullptr);
  if (!rail->sizeHint().isValid()) GTEST_SKIP() << "the rail is still the declared one";
  std::vector<Tab> reached = clickAlong(*this, rail, Qt::Vertical);
  std::sort(reached.begin(), reached.end());
  EXPECT_EQ(reached, (std::vector<Tab>{Tab::home, Tab::nodes, Tab::shop, Tab::mine, Tab::settings}));
  EXPECT_EQ(rail->selectedIndex(), int(shell->tab()));
}

// A visit of a tab builds and draws a page and frees much of what that took: it asks for the
// delayed release, which gives that back once the window rests.
TEST_F(ShellTest, AVisitOfATabAsksForTheDelayedMemoryRelease) {
  start();
  XbNavRail* rail = shell->rail();
  ASSERT_NE(rail, nullptr);
  if (!rail->sizeHint().isValid()) GTEST_SKIP() << "the rail is still the declared one";
  const auto spinFor = [](std::chrono::milliseconds span, const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < span.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  // Past a release that something before asked for.
  spinFor(kMemoryReleaseQuiet + 200ms, [] { return false; });
  const int releases = delayedMemoryReleases();
  for (int at = 4; at < rail->height() && shell->tab() == Tab::home; at += 8) {
    const QPoint point(rail->width() / 2, at);
    QWidget* target = rail->childAt(point) ? rail->childAt(point) : rail;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(rail, point));
    run(400ms);
    content().finishTransition();
    while (content().depth() > 1) content().pop();
  }
  ASSERT_NE(shell->tab(), Tab::home);
  spinFor(3 * kMemoryReleaseQuiet, [&] { return delayedMemoryReleases() > releases; });
  EXPECT_EQ(delayedMemoryReleases(), releases + 1);
}

// What the release gives back (the program's code pages, the pictures kept for motions) comes
// back as the window draws again: the same picture after it as before.
TEST_F(ShellTest, TheWindowDrawsTheSameAfterTheDelayedRelease) {
  start();
  XbNavRail* rail = shell->rail();
  ASSERT_NE(rail, nullptr);
  if (!rail->sizeHint().isValid()) GTEST_SKIP() << "the rail is still the declared one";
  const QPoint point(rail->width() / 2, rail->height() / 3);
  QWidget* target = rail->childAt(point) ? rail->childAt(point) : rail;
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(rail, point));
  run(400ms);
  content().finishTransition();
  const QImage before = root.grab().toImage();
  const int releases = delayedMemoryReleases();
  releaseFreedMemorySoon();
  QElapsedTimer waited;
  waited.start();
  while (delayedMemoryReleases() == releases && waited.elapsed() < 3 * kMemoryReleaseQuiet.count())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_GT(delayedMemoryReleases(), releases);
  EXPECT_EQ(root.grab().toImage(), before);
}

}  // namespace
}  // namespace korvel::xboard
