#include <gtest/gtest.h>

#include <concepts>
#include <optional>
#include <string>
#include <vector>

#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/http/answer_checks.h"
#include "panelkit/src/core/models/panel_json.h"
#include "panelkit/src/core/models/panel_record.h"
#include "panelkit/src/panels/xboard/models/xboard_balance_models.h"
#include "panelkit/src/panels/xboard/models/xboard_config_models.h"
#include "panelkit/src/panels/xboard/models/xboard_coupon_models.h"
#include "panelkit/src/panels/xboard/models/xboard_invite_models.h"
#include "panelkit/src/panels/xboard/models/xboard_login_models.h"
#include "panelkit/src/panels/xboard/models/xboard_notice_models.h"
#include "panelkit/src/panels/xboard/models/xboard_order_models.h"
#include "panelkit/src/panels/xboard/models/xboard_payment_models.h"
#include "panelkit/src/panels/xboard/models/xboard_plan_models.h"
#include "panelkit/src/panels/xboard/models/xboard_subscription_models.h"
#include "panelkit/src/panels/xboard/models/xboard_user_info_models.h"

namespace korvel::panelkit {

// Small records with every kind of field the panel families use.
struct SampleRecord {
  std::int64_t id = 0;
  std::optional<List<std::string>> tags;
  List<std::int64_t> stat;
  Map<std::string, AnyValue> config;
  bool show = false;
  std::optional<DateTime> createdAt;
  std::optional<Secret<std::string>> authData;
  std::optional<TokenPathUrl> subscribeUrl;
  KORVEL_RECORD(SampleRecord, id, tags, stat, config, show, createdAt, authData, subscribeUrl)
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"show", "is_shown"}};
  Json toJson() const { return panelRecordToJson(*this); }
  static SampleRecord fromJson(const Json& json) {
    const PanelJsonReader read(json);
    return {.id = read.required<std::int64_t>("id"),
            .tags = read.optional<List<std::string>>("tags"),
            .stat = read.orDefault<List<std::int64_t>>("stat", {}),
            .config = read.orDefault<Map<std::string, AnyValue>>("config", {}),
            .show = read.flag("is_shown"),
            .createdAt = read.time("created_at"),
            .authData = read.optional<Secret<std::string>>("auth_data"),
            .subscribeUrl = read.tokenPathUrl("subscribe_url")};
  }
};
KORVEL_RECORD_IMPL(SampleRecord)

// Same fields as SampleLookAlike's twin, another kind.
struct SampleTwinA {
  std::int64_t id = 0;
  KORVEL_RECORD(SampleTwinA, id)
};
KORVEL_RECORD_IMPL(SampleTwinA)
struct SampleTwinB {
  std::int64_t id = 0;
  KORVEL_RECORD(SampleTwinB, id)
};
KORVEL_RECORD_IMPL(SampleTwinB)

namespace {

Json parsed(std::string_view text) { return records::parseJson(text); }

TEST(PanelFlag, OnlyTrueAndTheWholeNumberOneAreTrue) {
  const struct {
    const char* json;
    bool flag;
  } cases[] = {{"true", true}, {"false", false}, {"1", true},     {"2", false},  {"0", false},
               {"-1", false},  {"\"1\"", false}, {"null", false}, {"1.0", false}, {"[1]", false}};
  for (const auto& c : cases) EXPECT_EQ(panelFlag(parsed(c.json)), c.flag) << c.json;
  EXPECT_FALSE(SampleRecord::fromJson(parsed(R"({"id":1})")).show);
  EXPECT_TRUE(PanelJsonReader(parsed("{}")).flag("absent", true));
  EXPECT_TRUE(PanelJsonReader(parsed(R"({"f":null})")).flag("f", true));
}

TEST(PanelTimes, UnixSecondsBecomeLocalTimesAndWriteBack) {
  const struct {
    const char* json;
    std::int64_t seconds;
  } cases[] = {{"1700000000", 1700000000}, {"1700000000.9", 1700000000}, {"0", 0}, {"-1.5", -1}};
  for (const auto& c : cases) {
    const SampleRecord r = SampleRecord::fromJson(parsed(std::string(R"({"id":1,"created_at":)") + c.json + "}"));
    ASSERT_TRUE(r.createdAt) << c.json;
    EXPECT_FALSE(r.createdAt->isUtc()) << c.json;
    EXPECT_EQ(r.createdAt->millisecondsSinceEpoch(), c.seconds * 1000) << c.json;
    EXPECT_EQ(r.toJson()["created_at"], c.seconds) << c.json;
  }
  // Writing rounds down: half a second before the epoch is second -1.
  EXPECT_EQ(secondsOf(DateTime::fromMillisecondsSinceEpoch(-500)), -1);
  EXPECT_EQ(secondsOf(DateTime::fromMillisecondsSinceEpoch(1999)), 1);
  EXPECT_FALSE(SampleRecord::fromJson(parsed(R"({"id":1,"created_at":null})")).createdAt);
}

TEST(PanelRecordReading, RequiredOptionalAndTruncatedFields) {
  const SampleRecord r = SampleRecord::fromJson(parsed(R"({"id":7.9,"tags":null,"stat":[3,1.5]})"));
  EXPECT_EQ(r.id, 7);
  EXPECT_FALSE(r.tags);
  EXPECT_EQ(r.stat, (List<std::int64_t>{3, 1}));
  EXPECT_EQ(SampleRecord::fromJson(parsed(R"({"id":-7.9})")).id, -7);

  const struct {
    const char* json;
    const char* error;
  } failures[] = {
      {R"({})", "id: missing required key \"id\""},
      {R"({"id":null})", "id: missing required key \"id\""},
      {R"({"id":"7"})", "id: type 'String' is not a subtype of type 'int'"},
      {R"({"id":1,"tags":["a",2]})", "tags.[1]: type 'int' is not a subtype of type 'String'"},
      {R"({"id":1,"config":[]})", "config: type 'List' is not a subtype of type 'Map'"},
      {R"([])", "type 'List' is not a subtype of type 'Map<String, dynamic>'"},
  };
  for (const auto& f : failures) {
    try {
      SampleRecord::fromJson(parsed(f.json));
      ADD_FAILURE() << f.json << " was read";
    } catch (const records::DecodeError& e) {
      EXPECT_EQ(e.description(), f.error) << f.json;
    }
  }
}

TEST(PanelRecordReading, ATextUpToItsBoundIsReadAndOneByteMoreRefusesTheAnswer) {
  struct Case {
    std::string key;
    std::size_t size;
    bool read;
  };
  const std::vector<Case> cases = {{"subscribe_url", kMaxPanelTextBytes, true},
                                   {"subscribe_url", kMaxPanelTextBytes + 1, false},
                                   {"tags", kMaxPanelTextBytes + 1, false},
                                   {"config", kMaxPanelTextBytes + 1, false},
                                   {"config", kMaxPanelLongTextBytes, true}};
  for (const Case& c : cases) {
    Json json = parsed(R"({"id":1})");
    const std::string text(c.size, 'a');
    if (c.key == "tags") json["tags"] = Json::array({"short", text});
    // A member of a map holds the bound of its own key.
    else if (c.key == "config") json["config"] = {{c.read ? "content" : "name", text}};
    else json[c.key] = text;
    if (c.read) {
      EXPECT_NO_THROW(SampleRecord::fromJson(json)) << c.key << " " << c.size;
    } else {
      try {
        SampleRecord::fromJson(json);
        ADD_FAILURE() << c.key << " " << c.size << " was read";
      } catch (const records::DecodeError& e) {
        EXPECT_TRUE(e.path().starts_with(c.key)) << e.path();
      }
    }
  }
}

// Every text field of a record, found as the keys whose value the record reads as text: a
// 48 MiB text in any of them refuses the answer. The sample is the written empty record unless
// given; a record of nested records only has no text of its own.
template <class R>
void expectEveryTextFieldBounded(const char* name, std::string& huge, std::optional<Json> given = {},
                                 bool ownTexts = true) {
  const Json sample = given ? *given : R{}.toJson();
  ASSERT_NO_THROW(R::fromJson(sample)) << name;
  int texts = 0;
  for (const auto& [key, value] : sample.items()) {
    if (!value.is_string() && !value.is_null()) continue;
    Json json = sample;
    json[key] = "x";
    try {
      R::fromJson(json);
    } catch (const std::exception&) {
      continue;
    }
    ++texts;
    json[key] = std::move(huge);
    EXPECT_THROW(R::fromJson(json), records::DecodeError) << name << "." << key;
    huge = std::move(json[key].template get_ref<std::string&>());
  }
  EXPECT_EQ(texts > 0, ownTexts) << name;
}

TEST(PanelRecordReading, AHugeTextInAnyFieldOfAnyRecordRefusesTheAnswer) {
  std::string huge(48u << 20, 'a');
  expectEveryTextFieldBounded<SystemConfig>(
      "SystemConfig", huge,
      parsed(R"({"withdraw_methods":["USDT"],"withdraw_close":0,"currency":"CNY","currency_symbol":"¥"})"));
  expectEveryTextFieldBounded<ConfigData>("ConfigData", huge);
  expectEveryTextFieldBounded<CouponData>("CouponData", huge);
  expectEveryTextFieldBounded<InviteCode>("InviteCode", huge);
  expectEveryTextFieldBounded<InviteInfo>("InviteInfo", huge, std::nullopt, false);
  expectEveryTextFieldBounded<CommissionDetail>("CommissionDetail", huge);
  expectEveryTextFieldBounded<LoginData>("LoginData", huge);
  expectEveryTextFieldBounded<Notice>("Notice", huge);
  expectEveryTextFieldBounded<OrderPlan>("OrderPlan", huge);
  expectEveryTextFieldBounded<Order>("Order", huge);
  expectEveryTextFieldBounded<OrderResponse>("OrderResponse", huge, std::nullopt, false);
  expectEveryTextFieldBounded<PaymentMethodInfo>("PaymentMethodInfo", huge);
  expectEveryTextFieldBounded<Plan>("Plan", huge);
  expectEveryTextFieldBounded<PlanDetails>("PlanDetails", huge);
  expectEveryTextFieldBounded<SubscriptionInfo>("SubscriptionInfo", huge);
  expectEveryTextFieldBounded<UserInfo>("UserInfo", huge);
  ASSERT_EQ(huge.size(), 48u << 20);
}

TEST(PanelRecordWriting, FieldOrderSnakeKeysSecondsAndNulls) {
  const SampleRecord r{.id = 3,
                       .stat = {1, 2},
                       .config = Map<std::string, AnyValue>{{"b", AnyValue(Json(1))}, {"a", AnyValue(Json("x"))}},
                       .show = true,
                       .createdAt = dateTimeFromSeconds(1700000000),
                       .authData = Secret<std::string>("secret-auth"),
                       .subscribeUrl = TokenPathUrl("https://sub.example/api/v1/client/subscribe/abc123")};
  EXPECT_EQ(r.toJson().dump(),
            R"({"id":3,"tags":null,"stat":[1,2],"config":{"b":1,"a":"x"},"is_shown":true,"created_at":1700000000,)"
            R"("auth_data":"secret-auth","subscribe_url":"https://sub.example/api/v1/client/subscribe/abc123"})");
  EXPECT_EQ(SampleRecord::fromJson(r.toJson()), r);
}

TEST(PanelRecordText, NamesEveryFieldInOrderAndMasksSecrets) {
  const SampleRecord r{.id = 3,
                       .tags = List<std::string>{"a", "b"},
                       .config = Map<std::string, AnyValue>{{"token", AnyValue(Json("t0k"))}, {"k", AnyValue(Json(1))}},
                       .authData = Secret<std::string>("secret-auth"),
                       .subscribeUrl = TokenPathUrl("https://user:pw@sub.example/s/abc123?token=abc123")};
  EXPECT_EQ(r.toString(),
            "SampleRecord(id: 3, tags: [a, b], stat: [], config: {token: ***, k: 1}, show: false, createdAt: null, "
            "authData: ***, subscribeUrl: https://***@sub.example/s/?***)");
  EXPECT_EQ(SampleRecord{}.toString(),
            "SampleRecord(id: 0, tags: null, stat: [], config: {}, show: false, createdAt: null, authData: null, "
            "subscribeUrl: null)");
}

TEST(TokenPathUrl, TextDropsTheLastPathSegment) {
  const struct {
    const char* url;
    const char* text;
  } cases[] = {{"https://sub.example/api/v1/client/subscribe/abc123", "https://sub.example/api/v1/client/subscribe/"},
               {"https://sub.example/s/abc123#frag", "https://sub.example/s/#frag"},
               {"https://sub.example", "https://sub.example"},
               {"not a url", "not a url"}};
  for (const auto& c : cases) EXPECT_EQ(TokenPathUrl(c.url).toString(), c.text) << c.url;
}

TEST(PanelRecordEquality, DeepAndByKind) {
  const SampleRecord base{.id = 1, .stat = {1, 2}};
  EXPECT_NE(base.with(&SampleRecord::tags, List<std::string>{}), base) << "absent tags against empty tags";
  EXPECT_NE(base.with(&SampleRecord::stat, List<std::int64_t>{2, 1}), base) << "stat in another order";
  EXPECT_EQ(base.with(&SampleRecord::stat, List<std::int64_t>{1, 2}), base);

  const Map<std::string, AnyValue> ab{{"a", AnyValue(Json(1))}, {"b", AnyValue(parsed(R"({"x":[1,2]})"))}};
  const Map<std::string, AnyValue> ba{{"b", AnyValue(parsed(R"({"x":[1,2]})"))}, {"a", AnyValue(Json(1))}};
  const SampleRecord withAb = base.with(&SampleRecord::config, ab);
  const SampleRecord withBa = base.with(&SampleRecord::config, ba);
  EXPECT_EQ(withAb, withBa) << "config map in another order";
  EXPECT_EQ(std::hash<SampleRecord>{}(withAb), std::hash<SampleRecord>{}(withBa));

  const SampleRecord t1 = base.with(&SampleRecord::createdAt, dateTimeFromSeconds(5));
  EXPECT_NE(t1, base.with(&SampleRecord::createdAt, dateTimeFromSeconds(5).toUtc())) << "same instant, other mode";
  EXPECT_EQ(t1, base.with(&SampleRecord::createdAt, dateTimeFromSeconds(5)));

  // Records of two kinds never compare, and hash apart even with equal contents.
  static_assert(!std::equality_comparable_with<SampleTwinA, SampleTwinB>);
  EXPECT_NE(std::hash<SampleTwinA>{}(SampleTwinA{.id = 1}), std::hash<SampleTwinB>{}(SampleTwinB{.id = 1}));
}

template <class L>
concept ChangeableList = requires(L& list, typename L::value_type v) {
  list.push_back(v);
} || requires(L& list, typename L::value_type v) { list[0] = v; } || requires(L& list) { list.clear(); };
template <class M>
concept ChangeableMap = requires(M& map, typename M::key_type k) { map[k]; } || requires(M& map) { map.clear(); };

TEST(PanelRecordLists, FieldsHandOutReadOnlyViewsSharingTheStoredList) {
  static_assert(!ChangeableList<List<std::string>>, "a list field cannot be changed through its view");
  static_assert(!ChangeableList<List<std::int64_t>>);
  static_assert(!ChangeableMap<Map<std::string, AnyValue>>, "a map field cannot be changed through its view");
  const List<std::string> tags{"a"};
  const SampleRecord r{.tags = tags};
  EXPECT_EQ(&r.tags->items(), &tags.items()) << "the stored list itself, not a copy";
}

struct AnswerCase {
  const char* answer;
  const char* rejected;     // the ApiException's message, or null
  bool confirmed;           // requireConfirmedSuccess passes
};

TEST(AnswerChecks, RejectedUnconfirmedAndConfirmed) {
  const AnswerCase cases[] = {
      {R"({"success":true,"data":true})", nullptr, true},
      {R"({"success":true,"data":false})", nullptr, false},
      {R"({"success":true})", nullptr, false},
      {R"({"success":true,"data":1})", nullptr, false},
      {R"({"success":true,"data":{"ok":true}})", nullptr, false},
      {R"({"status":"fail"})", "操作被服务端拒绝", false},
      {R"({"status":"fail","message":null,"data":true})", "操作被服务端拒绝", false},
      {R"({"success":false,"message":"邮箱已被使用"})", "邮箱已被使用", false},
      {R"({"success":false,"message":42})", "42", false},
      {R"({"success":true,"status":"fail","data":true})", "操作被服务端拒绝", false},
  };
  for (const AnswerCase& c : cases) {
    const Json answer = parsed(c.answer);
    try {
      throwIfRejected(answer);
      EXPECT_EQ(c.rejected, nullptr) << c.answer;
    } catch (const ApiException& e) {
      EXPECT_STREQ(e.message().c_str(), c.rejected ? c.rejected : "(not rejected)") << c.answer;
      EXPECT_EQ(e.statusCode(), 400) << c.answer;
    }
    try {
      requireConfirmedSuccess(answer);
      EXPECT_TRUE(c.confirmed) << c.answer;
    } catch (const ApiException& e) {
      EXPECT_NE(c.rejected, nullptr) << c.answer;
    } catch (const EndpointException& e) {
      EXPECT_FALSE(c.confirmed) << c.answer;
      EXPECT_EQ(c.rejected, nullptr) << c.answer;
      EXPECT_EQ(e.message(), "操作结果尚未确认，请先核对结果") << c.answer;
      EXPECT_EQ(e.statusCode(), 200) << c.answer;
    }
  }
}

}  // namespace
}  // namespace korvel::panelkit
