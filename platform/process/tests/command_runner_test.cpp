#include "platform/process/command_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "platform/testsupport/event_loop.h"

namespace korvel::process {
namespace {

using korvel::testing::runUntilComplete;

// One contract for every runner. The fake is set up to behave as the few real commands
// used here do, so that the cases below describe what callers may rely on from both.
template <class Runner>
std::unique_ptr<CommandRunner> makeRunner();

template <>
std::unique_ptr<CommandRunner> makeRunner<QProcessCommandRunner>() {
  return std::make_unique<QProcessCommandRunner>();
}

template <>
std::unique_ptr<CommandRunner> makeRunner<FakeCommandRunner>() {
  return std::make_unique<FakeCommandRunner>([](const FakeCommandRunner::Call& call) -> CommandResult {
    if (call.executable == "printf") {
      std::string out;
      for (std::size_t i = 1; i < call.arguments.size(); ++i) out += call.arguments[i] + "|";
      return {0, out, ""};
    }
    if (call.executable == "false") return {1, "", ""};
    if (call.executable == "ls") return {2, "", "ls: cannot access '" + call.arguments.at(0) + "'"};
    throw ProcessException(call.executable + ": no such command", ENOENT);
  });
}

template <class Runner>
class CommandRunnerContract : public ::testing::Test {
 protected:
  std::unique_ptr<CommandRunner> runner = makeRunner<Runner>();
};

using Runners = ::testing::Types<QProcessCommandRunner, FakeCommandRunner>;
TYPED_TEST_SUITE(CommandRunnerContract, Runners);

TYPED_TEST(CommandRunnerContract, PassesArgumentsUntouchedWithoutAShell) {
  const auto result =
      runUntilComplete(this->runner->run("printf", {"%s|", "two words", "$HOME", "'quoted'", "a;b && c"}));
  EXPECT_EQ(result, (CommandResult{0, "two words|$HOME|'quoted'|a;b && c|", ""}));
}

TYPED_TEST(CommandRunnerContract, ANonZeroExitIsAResultWithItsErrorOutput) {
  EXPECT_EQ(runUntilComplete(this->runner->run("false", {})).exitCode, 1);
  const auto listed = runUntilComplete(this->runner->run("ls", {"/korvel-missing-entry"}));
  EXPECT_EQ(listed.exitCode, 2);
  EXPECT_NE(listed.standardError.find("/korvel-missing-entry"), std::string::npos);
  EXPECT_TRUE(listed.standardOutput.empty());
}

TYPED_TEST(CommandRunnerContract, AMissingExecutableCannotBeStarted) {
  try {
    runUntilComplete(this->runner->run("korvel-no-such-command", {}));
    FAIL() << "must not start";
  } catch (const ProcessException& e) {
    EXPECT_EQ(e.errorCode(), ENOENT);
  }
}

TEST(FakeCommandRunner, RecordsEveryCall) {
  FakeCommandRunner runner([](const FakeCommandRunner::Call&) { return CommandResult{}; });
  runUntilComplete(runner.run("id", {"-Gn"}));
  runUntilComplete(runner.run("stat", {"-f", "%Su"}));
  EXPECT_EQ(runner.calls, (std::vector<FakeCommandRunner::Call>{{"id", {"-Gn"}}, {"stat", {"-f", "%Su"}}}));
}

}  // namespace
}  // namespace korvel::process
