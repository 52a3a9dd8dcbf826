// Copying a proxy of the running configuration into the local custom proxies, over a fake core
// and a database file: an equal proxy is not stored twice, a clash is numbered, the new row
// goes after the last, and an unknown proxy fails with its name.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "korvel_app/core/method.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/database.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::providers {
namespace {

using core::CoreMethod;

Map<std::string, AnyValue> localProxyDefinition(const char* json) {
  const Json parsed = Json::parse(json);
  std::vector<std::pair<std::string, AnyValue>> entries;
  for (const auto& [key, value] : parsed.items()) entries.emplace_back(key, AnyValue(value));
  return Map<std::string, AnyValue>(std::move(entries));
}

class LocalProxiesTest : public database::testing::DbTest {
 protected:
  LocalProxiesTest() {
    state.setErrorPresenter([this](const ErrorNotice& notice) { errors.push_back(notice.message); });
    state.setInfoPresenter([this](const std::string& text, const auto&) { infos.push_back(text); });
    auto environment = std::make_shared<ActionEnvironment>();
    environment->state = &state;
    state.setContainer(createAppContainer(
        makeInitialAppState(14, Brightness::light), models::defaultConfig(),
        {databaseBindingProvider.overrideWithBuild([this](container::Ref) { return DatabaseBinding{.db = &db()}; }),
         coreHandlerProvider.overrideWithBuild(
             [handler = core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return handler; }),
         actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const ActionEnvironment> { return environment; })},
        &clock));
  }

  // Copies `name` as the card's menu does, through safeRun.
  void copy(const std::string& name) {
    auto action = state.container().read(proxiesActionProvider.notifier());
    korvel::testing::runUntilComplete(state.safeRun<void>([action, name] { return action->addToLocalProxies(name); }));
  }
  std::vector<std::vector<std::string>> stored() const {
    return raw(R"(SELECT json_extract(definition, '$.name'), json_extract(definition, '$.server'), "order"
                  FROM custom_proxies ORDER BY "order")");
  }

  korvel::testing::ManualClock clock;
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  std::vector<std::string> errors;
  std::vector<std::string> infos;
  // Owns the container, which goes first.
  GlobalState state;
};

TEST_F(LocalProxiesTest, AnEqualProxyIsKeptOnceAndAClashIsNumberedAfterTheLast) {
  await(insertProfile(1));
  rawExec(R"(INSERT INTO proxy_groups (id, profile_id, name, type, "order") VALUES (7, 1, 'Out', 'select', 'a0'))");
  await(db().customProxiesDao().upsertProxy(
      "a0", models::CustomProxy{.id = 1, .definition = localProxyDefinition(R"({"name":"A","type":"ss","server":"a.example.com","port":"443",
                                                                   "cipher":"aes-128-gcm","password":"p"})")}));
  // No order key on the newest: the new row still goes after the last key there is.
  await(db().customProxiesDao().upsertProxy(
      std::nullopt, models::CustomProxy{.id = 2, .definition = localProxyDefinition(R"({"name":"B","type":"ss","server":"b.example.com"})")}));

  struct Case {
    const char* definition;
    const char* banner;
    std::vector<std::string> newRow;  // name, server; none when nothing is stored
  };
  for (const Case& c : std::vector<Case>{
           // The core writes the port as a number, the stored one as text: the same proxy.
           {R"({"name":"A","type":"ss","server":"a.example.com","port":443,"cipher":"aes-128-gcm","password":"p"})",
            "A is already in local proxies", {}},
           {R"({"name":"A","type":"ss","server":"other.example.com","port":443,"dialer-proxy":"Out"})",
            "Added A-01 to local proxies", {"A-01", "other.example.com"}},
           // A group's name is taken as well.
           {R"({"name":"Out","type":"trojan","server":"o.example.com","password":"x"})", "Added Out-01 to local proxies",
            {"Out-01", "o.example.com"}},
       }) {
    SCOPED_TRACE(c.definition);
    const auto before = stored();
    infos.clear();
    core->answer(CoreMethod::proxyDefinition, c.definition);
    copy(Json::parse(c.definition).at("name").get<std::string>());
    EXPECT_EQ(infos, std::vector<std::string>{c.banner});
    EXPECT_TRUE(errors.empty());
    const auto after = stored();
    if (c.newRow.empty()) {
      EXPECT_EQ(after, before);
      continue;
    }
    ASSERT_EQ(after.size(), before.size() + 1);
    // Keys sort as text (the row without one first): the new row comes after every key.
    EXPECT_EQ((std::vector<std::string>{after.back()[0], after.back()[1]}), c.newRow);
    EXPECT_GT(after.back()[2], before.back()[2]);
  }
  EXPECT_EQ(core->last(CoreMethod::proxyDefinition)->arguments, Json::parse(R"({"name":"Out"})"));
  EXPECT_EQ(rawOne("SELECT count(*) FROM custom_proxies WHERE definition LIKE '%dialer-proxy%'"), "0");
}

TEST_F(LocalProxiesTest, AProxyTheCoreDoesNotKnowFailsWithItsName) {
  core->answer(CoreMethod::proxyDefinition, "null");
  copy("ghost");
  EXPECT_EQ(errors, std::vector<std::string>{"These proxies or policies do not exist: ghost"});
  EXPECT_TRUE(infos.empty());
  EXPECT_TRUE(await(db().customProxiesDao().selectAll().get()).empty());
}

}  // namespace
}  // namespace korvel::providers
