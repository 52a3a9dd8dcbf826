// The routing pieces the panel shell shares: the guarded panel page push, the native page
// adapter and its theme-mode label, the tab lists' pull-to-refresh, the snack-bar messenger of
// the compatibility host, and the feedback helpers' throttle and date texts.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/records/requests/requests_view.h"
#include "korvel_app/screens/settings/backup/backup_and_restore_view.h"
#include "korvel_app/screens/settings/general/general_view.h"
#include "korvel_app/screens/settings/look/theme_view.h"
#include "korvel_app/screens/settings/resources/resources_view.h"
#include "korvel_app/screens/settings/tools/tools_view.h"
#include "korvel_app/xboard/shell/widgets/xb_tab_refresh_indicator.h"
#include "korvel_app/xboard/shell/xb_native_page_adapter.h"
#include "korvel_app/xboard/shell/xb_settings_page.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_snack_bar.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/xb_format.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using std::chrono::milliseconds;
using korvel::testing::TaskProbe;

// A shown window holding a navigator over an empty first page.
struct NavigatorWindow {
  NavigatorWindow() {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
    navigator = new brisel::Navigator(new QWidget, &window);
    window.resize(500, 400);
    navigator->setGeometry(window.rect());
    window.show();
  }
  QWidget* top() const { return navigator->currentPage(); }
  QWidget window;
  brisel::Navigator* navigator;
};

// Two taps within 500 ms open one page, a third 500 ms after the first another; a replacing
// push is never dropped, even right after one, and starts no window of its own.
// Pushes on a navigator under reduced motion, guarded by a record on a manual clock.
struct PushFixture : ::testing::Test {
  PushFixture() { frames.frames.setReducedMotion(true); }
  xbtest::ManualFrames frames;
  korvel::testing::ManualClock clock;
  XbPushRecord record{clock};
  NavigatorWindow w;
};

TEST_F(PushFixture, TapsWithin500MsOfTheLastPushOpenOnePageAndAReplacingPushAlwaysGoes) {
  std::vector<TaskProbe<QVariant>> pushes;
  const auto push = [&](bool replace = false) {
    pushes.emplace_back(pushXbPage(w.top(), new QWidget, kXbDefaultBrand, replace, record));
    async::drainMicrotasks();
  };
  push();
  EXPECT_EQ(w.navigator->depth(), 2);
  clock.advance(milliseconds(499));
  push();
  EXPECT_TRUE(pushes.back().done()) << "dropped at once";
  EXPECT_EQ(w.navigator->depth(), 2);
  clock.advance(milliseconds(1));
  push();
  EXPECT_FALSE(pushes.back().done());
  EXPECT_EQ(w.navigator->depth(), 3);

  // Right after that push a replacing one still goes, in place of the top page.
  clock.advance(milliseconds(10));
  QWidget* replaced = w.top();
  push(true);
  EXPECT_EQ(w.navigator->depth(), 3);
  EXPECT_NE(w.top(), replaced);
  // It was not recorded: 490 ms after it (500 after the last plain push) a push goes through.
  clock.advance(milliseconds(490));
  push();
  EXPECT_EQ(w.navigator->depth(), 4);
}

TEST_F(PushFixture, UnderReducedMotionThePageShowsAtOnce) {
  auto* page = new QLabel(QStringLiteral("页面"));
  TaskProbe<QVariant> pushed(pushXbPage(w.top(), page, kXbDefaultBrand, false, record));
  EXPECT_FALSE(w.navigator->isMoving());
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(w.navigator->transitionValue(), 1);
}

TEST(XbNativePageAdapter, OpensTheViewAsAPageAndCompletesWhenItIsPopped) {
  xbtest::ManualFrames frames;
  frames.frames.setReducedMotion(true);
  NavigatorWindow w;
  container::ProviderContainer c;
  const XbNativePageAdapter* adapter = c.read(xbNativePageAdapterProvider);
  EXPECT_EQ(adapter, c.read(xbNativePageAdapterProvider)) << "one constant adapter";
  auto* view = new QLabel(QStringLiteral("视图"));
  TaskProbe<void> opened(adapter->open(w.top(), view));
  async::drainMicrotasks();
  EXPECT_EQ(w.navigator->currentPage(), view);
  EXPECT_FALSE(opened.done());
  ASSERT_TRUE(w.navigator->pop());
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        frames.advance(milliseconds(16));
        // The popped page goes by a deferred delete, which only an event loop runs by itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        async::drainMicrotasks();
        return opened.done();
      },
      korvel::testing::kSafetyTimeout));
  EXPECT_EQ(w.navigator->depth(), 1);

  // Without a navigator there is nothing to open on.
  QWidget alone;
  QPointer<QWidget> dropped = new QWidget;
  TaskProbe<void> nowhere(adapter->open(&alone, dropped));
  async::drainMicrotasks();
  EXPECT_TRUE(nowhere.done());
  EXPECT_TRUE(dropped.isNull());
}

TEST(XbNativePageAdapter, NamesTheThemeModeAndFollowsIt) {
  container::ProviderContainer c;
  QWidget widget;
  const XbNativePageAdapter* adapter = c.read(xbNativePageAdapterProvider);
  QString shown;
  container::WidgetWatcher* watcher = nullptr;
  watcher = new container::WidgetWatcher(&widget, c, [&] { shown = adapter->themeModeLabel(*watcher); });
  watcher->refreshNow();
  EXPECT_EQ(shown, QStringLiteral("跟随系统"));
  const struct {
    models::ThemeMode mode;
    const char* label;
  } cases[] = {{models::ThemeMode::light, "浅色"}, {models::ThemeMode::dark, "深色"}, {models::ThemeMode::system, "跟随系统"}};
  for (const auto& row : cases) {
    c.read(providers::themeSettingProvider.notifier())->updateState([&](models::ThemeProps props) {
      props.themeMode = row.mode;
      return props;
    });
    QCoreApplication::processEvents();
    async::drainMicrotasks();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QString::fromUtf8(row.label));
  }
}

// Each row's target is the application's view it names.
TEST(XbSettingsPage, TheRowsOpenTheApplicationsViews) {
  xbtest::ManualFrames frames;
  container::ProviderContainer c;
  const auto made = [&](XbSettingsTarget target) { return std::unique_ptr<QWidget>(XbSettingsPage::applicationView(target, c)); };
  const auto requests = made(XbSettingsTarget::requests);
  ASSERT_NE(dynamic_cast<screens::RequestsView*>(requests.get()), nullptr);
  EXPECT_EQ(static_cast<screens::RequestsView*>(requests.get())->feed(), models::RequestFeed::recent);
  const auto connections = made(XbSettingsTarget::connections);
  ASSERT_NE(dynamic_cast<screens::RequestsView*>(connections.get()), nullptr);
  EXPECT_EQ(static_cast<screens::RequestsView*>(connections.get())->feed(), models::RequestFeed::live);
  EXPECT_NE(dynamic_cast<screens::ResourcesView*>(made(XbSettingsTarget::resources).get()), nullptr);
  EXPECT_NE(dynamic_cast<screens::ThemeView*>(made(XbSettingsTarget::theme).get()), nullptr);
  EXPECT_NE(dynamic_cast<screens::BackupAndRestore*>(made(XbSettingsTarget::backup).get()), nullptr);
  EXPECT_NE(dynamic_cast<screens::GeneralView*>(made(XbSettingsTarget::general).get()), nullptr);
  EXPECT_NE(dynamic_cast<screens::AdvancedConfigView*>(made(XbSettingsTarget::advanced).get()), nullptr);
}

// A list that refreshes when pulled; each refresh waits until the test lets it end.
TEST(XbTabRefreshIndicator, APullRefreshesAndTheListRests40BelowTheTopUntilItEnds) {
  xbtest::PanelWindow w;
  auto* list = new QListWidget;
  for (int i = 0; i < 40; ++i) list->addItem(QStringLiteral("线路 %1").arg(i));
  int refreshes = 0;
  auto done = std::make_shared<async::Completer<void>>();
  auto* indicator = new XbTabRefreshIndicator(
      [&refreshes, done]() -> QCoro::Task<void> {
        ++refreshes;
        co_await *done;
      },
      list, w.page);
  indicator->setGeometry(w.page->rect());
  indicator->show();
  EXPECT_EQ(indicator->spinner()->strokeWidth(), 2.5);
  QWidget* v = list->viewport();
  QTest::mousePress(v, Qt::LeftButton, {}, QPoint(100, 20));
  QTest::mouseMove(v, QPoint(100, 60));
  QTest::mouseMove(v, QPoint(100, 160));
  QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(100, 160));
  async::drainMicrotasks();
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(indicator->isRefreshing());
  EXPECT_EQ(list->geometry().top(), 40);
  EXPECT_TRUE(indicator->spinner()->isVisible());
  EXPECT_NEAR(indicator->spinner()->geometry().center().y(), 20, 1) << "centred in the gap";
  done->complete();
  async::drainMicrotasks();
  EXPECT_FALSE(indicator->isRefreshing());
  EXPECT_EQ(list->geometry().top(), 0);
}

TEST(XbSnackBarMessenger, TheCompatibilityHostOffersOneThatShowsAMessageForItsTimeAndReplacesIt) {
  korvel::testing::ManualClock clock;
  QWidget window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::dark}));
  auto* inner = new QWidget;
  auto* deep = new QWidget(inner);
  auto* host = new XbUiCompatibilityHost(inner, &window, clock);
  window.resize(600, 400);
  host->setGeometry(window.rect());
  window.show();
  XbSnackBarMessenger* messenger = XbSnackBarMessenger::of(deep);
  ASSERT_EQ(messenger, host->messenger());
  EXPECT_EQ(XbSnackBarMessenger::of(&window), nullptr) << "none above the host";
  messenger->showMessage(QStringLiteral("设置保存失败，请重试"), std::chrono::seconds(4));
  EXPECT_TRUE(messenger->isVisible());
  EXPECT_TRUE(messenger->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_LE(messenger->cardRect().bottom(), 400 - 16);
  clock.advance(milliseconds(3000));
  messenger->showMessage(QStringLiteral("已开启崩溃信息上报"), std::chrono::seconds(4));
  clock.advance(milliseconds(1500));
  EXPECT_EQ(messenger->message(), QStringLiteral("已开启崩溃信息上报")) << "the new message keeps its own time";
  clock.advance(milliseconds(2500));
  EXPECT_TRUE(messenger->message().isEmpty());
  EXPECT_FALSE(messenger->isVisible());
}

TEST(XbRefreshThrottleGuard, CountsTheMinuteDownOnAMonotonicClock) {
  korvel::testing::ManualClock clock;
  XbRefreshThrottleGuard guard({}, clock);
  const struct {
    milliseconds at;
    int left;
  } table[] = {{milliseconds(0), 60},      {milliseconds(999), 60},     {milliseconds(1000), 59},
               {milliseconds(30'500), 30}, {milliseconds(59'000), 1},   {milliseconds(59'900), 1},
               {milliseconds(60'000), 0},  {milliseconds(120'000), 0}};
  guard.startThrottle();
  milliseconds now{0};
  for (const auto& row : table) {
    clock.advance(row.at - now);
    now = row.at;
    EXPECT_EQ(guard.throttleSecondsLeft(), row.left) << row.at.count();
    EXPECT_EQ(guard.isThrottled(), row.left > 0) << row.at.count();
  }
  // Started again while it runs, the full minute starts over.
  guard.startThrottle();
  clock.advance(milliseconds(40'000));
  guard.startThrottle();
  EXPECT_EQ(guard.throttleSecondsLeft(), 60);
  clock.advance(milliseconds(59'900));
  EXPECT_EQ(guard.throttleSecondsLeft(), 1);
  EXPECT_EQ(guard.secondsLeft(), 1);
  clock.advance(milliseconds(100));
  EXPECT_EQ(guard.secondsLeft(), 0);
}

TEST(FormatXbDate, PadsMonthAndDayButNeverTheYear) {
  const struct {
    const char* iso;
    const char* text;
  } dates[] = {{"2026-03-05T10:00:00", "2026-03-05"},
               {"2026-12-31T23:59:59", "2026-12-31"},
               {"0999-01-02T03:04:00", "999-01-02"},
               {"0042-11-09T00:00:00", "42-11-09"}};
  for (const auto& row : dates) {
    const std::optional<DateTime> time = DateTime::parse(row.iso);
    ASSERT_TRUE(time) << row.iso;
    EXPECT_EQ(formatXbDate(*time).toStdString(), row.text);
  }
  const struct {
    int value;
    const char* text;
  } digits[] = {{0, "00"}, {5, "05"}, {9, "09"}, {10, "10"}, {59, "59"}, {123, "123"}};
  for (const auto& row : digits) EXPECT_EQ(padTwoDigits(row.value).toStdString(), row.text) << row.value;
}

}  // namespace
}  // namespace korvel::xboard
