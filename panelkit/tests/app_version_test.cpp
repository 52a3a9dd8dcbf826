// The version endpoint against the stand-in panel: the query it sends, and each answer's outcome.

#include <gtest/gtest.h>

#include "panelkit/src/adapters/xboard/xboard_app_version_adapter.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/records/json.h"

namespace korvel::panelkit {
namespace {

using outside::panel::Fault;

constexpr const char* kVersion = "GET /api/v1/guest/app/version";

class AppVersionTest : public testing::StandInPanelTest {
 protected:
  QCoro::Task<std::optional<AppUpdateModel>> latest(std::int64_t current = 57,
                                                    std::optional<std::string> format = std::nullopt) {
    return sdk->appVersionAdapter()->fetchLatest("x64", current, "macos", std::move(format));
  }
  static std::string shown(const std::optional<AppUpdateModel>& model) {
    return model ? "version " + std::to_string(model->versionCode) : std::string("none");
  }
  std::string outcomeFor(const QByteArray& body) {
    server->addFaults(kVersion, {Fault::json(200, body)});
    return testing::outcomeOf<std::optional<AppUpdateModel>>(latest(), &shown);
  }
  // The version object the endpoint class hands on for `body`.
  std::string versionObjectFor(const QByteArray& body) {
    server->addFaults(kVersion, {Fault::json(200, body)});
    XBoardAppVersionApi api(sdk->httpService());
    const auto version = korvel::testing::runUntilComplete(api.fetchLatestVersion("x64", 57, std::nullopt, "macos"));
    return version ? version->dump() : std::string("none");
  }
};

TEST_F(AppVersionTest, AsksWithExactlyPlatformAbiAndCurrent) {
  const std::optional<AppUpdateModel> offered = korvel::testing::runUntilComplete(latest());
  ASSERT_TRUE(offered.has_value());
  EXPECT_EQ(server->requests().back().target, "/api/v1/guest/app/version?platform=macos&abi=x64&current=57");
  EXPECT_EQ(offered->versionCode, 58);
  EXPECT_EQ(offered->versionName, "1.5.8");
  // Six mirrors and the stand-in's three loopback lines.
  EXPECT_EQ(offered->downloads.size(), 9U);
  // Neither the plain-http mirror nor the loopback lines are offered by default.
  const std::vector<std::string> urls = offered->orderedDownloads("CN");
  EXPECT_EQ(urls.size(), 5U);
  EXPECT_TRUE(urls[0].starts_with("https://cn")) << urls[0];
  EXPECT_TRUE(urls[1].starts_with("https://cn")) << urls[1];
  EXPECT_EQ(urls[4], "https://any.mirror.example/korvel-1.5.8-x64.dmg");

  EXPECT_EQ(korvel::testing::runUntilComplete(latest(58)), std::nullopt);
  korvel::testing::runUntilComplete(latest(0, "deb"));
  EXPECT_EQ(server->requests().back().target, "/api/v1/guest/app/version?platform=macos&abi=x64&current=0&format=deb");
}

TEST_F(AppVersionTest, EachAnswerGivesItsOutcome) {
  const struct {
    const char* what;
    QByteArray body;
    const char* outcome;
  } cases[] = {
      {"no published version", R"({"data":null})", "ok none"},
      {"a whole real", R"({"status":"success","data":{"version_code":58.0}})", "ok version 58"},
      {"nested without status", R"({"data":{"version_code":58}})", "ok version 58"},
      {"nested and null", R"({"status":"success","data":{"data":null}})", "ok none"},
      {"a success flag false", R"({"success":false,"data":{"version_code":58}})", "api(-): 版本检查返回失败状态"},
      {"a success flag of 1", R"({"success":1,"data":{"version_code":58}})", "api(-): 版本检查返回失败状态"},
      {"a failed status", R"({"status":"fail","data":{"version_code":58}})", "api(-): 版本检查返回失败状态"},
      {"no data", R"({"status":"success"})", "api(-): 版本响应缺少data字段"},
      {"a fraction", R"({"status":"success","data":{"version_code":58.5}})", "api(-): 版本响应缺少有效的version_code"},
      {"below zero", R"({"status":"success","data":{"version_code":-1}})", "api(-): 版本响应缺少有效的version_code"},
      {"as text", R"({"status":"success","data":{"version_code":"58"}})", "api(-): 版本响应缺少有效的version_code"},
      {"missing", R"({"status":"success","data":{"version_name":"1.5.8"}})",
       "api(-): 版本响应缺少有效的version_code"},
      {"a list", R"({"status":"success","data":[{"version_code":58}]})", "api(-): 版本响应data类型无效"},
      {"text", R"({"status":"success","data":"58"})", "api(-): 版本响应data类型无效"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcomeFor(c.body), c.outcome);
  }
}

TEST_F(AppVersionTest, NestedAndPlainBodiesGiveTheSameObject) {
  const std::string plain = versionObjectFor(R"({"status":"success","data":{"version_code":58,"region":"cn"}})");
  EXPECT_EQ(plain, R"({"version_code":58,"region":"cn"})");
  EXPECT_EQ(versionObjectFor(R"({"data":{"version_code":58,"region":"cn"}})"), plain);
  // An object with its own "data" beside "version_code" is the version itself.
  EXPECT_EQ(versionObjectFor(R"({"status":"success","data":{"version_code":58,"data":1}})"),
            R"({"version_code":58,"data":1})");
}

TEST_F(AppVersionTest, AVersionObjectOfTheWrongKindsFailsTheReading) {
  server->addFaults(kVersion, {Fault::json(200, R"({"status":"success","data":{"version_code":58,"sha256":5}})")});
  EXPECT_THROW(korvel::testing::runUntilComplete(latest()), records::DecodeError);
}

}  // namespace
}  // namespace korvel::panelkit
