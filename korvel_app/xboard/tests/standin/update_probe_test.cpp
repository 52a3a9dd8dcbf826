// The mirror probe against the stand-in's update mirrors: which answers count as a package,
// the order it answers in, its workers and its window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/xboard/services/xb_apk_downloader.h"
#include "korvel_app/xboard/services/xb_update_probe.h"
#include "outside/panel/panel_server.h"
#include "outside/panel/update_mirrors.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using Urls = std::vector<std::string>;

class UpdateProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }
  std::string at(const char* path) const { return server.url(QString::fromLatin1(path)).toString().toStdString(); }
  std::size_t requestsTo(const char* path) const {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.target == path ? 1 : 0;
    return count;
  }

  korvel::testing::ManualClock clock;
  outside::panel::PanelServer server;
};

TEST_F(UpdateProbeTest, TwoWorkersServeTwoOrMoreUrlsAndOneServesOne) {
  const std::string package = at(outside::panel::kUpdatePackagePath);
  const std::string page = at(outside::panel::kUpdateHtmlErrorPath);
  struct Case {
    Urls urls;
    int workers;
  };
  const Case cases[] = {
      {{package}, 1},
      {{package, package}, 1},
      {{page, package}, 2},
      {{page, package, at("/updates/a"), at("/updates/b")}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.urls.size());
    XbUpdateSourceProbe probe(clock);
    TaskProbe round(probe.start(c.urls));
    EXPECT_EQ(probe.workerCount(), c.workers);
    ASSERT_TRUE(processEventsUntil([&] { return round.done(); }, korvel::testing::kSafetyTimeout));
    EXPECT_EQ(round.get().front(), package);
  }
  // The duplicate was asked once.
  EXPECT_EQ(requestsTo(outside::panel::kUpdatePackagePath), 4u);
}

TEST_F(UpdateProbeTest, AnEmptyListAnswersAtOnce) {
  XbUpdateSourceProbe probe(clock);
  TaskProbe round(probe.start({}));
  EXPECT_TRUE(round.done());
  EXPECT_TRUE(round.get().empty());
  EXPECT_TRUE(probe.finished());
  EXPECT_EQ(probe.workerCount(), 0);
}

TEST_F(UpdateProbeTest, OnlyAPackageAnswersAndAnsweringMirrorsComeFirst) {
  const Urls urls = {at(outside::panel::kUpdateHtmlErrorPath), at(outside::panel::kUpdateJsonErrorPath),
                     at(outside::panel::kUpdateDisguisedPagePath), at("/updates/missing.pkg"),
                     at(outside::panel::kUpdatePackagePath), at(outside::panel::kUpdateWholePackagePath)};
  XbUpdateSourceProbe probe(clock);
  const Urls ordered = runUntilComplete(probe.start(urls));
  // A mirror that sends the whole package counts as well: only its start is read.
  const Urls expected = {urls[4], urls[5], urls[0], urls[1], urls[2], urls[3]};
  EXPECT_EQ(ordered, expected);
  // Every mirror was asked for the first 100 KiB only.
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.header("Range").value_or(""), "bytes=0-102399");
    EXPECT_EQ(request.header("Accept-Encoding").value_or(""), "identity");
  }
  // Later starts answer the same round.
  EXPECT_EQ(runUntilComplete(probe.start({})), expected);
  EXPECT_EQ(server.requests().size(), urls.size());
}

TEST_F(UpdateProbeTest, TheWindowEndsTheRoundWithMirrorsThatDidNotAnswerInListOrder) {
  server.addFaults(QStringLiteral("GET ") + outside::panel::kUpdatePackagePath, {outside::panel::Fault::never()});
  const Urls urls = {at(outside::panel::kUpdatePackagePath)};
  XbUpdateSourceProbe probe(clock);
  TaskProbe round(probe.start(urls));
  ASSERT_TRUE(processEventsUntil([&] { return server.requests().size() == 1; }, korvel::testing::kSafetyTimeout));
  EXPECT_FALSE(round.done());
  clock.advance(kUpdateProbeWindow);
  ASSERT_TRUE(processEventsUntil([&] { return round.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(round.get(), urls);
  EXPECT_TRUE(probe.finished());
}

TEST_F(UpdateProbeTest, CancelBeforeAnyAnswerKeepsTheListOrder) {
  server.addFaults(QStringLiteral("GET ") + outside::panel::kUpdatePackagePath, {outside::panel::Fault::never()});
  const Urls urls = {at(outside::panel::kUpdatePackagePath), at(outside::panel::kUpdateHtmlErrorPath)};
  XbUpdateSourceProbe probe(clock);
  TaskProbe round(probe.start(urls));
  probe.cancel();
  ASSERT_TRUE(processEventsUntil([&] { return round.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(round.get(), urls);
}

TEST_F(UpdateProbeTest, AtMostTwoLinesAreAskedAtOnce) {
  server.addFaults(QStringLiteral("GET ") + outside::panel::kUpdatePackagePath,
                   {outside::panel::Fault::never(), outside::panel::Fault::never(), outside::panel::Fault::never(),
                    outside::panel::Fault::never()});
  Urls urls;
  for (int i = 1; i <= 4; ++i) urls.push_back(at(outside::panel::kUpdatePackagePath) + "?line=" + std::to_string(i));
  XbUpdateSourceProbe probe(clock);
  TaskProbe round(probe.start(urls));
  ASSERT_TRUE(processEventsUntil([&] { return server.requests().size() == 2; }, korvel::testing::kSafetyTimeout));
  // Neither answers: no third request while they are out.
  processEventsUntil([] { return false; }, 300ms);
  EXPECT_EQ(server.requests().size(), 2u);
  clock.advance(kUpdateProbeWindow);
  ASSERT_TRUE(processEventsUntil([&] { return round.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(round.get(), urls);
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(UpdateProbeTest, ALineSlowerThanTheBudgetIsDropped) {
  // The stand-in's slow line answers the package after 5 s; the round here lasts 1.5 s.
  const Urls urls = {at(outside::panel::kUpdateSlowPackagePath), at(outside::panel::kUpdatePackagePath)};
  XbUpdateSourceProbe probe({.budget = 1500ms});
  TaskProbe round(probe.start(urls));
  ASSERT_TRUE(processEventsUntil([&] { return round.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(round.get(), (Urls{urls[1], urls[0]}));
  EXPECT_TRUE(probe.finished());
}

TEST(UpdateDownload, ASecondDownloadWhileOneHoldsTheGateIsBusy) {
  XbApkDownloader downloader;
  const auto noProgress = [](std::int64_t, std::int64_t) {};
  // An installer still running holds the lease.
  const auto installer = downloader.gate().acquire();
  ASSERT_TRUE(installer);
  EXPECT_EQ(runUntilComplete(downloader.downloadAndInstall({"https://dl.example.test/k.pkg"}, noProgress)),
            models::DownloadResult::busy);
  downloader.gate().release(installer);
  EXPECT_FALSE(downloader.gate().held());

  // Nothing is downloaded or started here: the dialog goes to the browser.
  EXPECT_EQ(runUntilComplete(downloader.downloadAndInstall({"https://dl.example.test/k.pkg"}, noProgress)),
            models::DownloadResult::installFailed);
  EXPECT_EQ(runUntilComplete(downloader.downloadAndInstall({}, noProgress)), models::DownloadResult::networkError);
  EXPECT_FALSE(downloader.gate().held());
}

TEST(UpdateGate, ReleasingAnOldLeaveLeavesTheNewOne) {
  XbUpdateGate gate;
  const auto first = gate.acquire();
  EXPECT_FALSE(gate.acquire());
  gate.release(first);
  const auto second = gate.acquire();
  ASSERT_TRUE(second);
  gate.release(first);
  EXPECT_TRUE(gate.held());
  gate.release(second);
  EXPECT_FALSE(gate.held());
}

}  // namespace
}  // namespace korvel::xboard
