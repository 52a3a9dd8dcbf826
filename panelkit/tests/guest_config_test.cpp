// The guest configuration read from the stand-in panel: each answer against the record it gives.

#include <gtest/gtest.h>

#include "panelkit/src/adapters/xboard/xboard_config_adapter.h"
#include "panelkit/tests/panel_test_support.h"

namespace korvel::panelkit {
namespace {

using outside::panel::Fault;

constexpr const char* kConfig = "GET /api/v1/guest/comm/config";

class GuestConfigTest : public testing::StandInPanelTest {
 protected:
  ConfigModel config() { return korvel::testing::runUntilComplete(sdk->configAdapter()->getConfig()); }
  // The model of a scripted "data" object.
  ConfigModel configFor(const std::string& data) {
    server->addFaults(kConfig, {Fault::json(200, QByteArray::fromStdString(R"({"status":"success","data":)" + data +
                                                                           "}"))});
    return config();
  }
};

TEST_F(GuestConfigTest, ReadsWhatThePanelPublishesWithoutASession) {
  const ConfigModel model = config();
  EXPECT_FALSE(model.isEmailVerify);
  EXPECT_TRUE(model.emailWhitelistSuffix.empty());
  EXPECT_EQ(model.recaptchaV3ScoreThreshold, Real(0.5));
  EXPECT_EQ(model.appDescription, "Korvel stand-in panel");
  EXPECT_EQ(model.tosUrl, std::nullopt);
  EXPECT_FALSE(server->requests().back().header("Authorization").has_value());
  // Built once and kept.
  EXPECT_EQ(sdk->configAdapter(), sdk->configAdapter());
}

TEST_F(GuestConfigTest, SettingFlagsAreTrueOnlyForOneOrTrue) {
  const struct {
    const char* value;
    bool flag;
  } cases[] = {
      {"1", true},    {"true", true},    {R"("1")", true}, {R"("TRUE")", true}, {"0", false},
      {R"("0")", false}, {R"("yes")", false}, {"2", false}, {"null", false},   {"1.0", false},
      {R"("2")", false}, {"[1]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const ConfigModel model = configFor(std::string(R"({"is_email_verify":)") + c.value + R"(,"is_captcha":)" +
                                        c.value + "}");
    EXPECT_EQ(model.isEmailVerify, c.flag);
    EXPECT_EQ(model.isCaptcha, c.flag);
  }
}

TEST_F(GuestConfigTest, TheSuffixListReadsAndWritesBackInThePanelsForm) {
  const struct {
    const char* value;
    List<std::string> suffixes;
    const char* written;
  } cases[] = {
      {"0", {}, "0"},
      {"[]", {}, "0"},
      {R"("gmail.com")", {}, "0"},
      {R"(["gmail.com",163])", {"gmail.com", "163"}, R"(["gmail.com","163"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const ConfigModel model = configFor(std::string(R"({"email_whitelist_suffix":)") + c.value + "}");
    EXPECT_EQ(model.emailWhitelistSuffix, c.suffixes);
    EXPECT_EQ(model.toJson()["email_whitelist_suffix"].dump(), c.written);
    EXPECT_EQ(ConfigModel::fromJson(model.toJson()), model);
  }
}

TEST_F(GuestConfigTest, MissingFieldsTakeTheirDefaults) {
  const ConfigModel bare = configFor("{}");
  EXPECT_EQ(bare.recaptchaV3ScoreThreshold, Real(0.5));
  EXPECT_EQ(bare.appUrl, "");
  EXPECT_EQ(bare.appDescription, "");
  EXPECT_EQ(bare.captchaType, "");
  EXPECT_EQ(bare.tosUrl, std::nullopt);
  EXPECT_EQ(bare.logo, std::nullopt);
  const ConfigModel one = configFor(R"({"recaptcha_v3_score_threshold":1})");
  EXPECT_EQ(one.recaptchaV3ScoreThreshold, Real(1.0));
  EXPECT_EQ(one.toJson()["recaptcha_v3_score_threshold"].dump(), "1.0");
}

TEST_F(GuestConfigTest, WritesTheFourteenKeysInOrder) {
  const Json written = configFor(R"({"is_invite_force":"1","tos_url":"https://panel.test/tos"})").toJson();
  std::string keys;
  for (const auto& [key, value] : written.items()) keys += key + " ";
  EXPECT_EQ(keys,
            "tos_url is_email_verify is_invite_force email_whitelist_suffix is_captcha captcha_type recaptcha_site_key "
            "recaptcha_v3_site_key recaptcha_v3_score_threshold turnstile_site_key app_description app_url logo "
            "is_recaptcha ");
  EXPECT_EQ(written["is_invite_force"], Json(true));
  EXPECT_EQ(written["tos_url"], Json("https://panel.test/tos"));
}

TEST_F(GuestConfigTest, AnswersThatDoNotReadFailWithThePrefix) {
  const char* const bodies[] = {R"({"status":"success","data":null})", R"({"status":"success"})",
                                R"({"status":"success","data":[1]})",
                                R"({"status":"success","data":{"captcha_type":3}})"};
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    server->addFaults(kConfig, {Fault::json(200, QByteArray(body))});
    const std::string failure =
        testing::outcomeOf<ConfigModel>(sdk->configAdapter()->getConfig(), [](const ConfigModel&) { return ""; });
    EXPECT_TRUE(failure.starts_with("api(-): 获取配置失败: ")) << failure;
  }
}

TEST(GuestConfigAdapterTest, IsRefusedBeforeTheLibraryIsInitialised) {
  XBoardSDK sdk;
  EXPECT_THROW(sdk.configAdapter(), ConfigException);
}

}  // namespace
}  // namespace korvel::panelkit
