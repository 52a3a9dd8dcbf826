#include "korvel_app/screens/components/polling/active_polling.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/l10n/relative_time.h"
#include "korvel_app/screens/components/page_activity_scope.h"
#include "korvel_app/screens/components/subscription_views.h"
#include "platform/async/completer.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens {
namespace active_polling_test {

using namespace std::chrono_literals;

// The application's lifecycle, told by the test.
class FakeLifecycle final : public AppLifecycleSource {
 public:
  std::optional<Qt::ApplicationState> state() const override { return _state; }
  Subscription listen(std::function<void(Qt::ApplicationState)> onChange) override {
    auto listener = std::make_shared<std::function<void(Qt::ApplicationState)>>(std::move(onChange));
    _listeners.push_back(listener);
    return Subscription([this, listener] { std::erase(_listeners, listener); });
  }
  void set(Qt::ApplicationState state) {
    _state = state;
    for (const auto& listener : std::vector(_listeners)) (*listener)(state);
  }

 private:
  std::optional<Qt::ApplicationState> _state = Qt::ApplicationActive;
  std::vector<std::shared_ptr<std::function<void(Qt::ApplicationState)>>> _listeners;
};

// Delivers the refreshes that scope changes scheduled.
void settleScopes() {
  for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
}

// A window with one page under an activity flag, and a polling host on it whose cycles end
// when the test answers them.
struct ActivePollingTest : ::testing::Test {
  ActivePollingTest() {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(400, 300);
    page->resize(400, 300);
    window.show();
  }

  void makeHost(ActivePollingMixin::Duration interval = 1s) {
    host = new QWidget(page);
    host->show();
    polling = std::make_unique<ActivePollingMixin>(
        host.data(),
        ActivePollingMixin::Options{.hostName = "TestHostState", .interval = interval, .clock = &clock,
                                    .lifecycle = &lifecycle},
        [this](ActivePollingMixin::IsCurrent isCurrent) -> QCoro::Task<> {
          async::Completer<void> answer;
          answers.push_back(answer);
          co_await answer;
          if (isCurrent()) ++delivered;
        });
    clock.advance(0ms);  // the first frame
  }
  void answer(std::size_t cycle) { answers.at(cycle).complete(); async::drainMicrotasks(); }
  // A cycle left waiting would keep its frame for ever: the host goes, then every cycle ends.
  ~ActivePollingTest() override {
    polling.reset();
    for (async::Completer<void>& waiting : answers) waiting.complete();
    async::drainMicrotasks();
  }
  std::size_t started() const { return answers.size(); }

  korvel::testing::ManualClock clock;
  FakeLifecycle lifecycle;
  QWidget window;
  QWidget* page = new QWidget(&window);
  PageActivityScope* activity = new PageActivityScope(page, true);
  QPointer<QWidget> host;
  std::unique_ptr<ActivePollingMixin> polling;
  std::vector<async::Completer<void>> answers;
  int delivered = 0;
};

TEST_F(ActivePollingTest, CyclesNeverOverlapAndTheIntervalRunsFromTheEndOfOne) {
  makeHost(1s);
  ASSERT_EQ(started(), 1u) << "the first cycle at once";
  clock.advance(5s);
  EXPECT_EQ(started(), 1u) << "a slow cycle delays the next";
  answer(0);
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(clock.pendingTimerCount(), 1u);
  clock.advance(999ms);
  EXPECT_EQ(started(), 1u);
  clock.advance(1ms);
  EXPECT_EQ(started(), 2u);
  answer(1);
  clock.advance(1s);
  EXPECT_EQ(started(), 3u);
}

// Each way of leaving: a cycle in flight delivers nothing and schedules nothing, nothing is
// polled meanwhile, and coming back (where there is a way back) starts a cycle at once.
TEST_F(ActivePollingTest, LeavingMakesTheCycleInFlightStaleAndComingBackStartsOneAtOnce) {
  struct Case {
    const char* name;
    std::function<void(ActivePollingTest&)> leave;
    std::function<void(ActivePollingTest&)> back;
  };
  const std::vector<Case> cases = {
      {"another page shown", [](ActivePollingTest& t) { t.activity->setValue(false); },
       [](ActivePollingTest& t) { t.activity->setValue(true); }},
      {"page kept off screen", [](ActivePollingTest& t) { t.page->hide(); }, [](ActivePollingTest& t) { t.page->show(); }},
      {"window hidden", [](ActivePollingTest& t) { t.window.hide(); }, [](ActivePollingTest& t) { t.window.show(); }},
      {"application in the background", [](ActivePollingTest& t) { t.lifecycle.set(Qt::ApplicationHidden); },
       [](ActivePollingTest& t) { t.lifecycle.set(Qt::ApplicationActive); }},
      {"application inactive", [](ActivePollingTest& t) { t.lifecycle.set(Qt::ApplicationInactive); },
       [](ActivePollingTest& t) { t.lifecycle.set(Qt::ApplicationActive); }},
      {"host disposed", [](ActivePollingTest& t) { t.polling.reset(); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers.clear();
    delivered = 0;
    polling.reset();
    delete host.data();
    makeHost(1s);
    ASSERT_EQ(started(), 1u);
    c.leave(*this);
    settleScopes();
    if (polling) {
      EXPECT_FALSE(polling->polling());
    }
    answer(0);
    EXPECT_EQ(delivered, 0) << "a stale answer is dropped";
    EXPECT_EQ(clock.pendingTimerCount(), 0u) << "and schedules nothing";
    clock.advance(10s);
    EXPECT_EQ(started(), 1u) << "nothing is polled meanwhile";
    if (!c.back) continue;
    c.back(*this);
    settleScopes();
    EXPECT_EQ(started(), 2u) << "a new cycle at once";
    answer(1);
    EXPECT_EQ(delivered, 1);
  }
}

TEST_F(ActivePollingTest, BackgroundAndForegroundQuicklyLeaveExactlyOneTimer) {
  makeHost(1s);
  // Both changes before the first cycle ends.
  lifecycle.set(Qt::ApplicationInactive);
  lifecycle.set(Qt::ApplicationActive);
  ASSERT_EQ(started(), 2u);
  answer(0);
  answer(1);
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(clock.pendingTimerCount(), 1u);
  // And while a timer waits: it is replaced by a cycle at once.
  lifecycle.set(Qt::ApplicationHidden);
  lifecycle.set(Qt::ApplicationActive);
  EXPECT_EQ(started(), 3u);
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
  answer(2);
  EXPECT_EQ(clock.pendingTimerCount(), 1u);
}

TEST_F(ActivePollingTest, AFailingCycleIsLoggedOnceAtWarningAndTheNextOneIsScheduled) {
  common::testing::LogCapture log;
  makeHost(2s);
  answers.at(0).completeError(std::make_exception_ptr(std::runtime_error("core went away")));
  async::drainMicrotasks();
  std::vector<common::testing::LogCapture::Line> failures;
  for (const auto& line : log.lines())
    if (line.text.find("poll error") != std::string::npos) failures.push_back(line);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].level, common::LogLevel::warning);
  EXPECT_NE(failures[0].text.find("TestHostState poll error: core went away"), std::string::npos) << failures[0].text;
  clock.advance(2s);
  EXPECT_EQ(started(), 2u);
}

TEST_F(ActivePollingTest, AHostConditionKeepsItFromPollingUntilItSyncs) {
  bool sheetOpen = true;
  host = new QWidget(page);
  host->show();
  int cycles = 0;
  ActivePollingMixin gated(host.data(),
                           {.hostName = "Gated", .interval = 1s, .clock = &clock, .lifecycle = &lifecycle,
                            .hostAllows = [&] { return !sheetOpen; }},
                           [&](ActivePollingMixin::IsCurrent) -> QCoro::Task<> {
                             ++cycles;
                             co_return;
                           });
  clock.advance(0ms);
  EXPECT_EQ(cycles, 0);
  sheetOpen = false;
  gated.syncPolling();
  EXPECT_EQ(cycles, 1);
}

class TickBuilderTest : public ActivePollingTest {
 protected:
  void makeBuilder() {
    builder = new TickBuilder(
        60s, [](int ticks) { return new QLabel(QString::number(ticks)); }, page, &clock, &lifecycle);
    builder->show();
    clock.advance(0ms);
  }
  QString shown() const {
    auto* label = dynamic_cast<QLabel*>(builder->content());
    return label ? label->text() : QString();
  }
  TickBuilder* builder = nullptr;
};

TEST_F(TickBuilderTest, AnUpdateTimeAgesOnceAMinuteAndWithoutATimeStartsNoTimer) {
  auto* none = new LastUpdateTimeText(std::nullopt, {.clock = &clock, .lifecycle = &lifecycle}, page);
  none->show();
  clock.advance(0ms);
  EXPECT_EQ(none->text(), QString());
  EXPECT_EQ(none->ticker(), nullptr);
  EXPECT_EQ(clock.pendingTimerCount(), 0u);

  const QDateTime updated = QDateTime::currentDateTime().addSecs(-30);
  auto* text = new LastUpdateTimeText(updated, {.clock = &clock, .lifecycle = &lifecycle}, page);
  text->show();
  clock.advance(0ms);
  const QString fresh = text->text();
  EXPECT_EQ(fresh, l10n::relativeTimeText(updated, updated.addSecs(30), false));
  clock.advance(59s);
  EXPECT_EQ(text->text(), fresh);
  clock.advance(1s);
  EXPECT_EQ(text->text(), l10n::relativeTimeText(updated, updated.addSecs(90), false));
  EXPECT_NE(text->text(), fresh);
}

TEST_F(TickBuilderTest, TicksAfterEachIntervalAndAtOnceWhenTheApplicationComesBack) {
  makeBuilder();
  EXPECT_EQ(shown(), "0");
  clock.advance(59s);
  EXPECT_EQ(builder->ticks(), 0) << "the first tick waits one interval";
  clock.advance(1s);
  EXPECT_EQ(shown(), "1");
  lifecycle.set(Qt::ApplicationHidden);
  clock.advance(30min);
  EXPECT_EQ(builder->ticks(), 1);
  lifecycle.set(Qt::ApplicationActive);
  EXPECT_EQ(shown(), "2") << "fresh at once on coming back";
  clock.advance(60s);
  EXPECT_EQ(builder->ticks(), 3);
  // Another page and back: no tick at once, the next after one interval.
  activity->setValue(false);
  settleScopes();
  clock.advance(5min);
  activity->setValue(true);
  settleScopes();
  EXPECT_EQ(builder->ticks(), 3);
  clock.advance(60s);
  EXPECT_EQ(builder->ticks(), 4);
  EXPECT_EQ(clock.pendingTimerCount(), 1u);
}

}  // namespace active_polling_test
}  // namespace korvel::screens
