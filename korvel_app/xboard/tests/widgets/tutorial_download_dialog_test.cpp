// The installer download dialog on a hand-driven clock: a manifest the test answers (or never
// does), a probe whose per-line checks it answers, and a recording launcher; driven by real
// clicks.

#include <gtest/gtest.h>

#include <QTest>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/xboard/providers/xb_update_providers.h"
#include "korvel_app/xboard/services/xb_update_probe.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/tutorial_download_dialog.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "panelkit/src/api/models/app_update_model.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using Phase = TutorialDownloadDialog::Phase;
using models::TutorialPackage;
using xbtest::ManualFrames;
using xbtest::PanelWindow;

TutorialDownloadDialog* dialogIn(QWidget* frame) {
  for (QWidget* child : frame->findChildren<QWidget*>())
    if (auto* dialog = dynamic_cast<TutorialDownloadDialog*>(child)) return dialog;
  return nullptr;
}

struct DownloadDialogFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  ManualFrames frames;
  PanelWindow w{{800, 700}};
  // The release the manifest answers; with `manifestWaits` it never answers.
  std::optional<panelkit::AppUpdateModel> release;
  bool manifestWaits = false;
  std::vector<TutorialPackage> asked;
  std::vector<std::shared_ptr<async::Completer<std::optional<panelkit::AppUpdateModel>>>> waiting;
  // Lines that serve a package; with `checksWait` every check waits until cancelled.
  std::vector<std::string> serving;
  bool checksWait = false;
  std::vector<std::shared_ptr<async::Completer<bool>>> checks;
  std::vector<Subscription> checkEnds;
  std::vector<XbUpdateSourceProbe*> probes;
  // The launcher's answers in order (true when none is left); a null entry waits.
  std::deque<std::optional<bool>> launches;
  std::vector<std::string> launched;
  std::shared_ptr<async::Completer<bool>> pendingLaunch;
  bool current = true;
  std::shared_ptr<bool> closed = std::make_shared<bool>(false);
  std::unique_ptr<container::ProviderContainer> container;

  void SetUp() override {
    frames.frames.setReducedMotion(true);
    container = std::make_unique<container::ProviderContainer>(
        std::vector<container::Override>{
            tutorialManifestProvider.overrideWithBuild([this](container::Ref) -> TutorialManifestRead {
              return [this](TutorialPackage package) -> QCoro::Task<std::optional<panelkit::AppUpdateModel>> {
                asked.push_back(package);
                // A copy: the answer is handed on by value.
                std::optional<panelkit::AppUpdateModel> answer = release;
                if (!manifestWaits) co_return answer;
                auto later = std::make_shared<async::Completer<std::optional<panelkit::AppUpdateModel>>>();
                waiting.push_back(later);
                co_return co_await later->future();
              };
            }),
            tutorialLaunchProvider.overrideWithBuild([this](container::Ref) -> TutorialLaunch {
              return [this](QUrl url) -> QCoro::Task<bool> {
                launched.push_back(url.toString().toStdString());
                std::optional<bool> answer = true;
                if (!launches.empty()) {
                  answer = launches.front();
                  launches.pop_front();
                }
                if (answer) co_return *answer;
                pendingLaunch = std::make_shared<async::Completer<bool>>();
                co_return co_await pendingLaunch->future();
              };
            }),
            xbUpdateSourceProbeFactoryProvider.overrideWithBuild([this](container::Ref) -> XbUpdateSourceProbeFactory {
              return [this] {
                auto probe = std::make_unique<XbUpdateSourceProbe>(XbUpdateSourceProbeOptions{
                    .clock = &clock,
                    .check = [this](std::string url, http::CancelToken token) -> QCoro::Task<bool> {
                      const bool serves = std::find(serving.begin(), serving.end(), url) != serving.end();
                      if (!checksWait) co_return serves;
                      auto answer = std::make_shared<async::Completer<bool>>();
                      checks.push_back(answer);
                      checkEnds.push_back(token.onCancel([answer] {
                        if (!answer->isCompleted()) answer->complete(false);
                      }));
                      co_return co_await answer->future();
                    }});
                probes.push_back(probe.get());
                return probe;
              };
            })},
        nullptr, &clock);
  }
  void TearDown() override {
    for (auto& check : checks)
      if (!check->isCompleted()) check->complete(false);
    if (pendingLaunch && !pendingLaunch->isCompleted()) pendingLaunch->complete(false);
    for (auto& answer : waiting)
      if (!answer->isCompleted()) answer->complete(std::nullopt);
    settle();
    if (const std::optional<XbOpenSheet> sheet = xbOpenSheetIn(&w.window)) closeXbSheet(dialogIn(sheet->frame));
    settle();
  }

  void settle(int turns = 12) {
    for (int i = 0; i < turns; ++i) xbtest::stepClockAndFrames(clock, frames);
  }

  static panelkit::AppUpdateModel releaseOf(std::vector<std::pair<std::string, std::string>> lines) {
    panelkit::AppUpdateModel model;
    model.versionCode = 58;
    model.versionName = "1.5.8";
    for (auto& [url, region] : lines) model.downloads.push_back({std::move(url), std::move(region)});
    return model;
  }

  TutorialDownloadDialog* open(std::optional<TutorialPackage> package) {
    async::detach([](QWidget* at, container::ProviderContainer* c, std::optional<TutorialPackage> package,
                     std::function<bool()> isCurrent, std::shared_ptr<bool> done) -> QCoro::Task<void> {
      co_await showTutorialDownloadDialog(at, *c, package, std::move(isCurrent));
      *done = true;
    }(w.page, container.get(), package, [this] { return current; }, closed));
    settle();
    const std::optional<XbOpenSheet> sheet = xbOpenSheetIn(&w.window);
    return sheet ? dialogIn(sheet->frame) : nullptr;
  }

  void click(QWidget* button) {
    ASSERT_NE(button, nullptr);
    xbtest::clickAt(w.window, button->mapTo(&w.window, button->rect().center()));
    settle(4);
  }
};

const std::string kA = "https://a.mirror.test/korvel.dmg";
const std::string kB = "https://b.mirror.test/korvel.dmg";
const std::string kC = "https://c.mirror.test/korvel.dmg";

TEST_F(DownloadDialogFixture, WithoutAPackageSaysSoAtOnceWithOnlyTheWayBack) {
  TutorialDownloadDialog* shown = open(std::nullopt);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->phase(), Phase::unavailable);
  EXPECT_TRUE(shown->texts().contains(QStringLiteral("当前安装包暂无下载。")));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(shown->retryButton(), nullptr);
  EXPECT_EQ(shown->reopenButton(), nullptr);
  click(shown->backButton());
  settle();
  EXPECT_TRUE(*closed);
}

TEST_F(DownloadDialogFixture, AManifestPastItsFifteenSecondsFailsAndTheRetryReadsAgain) {
  manifestWaits = true;
  TutorialDownloadDialog* shown = open(TutorialPackage::macApple);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->phase(), Phase::fetching);
  EXPECT_TRUE(shown->texts().contains(QStringLiteral("正在获取下载线路…")));
  EXPECT_EQ(asked, std::vector<TutorialPackage>{TutorialPackage::macApple});
  clock.advance(14s);
  settle(2);
  EXPECT_EQ(shown->phase(), Phase::fetching);
  clock.advance(1s);
  settle(2);
  EXPECT_EQ(shown->phase(), Phase::failed);
  EXPECT_TRUE(shown->texts().contains(QStringLiteral("读取下载线路失败，请重试。")));
  // A late answer changes nothing.
  waiting.front()->complete(releaseOf({{kA, "cn"}}));
  settle(2);
  EXPECT_EQ(shown->phase(), Phase::failed);

  manifestWaits = false;
  release = releaseOf({{kA, "cn"}});
  serving = {kA};
  click(shown->retryButton());
  settle();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(shown->phase(), Phase::opened);
  EXPECT_EQ(launched, std::vector<std::string>{kA});
}

TEST_F(DownloadDialogFixture, TheFirstReachableLineOpensAndARefusalLeadsToTheGroups) {
  release = releaseOf({{kA, "cn"}, {kB, "overseas"}, {kC, "overseas"}});
  serving = {kB, kC};
  TutorialDownloadDialog* shown = open(TutorialPackage::macApple);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->phase(), Phase::opened);
  EXPECT_EQ(launched, std::vector<std::string>{kB});
  EXPECT_EQ(shown->lastUrl(), kB);
  EXPECT_TRUE(shown->texts().contains(QStringLiteral("已打开下载链接。如果下载没有开始，可以再次打开。")));
  // Opened again by hand.
  click(shown->reopenButton());
  EXPECT_EQ(launched, (std::vector<std::string>{kB, kB}));

  // The same release, the launcher refusing: the choice by hand.
  launches = {false};
  click(shown->backButton());
  settle(30);
  ASSERT_TRUE(*closed);
  ASSERT_FALSE(xbOpenSheetIn(&w.window));
  launched.clear();
  shown = open(TutorialPackage::macApple);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(launched, std::vector<std::string>{kB});
  EXPECT_EQ(shown->phase(), Phase::manual);
  EXPECT_FALSE(shown->lastUrl());
  EXPECT_TRUE(shown->texts().contains(QStringLiteral("国内线路")));
  EXPECT_TRUE(shown->texts().contains(QStringLiteral("海外线路")));
  EXPECT_FALSE(shown->texts().contains(QStringLiteral("备用线路")));
  ASSERT_EQ(shown->lineButtons().size(), 3u);
  // The second overseas line by hand.
  click(shown->lineButtons()[2]);
  EXPECT_EQ(launched.back(), kC);
  EXPECT_EQ(shown->phase(), Phase::opened);
}

TEST_F(DownloadDialogFixture, NothingReachableGroupsTheLinesByTheirExactTags) {
  const std::string plain = "http://d.mirror.test/korvel.dmg";
  const std::string wrongKind = "https://e.mirror.test/korvel.exe";
  release = releaseOf({{kA, "cn"}, {kB, "CN"}, {kC, ""}, {plain, "cn"}, {wrongKind, "cn"}, {kA, "overseas"}});
  TutorialDownloadDialog* shown = open(TutorialPackage::macApple);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->phase(), Phase::manual);
  EXPECT_TRUE(launched.empty());
  // Plain http and another package's file are no lines; a repeated address keeps its place and
  // takes the last tag.
  ASSERT_EQ(shown->regions().size(), 3u);
  EXPECT_EQ(shown->regions()[0], std::make_pair(kA, std::string("overseas")));
  const QStringList texts = shown->texts();
  EXPECT_FALSE(texts.contains(QStringLiteral("国内线路")));
  EXPECT_TRUE(texts.contains(QStringLiteral("海外线路")));
  EXPECT_TRUE(texts.contains(QStringLiteral("备用线路")));
  ASSERT_EQ(shown->lineButtons().size(), 3u);
  EXPECT_EQ(shown->lineButtons()[1]->accessibleDescription().toStdString(), kB);
  EXPECT_EQ(shown->lineButtons()[2]->accessibleDescription().toStdString(), kC);

  release = releaseOf({{kA, "cn"}, {kB, "CN"}, {kC, ""}});
  click(shown->backButton());
  settle();
  shown = open(TutorialPackage::macApple);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->texts().contains(QStringLiteral("国内线路")));
  EXPECT_FALSE(shown->texts().contains(QStringLiteral("海外线路")));
  EXPECT_TRUE(shown->texts().contains(QStringLiteral("备用线路")));
  EXPECT_EQ(shown->lineButtons()[0]->objectName(), QStringLiteral("tutorial-line-cn-1"));
  EXPECT_EQ(shown->lineButtons()[2]->objectName(), QStringLiteral("tutorial-line-unknown-2"));
}

TEST_F(DownloadDialogFixture, AReleaseWithoutAcceptableLinesIsNoDownload) {
  release = releaseOf({{"https://a.mirror.test/korvel.exe", "cn"}, {"https://user@b.mirror.test/k.dmg", "cn"}});
  TutorialDownloadDialog* shown = open(TutorialPackage::macApple);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->phase(), Phase::unavailable);
  EXPECT_TRUE(probes.empty());
}

TEST_F(DownloadDialogFixture, ALinePressedDuringALaunchDoesNothing) {
  release = releaseOf({{kA, "cn"}, {kB, "cn"}});
  TutorialDownloadDialog* shown = open(TutorialPackage::macApple);
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->phase(), Phase::manual);
  launches = {std::nullopt};
  click(shown->lineButtons()[0]);
  EXPECT_TRUE(shown->opening());
  ASSERT_EQ(shown->lineButtons().size(), 2u);
  EXPECT_FALSE(shown->lineButtons()[1]->isEnabled());
  click(shown->lineButtons()[1]);
  EXPECT_EQ(launched, std::vector<std::string>{kA});
  pendingLaunch->complete(true);
  settle(4);
  EXPECT_FALSE(shown->opening());
  EXPECT_EQ(shown->phase(), Phase::opened);
  EXPECT_EQ(shown->lastUrl(), kA);
}

TEST_F(DownloadDialogFixture, ClosingDuringTheProbeStopsItAndOpensNothing) {
  release = releaseOf({{kA, "cn"}, {kB, "cn"}});
  checksWait = true;
  TutorialDownloadDialog* shown = open(TutorialPackage::macApple);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->phase(), Phase::checking);
  EXPECT_TRUE(shown->texts().contains(QStringLiteral("正在检测下载线路…")));
  ASSERT_EQ(probes.size(), 1u);
  ASSERT_EQ(checks.size(), 2u);
  click(shown->backButton());
  settle();
  EXPECT_TRUE(*closed);
  // Cancelling the round cancelled its requests.
  EXPECT_TRUE(checks[0]->isCompleted());
  EXPECT_TRUE(checks[1]->isCompleted());
  EXPECT_TRUE(launched.empty());
}

TEST_F(DownloadDialogFixture, AnOpenerThatMovedOnDropsTheAnswer) {
  manifestWaits = true;
  TutorialDownloadDialog* shown = open(TutorialPackage::macApple);
  ASSERT_NE(shown, nullptr);
  current = false;
  waiting.front()->complete(releaseOf({{kA, "cn"}}));
  settle();
  EXPECT_EQ(shown->phase(), Phase::fetching);
  EXPECT_TRUE(probes.empty());
}

}  // namespace
}  // namespace korvel::xboard
