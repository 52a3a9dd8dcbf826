#include "korvel_app/common/system.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "korvel_app/common/tests/log_capture.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/process/command_runner.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::common {
namespace {

using common::LogLevel;
using common::testing::LogCapture;
using korvel::testing::runUntilComplete;
using process::CommandResult;
using process::FakeCommandRunner;

// A macOS as the commands report it: what stat says of the core, the user's groups, and
// whether the administrator agrees.
struct FakeMac {
  std::string statOutput = "alice:staff -rwxr-xr-x";
  std::string groups = "staff everyone admin";
  int idExit = 0;
  int osascriptExit = 0;

  FakeCommandRunner runner{[this](const FakeCommandRunner::Call& call) -> CommandResult {
    if (call.executable == "stat") return {0, statOutput + "\n", ""};
    if (call.executable == "id") return {idExit, groups + "\n", ""};
    if (call.executable == "osascript") return {osascriptExit, "", osascriptExit ? "User canceled." : ""};
    if (call.executable == "chmod") return {1, "", "  chmod: Operation not permitted \n"};
    throw process::ProcessException(call.executable + ": not found", 2);
  }};

  System system(std::string user = "alice") {
    return System(runner, {.corePath = [] { return QStringLiteral("/Applications/Korvel.app/Contents/MacOS/KorvelCore"); },
                           .userName = [user] { return user; },
                           .supported = true});
  }
  std::vector<std::string> executables() const {
    std::vector<std::string> out;
    for (const auto& call : runner.calls) out.push_back(call.executable);
    return out;
  }
};

TEST(SystemIsCoreAuthorized, ReadsOwnerGroupAndMode) {
  struct Case {
    const char* output;
    bool authorized;
  };
  const Case cases[] = {
      {"root:admin -rwsr-x---", true},           // 4750
      {"  root:admin -rwsr-x--- \n", true},      // surrounding blanks
      {"root:admin -rwsr-x--x", false},          // others may execute
      {"root:admin -rwsr-x--t", false},          // sticky with execute for others
      {"root:wheel -rwsr-x---", false},          // another group
      {"alice:staff -rwxr-xr-x", false},         // the user's own file
      {"root:admin -rwxr-x---", false},          // no setuid
      {"root:admin -rwS", false},                // too short to be a mode
  };
  for (const auto& c : cases) {
    FakeMac mac;
    mac.statOutput = c.output;
    auto system = mac.system();
    EXPECT_EQ(runUntilComplete(system.isCoreAuthorized()), c.authorized) << c.output;
    EXPECT_EQ(mac.runner.calls.at(0).arguments,
              (std::vector<std::string>{"-f", "%Su:%Sg %Sp", "/Applications/Korvel.app/Contents/MacOS/KorvelCore"}));
  }
}

TEST(SystemIsAdministrator, LooksForTheAdminGroup) {
  struct Case {
    const char* name;
    std::string groups;
    int exit;
    bool administrator;
  };
  const Case cases[] = {
      {"member", "staff admin everyone", 0, true},
      {"a group that only starts with admin", "staff admins", 0, false},
      {"id failed", "admin", 1, false},
  };
  for (const auto& c : cases) {
    FakeMac mac;
    mac.groups = c.groups;
    mac.idExit = c.exit;
    auto system = mac.system();
    EXPECT_EQ(runUntilComplete(system.isAdministrator()), c.administrator) << c.name;
  }
  FakeCommandRunner nothing;  // id cannot be started
  System system(nothing, {.supported = true});
  EXPECT_FALSE(runUntilComplete(system.isAdministrator()));
}

TEST(SystemAuthorizeCore, PromptsOnlyWhenNeededAndAllowed) {
  {
    FakeMac mac;
    mac.statOutput = "root:admin -rwsr-x---";
    auto system = mac.system();
    EXPECT_EQ(runUntilComplete(system.authorizeCore()), AuthorizeCode::none);
    EXPECT_EQ(mac.executables(), std::vector<std::string>{"stat"});
  }
  {
    FakeMac mac;
    auto system = mac.system();
    EXPECT_EQ(runUntilComplete(system.authorizeCore()), AuthorizeCode::success);
    ASSERT_EQ(mac.executables(), (std::vector<std::string>{"stat", "id", "osascript"}));
    EXPECT_EQ(mac.runner.calls[2].arguments,
              (std::vector<std::string>{"-e",
                                        "do shell script \"chown root:admin "
                                        "'/Applications/Korvel.app/Contents/MacOS/KorvelCore' && chmod 4750 "
                                        "'/Applications/Korvel.app/Contents/MacOS/KorvelCore'\" with administrator "
                                        "privileges"}));
  }
  {
    FakeMac mac;
    mac.osascriptExit = 1;  // the prompt was cancelled
    auto system = mac.system();
    EXPECT_EQ(runUntilComplete(system.authorizeCore()), AuthorizeCode::error);
  }
  {
    LogCapture capture;
    FakeMac mac;
    mac.groups = "staff";
    auto system = mac.system();
    EXPECT_EQ(runUntilComplete(system.authorizeCore()), AuthorizeCode::error);
    EXPECT_EQ(mac.executables(), (std::vector<std::string>{"stat", "id"}));
    EXPECT_EQ(capture.lines(),
              (std::vector<LogCapture::Line>{
                  {LogLevel::error, "[APP] TUN needs an administrator account: only the admin group may run the elevated Core"}}));
  }
}

TEST(SystemAuthorizeCore, APathWithQuotesReachesTheShellIntact) {
  FakeMac mac;
  System system(mac.runner, {.corePath = [] { return QStringLiteral("/Apps/Bob's \"Korvel\"/KorvelCore"); },
                             .supported = true});
  runUntilComplete(system.authorizeCore());
  // The shell sees '/Apps/Bob'\''s "Korvel"/KorvelCore'; inside the AppleScript string its
  // backslash and double quotes are escaped.
  EXPECT_EQ(mac.runner.calls.back().arguments.at(1),
            "do shell script \"chown root:admin '/Apps/Bob'\\\\''s \\\"Korvel\\\"/KorvelCore' && chmod 4750 "
            "'/Apps/Bob'\\\\''s \\\"Korvel\\\"/KorvelCore'\" with administrator privileges");
  EXPECT_EQ(shellQuote("Bob's"), "'Bob'\\''s'");
}

TEST(SystemGrantUserAccess, GrantsAnInheritableEntryAndOnlyLogsFailures) {
  {
    LogCapture capture;
    FakeMac mac;
    auto system = mac.system();
    runUntilComplete(system.grantUserAccess(QStringLiteral("/Users/alice/Library/Korvel")));
    ASSERT_EQ(mac.runner.calls.size(), 1u);
    EXPECT_EQ(mac.runner.calls[0],
              (FakeCommandRunner::Call{"chmod",
                                       {"-R", "+a",
                                        "user:alice allow list,search,add_file,add_subdirectory,delete,delete_child,"
                                        "file_inherit,directory_inherit",
                                        "/Users/alice/Library/Korvel"}}));
    EXPECT_EQ(capture.lines(), (std::vector<LogCapture::Line>{
                                   {LogLevel::warning, "[APP] chmod +a exited with 1: chmod: Operation not permitted"}}));
  }
  {
    FakeMac mac;
    auto system = mac.system("");
    runUntilComplete(system.grantUserAccess(QStringLiteral("/data")));
    EXPECT_TRUE(mac.runner.calls.empty());
  }
  {
    LogCapture capture;
    FakeCommandRunner nothing;
    System system(nothing, {.userName = [] { return std::string("alice"); }, .supported = true});
    runUntilComplete(system.grantUserAccess(QStringLiteral("/data")));
    EXPECT_EQ(capture.lines(), (std::vector<LogCapture::Line>{
                                   {LogLevel::warning, "[APP] chmod +a failed: chmod: no such command"}}));
  }
}

TEST(SystemOnThisPlatform, ReportsNotSupportedAndRunsNothing) {
  if (System::kSupported) GTEST_SKIP() << "these operations are supported here";
  LogCapture capture;
  FakeCommandRunner runner([](const FakeCommandRunner::Call&) { return CommandResult{}; });
  System system(runner);
  EXPECT_EQ(runUntilComplete(system.authorizeCore()), AuthorizeCode::error);
  EXPECT_FALSE(runUntilComplete(system.isCoreAuthorized()));
  EXPECT_FALSE(runUntilComplete(system.isAdministrator()));
  runUntilComplete(system.grantUserAccess(QStringLiteral("/data")));
  EXPECT_TRUE(runner.calls.empty());
  EXPECT_EQ(capture.lines(),
            (std::vector<LogCapture::Line>{
                {LogLevel::warning, "[APP] Core privileges for TUN are not supported on this system"}}));
}

// A runner whose commands end when the test says so.
class HeldCommandRunner final : public process::CommandRunner {
 public:
  QCoro::Task<CommandResult> run(std::string executable, std::vector<std::string>) override {
    executables.push_back(executable);
    auto held = gate;
    co_await held;
    co_return CommandResult{0, executable == "id" ? "admin\n" : "alice:staff -rwxr-xr-x\n", ""};
  }
  async::Completer<void> gate;
  std::vector<std::string> executables;
};

// The commands of an authorisation may outlast the object that started it (a closed window):
// nothing more of it runs then, and the caller hears a refusal.
TEST(SystemAuthorizeCore, AnObjectGoneDuringACommandRunsNothingMore) {
  for (int goneDuring : {0, 1}) {
    SCOPED_TRACE(goneDuring == 0 ? "gone during stat" : "gone during id");
    HeldCommandRunner runner;
    auto system = std::make_unique<System>(runner, System::Options{.supported = true});
    korvel::testing::TaskProbe<AuthorizeCode> authorizing(system->authorizeCore());
    if (goneDuring == 1) {
      std::exchange(runner.gate, {}).complete();
      async::drainMicrotasks();
    }
    ASSERT_EQ(runner.executables.size(), std::size_t(goneDuring + 1));
    system.reset();
    runner.gate.complete();
    async::drainMicrotasks();
    ASSERT_TRUE(authorizing.done());
    EXPECT_EQ(authorizing.get(), AuthorizeCode::error);
    EXPECT_EQ(runner.executables.size(), std::size_t(goneDuring + 1)) << "no further command";
  }
}

}  // namespace
}  // namespace korvel::common
