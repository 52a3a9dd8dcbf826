#include "korvel_app/providers/global_state.h"

#include <gtest/gtest.h>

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
  TaskProbe<bool> run(state.loadingRun<void>([this]() -> QCoro::Task<> { co_await async::delay(100ms, clock); }, tag));
  EXPECT_TRUE(container->read(loadingProvider(tag)));
  clock.advance(100ms);
  EXPECT_TRUE(run.done());
  clock.advance(899ms);
  EXPECT_TRUE(container->read(loadingProvider(tag)));
  clock.advance(1ms);
  EXPECT_FALSE(container->read(loadingProvider(tag)));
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
