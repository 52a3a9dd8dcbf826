// A new user's first day, in the real program built without the panel (whose home is the panel's
// shell) over an empty home with the stand-in core: a subscription link served on loopback is
// added from the profiles page and becomes current, the proxy is started from the dashboard (the
// core gets the configuration), a proxy is picked on the proxies page (the core gets the
// selection), and after a restart the profile and the pick are still there. The driver
// (day_one_driver.cpp) clicks and types in the window.

#include <gtest/gtest.h>

#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QProcess>
#include <QTcpServer>
#include <QUrl>
#include <map>
#include <set>

#include "host/tests/shown_text.h"
#include "korvel_app/l10n/intl/messages_all.h"
#include "host/tests/vornix_process.h"
#include "host/tests/installation.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace vornix {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

const QString kSubscription = QStringLiteral(KORVEL_FIXTURES_DIR "/clash-configs/metacubex-docs-example-text.yaml");

// The smallest subscription of our own: one proxy in one group.
const QByteArray kOwnSubscription =
    "proxies:\n  - {name: one, type: socks5, server: 127.0.0.1, port: 1080}\n"
    "proxy-groups:\n  - {name: Pick, type: select, proxies: [one]}\nrules:\n  - MATCH,Pick\n";

class DayOne : public ::testing::Test {
 protected:
  DayOne() {
    server.route("/own.yaml", [] { return QHttpServerResponse("text/yaml", kOwnSubscription); });
    QFile file(kSubscription);
    const QByteArray body = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    server.route("/sub.yaml", [body] {
      QHttpServerResponse response("text/yaml", body);
      response.addHeader("Content-Disposition", "attachment; filename=daily.yaml");
      return response;
    });
    auto* tcp = new QTcpServer(&server);
    if (!tcp->listen(QHostAddress::LocalHost)) return;
    server.bind(tcp);
    port = tcp->serverPort();
  }

  // One run of the driver in the installation; the result it wrote.
  Json runPhase(const char* phase, const QStringList& arguments = {}, const QString& url = {}) {
    QProcess driver;
    QProcessEnvironment env = installation.environment(files.filePath(QStringLiteral("state.json")));
    env.insert(QStringLiteral("KORVEL_DAY_ONE_PHASE"), QString::fromLatin1(phase));
    env.insert(QStringLiteral("KORVEL_DAY_ONE_URL"), url.isEmpty() ? QStringLiteral("http://127.0.0.1:%1/sub.yaml").arg(port) : url);
    env.insert(QStringLiteral("KORVEL_DAY_ONE_RESULT"), resultPath());
    env.insert(QStringLiteral("KORVEL_CORE_CALL_LOG"), callLogPath());
    // The loopback server answers on this loop while the driver runs.
    output = vornix::testing::runDriver(driver, QStringLiteral(DAY_ONE_DRIVER), env, arguments);
    return testing::readJson(resultPath());
  }

  // The methods the core was called with, in order, with the selections' arguments.
  std::vector<Json> coreCalls() const {
    QFile file(callLogPath());
    std::vector<Json> calls;
    if (!file.open(QIODevice::ReadOnly)) return calls;
    for (const QByteArray& line : file.readAll().split('\n'))
      if (!line.isEmpty()) calls.push_back(Json::parse(line.toStdString()));
    return calls;
  }
  QString resultPath() const { return files.filePath(QStringLiteral("result.json")); }
  QString callLogPath() const { return files.filePath(QStringLiteral("calls.jsonl")); }

  testing::Installation installation;
  korvel::testing::TempDir files;
  QHttpServer server;
  quint16 port = 0;
  std::string output;
};

TEST_F(DayOne, ANewUserAddsALinkStartsPicksAProxyAndFindsItAllAfterARestart) {
  if (!QFile::exists(kSubscription)) GTEST_SKIP() << "no shared fixtures";
  ASSERT_NE(port, 0);
  const Json imported = runPhase("import");
  ASSERT_TRUE(imported.is_object() && imported.value("ok", false)) << imported.dump() << "\n" << output;
  EXPECT_EQ(imported["label"], "daily.yaml") << "labelled by the file the link names";
  const std::vector<Json> calls = coreCalls();
  const auto called = [&](const std::string& method) {
    return std::count_if(calls.begin(), calls.end(), [&](const Json& call) { return call["method"] == method; });
  };
  EXPECT_GE(called("config.setup"), 1);
  const bool picked = std::any_of(calls.begin(), calls.end(), [&](const Json& call) {
    return call["method"] == "proxy.select" && call["arguments"].value("group-name", "") == imported["group"] &&
           call["arguments"].value("proxy-name", "") == imported["proxy"];
  });
  EXPECT_TRUE(picked) << "the core got the pick";

  const Json restarted = runPhase("restart");
  ASSERT_TRUE(restarted.is_object() && restarted.value("ok", false)) << restarted.dump() << "\n" << output;
  EXPECT_EQ(restarted["profileId"], imported["profileId"]);
}

// Started with a link of ours, the program asks whether to add the profile it names and, once
// the user agrees, adds it.
TEST_F(DayOne, ALinkOnTheCommandLineAsksAndAddsItsProfile) {
  ASSERT_NE(port, 0);
  const QString url = QStringLiteral("http://127.0.0.1:%1/own.yaml").arg(port);
  const QString link = QStringLiteral("korvel://install-config?url=") + QString::fromLatin1(QUrl::toPercentEncoding(url));
  const Json added = runPhase("link", {link}, url);
  ASSERT_TRUE(added.is_object() && added.value("ok", false)) << added.dump() << "\n" << output;
  // The walk runs the build without the panel, in the system's English.
  EXPECT_EQ(added["question"], korvel::testing::shownText("createProfileFromUrlTip", {url.toStdString()}, "en"));
  EXPECT_EQ(added["answered"], korvel::testing::shownText("confirm", {}, "en"));
}

// With pages visited, a sheet open and a banner waiting, a switch of the language on the
// settings' row shows every text in the new language at once, the tray's menu too, and leaves
// the sheet open; so does a switch with a menu open, the menu's rows included, and one with
// the theme page open.
TEST_F(DayOne, TheLanguageSwitchesEverythingShownAndTheTrayAtOnce) {
  ASSERT_NE(port, 0);
  const Json switched = runPhase("language", {}, QStringLiteral("http://127.0.0.1:%1/own.yaml").arg(port));
  ASSERT_TRUE(switched.is_object() && switched.value("ok", false)) << switched.dump() << "\n" << output;
  EXPECT_EQ(switched["chinese"], Json::object()) << "English texts left after the switch to Chinese";
  EXPECT_EQ(switched["english"], Json::object()) << "Chinese texts left after the switch back";
  EXPECT_FALSE(switched.contains("menu")) << "Chinese rows left in the open menu: " << switched["menu"].dump();
  EXPECT_FALSE(switched.contains("themeChinese")) << "English texts left on the theme page: " << switched["themeChinese"].dump();
  EXPECT_FALSE(switched.contains("themeEnglish")) << "Chinese texts left on the theme page: " << switched["themeEnglish"].dump();
}

// Each further language, picked with a click in the language row, shows no English text its
// table words otherwise on the pages and in the tray, names its own Han face first and is
// stored for the next start; a click on English shows none of it again.
TEST_F(DayOne, EachLanguagePickedInTheRowShowsNothingOfTheOther) {
  const Json switched = runPhase("languages");
  ASSERT_TRUE(switched.is_object() && switched.value("ok", false)) << switched.dump() << "\n" << output;
  // The platform's own face of the language, then the one the setup installs.
  const std::map<std::string, std::set<std::string>> hanFaces{{"ja", {"Hiragino Sans", "Noto Sans CJK JP"}},
                                                              {"ko", {"Apple SD Gothic Neo", "Noto Sans CJK KR"}}};
  for (const char* locale : {"ru", "fr", "es"}) {
    if (!korvel::l10n::exactLocaleTable(locale)) continue;  // a language without its file yet
    EXPECT_TRUE(switched.contains(locale)) << locale << ": " << switched.dump();
  }
  for (const auto& [locale, checked] : switched.items()) {
    if (locale == "ok") continue;
    SCOPED_TRACE(locale);
    EXPECT_EQ(checked["left"], Json::object()) << "English texts left";
    EXPECT_EQ(checked["back"], Json::object()) << "texts left after the switch back to English";
    EXPECT_EQ(checked["stored"], locale);
    if (const auto faces = hanFaces.find(locale); faces != hanFaces.end()) {
      EXPECT_TRUE(faces->second.contains(checked["hanFace"].get<std::string>())) << checked["hanFace"];
    }
  }
}

}  // namespace
}  // namespace vornix
