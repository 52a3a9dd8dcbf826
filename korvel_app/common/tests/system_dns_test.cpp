#include "korvel_app/common/system_dns.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "korvel_app/common/preferences.h"
#include "korvel_app/common/tests/log_capture.h"
#include "platform/prefs/prefs_store.h"
#include "platform/process/command_runner.h"
#include "platform/records/json.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::common {
namespace {

using korvel::testing::runUntilComplete;
using process::CommandResult;
using process::FakeCommandRunner;
using testing::LogCapture;
using Servers = std::vector<std::string>;

const std::string kAppended(kAppendedDnsServer);

// A macOS network as networksetup and route report it. Services are listed in order; a
// disabled one is numbered "(*)".
struct FakeNetwork {
  struct Service {
    std::string name;
    std::string device;
    bool enabled = true;
  };
  std::vector<Service> services{{"Wi-Fi", "en0"}, {"Thunderbolt Bridge", "bridge0"}, {"Ethernet", "en5"}};
  std::string defaultInterface = "en0";
  std::map<std::string, Servers> dns;
  std::set<std::string> failingSets;
  std::set<std::string> failingReads;

  FakeCommandRunner runner{[this](const FakeCommandRunner::Call& call) { return answer(call); }};

  CommandResult answer(const FakeCommandRunner::Call& call) {
    const auto& args = call.arguments;
    if (call.executable == "route") {
      std::string out = "   route to: default\ndestination: default\n       mask: default\n    gateway: 192.168.1.1\n";
      if (!defaultInterface.empty()) out += "  interface: " + defaultInterface + "\n";
      return {0, out + "      flags: <UP,GATEWAY,DONE,STATIC,PRCLONING>\n", ""};
    }
    if (call.executable != "networksetup" || args.empty()) return {127, "", "unknown command"};
    if (args[0] == "-listnetworkserviceorder") {
      std::string out = "An asterisk (*) denotes that a network service is disabled.\n";
      for (std::size_t i = 0; i < services.size(); ++i) {
        const auto& s = services[i];
        if (i > 0) out += "\n";
        out += (s.enabled ? "(" + std::to_string(i + 1) + ") " : std::string("(*) ")) + s.name + "\n";
        out += "(Hardware Port: " + s.name + ", Device: " + s.device + ")\n";
      }
      return {0, out, ""};
    }
    if (args[0] == "-getdnsservers") {
      const std::string& service = args.at(1);
      if (failingReads.contains(service)) return {4, "", " ** Error: unable to read " + service + "\n"};
      const Servers& servers = dns[service];
      if (servers.empty()) return {0, "There aren't any DNS Servers set on " + service + ".\n", ""};
      std::string out;
      for (const auto& server : servers) out += server + "\n";
      return {0, out, ""};
    }
    if (args[0] == "-setdnsservers") {
      const std::string& service = args.at(1);
      if (failingSets.contains(service)) return {14, "", "** Error: The parameters were not valid.\n"};
      Servers servers(args.begin() + 2, args.end());
      if (servers == Servers{"Empty"}) servers.clear();
      dns[service] = servers;
      return {0, "", ""};
    }
    return {127, "", "unknown option"};
  }

  // The lists set, in order, as "<service>: <arguments after the service>".
  std::vector<std::string> sets() const {
    std::vector<std::string> out;
    for (const auto& call : runner.calls) {
      if (call.arguments.empty() || call.arguments[0] != "-setdnsservers") continue;
      std::string line = call.arguments[1] + ":";
      for (std::size_t i = 2; i < call.arguments.size(); ++i) line += " " + call.arguments[i];
      out.push_back(line);
    }
    return out;
  }
};

class SystemDnsTest : public ::testing::Test {
 protected:
  QString prefsPath() const { return dir.filePath(QStringLiteral("preferences.json")); }

  // A new process: new preferences on the same file and a new coordinator.
  std::unique_ptr<SystemDnsCoordinator> start() {
    preferences = std::make_unique<Preferences>(Preferences::openerAt(prefsPath()));
    return std::make_unique<SystemDnsCoordinator>(MacOS(network.runner), PreferencesSystemDnsStore(*preferences));
  }

  std::optional<Json> stored() {
    const auto text = preferences->store()->getString(kSystemDnsRecordKey);
    if (!text) return std::nullopt;
    return Json::parse(*text);
  }

  static Json record(const std::string& service, const Servers& servers) {
    return SystemDnsRecord{.service = service, .servers = servers}.toJson();
  }

  static bool logged(const LogCapture& log, const std::string& text, LogLevel level = LogLevel::warning) {
    for (const auto& line : log.lines()) {
      if (line.level == level && line.text.find(text) != std::string::npos) return true;
    }
    return false;
  }

  korvel::testing::TempDir dir;
  FakeNetwork network;
  std::unique_ptr<Preferences> preferences;
};

TEST_F(SystemDnsTest, AddsTheServerWhileEnabledAndPutsTheListBackAtShutdown) {
  network.dns["Wi-Fi"] = {"192.168.1.1", "9.9.9.9"};
  auto coordinator = start();

  runUntilComplete(coordinator->setEnabled(true));
  EXPECT_EQ(network.dns["Wi-Fi"], (Servers{"192.168.1.1", "9.9.9.9", kAppended}));
  EXPECT_EQ(stored(), record("Wi-Fi", {"192.168.1.1", "9.9.9.9"}));
  ASSERT_TRUE(coordinator->held().has_value());

  // Enabling again changes nothing.
  runUntilComplete(coordinator->setEnabled(true));
  EXPECT_EQ(network.sets().size(), 1u);

  runUntilComplete(coordinator->shutdown());
  EXPECT_EQ(network.dns["Wi-Fi"], (Servers{"192.168.1.1", "9.9.9.9"}));
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(coordinator->held(), std::nullopt);

  // Final: nothing is accepted afterwards.
  const std::size_t calls = network.runner.calls.size();
  runUntilComplete(coordinator->setEnabled(true));
  runUntilComplete(coordinator->resync());
  EXPECT_EQ(network.runner.calls.size(), calls);
  EXPECT_EQ(network.dns["Wi-Fi"], (Servers{"192.168.1.1", "9.9.9.9"}));
}

TEST_F(SystemDnsTest, AServiceWithoutServersGetsOnlyTheAddedOneAndIsEmptiedAgain) {
  auto coordinator = start();
  runUntilComplete(coordinator->setEnabled(true));
  runUntilComplete(coordinator->setEnabled(false));
  EXPECT_EQ(network.sets(), (std::vector<std::string>{"Wi-Fi: " + kAppended, "Wi-Fi: Empty"}));
  EXPECT_EQ(network.dns["Wi-Fi"], Servers{});
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SystemDnsTest, AListThatAlreadyHasTheServerIsHeldAndSetAgainAtExit) {
  network.dns["Wi-Fi"] = {kAppended, "8.8.8.8"};
  auto coordinator = start();
  runUntilComplete(coordinator->setEnabled(true));
  EXPECT_TRUE(network.sets().empty());
  EXPECT_EQ(stored(), record("Wi-Fi", {kAppended, "8.8.8.8"}));
  runUntilComplete(coordinator->shutdown());
  EXPECT_EQ(network.sets(), (std::vector<std::string>{"Wi-Fi: " + kAppended + " 8.8.8.8"}));
}

TEST_F(SystemDnsTest, ServiceChangeRestoresTheOldServiceFirst) {
  network.dns["Wi-Fi"] = {"192.168.1.1"};
  network.dns["Ethernet"] = {"10.0.0.1"};
  auto coordinator = start();
  runUntilComplete(coordinator->setEnabled(true));

  network.defaultInterface = "en5";
  runUntilComplete(coordinator->resync());
  EXPECT_EQ(network.sets(), (std::vector<std::string>{"Wi-Fi: 192.168.1.1 " + kAppended, "Wi-Fi: 192.168.1.1",
                                                      "Ethernet: 10.0.0.1 " + kAppended}));
  EXPECT_EQ(stored(), record("Ethernet", {"10.0.0.1"}));

  runUntilComplete(coordinator->shutdown());
  EXPECT_EQ(network.dns["Ethernet"], Servers{"10.0.0.1"});
  EXPECT_EQ(network.dns["Wi-Fi"], Servers{"192.168.1.1"});
}

TEST_F(SystemDnsTest, AFailedRestoreOfTheOldServiceLeavesTheNewOneAlone) {
  network.dns["Wi-Fi"] = {"192.168.1.1"};
  auto coordinator = start();
  runUntilComplete(coordinator->setEnabled(true));

  LogCapture log;
  network.defaultInterface = "en5";
  network.failingSets.insert("Wi-Fi");
  runUntilComplete(coordinator->resync());
  EXPECT_TRUE(logged(log, "Failed to restore the system DNS of Wi-Fi"));
  EXPECT_TRUE(logged(log, "Skipped the system DNS update, Wi-Fi still holds it"));
  EXPECT_TRUE(logged(log, "networksetup -setdnsservers exited with 14: ** Error: The parameters were not valid.",
                     LogLevel::error));
  EXPECT_EQ(network.dns["Ethernet"], Servers{});
  EXPECT_EQ(stored(), record("Wi-Fi", {"192.168.1.1"}));

  // Once Wi-Fi can be set again, the next step catches up.
  network.failingSets.clear();
  runUntilComplete(coordinator->resync());
  EXPECT_EQ(network.dns["Wi-Fi"], Servers{"192.168.1.1"});
  EXPECT_EQ(network.dns["Ethernet"], Servers{kAppended});
}

TEST_F(SystemDnsTest, ResyncAfterTheNetworkReplacedTheListKeepsTheNewList) {
  network.dns["Wi-Fi"] = {"192.168.1.1"};
  auto coordinator = start();
  runUntilComplete(coordinator->setEnabled(true));

  // Nothing replaced: a resync only reads.
  runUntilComplete(coordinator->resync());
  EXPECT_EQ(network.sets().size(), 1u);

  network.dns["Wi-Fi"] = {"172.20.0.1"};  // a new lease
  runUntilComplete(coordinator->resync());
  EXPECT_EQ(network.dns["Wi-Fi"], (Servers{"172.20.0.1", kAppended}));
  EXPECT_EQ(stored(), record("Wi-Fi", {"172.20.0.1"}));

  runUntilComplete(coordinator->setEnabled(false));
  EXPECT_EQ(network.dns["Wi-Fi"], Servers{"172.20.0.1"});
}

TEST_F(SystemDnsTest, AFailedResyncForgetsTheReplacedList) {
  network.dns["Wi-Fi"] = {"192.168.1.1"};
  auto coordinator = start();
  runUntilComplete(coordinator->setEnabled(true));
  network.dns["Wi-Fi"] = {"172.20.0.1"};
  network.failingSets.insert("Wi-Fi");
  LogCapture log;
  runUntilComplete(coordinator->resync());
  EXPECT_EQ(coordinator->held(), std::nullopt);
  EXPECT_EQ(stored(), std::nullopt);

  // Nothing of ours is on the service: disabling must not bring the old list back.
  network.failingSets.clear();
  runUntilComplete(coordinator->setEnabled(false));
  EXPECT_EQ(network.dns["Wi-Fi"], Servers{"172.20.0.1"});
}

TEST_F(SystemDnsTest, ACrashIsRepairedFromTheStoredRecordAtTheNextStart) {
  network.dns["Wi-Fi"] = {"192.168.1.1"};
  {
    auto crashed = start();
    runUntilComplete(crashed->setEnabled(true));
  }  // no shutdown
  ASSERT_EQ(network.dns["Wi-Fi"], (Servers{"192.168.1.1", kAppended}));

  auto coordinator = start();
  EXPECT_EQ(stored(), record("Wi-Fi", {"192.168.1.1"}));
  runUntilComplete(coordinator->setEnabled(false));
  EXPECT_EQ(network.dns["Wi-Fi"], Servers{"192.168.1.1"});
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_FALSE(preferences->store()->contains(kSystemDnsRecordKey));
}

TEST_F(SystemDnsTest, ACrashedRecordIsTakenOverWhenEnabledAgain) {
  network.dns["Wi-Fi"] = {"192.168.1.1"};
  {
    auto crashed = start();
    runUntilComplete(crashed->setEnabled(true));
  }
  auto coordinator = start();
  runUntilComplete(coordinator->setEnabled(true));
  // The held list is the one from before the first change, not the changed one.
  EXPECT_EQ(coordinator->held(), (SystemDnsRecord{.service = "Wi-Fi", .servers = {"192.168.1.1"}}));
  EXPECT_EQ(network.sets().size(), 1u);
  runUntilComplete(coordinator->shutdown());
  EXPECT_EQ(network.dns["Wi-Fi"], Servers{"192.168.1.1"});
}

TEST_F(SystemDnsTest, QuickRequestsEndInTheLastState) {
  network.dns["Wi-Fi"] = {"192.168.1.1"};
  auto coordinator = start();
  auto on = coordinator->setEnabled(true);
  auto off = coordinator->setEnabled(false);
  runUntilComplete(std::move(on));
  runUntilComplete(std::move(off));
  EXPECT_EQ(network.dns["Wi-Fi"], Servers{"192.168.1.1"});
  EXPECT_EQ(coordinator->held(), std::nullopt);
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SystemDnsTest, FailuresLeaveNothingChanged) {
  struct Case {
    const char* name;
    std::function<void(FakeNetwork&)> setUp;
    std::string warning;
  };
  const Case cases[] = {
      {"no interface line", [](FakeNetwork& n) { n.defaultInterface.clear(); },
       "Skipped the system DNS update, no default network service"},
      {"interface without an enabled service", [](FakeNetwork& n) { n.services[0].enabled = false; },
       "Skipped the system DNS update, no default network service"},
      {"unreadable list", [](FakeNetwork& n) { n.failingReads.insert("Wi-Fi"); },
       "Skipped the system DNS update, unable to read Wi-Fi"},
  };
  for (const auto& c : cases) {
    FakeNetwork net;
    c.setUp(net);
    korvel::testing::TempDir folder;
    Preferences prefs(Preferences::openerAt(folder.filePath(QStringLiteral("p.json"))));
    SystemDnsCoordinator coordinator(MacOS(net.runner), PreferencesSystemDnsStore(prefs));
    LogCapture log;
    runUntilComplete(coordinator.setEnabled(true));
    EXPECT_TRUE(logged(log, c.warning)) << c.name;
    EXPECT_TRUE(net.sets().empty()) << c.name;
    EXPECT_FALSE(prefs.store()->contains(kSystemDnsRecordKey)) << c.name;
  }
}

TEST_F(SystemDnsTest, AFailedChangeClearsTheStoredRecord) {
  network.dns["Wi-Fi"] = {"192.168.1.1"};
  network.failingSets.insert("Wi-Fi");
  auto coordinator = start();
  LogCapture log;
  runUntilComplete(coordinator->setEnabled(true));
  EXPECT_EQ(network.sets().size(), 1u);
  EXPECT_EQ(coordinator->held(), std::nullopt);
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SystemDnsTest, NothingIsChangedWhenTheListCannotBeRemembered) {
  network.dns["Wi-Fi"] = {"192.168.1.1"};
  Preferences noStore([] { return std::unique_ptr<prefs::PrefsStore>(); });
  SystemDnsCoordinator coordinator(MacOS(network.runner), PreferencesSystemDnsStore(noStore));
  LogCapture log;
  runUntilComplete(coordinator.setEnabled(true));
  EXPECT_TRUE(network.sets().empty());
  EXPECT_TRUE(logged(log, "Skipped the system DNS update, unable to store the list of Wi-Fi"));
  runUntilComplete(coordinator.shutdown());
  EXPECT_EQ(network.dns["Wi-Fi"], Servers{"192.168.1.1"});
}

TEST(MacOSDefaultNetworkService, FindsTheServiceOfTheDefaultRouteDevice) {
  struct Case {
    const char* name;
    std::function<void(FakeNetwork&)> setUp;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"first service", [](FakeNetwork&) {}, "Wi-Fi"},
      {"a later service", [](FakeNetwork& n) { n.defaultInterface = "en5"; }, "Ethernet"},
      {"a device name that prefixes another",
       [](FakeNetwork& n) {
         n.services.insert(n.services.begin(), {"USB LAN", "en10"});
         n.services.push_back({"Dock", "en1"});
         n.defaultInterface = "en1";
       },
       "Dock"},
      {"a disabled service", [](FakeNetwork& n) { n.services[0].enabled = false; }, std::nullopt},
      {"an unknown device", [](FakeNetwork& n) { n.defaultInterface = "utun3"; }, std::nullopt},
      {"no interface line", [](FakeNetwork& n) { n.defaultInterface.clear(); }, std::nullopt},
      {"an interface line of three words", [](FakeNetwork& n) { n.defaultInterface = "en0 extra"; }, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeNetwork network;
    c.setUp(network);
    MacOS mac(network.runner);
    EXPECT_EQ(runUntilComplete(mac.defaultNetworkService()), c.expected) << c.name;
    EXPECT_EQ(network.runner.calls.at(0),
              (FakeCommandRunner::Call{"route", {"-n", "get", "default"}}))
        << c.name;
  }
}

TEST(MacOSCommands, FailuresAreLoggedWithTheLabelAndGiveNoAnswer) {
  FakeCommandRunner runner([](const FakeCommandRunner::Call& call) -> CommandResult {
    if (call.arguments.at(0) == "-getdnsservers") return {4, "", "\n  ** Error: Wi-Fi is not a recognized service.  \n"};
    throw process::ProcessException("networksetup: No such file or directory", 2);
  });
  MacOS mac(runner);
  LogCapture log;
  EXPECT_EQ(runUntilComplete(mac.getDnsServers("Wi-Fi")), std::nullopt);
  EXPECT_FALSE(runUntilComplete(mac.setDnsServers("Wi-Fi", {"1.2.3.4"})));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, LogLevel::warning);
  EXPECT_NE(lines[0].text.find("networksetup -getdnsservers exited with 4: ** Error: Wi-Fi is not a recognized service."),
            std::string::npos);
  EXPECT_EQ(lines[1].level, LogLevel::error);
  EXPECT_NE(lines[1].text.find("networksetup -setdnsservers failed: "), std::string::npos);
  EXPECT_NE(lines[1].text.find("No such file or directory"), std::string::npos);
  // The service travels as one argument, never through a shell.
  EXPECT_EQ(runner.calls.at(1), (FakeCommandRunner::Call{"networksetup", {"-setdnsservers", "Wi-Fi", "1.2.3.4"}}));
}

TEST(SystemDnsRecordJson, DecodesOnlyARecordWithAServiceAndAList) {
  struct Case {
    const char* json;
    std::optional<SystemDnsRecord> expected;
  };
  const Case cases[] = {
      {R"({"service": "Wi-Fi", "servers": ["1.1.1.1", "8.8.8.8"]})",
       SystemDnsRecord{.service = "Wi-Fi", .servers = {"1.1.1.1", "8.8.8.8"}}},
      {R"({"service": "Wi-Fi", "servers": []})", SystemDnsRecord{.service = "Wi-Fi"}},
      {R"({"service": "Wi-Fi", "servers": ["1.1.1.1", 7, null, {}]})",
       SystemDnsRecord{.service = "Wi-Fi", .servers = {"1.1.1.1"}}},
      {R"({"service": "", "servers": []})", std::nullopt},
      {R"({"service": 3, "servers": []})", std::nullopt},
      {R"({"service": "Wi-Fi"})", std::nullopt},
      {R"({"service": "Wi-Fi", "servers": "1.1.1.1"})", std::nullopt},
      {R"(["Wi-Fi", []])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemDnsRecord::fromJson(Json::parse(c.json)), c.expected) << c.json;

  const SystemDnsRecord record{.service = "Wi-Fi", .servers = {"1.1.1.1", "8.8.8.8"}};
  EXPECT_EQ(record.toJson().dump(), R"({"service":"Wi-Fi","servers":["1.1.1.1","8.8.8.8"]})");
  EXPECT_EQ(record.toString(), "SystemDnsRecord(Wi-Fi, [1.1.1.1, 8.8.8.8])");
}

TEST_F(SystemDnsTest, AStoredValueThatCannotBeReadIsLoggedAndIgnored) {
  preferences = std::make_unique<Preferences>(Preferences::openerAt(prefsPath()));
  PreferencesSystemDnsStore store(*preferences);
  EXPECT_EQ(store.read(), std::nullopt);
  for (const auto& text : {std::string("not json"), std::string(R"({"service": ""})")}) {
    ASSERT_TRUE(preferences->store()->setString(kSystemDnsRecordKey, text).ok());
    LogCapture log;
    EXPECT_EQ(store.read(), std::nullopt) << text;
    EXPECT_TRUE(logged(log, "getSystemDnsRecord error ")) << text;
  }
  ASSERT_TRUE(preferences->store()->setInt(kSystemDnsRecordKey, 5).ok());
  LogCapture log;
  EXPECT_EQ(store.read(), std::nullopt);
  EXPECT_TRUE(logged(log, "getSystemDnsRecord error "));
}

TEST(SystemDnsInstances, AreAbsentOffMacOS) {
#ifndef Q_OS_MACOS
  EXPECT_EQ(macOS(), nullptr);
  EXPECT_EQ(systemDnsCoordinator(), nullptr);
#else
  EXPECT_NE(systemDnsCoordinator(), nullptr);
#endif
}

}  // namespace
}  // namespace korvel::common
