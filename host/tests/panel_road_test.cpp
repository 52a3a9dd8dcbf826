// A new user's whole road through the panel build, as one run of the real program beside the
// stand-in panel program (registration by mailed code) and the stand-in core, every step a click
// or a key (panel_road_driver.cpp): the terms gate (nothing asked of the network while it
// stands), a local profile from a link, registration, the home tab, a plan bought and paid, the
// order list, the synced profile applied, the orb's connection, a line picked and a group tested,
// the notices, a tutorial, the invite code, the support chat opened from its row (on an X server,
// the web engine loaded only then), a backup and the sign-out. Then the files it left:
// the panel's profile, its providers' folders, its index row and the token gone, the local
// profile kept; and a canary search for the password and the session token in every
// log line, file of the installation, crash report and the backup's entries.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QProcess>
#include <QTcpServer>
#include <QUrl>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/tests/canary_search.h"
#include "host/tests/installation.h"
#include "host/tests/standin_panel.h"
#include "host/tests/vornix_process.h"
#include "korvel_app/database/backup_archive.h"
#include "platform/testsupport/temp_dir.h"

namespace vornix {
namespace {

using Json = nlohmann::json;
using testing::addFiles;
using testing::canaryLeaks;
using testing::Haystack;
using testing::Installation;
using testing::readJson;
using testing::StandInPanel;

// The password is the canary: nothing the program writes may hold it.
constexpr const char* kPassword = "canary-Pw-7QhX2mZr4";
constexpr const char* kEmail = "road@example.org";

// The local profile the link adds: one line in one group of its own.
const QByteArray kLocalProfile =
    "proxies:\n  - {name: local-one, type: socks5, server: 127.0.0.1, port: 1080}\n"
    "proxy-groups:\n  - {name: Local, type: select, proxies: [local-one]}\nrules:\n  - MATCH,Local\n";

TEST(VornixPanelRoad, ANewUserGoesFromTheFirstStartToAConnectedLineAndSignsOutLeavingNoSecretBehind) {
  korvel::testing::TempDir files;
  const QString panelLog = files.filePath(QStringLiteral("panel.log"));
  StandInPanel panel(VORNIX_STANDIN_PANEL_PORT, {QStringLiteral("--email-verify")}, panelLog);
  if (!panel.listening()) GTEST_SKIP() << "the stand-in panel cannot listen on its port: " << panel.output();
  QHttpServer server;
  server.route("/local.yaml", [] {
    QHttpServerResponse response("text/yaml", kLocalProfile);
    response.addHeader("Content-Disposition", "attachment; filename=local.yaml");
    return response;
  });
  auto* tcp = new QTcpServer(&server);
  ASSERT_TRUE(tcp->listen(QHostAddress::LocalHost));
  server.bind(tcp);
  const QString localUrl = QStringLiteral("http://127.0.0.1:%1/local.yaml").arg(tcp->serverPort());

  Installation installation;
  const QString resultPath = files.filePath(QStringLiteral("result.json"));
  const QString crashReports = files.filePath(QStringLiteral("crash-reports.jsonl"));
  const QString backup = files.filePath(QStringLiteral("road-backup.zip"));
  QProcessEnvironment env = installation.environment(files.filePath(QStringLiteral("state.json")));
  // A first start: the terms gate is asked, not passed by the unattended switch.
  env.insert(QStringLiteral("KORVEL_ACCEPT_DISCLAIMER"), QStringLiteral("0"));
  env.insert(QStringLiteral("KORVEL_STARTUP_TRACE"), QStringLiteral("1"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), testing::platform());
  if (geteuid() == 0) env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
  env.insert(QStringLiteral("KORVEL_CORE_CALL_LOG"), files.filePath(QStringLiteral("calls.jsonl")));
  env.insert(QStringLiteral("KORVEL_ROAD_PANEL"), QStringLiteral("http://127.0.0.1:%1").arg(VORNIX_STANDIN_PANEL_PORT));
  env.insert(QStringLiteral("KORVEL_ROAD_PANEL_LOG"), panelLog);
  env.insert(QStringLiteral("KORVEL_ROAD_EMAIL"), QString::fromLatin1(kEmail));
  env.insert(QStringLiteral("KORVEL_ROAD_PASSWORD"), QString::fromLatin1(kPassword));
  env.insert(QStringLiteral("KORVEL_ROAD_LINK"), localUrl);
  env.insert(QStringLiteral("KORVEL_ROAD_BACKUP"), backup);
  env.insert(QStringLiteral("KORVEL_ROAD_CRASH_REPORTS"), crashReports);
  env.insert(QStringLiteral("KORVEL_ROAD_RESULT"), resultPath);
  const QString pictures = qEnvironmentVariable("KORVEL_ROAD_PICTURES", files.path());
  env.insert(QStringLiteral("KORVEL_ROAD_PICTURES"), QDir(pictures).filePath(QStringLiteral("road")));
  const QString link =
      QStringLiteral("korvel://install-config?url=") + QString::fromLatin1(QUrl::toPercentEncoding(localUrl));
  QProcess driver;
  // About 45 s on a quiet machine; a loaded one may take several times that.
  const std::string output =
      testing::runDriver(driver, QStringLiteral(PANEL_ROAD_DRIVER), env, {link}, std::chrono::minutes(5));
  const Json result = readJson(resultPath);
  ASSERT_TRUE(result.is_object()) << output << panel.output();
  ASSERT_EQ(result.value("ok", false), true) << result.dump(2) << "\n" << output << panel.output();

  EXPECT_EQ(result["terms"].value("accepted", 0), 1);
  EXPECT_EQ(result["terms"]["heldBefore"], (Json{{"panelStarted", false}, {"exitAddressShown", false}}))
      << "nothing went out before the terms were accepted";
  EXPECT_EQ(result["local"].value("label", ""), "local.yaml");
  EXPECT_EQ(result["registration"].value("codeLength", 0), 6);
  // The quarter of the first plan, ¥54.90, with 10 % off: ¥49.41 to pay.
  const Json& plan = result["plan"];
  EXPECT_EQ(plan.value("payable", 0), 4941) << plan.dump();
  EXPECT_GE(plan.value("setups", 0), 1) << "the synced profile was applied to the core";
  EXPECT_EQ(result["orders"].value("completed", false), true) << result["orders"].dump();
  EXPECT_EQ(result["orders"].value("status", ""), "已完成") << result["orders"].dump();
  EXPECT_EQ(result["nodes"]["groups"], Json::array({"Proxy"})) << result["nodes"].dump();
  EXPECT_NE(result["nodes"].value("picked", ""), result["nodes"].value("before", "")) << result["nodes"].dump();
  EXPECT_GE(result["nodes"].value("tested", 0), 2) << "both lines of the group were tested";
  EXPECT_GE(result["notices"].value("shown", 0), 1);
  EXPECT_FALSE(result["tutorial"].value("title", "").empty());
  EXPECT_FALSE(result["invite"].value("code", "").empty());
  if (testing::platform() == QLatin1String("xcb")) {
    EXPECT_EQ(result["support"].value("opened", false), true) << "the support row opened the chat";
    EXPECT_EQ(result["support"]["before"], Json::array()) << "the web engine waits for the first chat";
    EXPECT_NE(result["support"].value("after", Json::array()).dump().find("libQt6WebEngineCore"), std::string::npos)
        << result["support"].dump();
    EXPECT_EQ(result["support"]["resetMarked"], (Json{{"before", true}, {"after", false}}))
        << "the sign-in marked the conversation to start afresh, and the fresh one took the mark";
  }
  EXPECT_GT(result["backup"].value("bytes", 0), 0);
  const std::string token = result.value("token", "");
  ASSERT_GE(token.size(), 16U) << "the driver read the session token";
  // Signed in and synced, no file held a secret but the token's own user-only store.
  const Json& atRest = result["atRest"];
  EXPECT_EQ(atRest["leaks"], Json::array()) << atRest.dump();
  EXPECT_GE(atRest.value("files", 0), 5) << atRest.dump();
  EXPECT_EQ(atRest.value("storeHoldsToken", false), true) << atRest.dump();
  EXPECT_EQ(atRest.value("storeUserOnly", false), true) << atRest.dump();

  // What the sign-out left on disk, the program gone: the panel's profile file, its row and its
  // index row are gone, the local profile's are not.
  const QDir data(installation.dataDir());
  const std::int64_t synced = plan.value("profileId", std::int64_t(0));
  const std::int64_t local = result["local"].value("id", std::int64_t(0));
  EXPECT_FALSE(QFile::exists(data.filePath(QStringLiteral("profiles/%1.yaml").arg(synced))));
  EXPECT_FALSE(QFileInfo::exists(data.filePath(QStringLiteral("profiles/providers/%1").arg(synced))));
  EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("profiles/%1.yaml").arg(local))));
  {
    SQLite::Database database(data.filePath(QStringLiteral("database.sqlite")).toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement rows(database, "SELECT id FROM profiles ORDER BY id");
    std::vector<std::int64_t> ids;
    while (rows.executeStep()) ids.push_back(rows.getColumn(0).getInt64());
    EXPECT_EQ(ids, std::vector<std::int64_t>{local});
    SQLite::Database index(data.filePath(QStringLiteral("xboard_index.sqlite")).toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(index.execAndGet("SELECT COUNT(*) FROM xboard_profile_index_v1").getInt(), 0);
  }

  // The canary search: the program's output (its log lines and the start-up trace), every file
  // of the installation, the crash reports, the backup and each of its entries. The stand-in's
  // own log is searched too: it promises never to log a password or a token.
  std::vector<Haystack> haystacks{{"the program's output", QByteArray::fromStdString(output)},
                                  {"the stand-in's log", QByteArray::fromStdString(panel.output())}};
  addFiles(installation.homeDir(), QStringLiteral("home/"), haystacks);
  QFile reports(crashReports);
  ASSERT_TRUE(reports.open(QIODevice::ReadOnly)) << "the road's end sent a crash report";
  const QByteArray reported = reports.readAll();
  EXPECT_TRUE(reported.contains("the road ended")) << reported.toStdString();
  haystacks.push_back({"the crash reports", reported});
  QFile archive(backup);
  ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
  haystacks.push_back({"the backup", archive.readAll()});
  korvel::testing::TempDir unpacked;
  korvel::database::extractBackupArchive(backup, unpacked.path());
  addFiles(unpacked.path(), QStringLiteral("the backup's "), haystacks);
  std::vector<std::string> found = canaryLeaks(haystacks, "the password", kPassword);
  for (std::string& leak : canaryLeaks(haystacks, "the session token", QByteArray::fromStdString(token)))
    found.push_back(std::move(leak));
  EXPECT_EQ(found, std::vector<std::string>{});
  // The search reads what it should: the output holds the trace, the backup the local profile,
  // and the search finds a secret in the forms it looks for.
  EXPECT_NE(output.find("startup-trace "), std::string::npos);
  const QByteArray encoded = QByteArray("ab" + QByteArray(kPassword)).toBase64();
  EXPECT_EQ(canaryLeaks({{"a base64 text", "x" + encoded + "y"}}, "it", kPassword).size(), 1U);
  const QByteArray resultText = QByteArray::fromStdString(result.dump());
  EXPECT_EQ(canaryLeaks({{"the result", resultText}}, "it", QByteArray::fromStdString(token)).size(), 1U);
  EXPECT_TRUE(std::any_of(haystacks.begin(), haystacks.end(), [](const Haystack& h) {
    return h.where.starts_with("the backup's ") && h.bytes.contains("local-one");
  }));
}

}  // namespace
}  // namespace vornix
