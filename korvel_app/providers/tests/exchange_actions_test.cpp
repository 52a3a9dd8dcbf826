#include "korvel_app/providers/exchange_actions.h"

#include <gtest/gtest.h>

#include <functional>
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
        std::vector<container::Override>{coreHandlerProvider.overrideWithBuild(
            [this](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; })},
        nullptr, &clock);
    container = made.get();
    state.setContainer(std::move(made));
    state.setPackageInfo({.appName = "Vornix", .version = "4.5.6", .buildNumber = "1"});
    state.setErrorPresenter([this](const ErrorNotice& notice) { notices.push_back(notice); });
  }

  ExchangeMenuContext context() {
    ExchangeMenuHost host{
        .confirm = [this](std::string title, std::string, std::string confirmText) -> QCoro::Task<bool> {
          asked.push_back(title + " / " + confirmText);
          co_return answer;
        },
        .copyText = [this](std::string text) { copied.push_back(std::move(text)); },
        .showMessage = [this](std::string text) { messages.push_back(std::move(text)); },
        .saveFile = [this](std::string name, std::string bytes) -> QCoro::Task<bool> {
          saved.emplace_back(std::move(name), std::move(bytes));
          co_return saveAnswer;
        },
        .openRuleEditor = [this](std::optional<models::MitmModule> module, std::string section, std::string line,
                                 RuleAttachments attachments) -> QCoro::Task<void> {
          rules.push_back({std::move(module), std::move(section), std::move(line), std::move(attachments)});
          co_return;
        }};
    return {container, &state, host};
  }

  struct RuleOpened {
    std::optional<models::MitmModule> module;
    std::string section;
    std::string line;
    RuleAttachments attachments;
  };

  common::CommonPrint sink{[](common::LogLevel, std::string_view) {}};
  korvel::testing::ManualClock clock;
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  GlobalState state{sink};
  container::ProviderContainer* container = nullptr;
  bool answer = true;
  bool saveAnswer = true;
  std::vector<std::string> asked;
  std::vector<std::string> copied;
  std::vector<std::string> messages;
  std::vector<std::pair<std::string, std::string>> saved;
  std::vector<RuleOpened> rules;
  std::vector<ErrorNotice> notices;
};

QCoro::Task<void> copyResponse(ExchangeMenuContext context, models::MitmExchange exchange) {
  return copyExchangeText(
      std::move(context), std::move(exchange), "Copy response",
      [](const models::MitmExchange& e, const std::optional<models::MitmBody>& body) {
        return std::optional<std::string>(common::mitmRawResponse(e, body));
      },
      true);
}

TEST_F(ExchangeActionsTest, CopyResponseWarnsUntilAcceptedThenCopiesTheRawResponseWithItsBody) {
  core->answer(CoreMethod::mitmBody, R"({"data": "b2s="})");
  answer = false;
  runUntilComplete(copyResponse(context(), exchangeWithResponse()));
  EXPECT_EQ(asked, std::vector<std::string>{"Contains private data / Copy response"});
  EXPECT_TRUE(copied.empty()) << "a declined warning copies nothing";
  EXPECT_EQ(core->count(CoreMethod::mitmBody), 0u);
  EXPECT_FALSE(container->read(mitmExportWarnedProvider));

  answer = true;
  runUntilComplete(copyResponse(context(), exchangeWithResponse()));
  models::MitmBody body;
  body.data = "b2s=";
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0], common::mitmRawResponse(exchangeWithResponse(), body));
  EXPECT_EQ(messages, std::vector<std::string>{"Copied successfully"});
  EXPECT_TRUE(container->read(mitmExportWarnedProvider));

  // Accepted once: not asked again; a pending exchange copies without a body fetch.
  models::MitmExchange pending = exchangeWithResponse();
  pending.pending = true;
  runUntilComplete(copyResponse(context(), pending));
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(core->count(CoreMethod::mitmBody), 1u);
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[1], common::mitmRawResponse(pending, std::nullopt));
}

TEST_F(ExchangeActionsTest, AFailedBodyFetchIsShownUnderTheActionsTitleAndCopiesNothing) {
  container->read(mitmExportWarnedProvider.notifier())->markWarned();
  core->fail(CoreMethod::mitmBody, std::make_exception_ptr(std::runtime_error("gone")));
  runUntilComplete(copyResponse(context(), exchangeWithResponse()));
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
      {"Kept",
       []() -> QCoro::Task<std::optional<models::MitmExchange>> { co_return exchangeWithResponse(); },
       {7},
       {},
       0},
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

std::vector<std::string> labelsOf(const std::vector<brisel::PopupMenuItem>& entries) {
  std::vector<std::string> labels;
  for (const auto& entry : entries) labels.push_back((entry.section ? "| " : "") + entry.label.toStdString());
  return labels;
}

TEST_F(ExchangeActionsTest, TheMenuOffersWhatTheExchangeCanGive) {
  const std::vector<std::string> always{"Copy link", "Copy as cURL", "Copy request"};
  struct Case {
    const char* name;
    ExchangeMenuFacts facts;
    std::vector<std::string> middle;
    std::vector<std::string> end;
  };
  const Case cases[] = {
      {"Done",
       {.pending = false, .responseSize = 5, .status = 200},
       {"Copy response", "Copy response body"},
       {"| Add a reject rule", "Add a map local rule"}},
      {"DoneWithoutBody",
       {.pending = false, .responseSize = 0, .status = 204},
       {"Copy response"},
       {"| Add a reject rule", "Add a map local rule"}},
      {"PendingWithHeaders",
       {.pending = true, .responseSize = 5, .status = 200},
       {"Copy response"},
       {"| Add a reject rule"}},
      {"FailedBeforeAStatus",
       {.pending = false, .responseSize = 5, .status = 0},
       {"Copy response body"},
       {"| Add a reject rule"}},
      {"PendingWithoutStatus", {.pending = true, .responseSize = 0, .status = 0}, {}, {"| Add a reject rule"}},
  };
  const std::vector<models::MitmModule> modules{{.id = 1, .name = "Ads"}, {.id = 2, .name = "Dev"}};
  for (const Case& c : cases) {
    std::vector<std::string> expected = always;
    expected.insert(expected.end(), c.middle.begin(), c.middle.end());
    expected.push_back("Export HAR");
    expected.insert(expected.end(), c.end.begin(), c.end.end());
    const auto entries = exchangeMenuEntries(context(), {}, c.facts, modules);
    EXPECT_EQ(labelsOf(entries), expected) << c.name;
    for (const auto& entry : entries) {
      if (entry.children.empty()) continue;
      EXPECT_EQ(labelsOf(entry.children), (std::vector<std::string>{"New module", "Ads", "Dev"})) << c.name;
    }
  }
}

// Picks the entry labelled `label` and waits until `done`.
bool pick(const std::vector<brisel::PopupMenuItem>& entries, const std::string& label, std::function<bool()> done) {
  for (const auto& entry : entries)
    if (entry.label.toStdString() == label) entry.onTap();
  return korvel::testing::processEventsUntil(std::move(done), std::chrono::seconds(5));
}

TEST_F(ExchangeActionsTest, TheWarningIsAskedByWhicheverEntryComesFirstAndCopyLinkNeverAsks) {
  std::size_t loads = 0;
  ExchangeLoader load = [&loads]() -> QCoro::Task<std::optional<models::MitmExchange>> {
    ++loads;
    models::MitmExchange e = exchangeWithResponse();
    e.method = "GET";
    e.responseSize = 0;
    co_return e;
  };
  const auto entries = exchangeMenuEntries(context(), load, {.status = 200, .url = "https://example.com/a"}, {});
  ASSERT_TRUE(pick(entries, "Copy link", [&] { return copied.size() == 1; }));
  EXPECT_EQ(copied, std::vector<std::string>{"https://example.com/a"});
  EXPECT_EQ(loads, 0u) << "the link needs no exchange";
  EXPECT_TRUE(asked.empty());

  answer = false;
  ASSERT_TRUE(pick(entries, "Copy as cURL", [&] { return asked.size() == 1; }));
  ASSERT_TRUE(pick(entries, "Export HAR", [&] { return asked.size() == 2; }));
  EXPECT_EQ(asked,
            (std::vector<std::string>{"Contains private data / Copy as cURL", "Contains private data / Export HAR"}));
  EXPECT_FALSE(container->read(mitmExportWarnedProvider));
  EXPECT_TRUE(saved.empty());

  answer = true;
  ASSERT_TRUE(pick(entries, "Copy request", [&] { return copied.size() == 2; }));
  ASSERT_TRUE(pick(entries, "Copy as cURL", [&] { return copied.size() == 3; }));
  EXPECT_EQ(asked.size(), 3u);
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_EQ(copied[1], common::mitmRawRequest(*runUntilComplete(load()), std::nullopt));
  EXPECT_EQ(copied[2], "curl 'https://example.com/a'");
}

TEST_F(ExchangeActionsTest, HarExportFetchesBothBodiesAtOnceAndSavesUnderTheExchangesName) {
  container->read(mitmExportWarnedProvider.notifier())->markWarned();
  models::MitmExchange e = exchangeWithResponse();
  e.requestSize = 3;
  core->hold(CoreMethod::mitmBody);
  auto exporting = exportExchangeHar(context(), e);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return core->waiting(CoreMethod::mitmBody) == 2; },
                                                  std::chrono::seconds(5)))
      << "the second fetch starts before the first one is answered";
  ASSERT_TRUE(core->releaseOne(CoreMethod::mitmBody, core::CoreResult(Json::parse(R"({"data": "b2s="})")), 1));
  ASSERT_TRUE(core->releaseOne(CoreMethod::mitmBody, core::CoreResult(Json::parse(R"({"data": "YT0x"})"))));
  runUntilComplete(std::move(exporting));
  models::MitmBody request, response;
  request.data = "YT0x";
  response.data = "b2s=";
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].first, "example.com-7.har");
  EXPECT_EQ(saved[0].second, common::mitmHar(e, request, response, "4.5.6"));
  EXPECT_EQ(messages, std::vector<std::string>{"Export successful"});

  saveAnswer = false;
  core->release(CoreMethod::mitmBody);
  runUntilComplete(exportExchangeHar(context(), e));
  EXPECT_EQ(saved.size(), 2u);
  EXPECT_EQ(messages.size(), 1u) << "a cancelled save says nothing";
}

TEST_F(ExchangeActionsTest, RuleEntriesHandTheirLineAndBodyToTheChosenModule) {
  models::MitmModule module{.id = 2, .name = "Dev"};
  module.resources = Map<std::string, std::string>{{"a.json", "a.json"}};
  models::MitmExchange e = exchangeWithResponse();
  e.url = "https://example.com/v1/a.json?x=1";
  e.originalUrl = "https://old.example.com/a";
  e.status = 201;
  e.responseHeader = Map<std::string, List<std::string>>{{"Content-Type", List<std::string>{"application/json"}}};

  runUntilComplete(addExchangeRejectRule(context(), e, module));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].module->id, 2);
  EXPECT_EQ(rules[0].section, "URL Rewrite");
  EXPECT_EQ(rules[0].line, common::rejectRuleLine("https://old.example.com/a"));
  EXPECT_TRUE(rules[0].attachments.empty());

  struct Case {
    const char* name;
    const char* body;
    std::optional<std::string> fileName;
  };
  const Case cases[] = {{"Usable", R"({"data": "e30="})", "a-2.json"},
                        {"Truncated", R"({"data": "e30=", "truncated": true})", std::nullopt},
                        {"StillCoded", R"({"data": "e30=", "encoding": "br"})", std::nullopt}};
  for (const Case& c : cases) {
    rules.clear();
    core->answer(CoreMethod::mitmBody, c.body);
    runUntilComplete(addExchangeMapLocalRule(context(), e, module));
    ASSERT_EQ(rules.size(), 1u) << c.name;
    EXPECT_EQ(rules[0].section, "Map Local") << c.name;
    EXPECT_EQ(rules[0].line, common::mapLocalRuleLine(e.url, "application/json", c.fileName, 201)) << c.name;
    if (c.fileName) {
      ASSERT_EQ(rules[0].attachments.size(), 1u) << c.name;
      EXPECT_EQ(rules[0].attachments[0].first, *c.fileName);
      EXPECT_EQ(rules[0].attachments[0].second, QByteArray("{}"));
    } else {
      EXPECT_TRUE(rules[0].attachments.empty()) << c.name;
    }
  }
  EXPECT_TRUE(asked.empty()) << "rules are not exports";

  // A failed fetch is shown under the entry's title and opens nothing.
  rules.clear();
  core->fail(CoreMethod::mitmBody, std::make_exception_ptr(std::runtime_error("gone")));
  runUntilComplete(addExchangeMapLocalRule(context(), e, std::nullopt));
  EXPECT_TRUE(rules.empty());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, std::optional<std::string>("Add a map local rule"));
}

}  // namespace
}  // namespace korvel::providers
