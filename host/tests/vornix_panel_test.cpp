// Vornix built against the stand-in panel (its base the stand-in's address, no mirrors), started
// offscreen over a temporary home beside the stand-in panel program on that address, both as
// outside/panel/README.md starts them.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host/tests/installation.h"
#include "host/tests/vornix_process.h"
#include "platform/testsupport/event_loop.h"

namespace vornix {
namespace {

using Json = nlohmann::json;
using testing::Installation;
using testing::kPatience;
using testing::readJson;
using testing::Vornix;

constexpr const char* kProbeLine = "[panel] GET /api/v1/guest/comm/config -> 200";
// The update check the second pass starts, asked of the race's winner (its query is masked).
constexpr const char* kUpdateLine = "[panel] GET /api/v1/guest/app/version?*** -> 200";
constexpr const char* kTokenRecord = "xb_access_token_v1_brand_a_record_v2";

// The stand-in panel program on its port, with what it has written so far.
class StandInPanel {
 public:
  StandInPanel() {
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start(QStringLiteral(KORVEL_PANEL_EXECUTABLE),
                   {QStringLiteral("--port"), QString::number(VORNIX_STANDIN_PANEL_PORT), QStringLiteral("--email-verify")});
  }
  ~StandInPanel() {
    _process.terminate();
    if (!_process.waitForFinished(30'000)) _process.kill();
  }
  // True once it listens; false when it ended first (its port taken, say).
  bool listening() {
    korvel::testing::processEventsUntil(
        [&] { return output().find("KorvelPanel: listening on") != std::string::npos || !running(); },
        std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
    return output().find("KorvelPanel: listening on") != std::string::npos;
  }
  bool running() const { return _process.state() != QProcess::NotRunning; }
  std::string output() {
    _output += _process.readAll().toStdString();
    return _output;
  }
  // The requests it logged, one line each.
  std::vector<std::string> requestLines() {
    std::istringstream lines(output());
    std::vector<std::string> requests;
    for (std::string line; std::getline(lines, line);)
      if (const auto at = line.find("[panel] "); at != std::string::npos && line.find(" -> ") != std::string::npos)
        requests.push_back(line.substr(at));
    return requests;
  }

 private:
  QProcess _process;
  std::string _output;
};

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

TEST(VornixPanel, ABuildAgainstTheStandInStartsWiredAndRacesToItsEndpoint) {
  StandInPanel panel;
  if (!panel.listening()) GTEST_SKIP() << "the stand-in panel cannot listen on its port: " << panel.output();
  Installation installation;
  Vornix app(installation, {}, {{QStringLiteral("KORVEL_STARTUP_TRACE"), QStringLiteral("1")}}, {},
             QStringLiteral(VORNIX_STANDIN_PANEL));
  ASSERT_TRUE(app.waitForStarted()) << app.output();
  // The asynchronous pass finds no mirror and races the build's base: its probe reaches the
  // stand-in, which answers it, and the update check then asks the winner. The token storage's
  // record, the one-time IPv6 step and the panel's one language are written by then or soon
  // after.
  Json preferences;
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        preferences = readJson(installation.preferencesPath());
        const std::vector<std::string> requests = panel.requestLines();
        const auto asked = [&requests](const char* line) {
          return std::find(requests.begin(), requests.end(), line) != requests.end();
        };
        return asked(kProbeLine) && asked(kUpdateLine) && preferences.is_object() && preferences.contains(kTokenRecord) &&
               preferences.contains("xb_ipv6_default_applied_v1") && storedLocale(preferences) == "zh_CN" &&
               app.output().find(" panel: second pass done\n") != std::string::npos;
      },
      std::chrono::duration_cast<std::chrono::milliseconds>(kPatience)))
      << app.output() << panel.output() << preferences.dump();
  for (const std::string& request : panel.requestLines())
    EXPECT_TRUE(request == kProbeLine || request == kUpdateLine) << request << ": nothing else is asked without a session";
  // The token storage was built over the secret file (no keyring runs here) and holds no token.
  const Json record = Json::parse(preferences[kTokenRecord].get<std::string>());
  EXPECT_EQ(record, Json({{"version", 4}, {"backend", "fallback"}}));
  EXPECT_EQ(preferences.value("xb_ipv6_default_applied_v1", false), true) << "the one-time steps ran";
  const std::string output = app.output();
  EXPECT_EQ(failedPanelSteps(output), "");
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
}

}  // namespace
}  // namespace vornix
