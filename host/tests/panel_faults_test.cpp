// The panel build on a new user's road with one fault scripted in the stand-in panel program at
// one step, a row each (faults_driver.cpp drives the window with real input): each ends in the
// screen's own error state with its text, and the data folder holds nothing half-written, at the
// error and once the user signed out: every profile file has its row, every index row its
// profile, and no token outlives the sign-out.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/tests/data_folder.h"
#include "host/tests/installation.h"
#include "host/tests/standin_panel.h"
#include "host/tests/vornix_process.h"
#include "platform/testsupport/temp_dir.h"

namespace vornix {
namespace {

using Json = nlohmann::json;
using testing::DataFolder;
using testing::Installation;
using testing::readJson;
using testing::StandInPanel;

constexpr const char* kLogin = "POST /api/v1/passport/auth/login";
constexpr const char* kUserInfo = "GET /api/v1/user/info";
constexpr const char* kGuestConfig = "GET /api/v1/guest/comm/config";
// The subscription's route for every token.
constexpr const char* kSubscription = "GET /api/v1/client/subscribe/encrypted/***";
constexpr const char* kLineDown = "暂时无法连接登录服务，可重新检测线路。";

// Where the build's panel base and mirrors are: the stand-in that the table starts on its port.
QString base() { return QStringLiteral("http://127.0.0.1:%1").arg(VORNIX_STANDIN_PANEL_PORT); }

Json times(int count, const Json& fault) { return Json(std::vector<Json>(std::size_t(count), fault)); }

// The eight forms of the bootstrap document, each answered by `fault`.
Json everyBootstrapForm(const Json& fault) {
  Json script = Json::object();
  for (const char* form : {"json", "jsonp", "html", "raw", "quoted", "utf8-bom", "utf16le", "utf16be"})
    script[std::string("GET /bootstrap/") + form] = times(4, fault);
  return script;
}

struct FaultRow {
  const char* name;
  // The driver's step (faults_driver.cpp) and the script sent right before it.
  const char* step;
  Json script;
  // The stand-in at the build's base starts with this script (its bootstrap routes, say).
  Json startScript = Json::object();
  // Two endpoints named by the mirrors' document, the first one in use at the start; the step's
  // script goes to the first, the account lives on the second.
  bool twoEndpoints = false;
  // One endpoint named by the mirrors' document, which is adopted if the document is read.
  bool namedEndpoint = false;
  // A plan the account has before it signs in: its subscription syncs into a profile.
  const char* plan = "";
  // What the screen showed at the end: a part of the driver's result.
  Json shown;
  // Toasts that must have been shown.
  std::vector<std::string> toasts;
  // At the error: the panel's profiles, and whether the sign-in's token is kept (the user then
  // signs out).
  std::size_t panelProfiles = 0;
  bool tokenKept = false;
};

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

// The subscription's download on the nodes tab's refresh fails by `fault` while the profile it
// made stays current.
FaultRow downloadFailing(const char* name, const Json& fault) {
  return {.name = name,
          .step = "refresh-nodes",
          .script = {{kSubscription, times(12, fault)}},
          .plan = "1",
          .shown = {{"auth", "authenticated"}},
          .toasts = {"节点信息刷新失败，请稍后重试"},
          .panelProfiles = 1,
          .tokenKept = true};
}

const std::vector<FaultRow>& faultRows() {
  static const std::vector<FaultRow> rows = {
      {.name = "HtmlPageAtSignIn",
       .step = "sign-in",
       .script = {{kLogin, times(1, {{"fault", "html"}})}},
       .shown = {{"auth", "unauthenticated"}, {"sheet", {{"message", kLineDown}, {"banner", true}, {"error", ""}}}}},
      // The service fails over to the other endpoint of the document, where the sign-in succeeds.
      {.name = "BadGatewayOnTheFirstEndpointMovesToTheSecond",
       .step = "sign-in",
       .script = {{kLogin, times(1, {{"fault", "status"}, {"status", 502}})},
                  {kGuestConfig, times(40, {{"fault", "status"}, {"status", 502}})}},
       .twoEndpoints = true,
       .shown = {{"auth", "authenticated"}, {"sheet", nullptr}},
       .tokenKept = true},
      {.name = "RateLimitedSignInWithItsMinutes",
       .step = "sign-in",
       .script = {{kLogin, times(1, {{"fault", "rate-limited"}, {"minutes", 3}})}},
       .shown = {{"auth", "unauthenticated"},
                 {"sheet", {{"message", "请求过于频繁，请 3 分钟后重试"}, {"banner", false}, {"error", "请求过于频繁，请 3 分钟后重试"}}}}},
      {.name = "SignInNeverAnswered",
       .step = "sign-in",
       .script = {{kLogin, times(1, {{"fault", "never"}})}},
       .shown = {{"auth", "unauthenticated"}, {"sheet", {{"message", kLineDown}, {"banner", true}, {"error", ""}}}}},
      {.name = "SessionExpiredMidWay",
       .step = "refresh-account",
       .script = {{kUserInfo, times(4, {{"fault", "unauthenticated"}, {"status", 401}})}},
       .plan = "1",
       .shown = {{"auth", "unauthenticated"}, {"tab", 3}},
       .toasts = {"登录已过期，请重新登录"}},
      downloadFailing("SubscriptionDownloadDropped", {{"fault", "drop"}}),
      downloadFailing("SubscriptionDownloadCutHalfWay", {{"fault", "cut"}}),
      {.name = "CorruptBootstrapDocumentLeavesTheBuiltInEndpoint",
       .step = "signed-in",
       .script = Json::object(),
       .startScript = everyBootstrapForm({{"fault", "json"}, {"status", 200}, {"raw", R"({"schema_version": 1, "encrypted": "bm90IGEgc2VhbGVkIGRvY3VtZW50")"}}),
       .namedEndpoint = true,
       .shown = {{"auth", "authenticated"}, {"endpoint", base().toStdString()}},
       .tokenKept = true},
  };
  return rows;
}

// True when every key of `part` is in `whole` with the same value, objects compared by part.
bool contains(const Json& whole, const Json& part) {
  if (!part.is_object()) return whole == part;
  if (!whole.is_object()) return false;
  for (const auto& [key, value] : part.items())
    if (!whole.contains(key) || !contains(whole[key], value)) return false;
  return true;
}

bool asked(StandInPanel& panel, const std::string& route) {
  for (const std::string& line : panel.requestLines())
    if (line.rfind("[panel] " + route + " -> 200", 0) == 0) return true;
  return false;
}

class PanelFaults : public ::testing::TestWithParam<FaultRow> {};

TEST_P(PanelFaults, EndInTheScreensErrorStateWithNothingHalfWritten) {
  const FaultRow& row = GetParam();
  korvel::testing::TempDir files;
  const auto scriptFile = [&](const char* name, const Json& script) {
    const QString path = files.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(script.dump()));
    return path;
  };
  // The endpoints of the mirrors' document, on free ports: the second answers its probes late, so
  // that the first is the one in use until it fails.
  std::unique_ptr<StandInPanel> first, second;
  QStringList options{QStringLiteral("--faults"), scriptFile("start.json", row.startScript)};
  if (row.twoEndpoints || row.namedEndpoint) {
    first = std::make_unique<StandInPanel>(0);
    if (row.twoEndpoints)
      second = std::make_unique<StandInPanel>(
          0, QStringList{QStringLiteral("--faults"),
                         scriptFile("second.json", {{kGuestConfig, times(40, {{"fault", "delay"}, {"ms", 1500}})}})});
    ASSERT_TRUE(first->listening()) << first->output();
    options << QStringLiteral("--endpoint") << QStringLiteral("cn=") + first->url();
    if (second) {
      ASSERT_TRUE(second->listening()) << second->output();
      options << QStringLiteral("--endpoint") << QStringLiteral("overseas=") + second->url();
    }
  }
  StandInPanel panel(VORNIX_STANDIN_PANEL_PORT, options);
  if (!panel.listening()) GTEST_SKIP() << "the stand-in panel cannot listen on its port: " << panel.output();

  Installation installation;
  const QString resultPath = files.filePath(QStringLiteral("result.json"));
  QProcessEnvironment env = installation.environment(files.filePath(QStringLiteral("state.json")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), testing::platform());
  env.insert(QStringLiteral("KORVEL_PURCHASE_PANEL"), base());
  env.insert(QStringLiteral("KORVEL_PURCHASE_EMAIL"), QStringLiteral("faults@example.org"));
  env.insert(QStringLiteral("KORVEL_PURCHASE_PASSWORD"), QStringLiteral("a-long-password"));
  env.insert(QStringLiteral("KORVEL_FAULTS_ROW"), QString::fromLatin1(row.step));
  env.insert(QStringLiteral("KORVEL_FAULTS_SCRIPT"), QString::fromStdString(row.script.dump()));
  env.insert(QStringLiteral("KORVEL_FAULTS_PLAN"), QString::fromLatin1(row.plan));
  env.insert(QStringLiteral("KORVEL_FAULTS_RESULT"), resultPath);
  if (row.twoEndpoints) {
    env.insert(QStringLiteral("KORVEL_FAULTS_AT"), first->url());
    env.insert(QStringLiteral("KORVEL_FAULTS_REGISTER_AT"), second->url());
  } else if (first) {
    env.insert(QStringLiteral("KORVEL_FAULTS_REGISTER_AT"), base());
  }
  const QString pictures = qEnvironmentVariable("KORVEL_FAULTS_PICTURES", files.path());
  env.insert(QStringLiteral("KORVEL_FAULTS_PICTURES"), QDir(pictures).filePath(QString::fromLatin1(row.name)));
  QProcess driver;
  const std::string output = testing::runDriver(driver, QStringLiteral(FAULTS_DRIVER), env);
  const Json result = readJson(resultPath);
  const auto logs = [&] {
    return output + panel.output() + (first ? first->output() : std::string()) +
           (second ? second->output() : std::string());
  };
  ASSERT_TRUE(result.is_object() && result.value("ok", false)) << result.dump(2) << "\n" << logs();
  EXPECT_TRUE(contains(result, row.shown)) << result.dump(2) << "\nwanted " << row.shown.dump(2);
  for (const std::string& toast : row.toasts) {
    const Json& seen = result["toasts"];
    EXPECT_NE(std::find(seen.begin(), seen.end(), toast), seen.end()) << toast << " in " << seen.dump();
  }

  // Nothing half-written at the error: each profile file with its row and each row with its file,
  // each index row with its profile, the panel's profile the one that was current before a failed
  // download.
  const Json& atTheError = result["data"];
  EXPECT_TRUE(atTheError.value("whole", false)) << atTheError.dump();
  EXPECT_EQ(atTheError["index"].size(), row.panelProfiles) << atTheError.dump();
  EXPECT_EQ(atTheError["rows"].size(), row.panelProfiles) << "this installation has no profiles of its own";
  EXPECT_EQ(atTheError.value("token", !row.tokenKept), row.tokenKept) << atTheError.dump();
  if (result.contains("before")) {
    EXPECT_EQ(result["after"], result["before"]) << "the profile in use was kept, and so was its update time";
    EXPECT_EQ(atTheError["index"], Json::array({result["before"]["id"]}));
  }
  // Nor once the user signed out and the program ended: no panel profile, no token.
  EXPECT_EQ(result.value("signedOut", false), row.tokenKept) << result.dump();
  const DataFolder data(installation.dataDir());
  EXPECT_TRUE(data.whole()) << data.json().dump() << logs();
  EXPECT_TRUE(data.rows.empty()) << data.json().dump();
  EXPECT_TRUE(data.index.empty()) << data.json().dump();
  EXPECT_FALSE(data.holdsToken()) << data.tokenStore;
  if (row.twoEndpoints) {
    // The first endpoint was in use when it failed.
    EXPECT_TRUE(asked(*first, kGuestConfig)) << first->output();
    EXPECT_NE(first->output().find(std::string("[panel] ") + kLogin + " -> 502 (scripted)"), std::string::npos)
        << first->output();
    EXPECT_TRUE(asked(*second, kLogin)) << second->output();
    EXPECT_EQ(result.value("endpoint", ""), second->url().toStdString());
  }
  if (row.namedEndpoint) {
    // The document was never read: the built-in endpoint served, and the named one was never asked.
    EXPECT_TRUE(asked(panel, kLogin)) << panel.output();
    EXPECT_TRUE(first->requestLines().empty()) << first->output();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PanelFaults, ::testing::ValuesIn(faultRows()),
                         [](const ::testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
