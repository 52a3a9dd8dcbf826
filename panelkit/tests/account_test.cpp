// The account and subscription reads against the stand-in panel: the reading rules of each
// field, the answers that fail, and which of the two reads the retry rule repeats.
#include <gtest/gtest.h>

#include <concepts>
#include <string>

#include "outside/panel/panel_server.h"
#include "panelkit/src/adapters/xboard/xboard_subscription_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_user_adapter.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/records/json.h"

namespace korvel::panelkit {
namespace {

using outside::panel::Fault;
using testing::outcomeOf;

constexpr const char* kUserRoute = "GET /api/v1/user/info";
constexpr const char* kSubscriptionRoute = "GET /api/v1/user/getSubscribe";

std::string optionalText(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "absent"; }

struct ReadCase {
  const char* what;
  std::string answer;  // the whole answer body
  std::function<std::string(const UserModel&)> pick;
  std::string outcome;
};

std::string userAnswer(const std::string& extraFields) {
  return R"({"status":"success","data":{"email":"ada@example.org","uuid":"u-1")" +
         (extraFields.empty() ? "" : "," + extraFields) + "}}";
}

class AccountTest : public testing::StandInPanelTest {};

TEST_F(AccountTest, UserInfoFields) {
  const auto adapter = sdk->userAdapter();
  const auto flags = [](const UserModel& u) {
    return std::string("banned ") + (u.banned ? "1" : "0") + ", expire " + (u.remindExpire ? "1" : "0") +
           ", traffic " + (u.remindTraffic ? "1" : "0");
  };
  const auto telegram = [](const UserModel& u) { return optionalText(u.telegramId); };
  const auto avatar = [](const UserModel& u) { return "\"" + u.avatarUrl + "\""; };
  const auto traffic = [](const UserModel& u) { return std::to_string(double(u.transferEnable)); };
  const std::string prefix = "api(-): 获取用户信息失败: ";
  const ReadCase cases[] = {
      {"switches absent", userAnswer(""), flags, "ok banned 0, expire 1, traffic 1"},
      {"switches null", userAnswer(R"("banned":null,"remind_expire":null,"remind_traffic":null)"), flags,
       "ok banned 0, expire 1, traffic 1"},
      {"banned 1", userAnswer(R"("banned":1,"remind_expire":0,"remind_traffic":false)"), flags,
       "ok banned 1, expire 0, traffic 0"},
      {"banned 2", userAnswer(R"("banned":2,"remind_expire":2)"), flags, "ok banned 0, expire 0, traffic 1"},
      {"banned \"1\"", userAnswer(R"("banned":"1","remind_traffic":"1")"), flags, "ok banned 0, expire 1, traffic 0"},
      {"banned true", userAnswer(R"("banned":true)"), flags, "ok banned 1, expire 1, traffic 1"},
      {"telegram id a number", userAnswer(R"("telegram_id":123456789)"), telegram, R"(ok "123456789")"},
      {"telegram id text", userAnswer(R"("telegram_id":"@ada")"), telegram, R"(ok "@ada")"},
      {"telegram id null", userAnswer(R"("telegram_id":null)"), telegram, "ok absent"},
      {"avatar null", userAnswer(R"("avatar_url":null)"), avatar, R"(ok "")"},
      {"traffic missing", userAnswer(""), traffic, "ok 0.000000"},
      {"traffic whole", userAnswer(R"("transfer_enable":1073741824)"), traffic, "ok 1073741824.000000"},
      {"traffic as text", userAnswer(R"("transfer_enable":"5")"), traffic,
       prefix + "transfer_enable: type 'String' is not a subtype of type 'double'"},
      {"no e-mail", R"({"status":"success","data":{"uuid":"u-1"}})", traffic,
       prefix + "email: missing required key \"email\""},
      {"uuid a number", R"({"status":"success","data":{"email":"a@b.c","uuid":7}})", traffic,
       prefix + "uuid: type 'int' is not a subtype of type 'String'"},
      {"plan id truncated", userAnswer(R"("plan_id":3.9)"),
       [](const UserModel& u) { return u.planId ? std::to_string(*u.planId) : std::string("absent"); }, "ok 3"},
      {"data null", R"({"status":"success","data":null})", traffic, "api(-): User info response missing data field"},
      {"data a list", R"({"status":"success","data":[]})", traffic,
       prefix + "type 'List' is not a subtype of type 'Map<String, dynamic>'"},
  };
  for (const ReadCase& c : cases) {
    answerOnce(kUserRoute, c.answer.c_str());
    EXPECT_EQ(outcomeOf<UserModel>(adapter->getUserInfo(), c.pick), c.outcome) << c.what;
  }
}

TEST_F(AccountTest, UserInfoTimesTextAndWriting) {
  answerOnce(kUserRoute,
             userAnswer(R"("created_at":1700000000,"last_login_at":1700000100.7,"expired_at":null,"balance":1990)")
                 .c_str());
  const UserModel user = korvel::testing::runUntilComplete(sdk->userAdapter()->getUserInfo());
  ASSERT_TRUE(user.createdAt);
  EXPECT_FALSE(user.createdAt->isUtc());
  EXPECT_EQ(user.createdAt->millisecondsSinceEpoch(), 1700000000000);
  EXPECT_EQ(user.lastLoginAt->millisecondsSinceEpoch(), 1700000100000);
  EXPECT_FALSE(user.expiredAt);
  const Json written = user.toJson();
  EXPECT_EQ(written["created_at"], 1700000000);
  EXPECT_EQ(written["last_login_at"], 1700000100);
  EXPECT_TRUE(written["expired_at"].is_null());
  EXPECT_EQ(written["balance"], 1990.0) << "hundredths, as sent";
  EXPECT_EQ(written["uuid"], "u-1");
  std::string keys;
  for (const auto& [key, value] : written.items()) keys += key + " ";
  EXPECT_EQ(keys,
            "email transfer_enable last_login_at created_at banned remind_expire remind_traffic expired_at balance "
            "commission_balance plan_id discount commission_rate telegram_id uuid avatar_url ");
  EXPECT_EQ(UserInfo::fromJson(written).toJson(), written);
  // The wire record and the library's model are two kinds: equal contents never make them equal.
  static_assert(!std::equality_comparable_with<UserInfo, UserModel>);
  static_assert(!std::equality_comparable_with<SubscriptionInfo, SubscriptionModel>);
  EXPECT_NE(std::hash<UserInfo>{}(UserInfo::fromJson(written)), std::hash<UserModel>{}(user));
  // The uuid is the account's proxy credential.
  const std::string text = user.toString();
  EXPECT_TRUE(text.starts_with("UserModel(email: ada@example.org, transferEnable: ")) << text;
  EXPECT_NE(text.find("uuid: ***, avatarUrl: )"), std::string::npos) << text;
  EXPECT_EQ(text.find("u-1"), std::string::npos) << text;
}

TEST_F(AccountTest, TheStandInsOwnAccountAndSubscription) {
  const std::string token = signIn("ada@example.org");
  const UserModel user = korvel::testing::runUntilComplete(sdk->userAdapter()->getUserInfo());
  EXPECT_EQ(user.email, "ada@example.org");
  EXPECT_EQ(user.uuid.reveal(), server->accounts().find("ada@example.org")->uuid.toStdString());
  EXPECT_TRUE(user.remindExpire);

  const SubscriptionModel subscription =
      korvel::testing::runUntilComplete(sdk->subscriptionAdapter()->getSubscription());
  const std::string subscribeToken = server->accounts().find("ada@example.org")->subscribeToken.toStdString();
  ASSERT_TRUE(subscription.subscribeUrl);
  EXPECT_EQ(subscription.subscribeUrl->value(),
            server->url("/api/v1/client/subscribe/" + QString::fromStdString(subscribeToken)).toString().toStdString());
  EXPECT_FALSE(subscription.plan);
  EXPECT_EQ(subscription.email, "ada@example.org");
  EXPECT_EQ(subscription.u, 0);
  const std::string text = subscription.toString();
  EXPECT_EQ(text.find(subscribeToken), std::string::npos) << text;
  EXPECT_NE(text.find("subscribeUrl: " + server->url().toString().toStdString() +
                      "/api/v1/client/subscribe/, plan: null, "
                      "token: ***"),
            std::string::npos)
      << text;
  EXPECT_EQ(korvel::testing::runUntilComplete(sdk->subscriptionAdapter()->getSubscribeUrl()),
            subscription.subscribeUrl->value());
  EXPECT_EQ(server->requests().back().header("Authorization"), QByteArray("Bearer ") + token.c_str());
}

TEST_F(AccountTest, SubscriptionFields) {
  const auto adapter = sdk->subscriptionAdapter();
  const auto show = [](const SubscriptionModel& s) { return s.toString(); };
  const std::string none =
      "SubscriptionModel(subscribeUrl: null, plan: null, token: null, expiredAt: null, u: null, d: null, "
      "transferEnable: null, planId: null, email: null, uuid: null, deviceLimit: null, speedLimit: null, nextResetAt: "
      "null, resetDay: null)";
  const std::string notAnObject =
      "api(-): Subscription response data field is not an object (possibly hook-modified or banned user response)";
  const std::string prefix = "api(-): Get subscription failed: ";
  const struct {
    const char* what;
    const char* answer;
    std::string outcome;
  } cases[] = {
      {"data an empty list", R"({"status":"success","data":[]})", notAnObject},
      {"data null", R"({"status":"success","data":null})", notAnObject},
      {"data text", R"({"status":"success","data":"banned"})", notAnObject},
      {"data true", R"({"status":"success","data":true})", notAnObject},
      {"data empty", R"({"status":"success","data":{}})", "ok " + none},
      {"plan null", R"({"status":"success","data":{"plan":null}})", "ok " + none},
      {"plan a list", R"({"status":"success","data":{"plan":[]}})",
       prefix + "plan: type 'List' is not a subtype of type 'Map<String, dynamic>'"},
      {"u as text", R"({"status":"success","data":{"u":"1"}})",
       prefix + "u: type 'String' is not a subtype of type 'int'"},
      {"counters truncated, price as sent",
       R"({"status":"success","data":{"u":1.9,"d":-2.5,"expired_at":null,)"
       R"("plan":{"id":2,"name":"Pro","price":1990,"transfer_enable":100}}})",
       "ok SubscriptionModel(subscribeUrl: null, plan: SubscriptionPlanModel(name: Pro, id: 2, price: 1990.0, "
       "description: null, transferEnable: 100, speedLimit: null), token: null, expiredAt: null, u: 1, d: -2, "
       "transferEnable: null, planId: null, email: null, uuid: null, deviceLimit: null, speedLimit: null, "
       "nextResetAt: null, resetDay: null)"},
  };
  for (const auto& c : cases) {
    answerOnce(kSubscriptionRoute, c.answer);
    EXPECT_EQ(outcomeOf<SubscriptionModel>(adapter->getSubscription(), show), c.outcome) << c.what;
  }
  answerOnce(kSubscriptionRoute, R"({"status":"success","data":{}})");
  const auto quoted = [](const std::string& url) { return "\"" + url + "\""; };
  EXPECT_EQ(outcomeOf<std::string>(adapter->getSubscribeUrl(), quoted), "ok \"\"");

  answerOnce(kSubscriptionRoute,
             R"({"status":"success","data":{"subscribe_url":"https://s.example/api/v1/client/subscribe/tok123",)"
             R"("token":"tok123","uuid":"u-9","expired_at":1700000000,"next_reset_at":1700086400}})");
  const SubscriptionModel full = korvel::testing::runUntilComplete(adapter->getSubscription());
  EXPECT_EQ(full.expiredAt->millisecondsSinceEpoch(), 1700000000000);
  const Json written = full.toJson();
  EXPECT_EQ(written["subscribe_url"], "https://s.example/api/v1/client/subscribe/tok123");
  EXPECT_EQ(written["token"], "tok123");
  EXPECT_EQ(written["next_reset_at"], 1700086400);
  EXPECT_TRUE(written["plan"].is_null());
  EXPECT_EQ(SubscriptionInfo::fromJson(written).toJson(), written);
  for (const std::string& text : {full.toString(), SubscriptionInfo::fromJson(written).toString()}) {
    EXPECT_EQ(text.find("tok123"), std::string::npos) << text;
    EXPECT_EQ(text.find("u-9"), std::string::npos) << text;
  }
}

TEST_F(AccountTest, TheRetryRuleRepeatsTheAccountReadButNeverTheSubscriptionRead) {
  signIn("ada@example.org");
  server->addFaults(kUserRoute, {Fault::serverStatus(503)});
  EXPECT_EQ(withRetries(sdk->userAdapter()->getUserInfo()).email, "ada@example.org");
  EXPECT_EQ(server->pendingFaults(kUserRoute), 0u);

  server->addFaults(kSubscriptionRoute, {Fault::serverStatus(503)});
  const std::size_t before = requestCount();
  // The clock moves on as for the account read: a retry would be sent and answered.
  const auto failure = [this]() -> QCoro::Task<std::string> {
    try {
      co_await sdk->subscriptionAdapter()->getSubscription();
      co_return "read";
    } catch (const EndpointException& e) {
      co_return "endpoint(" + testing::statusText(e) + ")";
    }
  };
  EXPECT_EQ(withRetries(failure()), "endpoint(503)");
  EXPECT_EQ(requestCount() - before, 1u) << "sent once";
}

TEST_F(AccountTest, ARequestOfAScopeThatTurnedInvalidIsNeverSent) {
  signIn("ada@example.org");
  bool valid = true;
  const auto read = [this, &valid](ValidityScope scope) -> QCoro::Task<std::string> {
    const UserModel first = co_await sdk->userAdapter()->getUserInfo(scope);
    valid = false;
    try {
      co_await sdk->subscriptionAdapter()->getSubscription(scope);
      co_return first.email + ", then read";
    } catch (const RequestNotDispatchedException&) {
      co_return first.email + ", then not sent";
    }
  };
  const std::size_t before = requestCount();
  EXPECT_EQ(korvel::testing::runUntilComplete(sdk->withRequestScope(read, [&valid] { return valid; })),
            "ada@example.org, then not sent");
  EXPECT_EQ(requestCount() - before, 1u);
}

}  // namespace
}  // namespace korvel::panelkit
