#include "proxy/macos_proxy.h"

#include <gtest/gtest.h>

#include <QFile>
#include <string>
#include <vector>

#include "platform/process/command_runner.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"
#include "proxy/proxy.h"

namespace korvel::proxy {
namespace {

using korvel::testing::runUntilComplete;
using Arguments = std::vector<std::string>;

TEST(MacosProxyCommands, ServicesAreTheEnabledLinesInOrder) {
  const std::string output =
      "An asterisk (*) denotes that a network service is disabled.\n"
      "Wi-Fi\n"
      "*Thunderbolt Bridge\n"
      "  USB 10/100 LAN  \n"
      "\n";
  EXPECT_EQ(MacosProxyCommands::parseServices(output), (Arguments{"Wi-Fi", "USB 10/100 LAN"}));
  EXPECT_TRUE(MacosProxyCommands::parseServices("").empty());
}

TEST(MacosProxyCommands, AnEmptyBypassListClearsTheServicesOwn) {
  const MacosProxyCommands commands;
  EXPECT_EQ(commands.buildBypass("Wi-Fi", {}).arguments, (Arguments{"-setproxybypassdomains", "Wi-Fi", "Empty"}));
  EXPECT_EQ(commands.buildBypass("Wi-Fi", {"localhost", "*.lan"}).arguments,
            (Arguments{"-setproxybypassdomains", "Wi-Fi", "localhost", "*.lan"}));
  for (const auto& command : commands.buildStart("Wi-Fi", 7890, {})) {
    EXPECT_EQ(command.executable, "/usr/sbin/networksetup");
    EXPECT_FALSE(command.optional);
  }
}

// A stand-in for networksetup: it appends each call's arguments, tab-separated, to calls.log
// beside it, lists the services in services.txt, and fails the call written in fail.txt.
class FakeNetworksetup : public ::testing::Test {
 protected:
  void SetUp() override {
    write(QStringLiteral("networksetup"),
          "#!/bin/sh\n"
          "dir=$(dirname \"$0\")\n"
          "line=$(printf '%s\\t' \"$@\")\n"
          "printf '%s\\n' \"$line\" >> \"$dir/calls.log\"\n"
          "[ -f \"$dir/fail.txt\" ] && [ \"$line\" = \"$(cat \"$dir/fail.txt\")\" ] && exit 1\n"
          "[ \"$1\" = -listallnetworkservices ] && cat \"$dir/services.txt\"\n"
          "exit 0\n");
    QFile::setPermissions(dir.filePath(QStringLiteral("networksetup")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write(QStringLiteral("services.txt"),
          "An asterisk (*) denotes that a network service is disabled.\nWi-Fi\n*Bluetooth PAN\nUSB LAN\n");
  }

  void write(const QString& name, const std::string& text) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
  }

  // Every call after the listing, as argument lists.
  std::vector<Arguments> calls() {
    std::vector<Arguments> calls;
    QFile file(dir.filePath(QStringLiteral("calls.log")));
    if (!file.open(QIODevice::ReadOnly)) return calls;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.isEmpty()) continue;
      Arguments arguments;
      for (const QByteArray& argument : line.split('\t')) arguments.push_back(argument.toStdString());
      arguments.pop_back();  // after the last tab
      if (arguments != Arguments{"-listallnetworkservices"}) calls.push_back(arguments);
    }
    return calls;
  }

  std::string program() const { return dir.filePath(QStringLiteral("networksetup")).toStdString(); }

  korvel::testing::TempDir dir;
  process::QProcessCommandRunner processes;
  ProxyCommandRunner runner{processes};
};

TEST_F(FakeNetworksetup, StartingSetsSevenRecordsPerServiceInOrder) {
  MacosProxy proxy(runner, program());
  ASSERT_TRUE(runUntilComplete(proxy.start(7890, {"localhost", "*.lan"})));
  std::vector<Arguments> expected;
  for (const std::string service : {"Wi-Fi", "USB LAN"}) {
    const std::vector<Arguments> own{
        {"-setwebproxy", service, "127.0.0.1", "7890"},
        {"-setsecurewebproxy", service, "127.0.0.1", "7890"},
        {"-setsocksfirewallproxy", service, "127.0.0.1", "7890"},
        {"-setproxybypassdomains", service, "localhost", "*.lan"},
        {"-setwebproxystate", service, "on"},
        {"-setsecurewebproxystate", service, "on"},
        {"-setsocksfirewallproxystate", service, "on"},
    };
    expected.insert(expected.end(), own.begin(), own.end());
  }
  EXPECT_EQ(calls(), expected);
}

TEST_F(FakeNetworksetup, StoppingTurnsEverythingOffPerService) {
  MacosProxy proxy(runner, program());
  ASSERT_TRUE(runUntilComplete(proxy.stop()));
  const auto made = calls();
  ASSERT_EQ(made.size(), 10u);
  EXPECT_EQ(made[0], (Arguments{"-setautoproxystate", "Wi-Fi", "off"}));
  EXPECT_EQ(made[4], (Arguments{"-setproxybypassdomains", "Wi-Fi", "Empty"}));
  EXPECT_EQ(made[5], (Arguments{"-setautoproxystate", "USB LAN", "off"}));
}

TEST_F(FakeNetworksetup, AFailingCallEndsTheRun) {
  write(QStringLiteral("fail.txt"), "-setsecurewebproxy\tWi-Fi\t127.0.0.1\t7890\t");
  MacosProxy proxy(runner, program());
  EXPECT_FALSE(runUntilComplete(proxy.start(7890, {})));
  EXPECT_EQ(calls(), (std::vector<Arguments>{{"-setwebproxy", "Wi-Fi", "127.0.0.1", "7890"},
                                             {"-setsecurewebproxy", "Wi-Fi", "127.0.0.1", "7890"}}));
}

TEST_F(FakeNetworksetup, WithoutServicesNothingRunsAndTheAnswerIsFalse) {
  write(QStringLiteral("services.txt"), "An asterisk (*) denotes that a network service is disabled.\n*Wi-Fi\n");
  MacosProxy proxy(runner, program());
  EXPECT_FALSE(runUntilComplete(proxy.start(7890, {})));
  EXPECT_FALSE(runUntilComplete(proxy.stop()));
  EXPECT_TRUE(calls().empty());

  // A listing that fails, or a program that is not there, lists nothing either.
  write(QStringLiteral("fail.txt"), "-listallnetworkservices\t");
  EXPECT_TRUE(runUntilComplete(proxy.listServices()).empty());
  MacosProxy missing(runner, dir.filePath(QStringLiteral("no-such-program")).toStdString());
  EXPECT_TRUE(runUntilComplete(missing.listServices()).empty());
}

TEST_F(FakeNetworksetup, APortOutOfRangeRunsNothing) {
  Proxy facade(processes, EarlierSettingsFile(dir.filePath(QStringLiteral("record.json")).toStdString()));
  for (const int port : {0, 70000}) EXPECT_FALSE(runUntilComplete(facade.startProxy(port, {})));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("calls.log"))));
}

}  // namespace
}  // namespace korvel::proxy
