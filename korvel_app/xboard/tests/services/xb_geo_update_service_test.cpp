#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/core/event.h"
#include "korvel_app/xboard/services/xb_geo_update_service.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::TaskProbe;

constexpr std::int64_t kWallStart = 1'800'000'000'000;
constexpr std::int64_t kDayMs = 24 * 3600 * 1000;
const std::vector<std::string> kAllKinds{"GEOIP", "GEOSITE", "MMDB", "ASN"};

// How the stand-in core answers one kind: with its event (an error text or success), never,
// or by failing the call.
struct Answer {
  enum { success, error, silent, callFails } how = success;
  std::string text;
};

struct GeoFixture : ::testing::Test {
  QTemporaryDir dir;
  prefs::PrefsStore store{dir.filePath("preferences.json")};
  bool preferencesOpen = true;
  korvel::testing::ManualClock clock;
  const async::Clock::TimePoint start = clock.now();
  core::CoreEventManager events;
  std::map<std::string, Answer> answers;
  std::vector<std::string> calls;
  std::vector<std::string> lines;
  XbGeoUpdateService service{XbGeoUpdateSettings{
      .clock = &clock,
      .nowMs = [this] { return kWallStart + std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count(); },
      .openPreferences = [this] { return preferencesOpen ? &store : nullptr; },
      .updateGeoData = [this](std::string kind) { return core(std::move(kind)); },
      .events = &events,
      .print = [this](const std::string& line) { lines.push_back(line); }}};

  QCoro::Task<void> core(std::string kind) {
    calls.push_back(kind);
    const Answer answer = answers[kind];
    if (answer.how == Answer::callFails) throw std::runtime_error("core_unavailable");
    if (answer.how == Answer::silent) co_return;
    // The core reports the start, then the end, with the kind named as it likes.
    const std::string named = kind == "GEOIP" ? "geoip" : kind;
    events.sendEvent({.type = models::CoreEventType::geoUpdate, .data = Json{{"type", named}, {"updating", true}}});
    Json end{{"type", named}, {"updating", false}};
    if (answer.how == Answer::error) end["error"] = answer.text;
    events.sendEvent({.type = models::CoreEventType::geoUpdate, .data = end});
  }

  std::int64_t wallNow() const {
    return kWallStart + std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count();
  }
  void pump() { clock.advance(0ms); }
  // Runs once and lets every event arrive.
  void run() {
    TaskProbe<void> running(service.runIfDue());
    pump();
    ASSERT_TRUE(running.done());
    running.get();
  }
};

TEST_F(GeoFixture, AFullRunUpdatesTheKindsInOrderAndStampsIt) {
  run();
  EXPECT_EQ(calls, kAllKinds);
  EXPECT_EQ(store.getInt(kGeoLastUpdateKey), wallNow());
  EXPECT_EQ(lines, std::vector<std::string>{"[XbGeoUpdate] 4 个 geo 库已更新"});
  EXPECT_FALSE(service.running());
}

TEST_F(GeoFixture, RunsOnlyWhenDue) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> stampAgo;
    bool runs;
  };
  const Case cases[] = {
      {"never run", std::nullopt, true},
      {"a day ago", kDayMs, false},
      {"just under a week ago", 7 * kDayMs - 1, false},
      {"a week ago", 7 * kDayMs, true},
      // A clock once set ahead left a stamp in the future: waiting for it could take years.
      {"a stamp in the future", -30 * kDayMs, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XbGeoUpdateService fresh{XbGeoUpdateSettings{.clock = &clock,
                                                 .nowMs = [this] { return wallNow(); },
                                                 .openPreferences = [this] { return &store; },
                                                 .updateGeoData = [this](std::string kind) { return core(kind); },
                                                 .events = &events,
                                                 .print = [](const std::string&) {}}};
    ASSERT_TRUE(store.remove(kGeoLastUpdateKey).ok());
    if (c.stampAgo) {
      ASSERT_TRUE(store.setInt(kGeoLastUpdateKey, wallNow() - *c.stampAgo).ok());
    }
    calls.clear();
    TaskProbe<void> running(fresh.runIfDue());
    pump();
    ASSERT_TRUE(running.done());
    EXPECT_EQ(calls.size(), c.runs ? 4u : 0u);
    // A run replaces the stamp, the future one too.
    if (c.runs) {
      EXPECT_EQ(store.getInt(kGeoLastUpdateKey), wallNow());
    }
  }
}

TEST_F(GeoFixture, AFailingKindLeavesTheStampUnwrittenAndTheOthersUpdated) {
  answers["GEOSITE"] = {Answer::error, "checksum mismatch"};
  answers["ASN"] = {Answer::callFails};
  run();
  EXPECT_EQ(calls, kAllKinds);
  EXPECT_FALSE(store.contains(kGeoLastUpdateKey));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[XbGeoUpdate] GEOSITE 更新失败: checksum mismatch");
  EXPECT_TRUE(lines[1].starts_with("[XbGeoUpdate] ASN 更新异常: ")) << lines[1];
  EXPECT_NE(lines[1].find("core_unavailable"), std::string::npos) << lines[1];

  // Not again within 30 min of this run's start; then all four again.
  answers.clear();
  clock.advance(29min);
  run();
  EXPECT_EQ(calls.size(), 4u);
  clock.advance(1min);
  run();
  EXPECT_EQ(calls.size(), 8u);
  EXPECT_EQ(store.getInt(kGeoLastUpdateKey), wallNow());
}

TEST_F(GeoFixture, ASilentCoreCosts180sForThatKind) {
  answers["MMDB"] = {Answer::silent};
  TaskProbe<void> running(service.runIfDue());
  pump();
  EXPECT_EQ(calls, (std::vector<std::string>{"GEOIP", "GEOSITE", "MMDB"}));
  EXPECT_TRUE(service.running());
  // A second run meanwhile does nothing.
  TaskProbe<void> overlapping(service.runIfDue());
  pump();
  EXPECT_TRUE(overlapping.done());
  EXPECT_EQ(calls.size(), 3u);

  clock.advance(179s);
  EXPECT_EQ(calls.size(), 3u);
  clock.advance(1s);
  ASSERT_TRUE(running.done());
  EXPECT_EQ(calls, kAllKinds);
  EXPECT_EQ(lines, std::vector<std::string>{"[XbGeoUpdate] MMDB 更新失败: GEO update timed out"});
  EXPECT_FALSE(store.contains(kGeoLastUpdateKey));
  EXPECT_FALSE(service.running());
}

TEST_F(GeoFixture, ACoreThatStopsEndsTheKindBeingUpdated) {
  answers["GEOIP"] = {Answer::silent};
  TaskProbe<void> running(service.runIfDue());
  pump();
  service.coreStopped();
  pump();
  ASSERT_TRUE(running.done());
  EXPECT_EQ(calls, kAllKinds);
  EXPECT_EQ(lines, std::vector<std::string>{"[XbGeoUpdate] GEOIP 更新失败: Core stopped during GEO update"});
}

TEST_F(GeoFixture, PreferencesThatCannotBeOpenedEndTheRunQuietly) {
  preferencesOpen = false;
  run();
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(lines.empty());
}

TEST_F(GeoFixture, TheScheduleFires45sAfterTheLastActivationWhileTheConditionHolds) {
  bool active = true;
  service.schedule([&] { return active; });
  clock.advance(20s);
  service.cancelSchedule();
  clock.advance(10s);
  service.schedule([&] { return active; });
  clock.advance(44s);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(service.scheduled());
  clock.advance(1s);
  EXPECT_EQ(calls, kAllKinds);
  EXPECT_FALSE(service.scheduled());
  clock.advance(10min);
  EXPECT_EQ(calls.size(), 4u);

  // A schedule whose condition no longer holds when it fires runs nothing.
  ASSERT_TRUE(store.remove(kGeoLastUpdateKey).ok());
  clock.advance(30min);
  service.schedule([&] { return active; });
  active = false;
  clock.advance(45s);
  EXPECT_EQ(calls.size(), 4u);
}

}  // namespace
}  // namespace korvel::xboard
