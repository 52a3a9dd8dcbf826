// The home tab and its parts, driven with real mouse events: the connect control's states, tap
// guard, block check and failure toasts; the two layouts; the block check's table; the mode,
// takeover and line controls; and the cards' texts.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/providers/xb_update_providers.h"
#include "korvel_app/xboard/widgets/xb_update_dialog.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/xboard/providers/home_latency_provider.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/adapters/xb_connect_adapter.h"
#include "korvel_app/xboard/shell/tabs/home/home_style.h"
#include "korvel_app/xboard/shell/tabs/home/home_tab.h"
#include "korvel_app/xboard/shell/tabs/home/xb_connect_orb.h"
#include "korvel_app/xboard/shell/tabs/home/xb_home_cards.h"
#include "korvel_app/xboard/shell/tabs/home/xb_mode_controls.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/services/subscription_sync_service.h"
#include "korvel_app/xboard/shell/xb_account_display.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_plan_details.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_speed_tiles.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using models::XbConnState;
using korvel::testing::runUntilComplete;

class Flag : public container::Notifier<bool> {
 public:
  bool build() override { return false; }
  void set(bool value) { setState(value); }
};
const container::NotifierProvider<Flag> runningProvider("testRunningProvider");
const container::NotifierProvider<Flag> suspendedProvider("testSuspendedProvider");

// Records the run requests; `accept` false answers like a refused request.
class RecordingConnect : public XbConnectAdapter {
 public:
  QCoro::Task<> toggle(container::ProviderContainer&, bool start) const override {
    requests.push_back(start);
    if (!accept) throw XbConnectionRejected();
    co_return;
  }
  mutable std::vector<bool> requests;
  bool accept = true;
};

// Answers every delay test with 42 ms; while `hold` is set, each answer waits for release().
class DelayCore : public core::CoreHandlerInterface {
 public:
  QCoro::Task<core::CoreResult> invoke(core::CoreMethod method, AnyValue arguments, std::optional<Duration>) override {
    const Json args = arguments.json();
    if (method == core::CoreMethod::proxyTestDelay) {
      ++delayTests;
      if (hold) {
        async::Completer<void> gate;
        held.push_back(gate);
        co_await gate;
      }
    }
    co_return core::CoreResult(
        Json{{"name", args.value("proxy-name", "")}, {"url", args.value("test-url", "")}, {"value", 42}});
  }
  void release() {
    for (auto& gate : std::exchange(held, {})) gate.complete();
  }
  int delayTests = 0;
  bool hold = false;
  std::vector<async::Completer<void>> held;
};

models::Group homeGroup(const std::string& name, std::vector<std::string> members) {
  models::Group g;
  g.name = name;
  g.hidden = false;
  std::vector<models::Proxy> all;
  for (auto& m : members) all.push_back(models::Proxy{.name = m, .type = "Shadowsocks"});
  g.all = List<models::Proxy>(std::move(all));
  return g;
}

// Counts the paint events of the widgets `counted` picks, anywhere in the application.
struct PaintCount : QObject {
  explicit PaintCount(std::function<bool(QObject*)> counted) : _counted(std::move(counted)) {
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && _counted(watched)) ++count;
    return false;
  }
  int count = 0;

 private:
  std::function<bool(QObject*)> _counted;
};

// One frame of `window`, as the frame clock asks for it.
void paintFrame(QWidget& window) {
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&window, &request);
}

struct HomeFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  xbtest::ManualFrames frames;
  std::shared_ptr<RecordingConnect> connect = std::make_shared<RecordingConnect>();
  std::shared_ptr<DelayCore> delayCore = std::make_shared<DelayCore>();
  std::shared_ptr<XboardSubscriptionService> syncService;
  DateTime now = DateTime::fromSecondsSinceEpoch(1'800'000'000, true);
  container::ProviderContainer container{
      {providers::isStartProvider.overrideWithBuild([](container::Ref ref) { return ref.watch(runningProvider); }),
       providers::suspendProvider.overrideWithBuild([](container::Ref ref) { return ref.watch(suspendedProvider); }),
       xbConnectAdapterProvider.overrideWithBuild(
           [this](container::Ref) -> std::shared_ptr<const XbConnectAdapter> { return connect; }),
       providers::coreHandlerProvider.overrideWithBuild(
           [this](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return delayCore; }),
       expiryClockProvider.overrideWithBuild(
           [this](container::Ref) -> std::function<DateTime()> { return [this] { return now; }; }),
       // Unreadable, as without the panel's token storage, until a test gives one.
       subscriptionServiceProvider.overrideWithBuild([this](container::Ref) {
         if (!syncService) throw container::StateError("no token storage");
         return syncService;
       })},
      nullptr,
      &clock};
  std::unique_ptr<xbtest::PanelWindow> w;

  void SetUp() override { w = std::make_unique<xbtest::PanelWindow>(QSize(1280, 900)); }
  void TearDown() override {
    // Held probes end while the container they report to is still there.
    delayCore->hold = false;
    delayCore->release();
    settle();
    if (QWidget* toast = XbCenterToast::current()) delete toast;
    w.reset();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      clock.advance(0ms);
      QCoreApplication::processEvents();
    }
  }
  void ready() {
    container.read(bootstrapReadyProvider.notifier())->set(true);
    settle();
  }
  void setRunning(bool running) {
    container.read(runningProvider.notifier())->set(running);
    settle();
  }
  void setCore(models::CoreStatus status) {
    container.read(providers::coreStatusProvider.notifier())->setValue(status);
    settle();
  }
  void signIn() {
    auto session = container.read(authStateProvider.notifier())->session();
    ASSERT_TRUE(runUntilComplete(session->establish(std::nullopt, std::string("token-a"))));
    settle();
  }
  void setGroups(List<models::Group> groups) {
    container.read(providers::groupsProvider.notifier())->setState(std::move(groups));
    settle();
  }
  QString toast() const { return XbCenterToast::current() ? XbCenterToast::current()->accessibleName() : QString(); }
  XbConnectOrb* orb(XbConnectOrb::Props props = {}) {
    auto* o = new XbConnectOrb(container, std::move(props), w->page);
    o->setGeometry(40, 40, 177, 177);
    o->show();
    settle();
    return o;
  }
  void click(QWidget* widget, QPointF at) { QTest::mouseClick(widget, Qt::LeftButton, {}, at.toPoint()); }
};

// ---- the connect control ----

TEST(XbShownConnState, ACoreConnectingOnItsOwnReadsAsBooting) {
  const struct {
    XbConnState adapter;
    bool startRequested;
    bool running;
    XbConnState shown;
  } cases[] = {
      {XbConnState::connecting, false, false, XbConnState::booting},
      {XbConnState::connecting, true, false, XbConnState::connecting},
      {XbConnState::connecting, false, true, XbConnState::connecting},
      {XbConnState::connected, false, true, XbConnState::connected},
      {XbConnState::disconnected, true, false, XbConnState::disconnected},
      {XbConnState::paused, false, true, XbConnState::paused},
      {XbConnState::booting, true, true, XbConnState::booting},
  };
  for (const auto& c : cases)
    EXPECT_EQ(xbShownConnState(c.adapter, c.startRequested, c.running), c.shown)
        << int(c.adapter) << c.startRequested << c.running;
}

TEST_F(HomeFixture, TheAdapterTestsBootstrapCoreRunAndSuspensionInThatOrder) {
  detail::ContainerReader reader{container};
  EXPECT_EQ(XbConnectAdapter::state(reader), XbConnState::booting);
  // Booting wins even over a connecting core.
  setCore(models::CoreStatus::connecting);
  EXPECT_EQ(XbConnectAdapter::state(reader), XbConnState::booting);
  ready();
  EXPECT_EQ(XbConnectAdapter::state(reader), XbConnState::connecting);
  setCore(models::CoreStatus::connected);
  EXPECT_EQ(XbConnectAdapter::state(reader), XbConnState::disconnected);
  container.read(suspendedProvider.notifier())->set(true);
  settle();
  // Suspension counts only while running.
  EXPECT_EQ(XbConnectAdapter::state(reader), XbConnState::disconnected);
  setRunning(true);
  EXPECT_EQ(XbConnectAdapter::state(reader), XbConnState::paused);
  container.read(suspendedProvider.notifier())->set(false);
  settle();
  EXPECT_EQ(XbConnectAdapter::state(reader), XbConnState::connected);
  EXPECT_TRUE(XbConnectAdapter::isConnected(reader));
}

TEST_F(HomeFixture, TheOrbLabelsEachStateAndIgnoresTapsWhileBooting) {
  XbConnectOrb* o = orb();
  EXPECT_EQ(o->shownState(), XbConnState::booting);
  EXPECT_EQ(o->accessibleName(), QStringLiteral("准备中"));
  click(o, o->orbRect().center());
  EXPECT_TRUE(connect->requests.empty());
  // At start-up the core connects on its own: still "准备中".
  ready();
  setCore(models::CoreStatus::connecting);
  EXPECT_EQ(o->shownState(), XbConnState::booting);
  EXPECT_TRUE(o->isAnimating());
  setCore(models::CoreStatus::disconnected);
  EXPECT_EQ(o->accessibleName(), QStringLiteral("未连接，点击连接"));
  setRunning(true);
  EXPECT_EQ(o->accessibleName(), QStringLiteral("已连接，点击断开"));
  container.read(suspendedProvider.notifier())->set(true);
  settle();
  EXPECT_EQ(o->accessibleName(), QStringLiteral("已暂停，点击断开并取消自动恢复"));
  EXPECT_EQ(xbOrbTexts(XbConnState::disconnected, true, false), (XbOrbTexts{"未登录", "点击登录"}));
  EXPECT_EQ(xbOrbTexts(XbConnState::disconnected, true, true), (XbOrbTexts{"未登录", "登录后开启加密保护"}));
  EXPECT_EQ(xbOrbTexts(XbConnState::connecting, false, true), (XbOrbTexts{"连接中", "正在建立加密隧道…"}));
}

TEST_F(HomeFixture, TwoTapsWithinTheGuardStartOneAction) {
  ready();
  int checks = 0;
  XbConnectOrb* o = orb({.blockCheck = [&] {
    ++checks;
    return std::optional<models::XbConnectBlock>();
  }});
  click(o, o->orbRect().center());
  clock.advance(500ms);
  click(o, o->orbRect().center());
  settle();
  EXPECT_EQ(connect->requests, std::vector<bool>{true});
  EXPECT_EQ(checks, 1);
  // After the guard a tap counts again; the proxy is still off, so it starts again.
  clock.advance(301ms);
  click(o, o->orbRect().center());
  settle();
  EXPECT_EQ(connect->requests, (std::vector<bool>{true, true}));
  // The start asked for: a connecting core now reads "连接中".
  setCore(models::CoreStatus::connecting);
  EXPECT_EQ(o->shownState(), XbConnState::connecting);
}

TEST_F(HomeFixture, APausedTapStopsWithoutTheBlockCheck) {
  ready();
  setRunning(true);
  container.read(suspendedProvider.notifier())->set(true);
  settle();
  int checks = 0;
  XbConnectOrb* o = orb({.blockCheck = [&] {
    ++checks;
    return std::optional(models::XbConnectBlock::notLoggedIn);
  }});
  ASSERT_EQ(o->shownState(), XbConnState::paused);
  click(o, o->orbRect().center());
  settle();
  EXPECT_EQ(connect->requests, std::vector<bool>{false});
  EXPECT_EQ(checks, 0);
}

TEST_F(HomeFixture, ABlockedStartAsksNothingAndARefusedStartSaysSo) {
  ready();
  bool block = true;
  XbConnectOrb* o = orb({.blockCheck = [&] {
    return block ? std::optional(models::XbConnectBlock::noNodes) : std::nullopt;
  }});
  click(o, o->orbRect().center());
  settle();
  EXPECT_TRUE(connect->requests.empty());

  block = false;
  connect->accept = false;
  clock.advance(800ms);
  click(o, o->orbRect().center());
  settle();
  EXPECT_EQ(connect->requests, std::vector<bool>{true});
  EXPECT_EQ(toast(), QStringLiteral("连接失败，请重试；如持续失败，请联系客服。"));
  EXPECT_FALSE(o->startRequested());

  setRunning(true);
  clock.advance(800ms);
  click(o, o->orbRect().center());
  settle();
  EXPECT_EQ(toast(), QStringLiteral("断开失败，请重试；请确认 VPN 已停止。"));
}

TEST_F(HomeFixture, ThePopPlaysOnceOnConnectingToConnectedAndNeverUnderReducedMotion) {
  ready();
  XbConnectOrb* o = orb({.blockCheck = [] { return std::optional<models::XbConnectBlock>(); }});
  click(o, o->orbRect().center());
  setCore(models::CoreStatus::connecting);
  ASSERT_EQ(o->shownState(), XbConnState::connecting);
  setCore(models::CoreStatus::connected);
  setRunning(true);
  ASSERT_EQ(o->shownState(), XbConnState::connected);
  EXPECT_TRUE(o->isPopping());
  EXPECT_LT(o->popScale(), 1.0);
  frames.advance(600ms);
  EXPECT_FALSE(o->isPopping());
  // A rebuild while connected does not replay it.
  o->setProps(o->props());
  EXPECT_FALSE(o->isPopping());
  EXPECT_DOUBLE_EQ(xbOrbPopScale(0), 0.9);
  EXPECT_DOUBLE_EQ(xbOrbPopScale(1), 1.0);

  brisel::FrameClock::instance().setReducedMotion(true);
  setRunning(false);
  setRunning(true);
  EXPECT_EQ(o->shownState(), XbConnState::connected);
  EXPECT_FALSE(o->isPopping());
  brisel::FrameClock::instance().setReducedMotion(false);
}

TEST_F(HomeFixture, APressScalesTheControlDownOver150Ms) {
  ready();
  XbConnectOrb* o = orb({.blockCheck = [] { return std::optional(models::XbConnectBlock::noNodes); }});
  QTest::mousePress(o, Qt::LeftButton, {}, o->orbRect().center().toPoint());
  EXPECT_TRUE(o->isPressed());
  EXPECT_DOUBLE_EQ(o->pressScale(), 1.0);
  frames.advance(80ms);
  EXPECT_LT(o->pressScale(), 1.0);
  EXPECT_GT(o->pressScale(), 0.96);
  frames.advance(100ms);
  EXPECT_DOUBLE_EQ(o->pressScale(), 0.96);
  QTest::mouseRelease(o, Qt::LeftButton, {}, o->orbRect().center().toPoint());
  frames.advance(200ms);
  EXPECT_DOUBLE_EQ(o->pressScale(), 1.0);
}

TEST_F(HomeFixture, TheSpinnerStopsWhileTheOrbIsHidden) {
  ready();
  setCore(models::CoreStatus::connecting);
  XbConnectOrb* o = orb();
  EXPECT_TRUE(o->isAnimating());
  o->hide();
  EXPECT_FALSE(o->isAnimating());
  o->show();
  EXPECT_TRUE(o->isAnimating());
}

// ---- the tab ----

struct TabFixture : HomeFixture {
  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> handedOver;
  int logins = 0;
  HomeTab* tab = nullptr;
  brisel::Navigator* navigator = nullptr;
  // `routed`: as the shell holds it, on the home page of a navigator that panel pages are pushed on.
  HomeTab* makeTab(QSize size, bool routed = false) {
    w->window.resize(size);
    w->theme->setGeometry(w->window.rect());
    QWidget* parent = w->page;
    if (routed) {
      parent = new QWidget;
      navigator = new brisel::Navigator(parent, w->page);
      navigator->setGeometry(0, 0, size.width(), size.height());
      navigator->show();
    }
    tab = new HomeTab(container,
                      {.onTapToNodes = [this](auto g, auto l) { handedOver.emplace_back(g, l); },
                       .onLogin = [this] { ++logins; },
                       .tunAvailable = true},
                      parent);
    tab->setGeometry(0, 0, size.width(), size.height());
    tab->show();
    settle();
    return tab;
  }
};

TEST(HomeLayout, WideFrom840WithTheContentLimits) {
  EXPECT_TRUE(xbHomeIsWide(840));
  EXPECT_FALSE(xbHomeIsWide(839.9));
  EXPECT_EQ(xbHomeContentLimit(2400), 1480);
  EXPECT_EQ(xbHomeContentLimit(2399), 1240);
  EXPECT_EQ(xbHomeContentLimit(1680), 1240);
  EXPECT_EQ(xbHomeContentLimit(1679), 1000);
}

bool inside(QWidget* widget, QWidget* ancestor) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (w == ancestor) return true;
  return false;
}

TEST_F(TabFixture, AGuestSeesTheTilesInTheHeroEvenWhenConnected) {
  ready();
  setRunning(true);
  setCore(models::CoreStatus::connected);
  makeTab({1280, 900});
  ASSERT_TRUE(tab->isWide());
  EXPECT_LE(tab->contentWidth(), 1000);
  ASSERT_TRUE(tab->speedTiles() && tab->heroCard());
  EXPECT_TRUE(inside(tab->speedTiles(), tab->heroCard()));
  EXPECT_EQ(tab->lineCard(), nullptr);
  EXPECT_TRUE(tab->orb()->props().lockBadge);

  signIn();
  ASSERT_TRUE(tab->speedTiles() && tab->heroCard());
  EXPECT_FALSE(inside(tab->speedTiles(), tab->heroCard()));
  EXPECT_NE(tab->lineCard(), nullptr);

  tab->resize(839, 900);
  settle();
  EXPECT_FALSE(tab->isWide());
  EXPECT_NE(tab->speedCard(), nullptr);
}

// The update pill stands in the tab's header in both layouts once an update is offered, and
// takes no room before.
TEST_F(TabFixture, TheHeaderShowsTheUpdatePillOnceAnUpdateIsOffered) {
  const auto pillShown = [this] {
    for (QWidget* child : tab->findChildren<QWidget*>())
      if (auto* pill = dynamic_cast<detail::HomeUpdatePill*>(child); pill && pill->isVisibleTo(tab))
        return pill->shows();
    return false;
  };
  ready();
  for (const QSize size : {QSize(1280, 900), QSize(560, 900)}) {
    SCOPED_TRACE(size.width());
    container.read(availableUpdateProvider.notifier())->publish(nullptr, false);
    makeTab(size);
    EXPECT_FALSE(pillShown());
    auto update = std::make_shared<panelkit::AppUpdateModel>();
    update->versionCode = 58;
    update->versionName = "1.5.8";
    container.read(availableUpdateProvider.notifier())->publish(update, false);
    settle();
    EXPECT_TRUE(pillShown());
    delete tab;
    settle();
  }
}

TEST_F(TabFixture, TheBlockCheckExplainsEachRefusal) {
  ready();
  makeTab({560, 900});
  auto check = [&] { return tab->orb()->props().blockCheck(); };
  EXPECT_EQ(check(), models::XbConnectBlock::notLoggedIn);
  EXPECT_EQ(toast(), QStringLiteral("请先登录账号后再连接"));
  // A guest's tap on the control shows it too, and starts nothing.
  delete XbCenterToast::current();
  click(tab->orb(), tab->orb()->orbRect().center());
  settle();
  EXPECT_EQ(toast(), QStringLiteral("请先登录账号后再连接"));
  EXPECT_TRUE(connect->requests.empty());

  signIn();
  // A sync pass under way: the lines are coming. Tapped, the control says so, starts nothing and
  // leaves the line card's hint alone.
  auto token = std::make_shared<async::Completer<std::optional<std::string>>>();
  syncService = XboardSubscriptionService::create(
      nullptr, {}, nullptr, nullptr,
      [token]() -> QCoro::Task<std::optional<std::string>> { co_return co_await *token; },
      {.revision = [] { return std::uint64_t(1); }}, {.clock = &clock});
  container.invalidate(subscriptionServiceProvider);
  korvel::testing::TaskProbe<models::XbSyncOutcome> syncing(syncService->sync());
  ASSERT_TRUE(syncService->syncInFlight());
  delete XbCenterToast::current();
  click(tab->orb(), tab->orb()->orbRect().center());
  settle();
  EXPECT_EQ(toast(), QStringLiteral("正在准备线路，请稍候…"));
  EXPECT_TRUE(connect->requests.empty());
  EXPECT_FALSE(tab->noLinesHint());
  EXPECT_EQ(check(), models::XbConnectBlock::preparing);
  // The pass ends without lines.
  token->complete(std::nullopt);
  settle();
  ASSERT_TRUE(syncing.done());
  EXPECT_FALSE(syncService->syncInFlight());

  EXPECT_EQ(check(), models::XbConnectBlock::noNodes);
  EXPECT_EQ(toast(), QStringLiteral("暂未获取可用线路，请检查网络并刷新节点"));
  EXPECT_TRUE(tab->noLinesHint());
  ASSERT_NE(tab->lineCard(), nullptr);
  settle();
  EXPECT_EQ(tab->lineCard()->subtitle(), QStringLiteral("请检查网络并刷新节点"));

  container.read(subscriptionSyncStatusProvider.notifier())
      ->report(models::XbSyncOutcome::subscriptionExpired,
               std::uint64_t(container.read(authStateProvider.notifier())->session()->sessionGeneration()));
  settle();
  EXPECT_EQ(check(), models::XbConnectBlock::noNodes);
  EXPECT_EQ(toast(), QStringLiteral("当前无可用线路，请前往「节点」刷新或购买套餐"));
  EXPECT_EQ(tab->lineCard()->subtitle(), QStringLiteral("当前套餐无可用线路"));

  setGroups({homeGroup("Proxy", {"🇯🇵 Tokyo"})});
  EXPECT_EQ(check(), std::nullopt);
}

TEST_F(TabFixture, TheLineInUseIsMeasuredOnceWhileConnectedAndOnScreen) {
  ready();
  signIn();
  setRunning(true);
  setCore(models::CoreStatus::connected);
  makeTab({1280, 900});
  // No line in use: nothing is measured.
  EXPECT_FALSE(tab->measurementScheduled());
  EXPECT_EQ(delayCore->delayTests, 0);
  delete tab;

  setGroups({homeGroup("Proxy", {"Tokyo"})});
  makeTab({1280, 900});
  settle();
  EXPECT_EQ(delayCore->delayTests, 3);
  EXPECT_EQ(container.read(homeLatencyProvider).resultMs, 42);
  ASSERT_NE(tab->speedTiles(), nullptr);
  EXPECT_EQ(tab->speedTiles()->tile(2)->content().value, QStringLiteral("42"));
  // Measured already: further builds start nothing.
  tab->resize(1300, 900);
  settle();
  EXPECT_EQ(delayCore->delayTests, 3);

  // Off screen, every build makes a scheduled measurement stale.
  const std::int64_t before = tab->measurementGeneration();
  tab->hide();
  settle();
  EXPECT_GT(tab->measurementGeneration(), before);
}

// A page pushed over the tab, or a sheet opened over it, stops the measurement; once the tab is
// in front again a new one starts, under a new generation.
TEST_F(TabFixture, APageOrASheetOverTheTabStopsTheMeasurementAndItsLeavingResumesIt) {
  ready();
  signIn();
  setRunning(true);
  setCore(models::CoreStatus::connected);
  setGroups({homeGroup("Proxy", {"Tokyo"})});
  delayCore->hold = true;
  makeTab({560, 900}, true);
  ASSERT_EQ(delayCore->delayTests, 1) << "the first probe is out";
  ASSERT_TRUE(container.read(homeLatencyProvider).testing);

  XbPushRecord record(clock);
  korvel::testing::TaskProbe<QVariant> pushed(
      pushXbPage(tab, new QLabel(QStringLiteral("上层")), kXbDefaultBrand, false, record));
  frames.advance(300ms);
  settle();
  ASSERT_EQ(navigator->depth(), 2);
  EXPECT_FALSE(xbViewIsInFront(tab));
  // The probe answers under the page: the answer no longer counts and no further probe goes out.
  delayCore->release();
  settle();
  EXPECT_EQ(delayCore->delayTests, 1);
  EXPECT_EQ(container.read(homeLatencyProvider), HomeLatencyState{});
  EXPECT_TRUE(container.read(xbMeasuringNodesProvider).empty());
  EXPECT_FALSE(tab->measurementScheduled());

  const std::int64_t covered = tab->measurementGeneration();
  ASSERT_TRUE(navigator->pop());
  frames.advance(250ms);
  settle();
  ASSERT_EQ(navigator->depth(), 1);
  EXPECT_EQ(delayCore->delayTests, 2) << "measured again once the page is gone";
  EXPECT_TRUE(container.read(homeLatencyProvider).testing);
  delayCore->hold = false;
  delayCore->release();
  settle();
  EXPECT_EQ(delayCore->delayTests, 4);
  EXPECT_EQ(container.read(homeLatencyProvider).resultMs, 42);
  EXPECT_EQ(tab->measurementGeneration(), covered) << "in front, nothing goes stale";

  // The mode help's sheet over the tab: a cleared value waits for the sheet to close.
  XbModeSegment* segment = tab->modeSegment();
  click(segment, segment->helpRect().center());
  frames.advance(400ms);
  settle();
  // The sheet's body, found by its type (it declares no meta-object of its own).
  const auto infoSheet = [this]() -> XbInfoSheet* {
    for (QWidget* child : w->window.findChildren<QWidget*>())
      if (auto* sheet = dynamic_cast<XbInfoSheet*>(child); sheet && sheet->isVisible()) return sheet;
    return nullptr;
  };
  XbInfoSheet* sheet = infoSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(xbViewIsInFront(tab));
  container.read(homeLatencyProvider.notifier())->reset();
  settle();
  EXPECT_EQ(delayCore->delayTests, 4);
  click(sheet->dismissButton(), QRectF(sheet->dismissButton()->rect()).center());
  // The sheet springs away on the frame clock.
  for (int frame = 0; frame < 30 && infoSheet(); ++frame) {
    frames.advance(100ms);
    settle();
  }
  ASSERT_EQ(infoSheet(), nullptr);
  EXPECT_EQ(delayCore->delayTests, 7);
  EXPECT_EQ(container.read(homeLatencyProvider).resultMs, 42);
}

TEST_F(TabFixture, ASavedDirectModeBecomesRuleAfterTheFirstFrame) {
  container.read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig c) {
    c.mode = models::Mode::direct;
    return c;
  });
  settle();
  makeTab({560, 900});
  settle();
  EXPECT_EQ(container.read(providers::patchClashConfigProvider).mode, models::Mode::rule);
}

TEST_F(TabFixture, TheSegmentTheSwitchesAndTheLineCardActOnClicks) {
  ready();
  signIn();
  setGroups({homeGroup("Proxy", {"🇯🇵 Tokyo", "Osaka"}), homeGroup("GLOBAL", {"Proxy"})});
  makeTab({1280, 900});
  // Written while the tab follows them (the settings go when nobody does).
  container.read(providers::networkSettingProvider.notifier())->updateState([](models::NetworkProps n) {
    n.bypassDomain = List<std::string>{"example.org"};
    return n;
  });
  container.read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig c) {
    c.tun.device = "utun9";
    return c;
  });
  settle();

  XbModeSegment* segment = tab->modeSegment();
  ASSERT_EQ(segment->mode(), models::XbMode::smart);
  click(segment, segment->pillRect(models::XbMode::global).center());
  settle();
  EXPECT_EQ(container.read(providers::patchClashConfigProvider).mode, models::Mode::global);
  EXPECT_EQ(segment->mode(), models::XbMode::global);
  // The indicator slides over 240 ms.
  ASSERT_TRUE(segment->indicatorRect());
  EXPECT_TRUE(segment->isSliding());
  frames.advance(120ms);
  EXPECT_GT(segment->indicatorRect()->left(), segment->pillRect(models::XbMode::smart).left());
  EXPECT_LT(segment->indicatorRect()->left(), segment->pillRect(models::XbMode::global).left());
  frames.advance(140ms);
  EXPECT_EQ(*segment->indicatorRect(), segment->pillRect(models::XbMode::global));
  EXPECT_DOUBLE_EQ(segment->indicatorRect()->width(), (segment->width() - 2 * 4 - 5) / 2.0);
  click(segment, segment->pillRect(models::XbMode::smart).center());
  settle();
  EXPECT_EQ(container.read(providers::patchClashConfigProvider).mode, models::Mode::rule);

  XbTakeoverOptions* takeover = tab->takeover();
  const bool tunBefore = container.read(providers::patchClashConfigProvider).tun.enable;
  const bool proxyBefore = container.read(providers::networkSettingProvider).systemProxy;
  click(takeover, takeover->switchRect(XbTakeoverOptions::Row::systemProxy).center());
  settle();
  EXPECT_EQ(container.read(providers::networkSettingProvider).systemProxy, !proxyBefore);
  EXPECT_EQ(container.read(providers::networkSettingProvider).bypassDomain, List<std::string>{"example.org"});
  EXPECT_EQ(container.read(providers::patchClashConfigProvider).tun.enable, tunBefore);
  click(takeover, takeover->switchRect(XbTakeoverOptions::Row::tun).center());
  settle();
  EXPECT_EQ(container.read(providers::patchClashConfigProvider).tun.enable, !tunBefore);
  EXPECT_EQ(container.read(providers::patchClashConfigProvider).tun.device, "utun9");
  EXPECT_EQ(container.read(providers::networkSettingProvider).systemProxy, !proxyBefore);

  XbLineCard* line = tab->lineCard();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->flag(), QStringLiteral("🇯🇵"));
  EXPECT_EQ(line->title(), QStringLiteral("Tokyo"));
  EXPECT_EQ(line->subtitle(), QStringLiteral("当前分组：Proxy"));
  click(line, QPointF(line->width() / 2.0, line->height() / 2.0));
  ASSERT_EQ(handedOver.size(), 1u);
  EXPECT_EQ(handedOver[0].first, "Proxy");
  EXPECT_EQ(handedOver[0].second, "🇯🇵 Tokyo");
}

// The pills' labels change colour with the indicator: from where they stand to where the mode
// puts them, over 240 ms, also into direct mode; at once under reduced motion.
TEST_F(HomeFixture, ThePillLabelsChangeColourOver240Ms) {
  using models::XbMode;
  auto* segment = new XbModeSegment(container, false, {}, w->page);
  segment->setGeometry(10, 10, 400, segment->sizeHint().height());
  segment->show();
  settle();
  auto* theme = new brisel::ScopeWatcher(segment, [] {});
  const XbTokens& tokens = XbTokens::of(*theme);
  const QColor muted = tokens.textSecondary.toQColor();
  const QColor selected = detail::readableInk(brisel::Theme::colorSchemeOf(*theme).primary, tokens.card);
  ASSERT_NE(muted, selected);
  EXPECT_EQ(segment->labelColor(XbMode::smart), selected);
  EXPECT_EQ(segment->labelColor(XbMode::global), muted);
  EXPECT_FALSE(segment->labelsChanging()) << "the first mode is placed, not changed to";

  click(segment, segment->pillRect(XbMode::global).center());
  settle();
  ASSERT_EQ(segment->mode(), XbMode::global);
  EXPECT_TRUE(segment->labelsChanging());
  EXPECT_EQ(segment->labelColor(XbMode::global), muted);
  EXPECT_EQ(segment->labelColor(XbMode::smart), selected);
  frames.advance(120ms);
  for (XbMode mode : {XbMode::smart, XbMode::global}) {
    EXPECT_NE(segment->labelColor(mode), muted) << int(mode);
    EXPECT_NE(segment->labelColor(mode), selected) << int(mode);
  }
  frames.advance(130ms);
  EXPECT_FALSE(segment->labelsChanging());
  EXPECT_EQ(segment->labelColor(XbMode::global), selected);
  EXPECT_EQ(segment->labelColor(XbMode::smart), muted);

  // Direct mode selects neither: the selected label fades to muted too.
  container.read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig c) {
    c.mode = models::Mode::direct;
    return c;
  });
  settle();
  EXPECT_EQ(segment->labelColor(XbMode::global), selected);
  frames.advance(250ms);
  EXPECT_EQ(segment->labelColor(XbMode::global), muted);
  EXPECT_EQ(segment->labelColor(XbMode::smart), muted);

  frames.frames.setReducedMotion(true);
  click(segment, segment->pillRect(XbMode::smart).center());
  settle();
  EXPECT_FALSE(segment->labelsChanging());
  EXPECT_EQ(segment->labelColor(XbMode::smart), selected);
  EXPECT_EQ(segment->labelColor(XbMode::global), muted);
  frames.frames.setReducedMotion(false);
}

// Painted again only for a change it shows: a sign-in's start looks as signed out here, its
// end brings the pills to full strength.
TEST_F(HomeFixture, TheModeSegmentRepaintsOnlyForWhatItShows) {
  auto* segment = new XbModeSegment(container, false, {}, w->page);
  segment->setGeometry(10, 10, 400, segment->sizeHint().height());
  segment->show();
  settle();
  PaintCount paints([segment](QObject* watched) { return watched == segment; });
  paintFrame(w->window);
  paints.count = 0;

  container.read(authStateProvider.notifier())->session()->beginAttempt();
  settle();
  paintFrame(w->window);
  EXPECT_EQ(paints.count, 0) << "signing in";
  signIn();
  paintFrame(w->window);
  EXPECT_EQ(paints.count, 1) << "signed in";
  EXPECT_DOUBLE_EQ(segment->contentOpacity(), 1.0);
}

TEST_F(TabFixture, AGuestStillSwitchesTheModeAtHalfOpacity) {
  makeTab({560, 900});
  XbModeSegment* segment = tab->modeSegment();
  EXPECT_DOUBLE_EQ(segment->contentOpacity(), 0.5);
  click(segment, segment->pillRect(models::XbMode::global).center());
  settle();
  EXPECT_EQ(container.read(providers::patchClashConfigProvider).mode, models::Mode::global);
}

TEST(TakeoverOptions, TunWithoutRightsSaysSoAndOnlyTurnsOff) {
  container::ProviderContainer container;
  xbtest::PanelWindow w;
  auto* options = new XbTakeoverOptions(container, false, w.page);
  options->setGeometry(0, 0, 360, options->sizeHint().height());
  options->show();
  EXPECT_EQ(options->subtitle(XbTakeoverOptions::Row::tun), QStringLiteral("需要管理员 / Root 权限"));
  EXPECT_FALSE(options->actionable(XbTakeoverOptions::Row::tun));
  QTest::mouseClick(options, Qt::LeftButton, {}, options->switchRect(XbTakeoverOptions::Row::tun).center().toPoint());
  EXPECT_FALSE(container.read(providers::patchClashConfigProvider).tun.enable);
}

// A switch turned on while nothing is connected says that it waits for the connection, as
// signed out and disconnected the proxy is not set.
TEST_F(HomeFixture, ATakeoverSwitchTurnedOnSaysItTakesEffectOnceConnected) {
  auto* options = new XbTakeoverOptions(container, true, w->page);
  options->setGeometry(0, 0, 360, options->sizeHint().height());
  options->show();
  settle();
  using Row = XbTakeoverOptions::Row;
  for (const Row row : {Row::systemProxy, Row::tun}) {
    if (options->value(row)) click(options, options->switchRect(row).center());
    settle();
    ASSERT_FALSE(options->value(row));
    EXPECT_EQ(options->subtitle(row), QStringLiteral("已关闭"));
    click(options, options->switchRect(row).center());
    settle();
    ASSERT_TRUE(options->value(row));
    EXPECT_EQ(options->subtitle(row), QStringLiteral("已开启，连接后生效"));
  }
  ready();
  setRunning(true);
  setCore(models::CoreStatus::connected);
  EXPECT_EQ(options->subtitle(Row::systemProxy), QStringLiteral("已开启"));
  EXPECT_EQ(options->subtitle(Row::tun), QStringLiteral("已开启"));
  setRunning(false);
  EXPECT_EQ(options->subtitle(Row::systemProxy), QStringLiteral("已开启，连接后生效"));
}

// ---- the cards' texts ----

TEST(HomeCardTexts, TheLatencyIsTheMeasuredMilliseconds) {
  container::ProviderContainer container;
  xbtest::PanelWindow w;
  auto* card = new XbSpeedCard(container, 203, w.page);
  EXPECT_EQ(card->metricText(2), QStringLiteral("203 ms"));
  card->setLatency(std::nullopt);
  EXPECT_EQ(card->metricText(2), QStringLiteral("--"));
  EXPECT_EQ(card->metricText(0), QStringLiteral("0 Kbps"));
}

TEST(HomeCardTexts, ExpiryNotices) {
  const DateTime now = DateTime::fromSecondsSinceEpoch(1'800'000'000, true);
  const auto in = [&](std::int64_t seconds) { return DateTime::fromSecondsSinceEpoch(1'800'000'000 + seconds, true); };
  const std::int64_t day = 86'400;
  const struct {
    std::int64_t left;
    std::optional<XbPlanNotice> notice;
  } cases[] = {
      {2 * 3600 + 600, XbPlanNotice{"套餐即将到期 · 仅剩 3 小时", "续费当前套餐，避免服务中断", true, false}},
      {3 * day, XbPlanNotice{"套餐即将到期 · 仅剩 3 天", "续费当前套餐，避免服务中断", true, false}},
      {3 * day + 1, XbPlanNotice{"套餐即将到期 · 仅剩 3 天", "续费当前套餐，避免服务中断", false, false}},
      {7 * day, XbPlanNotice{"套餐即将到期 · 仅剩 7 天", "续费当前套餐，避免服务中断", false, false}},
      {8 * day, std::nullopt},
      {1, XbPlanNotice{"套餐即将到期 · 仅剩 1 小时", "续费当前套餐，避免服务中断", true, false}},
      {0, XbPlanNotice{"套餐已过期", "续费后恢复服务", true, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(expiryNoticeTexts(in(c.left), now, false), c.notice) << c.left;
  EXPECT_EQ(expiryNoticeTexts(in(day), now, true)->body, QStringLiteral("上次资料 · 续费当前套餐，避免服务中断"));
}

TEST(HomeCardTexts, TrafficNotices) {
  const std::int64_t gb = 1LL << 30;
  const struct {
    std::int64_t used;
    std::int64_t total;
    std::optional<int> level;
    const char* title;
    bool urgent;
  } cases[] = {
      {79, 100, std::nullopt, "", false},
      {80 * gb, 100 * gb, 80, "流量将用尽 · 已用 80.0%", false},
      {95 * gb, 100 * gb, 95, "流量将用尽 · 已用 95.0%", true},
      {100 * gb, 100 * gb, 100, "流量已用尽 · 已用 100.0%", true},
      {120, 100, 100, "流量已用尽 · 已用 100.0%", true},
      {5, 0, std::nullopt, "", false},
      {-1, 100, std::nullopt, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trafficNoticeLevel(c.used, c.total), c.level) << c.used;
    const auto notice = trafficNoticeTexts(c.used, c.total, false);
    ASSERT_EQ(notice.has_value(), c.level.has_value()) << c.used;
    if (!notice) continue;
    EXPECT_EQ(notice->title, QString::fromUtf8(c.title));
    EXPECT_EQ(notice->urgent, c.urgent);
  }
  EXPECT_EQ(trafficNoticeTexts(80 * gb, 100 * gb, false)->body, QStringLiteral("剩余 20.0 GB，请留意用量"));
  EXPECT_EQ(trafficNoticeTexts(100, 100, false)->body, QStringLiteral("查看套餐，及时补充流量"));
  EXPECT_EQ(trafficNoticeTexts(90, 100, true)->body, QStringLiteral("上次资料 · 更新后可重置流量"));
}

TEST(HomeCardTexts, CountriesFlagsAndAddresses) {
  EXPECT_EQ(flagEmojiOf(std::string("jp")), QStringLiteral("🇯🇵"));
  EXPECT_EQ(countryNameOf(std::string("jp")), QStringLiteral("日本"));
  EXPECT_EQ(countryNameOf(std::string("ZZ")), QStringLiteral("ZZ"));
  EXPECT_EQ(countryNameOf(std::string("")), std::nullopt);
  EXPECT_EQ(flagEmojiOf(std::string("JPN")), std::nullopt);
  const struct {
    XbIpStatus status;
    XbIpCardTexts texts;
  } cases[] = {
      {{.loading = false, .failed = false, .ip = "1.2.3.4", .countryCode = "jp"}, {"出口 IP (日本)", "1.2.3.4"}},
      {{.loading = false, .failed = false, .ip = "1.2.3.4", .countryCode = "ZZ"}, {"出口 IP (ZZ)", "1.2.3.4"}},
      {{.loading = true, .failed = false, .ip = "1.2.3.4", .countryCode = "HK"}, {"出口 IP (香港) · 上次结果，复核中", "1.2.3.4"}},
      {{.loading = false, .failed = true, .ip = "1.2.3.4"}, {"出口 IP · 上次结果，复核失败", "1.2.3.4"}},
      {{.loading = true}, {"出口 IP", "检测中…"}},
      {{.loading = false, .failed = true}, {"出口 IP", "检测失败"}},
      // Held before any lookup (the terms not yet accepted): nothing has failed.
      {{.loading = false, .failed = false}, {"出口 IP", "检测中…"}},
  };
  for (const auto& c : cases) EXPECT_EQ(xbIpCardTexts(c.status), c.texts) << c.texts.label.toStdString();
}

TEST(HomeCardTexts, ALeadingFlagIsSplitFromTheLineName) {
  EXPECT_EQ(splitLeadingFlag(QStringLiteral("🇯🇵 Tokyo 01")), (XbLeadingFlag{"🇯🇵", "Tokyo 01"}));
  EXPECT_EQ(splitLeadingFlag(QStringLiteral("🇯🇵")), (XbLeadingFlag{"🇯🇵", "🇯🇵"}));
  EXPECT_EQ(splitLeadingFlag(QStringLiteral("Tokyo 🇯🇵")), (XbLeadingFlag{"", "Tokyo 🇯🇵"}));
}

// The account read that lands while a frame is due: the frame that follows already paints the
// slot's notice, with no turn of the loop between (the slot's refresh, its card's showing and
// layout are not left to later turns).
TEST(XbPlanNoticeSlotFrames, TheFrameAfterTheAccountsReadPaintsItsNotice) {
  const DateTime now = DateTime::fromSecondsSinceEpoch(1'800'000'000, true);
  async::Completer<XbDomainSubscription> read;
  container::ProviderContainer container{
      {authStateProvider.overrideWithBuild([](container::Ref, AuthStateHolder&) { return AuthState::authenticated; }),
       userProfileProvider.overrideWithBuild([&read](container::Ref) -> QCoro::Task<XbDomainSubscription> {
         co_return co_await read.future();
       }),
       staleAccountDisplayProvider.overrideWithBuild(
           [](container::Ref) -> std::optional<XbDomainSubscription> { return std::nullopt; }),
       expiryClockProvider.overrideWithBuild(
           [now](container::Ref) -> std::function<DateTime()> { return [now] { return now; }; })}};
  xbtest::PanelWindow w(QSize(900, 300));
  auto* slot = new XbExpiryCard(container, true, {}, w.page);
  slot->setGeometry(0, 0, 800, 200);
  slot->show();
  QCoreApplication::processEvents();
  ASSERT_FALSE(slot->notice());

  PaintCount paints([](QObject* watched) { return dynamic_cast<XbPlanNoticeCard*>(watched) != nullptr; });
  XbDomainSubscription account;
  account.expiredAt = DateTime::fromSecondsSinceEpoch(1'800'000'000 + 2 * 86400, true);
  read.complete(account);
  async::drainMicrotasks();
  w.window.update();
  paintFrame(w.window);
  ASSERT_TRUE(slot->notice());
  EXPECT_EQ(slot->notice()->title, QStringLiteral("套餐即将到期 · 仅剩 2 天"));
  EXPECT_EQ(paints.count, 1) << "the notice waits for a later frame";
}

}  // namespace
}  // namespace korvel::xboard
