// Vornix built against the stand-in panel (its base the stand-in's address, its mirrors the
// stand-in's bootstrap routes), started over a temporary home beside the stand-in panel
// programs, both as outside/panel/README.md starts them: on a real X server when run under
// xvfb-run (QT_QPA_PLATFORM=xcb), else offscreen.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host/tests/installation.h"
#include "host/tests/standin_panel.h"
#include "host/tests/vornix_process.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace vornix {
namespace {

using Json = nlohmann::json;
using testing::Installation;
using testing::platform;
using testing::StandInPanel;
using testing::kPatience;
using testing::readJson;
using testing::Vornix;

constexpr const char* kMirrorLine = "[panel] GET /bootstrap/json -> 200";
constexpr const char* kProbeLine = "[panel] GET /api/v1/guest/comm/config -> 200";
// The update check the second pass starts, asked of the race's winner (its query is masked).
constexpr const char* kUpdateLine = "[panel] GET /api/v1/guest/app/version?*** -> 200";
// The shop tab's public plan list.
constexpr const char* kGuestPlansLine = "[panel] GET /api/v1/guest/plan/fetch -> 200";
constexpr const char* kTokenRecord = "xb_access_token_v1_brand_a_record_v2";
// The endpoint the mirrors' document names: a second instance beside the one the build's base
// and mirrors point at.
constexpr int kEndpointPort = VORNIX_STANDIN_PANEL_PORT + 1;

// The module's lines that tell of a failed step.
std::string failedPanelSteps(const std::string& output) {
  std::istringstream lines(output);
  std::string failed;
  for (std::string line; std::getline(lines, line);)
    if (line.find("[XboardModule]") != std::string::npos &&
        (line.find(" failed") != std::string::npos || line.find("swallowed") != std::string::npos))
      failed += line + "\n";
  return failed;
}

// The application setting's language in the stored preferences; "" when none is stored.
std::string storedLocale(const Json& preferences) {
  if (!preferences.is_object() || !preferences.contains("config") || !preferences["config"].is_string()) return {};
  const Json config = Json::parse(preferences["config"].get<std::string>(), nullptr, false);
  const Json* locale = config.is_object() && config.contains("appSettingProps") && config["appSettingProps"].is_object() &&
                               config["appSettingProps"].contains("locale")
                           ? &config["appSettingProps"]["locale"]
                           : nullptr;
  return locale && locale->is_string() ? locale->get<std::string>() : std::string();
}

// The crash-report tags the program set, in order, from its start-up trace.
std::vector<std::string> printedTags(const std::string& output) {
  std::istringstream lines(output);
  std::vector<std::string> tags;
  for (std::string line; std::getline(lines, line);)
    if (const auto at = line.find(" crash tag "); line.starts_with("startup-trace ") && at != std::string::npos)
      tags.push_back(line.substr(at + 11));
  return tags;
}

TEST(VornixPanel, ABuildAgainstTheStandInAdoptsTheMirrorsEndpointAndASecondStartIsRefused) {
  const QString endpoint = QStringLiteral("http://127.0.0.1:%1").arg(kEndpointPort);
  StandInPanel second(kEndpointPort);
  korvel::testing::TempDir development;
  StandInPanel panel(VORNIX_STANDIN_PANEL_PORT, {QStringLiteral("--email-verify"), QStringLiteral("--endpoint"), endpoint,
                                                 QStringLiteral("--write-bootstrap"), development.path()});
  if (!panel.listening() || !second.listening())
    GTEST_SKIP() << "the stand-in panels cannot listen on their ports: " << panel.output() << second.output();
  // The documented command writes the mirror list this build was given.
  QFile mirrors(QDir(development.path()).filePath(QStringLiteral("bootstrap_mirrors.txt")));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return mirrors.exists(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(mirrors.open(QIODevice::ReadOnly));
  EXPECT_EQ(mirrors.readAll().trimmed().toStdString(), VORNIX_STANDIN_MIRRORS);

  Installation installation;
  // A user who chose English.
  installation.install(QStringLiteral(HOST_FIXTURES "/english_user.json"));
  Vornix app(installation, {},
             {{QStringLiteral("KORVEL_STARTUP_TRACE"), QStringLiteral("1")}, {QStringLiteral("QT_QPA_PLATFORM"), platform()}},
             {}, QStringLiteral(VORNIX_STANDIN_PANEL));
  ASSERT_TRUE(app.waitForStarted()) << app.output();
  // The asynchronous pass reads the mirror's document, which names the second instance; the
  // race's probe reaches it, and the update check then asks the winner. The token storage's
  // record, the one-time IPv6 step and the panel's one language are written by then or soon
  // after.
  Json preferences;
  const auto asked = [](StandInPanel& at, const char* line) {
    const std::vector<std::string> requests = at.requestLines();
    return std::find(requests.begin(), requests.end(), line) != requests.end();
  };
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        preferences = readJson(installation.preferencesPath());
        return asked(panel, kMirrorLine) && asked(second, kProbeLine) &&
               (asked(second, kUpdateLine) || asked(panel, kUpdateLine)) &&
               preferences.is_object() && preferences.contains(kTokenRecord) &&
               preferences.contains("xb_ipv6_default_applied_v1") && storedLocale(preferences) == "zh_CN" &&
               app.output().find(" panel: second pass done\n") != std::string::npos;
      },
      std::chrono::duration_cast<std::chrono::milliseconds>(kPatience)))
      << app.output() << panel.output() << second.output() << preferences.dump();
  // A resume before the document arrives may race the base first; the document's endpoint is
  // what stays adopted (below).
  // The home tab's outbound-address card asks the stand-in's IP sources, and the shop tab the
  // public plan list, of whichever endpoint is adopted then: neither needs a session.
  const auto ipSource = [](const std::string& request) { return request.rfind("[panel] GET /ip/", 0) == 0; };
  const auto publicPlans = [](const std::string& request) { return request == kGuestPlansLine; };
  for (const std::string& request : panel.requestLines())
    EXPECT_TRUE(request == kMirrorLine || request == kProbeLine || request == kUpdateLine || ipSource(request) ||
                publicPlans(request))
        << request << ": nothing else is asked without a session";
  for (const std::string& request : second.requestLines())
    EXPECT_TRUE(request == kProbeLine || request == kUpdateLine || publicPlans(request))
        << request << ": nothing else is asked without a session";
  // The token storage was built over the secret file (no keyring runs here) and holds no token.
  const Json record = Json::parse(preferences[kTokenRecord].get<std::string>());
  EXPECT_EQ(record, Json({{"version", 4}, {"backend", "fallback"}}));
  EXPECT_EQ(preferences.value("xb_ipv6_default_applied_v1", false), true) << "the one-time steps ran";
  const std::string output = app.output();
  EXPECT_EQ(failedPanelSteps(output), "");

  // The stages in order (the entry's early start, then both passes), and the adopted endpoint.
  const std::vector<std::string> tags = printedTags(output);
  std::vector<std::string> stages;
  for (const std::string& tag : tags)
    if (tag.starts_with("bootstrap.stage=") && (stages.empty() || stages.back() != tag)) stages.push_back(tag);
  EXPECT_EQ(stages, (std::vector<std::string>{"bootstrap.stage=early_startup", "bootstrap.stage=sync_start",
                                              "bootstrap.stage=sync_done", "bootstrap.stage=async_start",
                                              "bootstrap.stage=remote_fetched", "bootstrap.stage=async_done"}))
      << output;
  EXPECT_NE(std::find(tags.begin(), tags.end(), "flavor.id=brand_a"), tags.end()) << output;
  std::string adopted;
  for (const std::string& tag : tags)
    if (tag.starts_with("endpoint.current=")) adopted = tag.substr(17);
  EXPECT_EQ(adopted, endpoint.toStdString()) << output;

  // Nothing of the panel runs before the window's first frame: the first pass starts after it,
  // the second after the first.
  const auto marked = [&output](const char* mark) { return output.find(std::string(" ") + mark + "\n"); };
  ASSERT_NE(marked("first frame"), std::string::npos) << output;
  ASSERT_NE(marked("panel: first pass"), std::string::npos) << output;
  EXPECT_LT(marked("first frame"), marked("panel: first pass")) << output;
  EXPECT_LT(marked("panel: first pass"), marked("panel: first pass done")) << output;
  EXPECT_LT(marked("panel: first pass done"), marked("panel: second pass done")) << output;
  // With no keyring in reach the token storage never opened the keyring's module: the resting
  // program has neither it nor the keyring's client library mapped.
  QFile maps(QStringLiteral("/proc/%1/maps").arg(app.pid()));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const std::string mapped = maps.readAll().toStdString();
  ASSERT_NE(mapped.find("libQt6Core"), std::string::npos) << "the maps were read";
  EXPECT_EQ(mapped.find("libqt6keychain"), std::string::npos);
  EXPECT_EQ(mapped.find("libkorvel_keyring"), std::string::npos);

  // A second start on the same data is refused by the lock and leaves before its panel starts.
  const std::size_t requestsBefore = panel.requestLines().size() + second.requestLines().size();
  Vornix again(installation, {},
               {{QStringLiteral("KORVEL_STARTUP_TRACE"), QStringLiteral("1")}, {QStringLiteral("QT_QPA_PLATFORM"), platform()}},
               {}, QStringLiteral(VORNIX_STANDIN_PANEL));
  EXPECT_EQ(again.waitForExit(), std::optional(0)) << again.output();
  const std::string refused = again.output();
  EXPECT_NE(refused.find(" single-instance lock\n"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("panel start-up"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("crash tag"), std::string::npos) << refused;
  EXPECT_TRUE(app.isRunning());
  EXPECT_EQ(panel.requestLines().size() + second.requestLines().size(), requestsBefore);
}

// A new user signs in, buys the first plan for a quarter with the coupon SAVE10, pays by QR code
// and, the order settled by the stand-in, gets the plan's subscription as the current profile;
// later, at 85 % used, resets the traffic and pays for it the same way. Every step in the window
// is a real click or key (purchase_driver.cpp).
TEST(VornixPanel, ANewUserBuysAPlanWithACouponPaysByQrCodeAndLaterResetsItsTraffic) {
  StandInPanel panel(VORNIX_STANDIN_PANEL_PORT);
  if (!panel.listening()) GTEST_SKIP() << "the stand-in panel cannot listen on its port: " << panel.output();
  Installation installation;
  korvel::testing::TempDir files;
  const QString resultPath = files.filePath(QStringLiteral("result.json"));
  QProcessEnvironment env = installation.environment(files.filePath(QStringLiteral("state.json")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform());
  env.insert(QStringLiteral("KORVEL_PURCHASE_PANEL"), QStringLiteral("http://127.0.0.1:%1").arg(VORNIX_STANDIN_PANEL_PORT));
  env.insert(QStringLiteral("KORVEL_PURCHASE_EMAIL"), QStringLiteral("buyer@example.org"));
  env.insert(QStringLiteral("KORVEL_PURCHASE_PASSWORD"), QStringLiteral("a-long-password"));
  env.insert(QStringLiteral("KORVEL_PURCHASE_RESULT"), resultPath);
  // Where a failed step leaves its pictures: the folder given to the test, else its own.
  const QString pictures = qEnvironmentVariable("KORVEL_PURCHASE_PICTURES", files.path());
  env.insert(QStringLiteral("KORVEL_PURCHASE_PICTURES"), QDir(pictures).filePath(QStringLiteral("purchase")));
  QProcess driver;
  const std::string output = testing::runDriver(driver, QStringLiteral(PURCHASE_DRIVER), env);
  const Json result = readJson(resultPath);
  ASSERT_EQ(result.value("ok", false), true) << result.dump(2) << "\n" << output << panel.output();

  const Json& plan = result["plan"];
  // The quarter of the first plan, ¥54.90, with 10 % off: ¥5.49 off, ¥49.41 to pay, and the
  // order the stand-in made for that amount.
  EXPECT_EQ(plan.value("price", 0), 5490);
  EXPECT_EQ(plan.value("discount", 0), 549);
  EXPECT_EQ(plan.value("payable", 0), 4941);
  EXPECT_EQ(plan.value("total", 0), 4941);
  EXPECT_EQ(plan.value("chip", ""), "基础套餐");
  EXPECT_FALSE(plan.value("line", "").empty());
  const Json& reset = result["reset"];
  EXPECT_EQ(reset.value("notice", ""), "流量将用尽 · 已用 85.0%") << reset.dump();
  EXPECT_EQ(reset.value("used", ""), "已用流量：85.0%") << reset.dump();
  EXPECT_EQ(reset.value("price", ""), "¥9.90") << reset.dump();
  EXPECT_NE(reset.value("tradeNo", ""), plan.value("tradeNo", ""));
  EXPECT_EQ(reset.value("chipTraffic", ""), "已用 0%") << reset.dump();

  // Two clicks on submit made one order; each order was saved once and checked out once.
  const std::vector<std::string> requests = panel.requestLines();
  const auto count = [&](const std::string& route) {
    return std::count_if(requests.begin(), requests.end(),
                         [&](const std::string& line) { return line.rfind("[panel] " + route + " -> ", 0) == 0; });
  };
  EXPECT_EQ(count("POST /api/v1/user/order/save"), 2) << panel.output();
  EXPECT_EQ(count("POST /api/v1/user/order/checkout"), 2) << panel.output();
  EXPECT_GE(count("POST /api/v1/user/coupon/check"), 1) << panel.output();
}

}  // namespace
}  // namespace vornix
