#include "korvel_app/providers/global_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/common/network_error.h"
#include "korvel_app/core/method.h"
#include "platform/http/http_error.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "platform/async/completer.h"
#include "platform/async/delay.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::providers {
namespace {

using namespace std::chrono_literals;
using korvel::testing::TaskProbe;

class GlobalStateTest : public ::testing::Test {
 protected:
  GlobalStateTest() {
    state.setPackageInfo({.appName = "Vornix", .version = "1.4.0"});
    auto made = std::make_unique<container::ProviderContainer>(std::vector<container::Override>{}, nullptr, &clock);
    container = made.get();
    state.setContainer(std::move(made));
    state.setErrorPresenter([this](const ErrorNotice& notice) { notices.push_back(notice); });
  }

  std::vector<std::string> console;
  common::CommonPrint sink{[this](common::LogLevel, std::string_view line) { console.emplace_back(line); }};
  korvel::testing::ManualClock clock;
  GlobalState state{sink};
  container::ProviderContainer* container = nullptr;
  std::vector<ErrorNotice> notices;
};

TEST_F(GlobalStateTest, TheSinkFillsTheLogsBufferOnlyOnceBootstrapped) {
  sink.log("starting");
  EXPECT_EQ(console, std::vector<std::string>{"[APP] starting"});
  EXPECT_TRUE(container->read(logsProvider).empty());

  state.setBootstrapped();
  sink.log("ready");
  sink.log("details", common::LogLevel::debug);  // no level filter
  const auto logs = *container->read(logsProvider).list();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].payload, "[APP] ready");
  EXPECT_EQ(logs[0].logLevel, common::LogLevel::info);
  EXPECT_EQ(logs[0].dateTime.size(), 19u);
  EXPECT_EQ(logs[1].logLevel, common::LogLevel::debug);
  EXPECT_EQ(console.size(), 3u);
}

TEST_F(GlobalStateTest, TheUserAgentIsTheGlobalOneUnlessBlank) {
  auto patch = container->read(patchClashConfigProvider.notifier());
  for (const char* blank : {"", "   "}) {
    patch->setValue(models::PatchClashConfig{}.with(&models::PatchClashConfig::globalUa, std::string(blank)));
    EXPECT_EQ(state.ua(), "Vornix/v1.4.0 clash-verge Platform/macos");
  }
  patch->setValue(models::PatchClashConfig{}.with(&models::PatchClashConfig::globalUa, std::string(" mine/1 ")));
  EXPECT_EQ(state.ua(), "mine/1");
}

TEST_F(GlobalStateTest, ASafeRunReportsAFailureAndEndsOnce) {
  int starts = 0;
  int ends = 0;
  TaskProbe<bool> failed(state.safeRun<void>(
      []() -> QCoro::Task<> {
        throw std::runtime_error("boom");
        co_return;
      },
      {.onStart = [&] { ++starts; }, .onEnd = [&] { ++ends; }}));
  async::drainMicrotasks();
  ASSERT_TRUE(failed.done());
  EXPECT_FALSE(failed.get());
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(console.back(), "[APP] boom");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].silence);  // a banner
  EXPECT_EQ(notices[0].message, "boom");

  TaskProbe<std::optional<int>> titled(state.safeRun<int>(
      []() -> QCoro::Task<int> {
        throw std::runtime_error("no");
        co_return 0;
      },
      {.silence = false, .title = "Import"}));
  async::drainMicrotasks();
  EXPECT_EQ(titled.get(), std::nullopt);
  EXPECT_EQ(console.back(), "[APP] Import ===> no");
  EXPECT_FALSE(notices.back().silence);

  TaskProbe<std::optional<int>> answered(state.safeRun<int>([]() -> QCoro::Task<int> { co_return 7; }));
  async::drainMicrotasks();
  EXPECT_EQ(answered.get(), 7);
}

TEST_F(GlobalStateTest, ASafeRunEndsBeforeItsCallerResumesAndAfterItsReport) {
  std::vector<std::string> steps;
  state.setErrorPresenter([&](const ErrorNotice& notice) { steps.push_back("shown " + notice.message); });
  const SafeRunOptions traced{.onStart = [&] { steps.emplace_back("start"); }, .onEnd = [&] { steps.emplace_back("end"); }};
  const auto caller = [&](std::function<QCoro::Task<int>()> task) -> QCoro::Task<> {
    const std::optional<int> result = co_await state.safeRun<int>(std::move(task), traced);
    steps.push_back(result ? "got " + std::to_string(*result) : std::string("got none"));
  };

  TaskProbe<void> succeeding(caller([&]() -> QCoro::Task<int> {
    steps.emplace_back("task");
    co_return 3;
  }));
  async::drainMicrotasks();
  EXPECT_EQ(steps, (std::vector<std::string>{"start", "task", "end", "got 3"}));

  steps.clear();
  TaskProbe<void> failing(caller([]() -> QCoro::Task<int> {
    throw std::runtime_error("disk full");
    co_return 0;
  }));
  async::drainMicrotasks();
  EXPECT_EQ(steps, (std::vector<std::string>{"start", "shown disk full", "end", "got none"}));
}

TEST_F(GlobalStateTest, AFailingOnStartIsTheTasksFailure) {
  bool ran = false;
  int ends = 0;
  TaskProbe<std::optional<int>> run(state.safeRun<int>(
      [&]() -> QCoro::Task<int> {
        ran = true;
        co_return 1;
      },
      {.onStart = [] { throw std::runtime_error("no lock"); }, .onEnd = [&] { ++ends; }, .title = "Export"}));
  async::drainMicrotasks();
  ASSERT_TRUE(run.done());
  EXPECT_EQ(run.get(), std::nullopt);
  EXPECT_FALSE(ran);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(console.back(), "[APP] Export ===> no lock");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].message, "no lock");
}

TEST_F(GlobalStateTest, HowAFailureIsShown) {
  const auto fail = [](const char* what) {
    return [text = std::string(what)]() -> QCoro::Task<> {
      throw std::runtime_error(text);
      co_return;
    };
  };
  // A dialog without a title of its own is titled "Tip"; the log line has no title then.
  TaskProbe<bool> dialog(state.safeRun<void>(fail("offline"), {.silence = false}));
  async::drainMicrotasks();
  EXPECT_FALSE(dialog.get());
  EXPECT_EQ(console.back(), "[APP] offline");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_FALSE(notices[0].silence);
  EXPECT_EQ(notices[0].title, std::optional<std::string>("Tip"));

  // A banner keeps the title out of the notice; an empty sentence shows no banner but is logged.
  notices.clear();
  TaskProbe<bool> banner(state.safeRun<void>(fail("offline"), {.title = "Sync"}));
  TaskProbe<bool> empty(state.safeRun<void>(fail(""), {.title = "Quiet"}));
  async::drainMicrotasks();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].silence);
  EXPECT_EQ(notices[0].title, std::optional<std::string>("Sync"));
  EXPECT_EQ(console.back(), "[APP] Quiet ===> ");
  EXPECT_FALSE(empty.get());
}

TEST_F(GlobalStateTest, AFailingReportReachesTheCallerAfterOnEnd) {
  state.setErrorPresenter([](const ErrorNotice&) { throw std::logic_error("no window"); });
  int ends = 0;
  TaskProbe<bool> run(state.safeRun<void>(
      []() -> QCoro::Task<> {
        throw std::runtime_error("boom");
        co_return;
      },
      {.onEnd = [&] { ++ends; }}));
  async::drainMicrotasks();
  ASSERT_TRUE(run.done());
  EXPECT_EQ(ends, 1);
  EXPECT_THROW(run.get(), std::logic_error);
}

// A run whose task outlives the state (the end of a test or of the application) ends without
// reaching the state again: no end of its loading mark, no report.
TEST(GlobalStateEnd, RunsInFlightWhenTheStateGoesDoNotReachIt) {
  korvel::testing::ManualClock clock;
  for (const bool fails : {false, true}) {
    auto state = std::make_unique<GlobalState>();
    state->setContainer(std::make_unique<container::ProviderContainer>(std::vector<container::Override>{}, nullptr, &clock));
    int reports = 0;
    state->setErrorPresenter([&](const ErrorNotice&) { ++reports; });
    async::Completer<void> gate;
    int ends = 0;
    TaskProbe<bool> run(state->safeRun<void>(
        [&]() -> QCoro::Task<> {
          co_await gate.future();
          if (fails) throw std::runtime_error("late");
        },
        {.onEnd = [&] { ++ends; }}));
    TaskProbe<bool> marked(state->loadingRun<void>([&]() -> QCoro::Task<> { co_await gate.future(); },
                                                   models::LoadingTag::profiles));
    state.reset();
    gate.complete();
    async::drainMicrotasks();
    ASSERT_TRUE(run.done() && marked.done());
    EXPECT_FALSE(run.get());
    EXPECT_FALSE(marked.get());
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(reports, 0);
  }
}

std::exception_ptr failureOf(const std::function<void()>& fail) {
  try {
    fail();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST_F(GlobalStateTest, TheBannerShowsTheSentenceForTheUserAndTheLogTheDescription) {
  using http::HttpClientException;
  struct Case {
    const char* name;
    std::exception_ptr failure;
    std::optional<std::string> banner;  // none: only checked for the secret
    std::optional<std::string> logged;
  };
  const Case cases[] = {
      {"a request that timed out",
       std::make_exception_ptr(
           HttpClientException({.type = HttpClientException::Type::receiveTimeout, .message = "socket idle for 30s"})),
       "The request timed out. Check your network or proxy, then try again", "[APP] Sync ===> HttpClientException(receive_timeout): socket idle for 30s"},
      {"a core code with a text of its own",
       std::make_exception_ptr(core::CoreMethodException(core::CoreErrorCode::ruleSetEmpty, "0 entries in ads.mrs")),
       "The rule set has no usable entries", "[APP] Sync ===> CoreMethodException(rule_set_empty, 0 entries in ads.mrs, null)"},
      {"a parser quoting what it read",
       failureOf([] { nlohmann::json::parse(R"({"token": "s3cr3t-t0ken)").clear(); }), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    notices.clear();
    state.reportFailure(c.failure, std::string("Sync"), true);
    ASSERT_EQ(notices.size(), 1u);
    if (c.banner) {
      EXPECT_EQ(notices[0].message, *c.banner);
    }
    if (c.logged) {
      EXPECT_EQ(console.back(), *c.logged);
    }
    // Neither the user nor the log sees the piece of input the parser quotes.
    EXPECT_EQ(notices[0].message.find("s3cr3t"), std::string::npos) << notices[0].message;
    EXPECT_EQ(console.back().find("s3cr3t"), std::string::npos) << console.back();
  }
}

// A file or database operation's failure, the program's own or the core's, is shown as what
// failed, without the path it names; the log keeps the failure's text, path and all.
TEST_F(GlobalStateTest, AFileFailureIsShownWithoutItsPathAndLoggedWithIt) {
  const std::string dir = "/home/me/.local/share/Vornix";
  struct Case {
    const char* name;
    std::exception_ptr failure;
    std::string banner;
    std::string logged = "/home/me/.local/share/Vornix/";
  };
  namespace fs = std::filesystem;
  const Case cases[] = {
      {"the core's read of a profile that is gone",
       std::make_exception_ptr(core::CoreMethodException(
           core::CoreErrorCode::configRejected, "cannot read " + dir + "/profiles/17.yaml: No such file or directory")),
       "The file 17.yaml was not found"},
      {"a write refused", std::make_exception_ptr(std::runtime_error("Cannot write " + dir + "/config.yaml: Permission denied")),
       "Access to the file config.yaml was denied"},
      {"a full disk", std::make_exception_ptr(std::runtime_error("Could not write " + dir + "/profiles/.tmp-1: No space left on device")),
       "The disk is full, so the file .tmp-1 could not be saved"},
      {"a write that failed otherwise",
       std::make_exception_ptr(std::runtime_error("Cannot create " + dir + "/backup.zip: Input/output error")),
       "The file backup.zip could not be saved"},
      {"a read that failed otherwise", std::make_exception_ptr(std::runtime_error("Cannot read spill file " + dir + "/responses/4: Is a directory")),
       "The file 4 could not be read"},
      {"a file system failure",
       std::make_exception_ptr(fs::filesystem_error("cannot inspect", fs::path(dir + "/profiles"),
                                                    std::make_error_code(std::errc::io_error))),
       "The file profiles could not be read"},
      {"a folder with a space in its name",
       std::make_exception_ptr(std::runtime_error(
           "cannot read /Users/me/Library/Application Support/Vornix/profiles/3.yaml: No such file or directory")),
       "The file 3.yaml was not found", "/Users/me/Library/Application Support/Vornix/profiles/3.yaml"},
      {"the database's file",
       std::make_exception_ptr(std::runtime_error("Cannot open the database " + dir + "/database.sqlite: disk I/O error")),
       "The database could not be read or saved"},
      {"a failure that is not the file's own",
       std::make_exception_ptr(core::CoreMethodException(
           core::CoreErrorCode::configRejected,
           "cannot decrypt " + dir + "/profiles/temp1: the age secret key does not match any recipient of the file")),
       "cannot decrypt temp1: the age secret key does not match any recipient of the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    notices.clear();
    state.reportFailure(c.failure, std::string("Sync"), true);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, c.banner);
    EXPECT_EQ(notices[0].remake(), c.banner);
    EXPECT_NE(console.back().find(c.logged), std::string::npos) << console.back();
  }
  // An address is no path, and a text without one is shown as it is.
  notices.clear();
  state.reportFailure(std::make_exception_ptr(std::runtime_error("Cannot read https://h.example/a/b.yaml")), std::nullopt, true);
  state.reportFailure(std::make_exception_ptr(std::runtime_error("no proxies in profiles/1.yaml")), std::nullopt, true);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].message, "Cannot read https://h.example/a/b.yaml");
  EXPECT_EQ(notices[1].message, "no proxies in profiles/1.yaml");
}

TEST_F(GlobalStateTest, TheBannerSpeaksTheInstalledLanguage) {
  state.setTextLookup([](std::string_view key, const std::vector<std::string>&) -> std::optional<std::string> {
    if (key == "networkCancelledError") return "Die Anfrage wurde abgebrochen";
    return std::nullopt;
  });
  state.reportFailure(std::make_exception_ptr(
                          http::HttpClientException({.type = http::HttpClientException::Type::cancel, .message = "aborted"})),
                      std::nullopt, true);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].message, "Die Anfrage wurde abgebrochen");
  EXPECT_EQ(console.back(), "[APP] HttpClientException(cancel): aborted");
}

TEST_F(GlobalStateTest, ALoadingRunKeepsItsMarkForOneSecondInAll) {
  const auto tag = models::LoadingTag::profiles;
  const auto busy = [&] { return container->read(loadingProvider(tag)); };
  TaskProbe<bool> quick(state.loadingRun<void>([this]() -> QCoro::Task<> { co_await async::delay(200ms, clock); }, tag));
  EXPECT_TRUE(busy());
  clock.advance(200ms);
  EXPECT_TRUE(quick.done());
  clock.advance(799ms);
  EXPECT_TRUE(busy());
  clock.advance(1ms);
  EXPECT_FALSE(busy());

  // A run longer than a second clears its mark as it ends.
  TaskProbe<bool> slow(state.loadingRun<void>([this]() -> QCoro::Task<> { co_await async::delay(3s, clock); }, tag));
  clock.advance(2999ms);
  EXPECT_TRUE(busy());
  clock.advance(1ms);
  EXPECT_TRUE(slow.done());
  EXPECT_FALSE(busy());

  // Other tags are left alone, and a run without a tag marks nothing.
  TaskProbe<bool> untagged(state.loadingRun<void>([]() -> QCoro::Task<> { co_return; }, std::nullopt));
  EXPECT_TRUE(untagged.done());
  EXPECT_FALSE(container->read(loadingProvider(models::LoadingTag::checkUpdate)));
}

TEST_F(GlobalStateTest, OverlappingLoadingRunsMeasureFromTheLatestStart) {
  const auto tag = models::LoadingTag::backup_restore;
  const auto busy = [&] { return container->read(loadingProvider(tag)); };
  const auto after = [this](std::chrono::milliseconds duration) {
    return [this, duration]() -> QCoro::Task<> { co_await async::delay(duration, clock); };
  };
  // A ends at 300 ms, B starts at 500 ms and ends at 700 ms: one second from B's start.
  TaskProbe<bool> a(state.loadingRun<void>(after(300ms), tag));
  clock.advance(500ms);
  EXPECT_TRUE(busy());
  TaskProbe<bool> b(state.loadingRun<void>(after(200ms), tag));
  clock.advance(200ms);
  EXPECT_TRUE(a.done() && b.done());
  clock.advance(799ms);
  EXPECT_TRUE(busy()) << "A's pending release was cancelled by B's start";
  clock.advance(1ms);
  EXPECT_FALSE(busy());

  // The end of the earlier run releases the shared mark even while the later one goes on.
  TaskProbe<bool> first(state.loadingRun<void>(after(1500ms), tag));
  clock.advance(200ms);
  TaskProbe<bool> second(state.loadingRun<void>(after(2000ms), tag));
  clock.advance(1300ms);
  EXPECT_TRUE(first.done());
  EXPECT_FALSE(second.done());
  EXPECT_FALSE(busy());
  clock.advance(700ms);
  EXPECT_TRUE(second.done());
  EXPECT_FALSE(busy());
}

TEST_F(GlobalStateTest, AFailingLoadingRunShowsADialogUnlessSilenced) {
  const auto tag = models::LoadingTag::checkUpdate;
  const auto failing = [this]() -> QCoro::Task<int> {
    co_await async::delay(100ms, clock);
    throw std::runtime_error("no release found");
  };
  TaskProbe<std::optional<int>> run(state.loadingRun<int>(failing, tag, false, "Check for updates"));
  clock.advance(100ms);
  EXPECT_EQ(run.get(), std::nullopt);
  EXPECT_EQ(console.back(), "[APP] Check for updates ===> no release found");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_FALSE(notices[0].silence);
  EXPECT_EQ(notices[0].title, std::optional<std::string>("Check for updates"));
  EXPECT_EQ(notices[0].message, "no release found");
  clock.advance(899ms);
  EXPECT_TRUE(container->read(loadingProvider(tag)));
  clock.advance(1ms);
  EXPECT_FALSE(container->read(loadingProvider(tag)));

  TaskProbe<std::optional<int>> silenced(state.loadingRun<int>(failing, tag, true));
  clock.advance(100ms);
  EXPECT_EQ(silenced.get(), std::nullopt);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_TRUE(notices[1].silence);
}

TEST(LoadingProviderEquality, GoesByTheFamilyAndItsArgument) {
  EXPECT_EQ(loadingProvider(models::LoadingTag::proxies), loadingProvider(models::LoadingTag::proxies));
  EXPECT_FALSE(loadingProvider(models::LoadingTag::proxies) == loadingProvider(models::LoadingTag::scripts));
  EXPECT_EQ(loadingProvider(models::LoadingTag::mitm).hashValue(), loadingProvider(models::LoadingTag::mitm).hashValue());
  // Another family under the same argument's name is another provider.
  EXPECT_FALSE(static_cast<const container::ProviderBase&>(loadingProvider(models::LoadingTag::proxies)) ==
               static_cast<const container::ProviderBase&>(queryProvider(models::QueryTag::proxies)));
}

TEST(GlobalStateFields, SetOnceFieldsRefuseEarlyReadsAndSecondWrites) {
  common::CommonPrint sink{[](common::LogLevel, std::string_view) {}};
  GlobalState state(sink);
  EXPECT_THROW(state.appEnv(), std::logic_error);
  EXPECT_THROW(state.container(), std::logic_error);
  state.setAppEnv("stable");
  EXPECT_EQ(state.appEnv(), "stable");
  EXPECT_THROW(state.setAppEnv("beta"), std::logic_error);
  EXPECT_TRUE(state.startupRunPending);
  EXPECT_FALSE(state.bootstrapped());
}

}  // namespace
}  // namespace korvel::providers
