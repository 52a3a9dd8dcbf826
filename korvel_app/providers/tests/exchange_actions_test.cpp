#include "korvel_app/providers/exchange_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "brisel_ui/overlays/popup_menu_model.h"
#include "korvel_app/common/mitm_export.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/mitm.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::providers {
namespace {

using core::CoreMethod;
using korvel::testing::runUntilComplete;

models::MitmExchange exchangeWithResponse() {
  models::MitmExchange e;
  e.id = 7;
  e.proto = "HTTP/1.1";
  e.status = 200;
  e.responseSize = 2;
  e.url = "https://example.com/a";
  e.responseHeader = Map<std::string, List<std::string>>{{"Content-Type", List<std::string>{"text/plain"}}};
  return e;
}

class ExchangeActionsTest : public ::testing::Test {
 protected:
  ExchangeActionsTest() {
    auto made = std::make_unique<container::ProviderContainer>(
        std::vector<container::Override>{
            coreHandlerProvider.overrideWithBuild([this](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> {
              return core;
            })},
        nullptr, &clock);
    container = made.get();
    state.setContainer(std::move(made));
    state.setErrorPresenter([this](const ErrorNotice& notice) { notices.push_back(notice); });
  }

  ExchangeMenuContext context() {
    ExchangeMenuHost host{
        .confirm = [this](std::string title, std::string, std::string confirmText) -> QCoro::Task<bool> {
          asked.push_back(title + " / " + confirmText);
          co_return answer;
        },
        .copyText = [this](std::string text) { copied.push_back(std::move(text)); },
        .showMessage = [this](std::string text) { messages.push_back(std::move(text)); }};
    return {container, &state, host};
  }

  common::CommonPrint sink{[](common::LogLevel, std::string_view) {}};
  korvel::testing::ManualClock clock;
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  GlobalState state{sink};
  container::ProviderContainer* container = nullptr;
  bool answer = true;
  std::vector<std::string> asked;
  std::vector<std::string> copied;
  std::vector<std::string> messages;
  std::vector<ErrorNotice> notices;
};

TEST_F(ExchangeActionsTest, CopyResponseWarnsUntilAcceptedThenCopiesTheRawResponseWithItsBody) {
  core->answer(CoreMethod::mitmBody, R"({"data": "b2s="})");
  answer = false;
  runUntilComplete(exchangeMenuCopyResponse(context(), exchangeWithResponse()));
  EXPECT_EQ(asked, std::vector<std::string>{"Contains private data / Copy response"});
  EXPECT_TRUE(copied.empty()) << "a declined warning copies nothing";
  EXPECT_EQ(core->count(CoreMethod::mitmBody), 0u);
  EXPECT_FALSE(container->read(mitmExportWarnedProvider));

  answer = true;
  runUntilComplete(exchangeMenuCopyResponse(context(), exchangeWithResponse()));
  models::MitmBody body;
  body.data = "b2s=";
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0], common::mitmRawResponse(exchangeWithResponse(), body));
  EXPECT_EQ(messages, std::vector<std::string>{"Copied successfully"});
  EXPECT_TRUE(container->read(mitmExportWarnedProvider));

  // Accepted once: not asked again; a pending exchange copies without a body fetch.
  models::MitmExchange pending = exchangeWithResponse();
  pending.pending = true;
  runUntilComplete(exchangeMenuCopyResponse(context(), pending));
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(core->count(CoreMethod::mitmBody), 1u);
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[1], common::mitmRawResponse(pending, std::nullopt));
}

TEST_F(ExchangeActionsTest, AFailedBodyFetchIsShownUnderTheActionsTitleAndCopiesNothing) {
  container->read(mitmExportWarnedProvider.notifier())->markWarned();
  core->fail(CoreMethod::mitmBody, std::make_exception_ptr(std::runtime_error("gone")));
  runUntilComplete(exchangeMenuCopyResponse(context(), exchangeWithResponse()));
  EXPECT_TRUE(copied.empty());
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, std::optional<std::string>("Copy response"));
}

TEST_F(ExchangeActionsTest, TheResolverRunsTheActionOnlyOnAnExchangeThatIsStillKept) {
  struct Case {
    const char* name;
    ExchangeLoader load;
    std::vector<std::int64_t> ran;
    std::vector<std::string> messages;
    std::size_t notices;
  };
  const Case cases[] = {
      {"Kept", []() -> QCoro::Task<std::optional<models::MitmExchange>> { co_return exchangeWithResponse(); }, {7}, {}, 0},
      {"Gone",
       []() -> QCoro::Task<std::optional<models::MitmExchange>> { co_return std::nullopt; },
       {},
       {"This request is no longer kept"},
       0},
      {"LoadFails",
       []() -> QCoro::Task<std::optional<models::MitmExchange>> {
         throw std::runtime_error("core down");
         co_return std::nullopt;
       },
       {},
       {},
       1},
  };
  for (const Case& c : cases) {
    messages.clear();
    notices.clear();
    std::vector<std::int64_t> ran;
    runUntilComplete(withExchange(context(), c.load, [&ran](models::MitmExchange e) -> QCoro::Task<void> {
      ran.push_back(e.id);
      co_return;
    }));
    EXPECT_EQ(ran, c.ran) << c.name;
    EXPECT_EQ(messages, c.messages) << c.name;
    EXPECT_EQ(notices.size(), c.notices) << c.name;
  }
}

TEST_F(ExchangeActionsTest, MenuEntriesResolveTheExchangeAndPassTheChosenModuleToTheEditor) {
  std::optional<models::MitmExchange> kept = exchangeWithResponse();
  ExchangeLoader load = [&kept]() -> QCoro::Task<std::optional<models::MitmExchange>> { co_return kept; };
  std::vector<std::string> opened;
  ExchangeMenuScreens screens{
      .exportHar = [&opened](ExchangeMenuContext, models::MitmExchange e) -> QCoro::Task<void> {
        opened.push_back("har " + std::to_string(e.id));
        co_return;
      },
      .addMapLocalRule = [&opened](ExchangeMenuContext, models::MitmExchange e,
                                   models::MitmModule m) -> QCoro::Task<void> {
        opened.push_back("map local " + std::to_string(e.id) + " in " + std::to_string(m.id) + " " + m.name);
        co_return;
      }};
  const std::vector<models::MitmModule> modules{{.id = 1, .name = "Ads"}, {.id = 2, .name = "Dev"}};
  const auto entries = exchangeMenuEntries(context(), load, modules, screens);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label, "Export HAR");
  EXPECT_EQ(entries[1].label, "Add a map local rule");
  ASSERT_EQ(entries[1].children.size(), 2u);
  EXPECT_EQ(entries[1].children[1].label, "Dev");

  entries[1].children[1].onTap();
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return !opened.empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(opened, std::vector<std::string>{"map local 7 in 2 Dev"});

  // A row whose exchange is gone says so and opens nothing, for both entries.
  kept.reset();
  opened.clear();
  entries[0].onTap();
  entries[1].children[0].onTap();
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return messages.size() == 2; }, std::chrono::seconds(5)));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(messages, (std::vector<std::string>{"This request is no longer kept", "This request is no longer kept"}));
}

TEST(ExchangeMenuEntries, WithoutModulesTheMapLocalEntryIsDisabled) {
  common::CommonPrint sink{[](common::LogLevel, std::string_view) {}};
  GlobalState state{sink};
  const auto entries = exchangeMenuEntries({nullptr, &state, {}}, {}, {}, {});
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[1].children.empty());
  EXPECT_FALSE(entries[1].onTap);
}

}  // namespace
}  // namespace korvel::providers
