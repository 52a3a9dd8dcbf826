// The stand-in core's session methods: its connections and traffic (filled by the busy test
// mode), the control methods that only report themselves, and the crash on request, driven
// through the typed operations over a real socket.

#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "korvel_app/core/event.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/testsupport/outcomes.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/models/common.h"
#include "korvel_app/models/connection.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::core::standin_session {
namespace {

using korvel::core::testing::failureOf;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using namespace std::chrono_literals;

struct SessionEvents : CoreEventListener {
  void onLog(const models::Log& log) override { logs.push_back(log.payload); }
  void onRequest(const models::TrackerInfo& request) override { opened.insert(request.id); }
  void onRequestTraffic(const RequestTraffic& traffic) override {
    for (const auto& [id, counters] : traffic) {
      ++reports[id];
      downloads[id] = counters.first;
    }
  }
  std::vector<std::string> logs;
  std::set<std::string> opened;
  std::map<std::string, int> reports;
  std::map<std::string, std::int64_t> downloads;
};

class StandInSessionTest : public testing::StandInCoreFixture {
 protected:
  StandInSessionTest() : StandInCoreFixture(&events_) {}

  // A hundred events a second: 25 connections, so that the twenty live ones take most of a second
  // to be replaced, which the answers to two calls in a row do not, even on a loaded machine.
  void startBusy() {
    start(QStringLiteral("busy"), true, {{QStringLiteral("KORVEL_CORE_BUSY_RATE"), QStringLiteral("100")}});
  }

  std::int64_t busyNumber(const std::string& id) { return std::stoll(id.substr(id.find('-') + 1)); }

  SessionEvents events_;
};

TEST_F(StandInSessionTest, ControlMethodsAnswerAndLogWhatTheyDid) {
  start();
  init();
  runUntilComplete(handler.startLog());
  struct Case {
    const char* method;
    std::function<QCoro::Task<>()> call;
    const char* log;
  };
  const std::vector<Case> cases = {
      {"connection.close", [&] { return handler.closeConnection("gone"); }, nullptr},
      {"connection.closeAll", [&] { return handler.closeConnections(); }, "0 connections closed"},
      {"connection.reset", [&] { return handler.resetConnections(); }, "connections reset"},
      {"dns.clearCache", [&] { return handler.clearDnsCache(); }, "DNS cache cleared"},
      {"network.changed", [&] { return handler.notifyNetworkChanged(); }, "network changed"},
      {"listener.start", [&] { return handler.startListener(); }, "listeners started"},
      {"listener.stop", [&] { return handler.stopListener(); }, "listeners stopped"},
      {"traffic.reset", [&] { return handler.resetTraffic(); }, "traffic counters reset"},
  };
  std::vector<std::string> expected = {"log stream started"};
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf(c.call()), "no failure") << c.method;
    if (c.log) expected.emplace_back(c.log);
  }
  processEventsUntil([&] { return events_.logs.size() >= expected.size(); }, 2s);
  EXPECT_EQ(events_.logs, expected);

  // Without the busy mode nothing is open and nothing is carried.
  EXPECT_EQ(runUntilComplete(handler.countConnections()), 0);
  EXPECT_TRUE(runUntilComplete(handler.listConnections()).empty());
  for (const bool onlyProxy : {false, true}) {
    EXPECT_EQ(runUntilComplete(handler.getCurrentTraffic(onlyProxy)), models::Traffic{});
    EXPECT_EQ(runUntilComplete(handler.getTotalTraffic(onlyProxy)), models::Traffic{});
  }
  EXPECT_EQ(failureOf(handler.closeConnection("")), "invalid_arguments: id must be a connection id");
  EXPECT_EQ(process.state(), QProcess::Running);
}

TEST_F(StandInSessionTest, BusyConnectionsAndTrafficAreWhatTheMethodsReport) {
  startBusy();
  ASSERT_TRUE(processEventsUntil([&] { return events_.opened.size() >= 30; }, 10s));

  // At most the 20 newest connections are live; each was announced, and its counters are at
  // most what its last traffic report said (later reports may have arrived meanwhile).
  const auto listed = runUntilComplete(handler.listConnections());
  ASSERT_EQ(listed.size(), 20u);
  EXPECT_EQ(runUntilComplete(handler.countConnections()), 20);
  for (const auto& connection : listed) {
    EXPECT_TRUE(events_.opened.contains(connection.id)) << connection.id;
    EXPECT_LE(connection.download, events_.downloads[connection.id]) << connection.id;
  }
  EXPECT_GT(listed.front().download, 0);

  // The proxied part is read first: the totals only grow, so it stays below the whole read after
  // it however far apart the two reads lie.
  const auto proxied = runUntilComplete(handler.getTotalTraffic(true));
  const auto all = runUntilComplete(handler.getTotalTraffic(false));
  EXPECT_GT(proxied.down, 0);
  EXPECT_LT(proxied.down, all.down);  // every third connection goes DIRECT
  EXPECT_GT(runUntilComplete(handler.getCurrentTraffic(false)).down, 0);

  // Resetting starts the totals again from nothing. A total that does not restart only grows;
  // one that does may still grow past half the old one when the reset and the read lie far apart
  // (a loaded machine), and is then tried again.
  processEventsUntil([] { return false; }, 300ms);
  decltype(models::Traffic::down) before = 0, afterReset = 0;
  for (int attempt = 0; attempt < 5 && (attempt == 0 || afterReset >= before / 2); ++attempt) {
    before = runUntilComplete(handler.getTotalTraffic(false)).down;
    runUntilComplete(handler.resetTraffic());
    afterReset = runUntilComplete(handler.getTotalTraffic(false)).down;
    if (afterReset >= before / 2) processEventsUntil([] { return false; }, 300ms);
  }
  EXPECT_LT(afterReset, before / 2);

  // A closed connection leaves the list and carries nothing more.
  const std::string closed = runUntilComplete(handler.listConnections()).back().id;
  runUntilComplete(handler.closeConnection(closed));
  // Events reach listeners through the event loop: one sent just before the close may still
  // be on its way.
  processEventsUntil([] { return false; }, 100ms);
  const int reportsAtClose = events_.reports[closed];
  const auto after = runUntilComplete(handler.listConnections());
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const auto& c) { return c.id == closed; }));
  processEventsUntil([] { return false; }, 200ms);
  EXPECT_EQ(events_.reports[closed], reportsAtClose);

  // Closing all leaves only connections opened since. When the close and the list lie so far
  // apart that twenty opened between them, nothing tells the two apart and the close is tried
  // again.
  std::int64_t newest = 0;
  decltype(runUntilComplete(handler.listConnections())) rest;
  for (int attempt = 0; attempt < 5 && (attempt == 0 || rest.size() >= 20u); ++attempt) {
    newest = 0;
    for (const auto& c : runUntilComplete(handler.listConnections())) newest = std::max(newest, busyNumber(c.id));
    runUntilComplete(handler.closeConnections());
    rest = runUntilComplete(handler.listConnections());
  }
  EXPECT_LT(rest.size(), 20u);
  for (const auto& c : rest) EXPECT_GT(busyNumber(c.id), newest) << c.id;
  // The stream goes on opening connections between the two calls.
  EXPECT_GE(runUntilComplete(handler.countConnections()), static_cast<std::int64_t>(rest.size()));
}

TEST_F(StandInSessionTest, CrashAnswersThenEndsTheProcessAsACrash) {
  start();
  init();
  runUntilComplete(handler.crash());
  // The event loop may already have seen it end, and waiting on an ended process fails.
  if (process.state() != QProcess::NotRunning) {
    ASSERT_TRUE(process.waitForFinished(10'000));
  }
  ASSERT_EQ(process.state(), QProcess::NotRunning);
  EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
}

}  // namespace
}  // namespace korvel::core::standin_session
