// The update dialog driven by real clicks over a fake region lookup, a source probe whose
// per-line checks the test answers, a recording browser launcher and a scripted network; and the
// home pill that opens it.

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <QTest>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/xboard/providers/xb_exit_ip_provider.h"
#include "korvel_app/xboard/providers/xb_update_providers.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/xb_update_probe.h"
#include "korvel_app/xboard/services/xb_update_region.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_update_dialog.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using DialogState = detail::UpdateDialog::DialogState;
using xbtest::ManualFrames;
using xbtest::PanelWindow;

// The region lookup: answers `country` at once, or waits until answered or cancelled.
class FakeLookup final : public XbUpdateRegionLookup {
 public:
  explicit FakeLookup(std::optional<std::string> country, bool waits) : _country(std::move(country)), _waits(waits) {}
  QCoro::Task<std::optional<std::string>> lookup() override {
    if (!_waits) co_return _country;
    auto waiting = _answer.future();
    co_return co_await std::move(waiting);
  }
  void cancel() override {
    cancelled = true;
    _answer.complete(std::nullopt);
  }
  bool cancelled = false;

 private:
  std::optional<std::string> _country;
  bool _waits;
  async::Completer<std::optional<std::string>> _answer;
};

// The connectivity monitor with a fixed report.
class FixedMonitor final : public ConnectivityMonitor {
 public:
  explicit FixedMonitor(InterfaceKinds kinds) : _kinds(std::move(kinds)) {}
  InterfaceKinds currentKinds() override { return _kinds; }
  async::Stream<InterfaceKinds> changes() override { return {}; }

 private:
  InterfaceKinds _kinds;
};

// The dialog inside `frame`; it has no meta-object of its own, so findChild would take any widget.
detail::UpdateDialog* dialogIn(QWidget* frame) {
  for (QWidget* child : frame->findChildren<QWidget*>())
    if (auto* dialog = dynamic_cast<detail::UpdateDialog*>(child)) return dialog;
  return nullptr;
}

// One line's check as the probe asked it.
struct Check {
  std::string url;
  http::CancelToken token;
  std::shared_ptr<async::Completer<bool>> answer;
  // A cancelled request ends as not serving, as a real one does.
  Subscription ended;
};

struct UpdateDialogFixture : ::testing::Test {
  ManualFrames frames;
  PanelWindow w{{800, 700}};
  InterfaceKinds kinds{"wifi"};
  std::optional<std::string> country = "SG";
  bool lookupWaits = false;
  std::vector<std::shared_ptr<FakeLookup>> lookups;
  // Lines that answer at once as serving a package; any other waits for the test.
  std::vector<std::string> serving;
  bool checksWait = false;
  std::vector<Check> checks;
  // One per probe, held by its round alone: it goes once the round and its waits are over.
  std::vector<std::weak_ptr<int>> rounds;
  // The launcher's answers in order (true when none is left); a null entry waits.
  std::deque<std::optional<bool>> launches;
  std::vector<std::string> launched;
  std::shared_ptr<async::Completer<bool>> pendingLaunch;
  std::unique_ptr<container::ProviderContainer> container;
  // Shared with the opener, which may end after the fixture when a test leaves a dialog open.
  std::shared_ptr<bool> closedFlag = std::make_shared<bool>(false);
  bool& closed = *closedFlag;

  void SetUp() override {
    container = std::make_unique<container::ProviderContainer>(std::vector<container::Override>{
        xboardConnectivityClientProvider.overrideWithBuild(
            [this](container::Ref) -> std::shared_ptr<ConnectivityMonitor> { return std::make_shared<FixedMonitor>(kinds); }),
        xbUpdateRegionLookupFactoryProvider.overrideWithBuild([this](container::Ref) -> XbUpdateRegionLookupFactory {
          return [this] {
            auto lookup = std::make_shared<FakeLookup>(country, lookupWaits);
            lookups.push_back(lookup);
            return lookup;
          };
        }),
        xbUpdateSourceProbeFactoryProvider.overrideWithBuild([this](container::Ref) -> XbUpdateSourceProbeFactory {
          return [this] {
            auto marker = std::make_shared<int>(0);
            rounds.push_back(marker);
            return std::make_unique<XbUpdateSourceProbe>(XbUpdateSourceProbeOptions{
                .check = [this, marker](std::string url, http::CancelToken token) -> QCoro::Task<bool> {
                  const bool serves = std::find(serving.begin(), serving.end(), url) != serving.end();
                  if (!checksWait) co_return serves;
                  auto answer = std::make_shared<async::Completer<bool>>();
                  checks.push_back({url, token, answer, token.onCancel([answer] {
                                      if (!answer->isCompleted()) answer->complete(false);
                                    })});
                  co_return co_await answer->future();
                }});
          };
        })});
  }
  void TearDown() override {
    for (Check& check : checks)
      if (!check.answer->isCompleted()) check.answer->complete(false);
    if (pendingLaunch && !pendingLaunch->isCompleted()) pendingLaunch->complete(false);
    settle();
    if (const std::optional<XbOpenSheet> sheet = xbOpenSheetIn(&w.window)) closeXbSheet(dialogIn(sheet->frame));
    settle();
  }

  XbUpdateDialogContext context() {
    return {.container = container.get(),
            .launch = [this](QUrl url) -> QCoro::Task<bool> {
              launched.push_back(url.toString().toStdString());
              std::optional<bool> answer = true;
              if (!launches.empty()) {
                answer = launches.front();
                launches.pop_front();
              }
              if (answer) co_return *answer;
              pendingLaunch = std::make_shared<async::Completer<bool>>();
              co_return co_await pendingLaunch->future();
            },
            .allowLoopbackHttp = true,
            // No shuffle: the lines keep their order within a region.
            .random = [](std::size_t bound) { return bound - 1; }};
  }

  static panelkit::AppUpdateModel update(std::vector<std::string> urls, bool force = false) {
    panelkit::AppUpdateModel model;
    model.versionCode = 58;
    model.versionName = "1.5.8";
    model.changelog = "修复若干问题\n新增线路选择";
    model.force = force;
    for (std::string& url : urls) model.downloads.push_back({std::move(url), "unknown"});
    return model;
  }

  void settle(std::chrono::milliseconds span = 600ms) {
    for (auto left = span; left.count() > 0; left -= 50ms) {
      frames.advance(50ms);
      async::drainMicrotasks();
      QCoreApplication::processEvents();
      // A closed dialog goes with its route.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  detail::UpdateDialog* open(panelkit::AppUpdateModel model) {
    async::detach([](QWidget* at, panelkit::AppUpdateModel model, XbUpdateDialogContext c,
                     std::shared_ptr<bool> done) -> QCoro::Task<void> {
      co_await showXbUpdateDialog(at, std::move(model), std::move(c));
      *done = true;
    }(w.page, std::move(model), context(), closedFlag));
    settle();
    const std::optional<XbOpenSheet> sheet = xbOpenSheetIn(&w.window);
    if (!sheet) return nullptr;
    return dialogIn(sheet->frame);
  }

  // Clicks the button labelled `label` of `shown`; false when it is not there.
  bool press(detail::UpdateDialog* shown, const char* label) {
    QWidget* button = shown->button(QString::fromUtf8(label));
    if (!button) return false;
    xbtest::clickAt(w.window, button->mapTo(&w.window, button->rect().center()));
    settle(100ms);
    return true;
  }
  void clickOutside() {
    xbtest::clickAt(w.window, QPoint(4, 4));
    settle();
  }
};

const std::vector<std::string> kThree = {"https://a.example.test/k.dmg", "https://b.example.test/k.dmg",
                                         "https://c.example.test/k.dmg"};

TEST_F(UpdateDialogFixture, AnUpdateNotForcedOffersLaterAndClosesByATapOutside) {
  detail::UpdateDialog* shown = open(update(kThree));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->state(), DialogState::initial);
  EXPECT_NE(shown->button(QStringLiteral("以后再说")), nullptr);
  EXPECT_FALSE(shown->statusTexts().contains(QStringLiteral("此为重要更新，必须更新后使用")));
  clickOutside();
  EXPECT_TRUE(closed);

  closed = false;
  shown = open(update(kThree));
  ASSERT_TRUE(press(shown, "以后再说"));
  settle();
  EXPECT_TRUE(closed);
  EXPECT_TRUE(launched.empty());
}

TEST_F(UpdateDialogFixture, AForcedUpdateHasNoLaterAndStaysOnATapOutsideOrEscape) {
  detail::UpdateDialog* shown = open(update(kThree, true));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->button(QStringLiteral("以后再说")), nullptr);
  EXPECT_TRUE(shown->statusTexts().contains(QStringLiteral("此为重要更新，必须更新后使用")));
  clickOutside();
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w.window, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(closed);
  EXPECT_TRUE(xbOpenSheetIn(&w.window));
}

TEST_F(UpdateDialogFixture, OfflineAtUpdateFailsAndOfflineAtBrowserDownloadOnlySaysSo) {
  kinds = {"none"};
  detail::UpdateDialog* shown = open(update(kThree));
  ASSERT_TRUE(press(shown, "立即更新"));
  EXPECT_EQ(shown->state(), DialogState::failed);
  EXPECT_EQ(shown->error(), QStringLiteral("当前无网络，请联网后重试。"));
  ASSERT_TRUE(press(shown, "浏览器下载"));
  EXPECT_EQ(shown->state(), DialogState::failed);
  EXPECT_EQ(shown->error(), QStringLiteral("当前无网络，请联网后再打开浏览器下载。"));
  EXPECT_TRUE(shown->statusTexts().contains(QStringLiteral("当前无网络，请联网后再打开浏览器下载。")));
  EXPECT_TRUE(lookups.empty());
  EXPECT_TRUE(launched.empty());
}

TEST_F(UpdateDialogFixture, OnlyEveryKindNoneIsOffline) {
  const InterfaceKinds online[] = {{"mobile"}, {}, {"none", "wifi"}, {"ethernet"}};
  for (const InterfaceKinds& report : online) {
    kinds = report;
    SetUp();
    launched.clear();
    detail::UpdateDialog* shown = open(update(kThree));
    ASSERT_TRUE(press(shown, "立即更新"));
    settle();
    EXPECT_EQ(shown->state(), DialogState::browser) << report.size();
    EXPECT_FALSE(launched.empty());
    ASSERT_TRUE(closeXbSheet(shown));
    settle();
  }
  kinds = {"none", "none"};
  SetUp();
  detail::UpdateDialog* shown = open(update(kThree));
  ASSERT_TRUE(press(shown, "立即更新"));
  EXPECT_EQ(shown->state(), DialogState::failed);
}

TEST_F(UpdateDialogFixture, AnUpdateWithoutUsableLinesFails) {
  // Plain http off loopback, a host missing and another scheme: no line to open.
  detail::UpdateDialog* shown =
      open(update({"http://mirror.example.test/k.dmg", "https:///k.dmg", "ftp://mirror.example.test/k.dmg"}));
  ASSERT_TRUE(press(shown, "立即更新"));
  settle();
  EXPECT_EQ(shown->state(), DialogState::failed);
  EXPECT_EQ(shown->error(), QStringLiteral("无法打开下载链接，请重试"));
  EXPECT_TRUE(launched.empty());
}

TEST_F(UpdateDialogFixture, AFailedFirstLaunchTriesTheNextLineAndShowsIt) {
  launches = {false, true};
  detail::UpdateDialog* shown = open(update(kThree));
  ASSERT_TRUE(press(shown, "立即更新"));
  settle();
  EXPECT_EQ(shown->state(), DialogState::browser);
  EXPECT_EQ(launched, (std::vector<std::string>{kThree[0], kThree[1]}));
  EXPECT_EQ(shown->lineText(), QStringLiteral("线路 2/3 · b.example.test"));
  EXPECT_EQ(shown->browserMessage(), QStringLiteral("已交给浏览器；若下载失败，可换一条线路"));
  EXPECT_TRUE(shown->statusTexts().contains(QStringLiteral("线路 2/3 · b.example.test")));

  // Every launch failing says so.
  launches = {false};
  ASSERT_TRUE(press(shown, "重新打开"));
  settle();
  EXPECT_EQ(launched.back(), kThree[1]);
  EXPECT_EQ(shown->browserMessage(), QStringLiteral("未能打开浏览器，可重试或换线路"));
}

TEST_F(UpdateDialogFixture, TheProbedLineComesFirstAndNextCyclesBackToTheFirst) {
  serving = {kThree[2]};
  detail::UpdateDialog* shown = open(update(kThree));
  ASSERT_TRUE(press(shown, "立即更新"));
  settle();
  ASSERT_EQ(shown->state(), DialogState::browser);
  EXPECT_EQ(launched, std::vector<std::string>{kThree[2]});
  EXPECT_EQ(shown->lineText(), QStringLiteral("线路 1/3 · c.example.test"));
  const QString lines[] = {QStringLiteral("线路 2/3 · a.example.test"), QStringLiteral("线路 3/3 · b.example.test"),
                           QStringLiteral("线路 1/3 · c.example.test")};
  for (const QString& line : lines) {
    ASSERT_TRUE(press(shown, "换下一条"));
    settle();
    EXPECT_EQ(shown->lineText(), line);
  }
  EXPECT_EQ(launched, (std::vector<std::string>{kThree[2], kThree[0], kThree[1], kThree[2]}));
}

TEST_F(UpdateDialogFixture, OneLineLeavesNextDisabled) {
  detail::UpdateDialog* shown = open(update({kThree[0]}));
  ASSERT_TRUE(press(shown, "立即更新"));
  settle();
  ASSERT_EQ(shown->state(), DialogState::browser);
  ASSERT_TRUE(press(shown, "换下一条"));
  EXPECT_EQ(launched.size(), 1u);
  EXPECT_EQ(shown->lineText(), QStringLiteral("线路 1/1 · a.example.test"));
}

TEST_F(UpdateDialogFixture, ClosingIsRefusedWhileSelectingOrLaunching) {
  lookupWaits = true;
  detail::UpdateDialog* shown = open(update(kThree));
  ASSERT_TRUE(press(shown, "立即更新"));
  EXPECT_EQ(shown->state(), DialogState::selecting);
  EXPECT_TRUE(shown->statusTexts().contains(QStringLiteral("选择线路中…")));
  EXPECT_FALSE(shown->mayClose());
  clickOutside();
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w.window, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(closed);

  // The lookup answers; the launch then hangs.
  launches = {std::nullopt};
  ASSERT_EQ(lookups.size(), 1u);
  lookups[0]->cancel();
  settle();
  ASSERT_EQ(shown->state(), DialogState::browser);
  EXPECT_TRUE(shown->browserOpening());
  EXPECT_NE(shown->button(QStringLiteral("正在打开…")), nullptr);
  EXPECT_EQ(shown->browserMessage(), QStringLiteral("正在打开浏览器…"));
  clickOutside();
  EXPECT_FALSE(closed);
  pendingLaunch->complete(true);
  settle();
  EXPECT_FALSE(shown->browserOpening());
  clickOutside();
  EXPECT_TRUE(closed);
}

// In a window too low for it the content scrolls in every state, so that each state's buttons
// stay within reach: scrolled to with the wheel, then clicked.
TEST_F(UpdateDialogFixture, InALowWindowEveryStateScrollsToItsButtons) {
  w.window.resize(800, 240);
  settle();
  const auto wheelDown = [&](detail::UpdateDialog* shown) {
    QScrollArea* area = shown->scrollArea();
    const QPointF at(area->viewport()->width() / 2.0, 8);
    QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), {}, {0, -1200}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
    settle(100ms);
    return area->verticalScrollBar()->value();
  };
  const auto reachable = [&](detail::UpdateDialog* shown, const char* label) {
    QWidget* button = shown->button(QString::fromUtf8(label));
    if (!button) return false;
    const QRect visible = shown->scrollArea()->viewport()->rect();
    return visible.contains(button->mapTo(shown->scrollArea()->viewport(), button->rect().center()));
  };

  panelkit::AppUpdateModel model = update({"http://mirror.example.test/k.dmg"});
  // Notes that fill their box: the dialog is taller than the window in every state.
  for (int i = 0; i < 12; ++i) model.changelog += "\n修复若干问题";
  detail::UpdateDialog* shown = open(std::move(model));
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(reachable(shown, "立即更新"));
  EXPECT_GT(wheelDown(shown), 0);
  ASSERT_TRUE(reachable(shown, "立即更新"));
  ASSERT_TRUE(press(shown, "立即更新"));
  settle();
  // The one line is plain http: the failed state, whose buttons are reached the same way.
  ASSERT_EQ(shown->state(), DialogState::failed);
  wheelDown(shown);
  EXPECT_TRUE(reachable(shown, "重试"));
  EXPECT_TRUE(reachable(shown, "浏览器下载"));
}

TEST_F(UpdateDialogFixture, ASwitchingLaunchShowsItsBusyLabel) {
  detail::UpdateDialog* shown = open(update(kThree));
  ASSERT_TRUE(press(shown, "立即更新"));
  settle();
  launches = {std::nullopt};
  ASSERT_TRUE(press(shown, "换下一条"));
  EXPECT_NE(shown->button(QStringLiteral("正在切换线路…")), nullptr);
  EXPECT_NE(shown->button(QStringLiteral("重新打开")), nullptr);
  pendingLaunch->complete(true);
  settle();
  EXPECT_NE(shown->button(QStringLiteral("换下一条")), nullptr);
}

TEST_F(UpdateDialogFixture, ClosingDuringTheProbeCancelsItsRequestsAndItsRoundStillEnds) {
  checksWait = true;
  detail::UpdateDialog* shown = open(update(kThree));
  ASSERT_TRUE(press(shown, "立即更新"));
  settle();
  // Two lines at a time.
  ASSERT_EQ(checks.size(), 2u);
  ASSERT_EQ(lookups.size(), 1u);
  ASSERT_EQ(rounds.size(), 1u);
  ASSERT_TRUE(closeXbSheet(shown));
  settle();
  EXPECT_TRUE(closed);
  for (const Check& check : checks) {
    EXPECT_TRUE(check.token.isCancelled());
    EXPECT_EQ(check.token.reason(), kUpdateRoundFinished);
  }
  // The round's future completed and every wait on it ended: nothing holds the round now.
  EXPECT_TRUE(rounds[0].expired());
  EXPECT_TRUE(launched.empty());
}

TEST_F(UpdateDialogFixture, ClosingDuringTheLookupCancelsIt) {
  lookupWaits = true;
  detail::UpdateDialog* shown = open(update(kThree));
  ASSERT_TRUE(press(shown, "立即更新"));
  ASSERT_EQ(lookups.size(), 1u);
  ASSERT_TRUE(closeXbSheet(shown));
  settle();
  EXPECT_TRUE(lookups[0]->cancelled);
  EXPECT_TRUE(checks.empty());
  EXPECT_TRUE(launched.empty());
}

TEST_F(UpdateDialogFixture, ThePillShowsOnlyWhileAnUpdateIsOfferedAndOpensIt) {
  auto* pill = new detail::HomeUpdatePill(context(), false, w.page);
  pill->move(20, 20);
  EXPECT_FALSE(pill->shows());
  EXPECT_FALSE(pill->isVisible());
  container->read(availableUpdateProvider.notifier())
      ->publish(std::make_shared<const panelkit::AppUpdateModel>(update(kThree)));
  settle(100ms);
  ASSERT_TRUE(pill->shows());
  EXPECT_TRUE(pill->isVisible());
  pill->resize(pill->sizeHint());
  QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
  settle();
  const std::optional<XbOpenSheet> sheet = xbOpenSheetIn(&w.window);
  ASSERT_TRUE(sheet);
  ASSERT_NE(dialogIn(sheet->frame), nullptr);
  closeXbSheet(dialogIn(sheet->frame));
  settle();
  container->read(availableUpdateProvider.notifier())->clear();
  settle(100ms);
  EXPECT_FALSE(pill->shows());
  EXPECT_FALSE(pill->isVisible());
}

TEST(XbInAppUpdate, IsNeverSupported) {
  container::ProviderContainer container;
  EXPECT_FALSE(container.read(xbInAppUpdateSupportedProvider));
}

}  // namespace
}  // namespace korvel::xboard
