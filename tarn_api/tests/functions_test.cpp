#include "tarn_api/functions.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/async/clock.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/errors.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::tarn {
namespace {

using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

Bytes utf8(std::string_view text) { return Bytes(text.begin(), text.end()); }

class TarnFunctions : public ::testing::Test {
 protected:
  void SetUp() override { testing::initTarnLib(); }
};

TEST_F(TarnFunctions, TranscodesRealCharsetsToUtf8) {
  struct Case {
    const char* label;
    Bytes input;
    std::string expected;
  };
  const Case cases[] = {
      {"GBK", {0xd6, 0xd0, 0xce, 0xc4, 0x2c, 0xc4, 0xe3, 0xba, 0xc3}, "中文,你好"},
      {"Shift_JIS", {0x93, 0xfa, 0x96, 0x7b, 0x8c, 0xea, 0x82, 0xcc, 0x83, 0x65, 0x83, 0x4c, 0x83, 0x58, 0x83, 0x67},
       "日本語のテキスト"},
      {"windows-1251", {0xcf, 0xf0, 0xe8, 0xe2, 0xe5, 0xf2, 0x2c, 0x20, 0xec, 0xe8, 0xf0}, "Привет, мир"},
      {"gbk", {}, ""},
  };
  for (const auto& c : cases) {
    for (bool lossy : {false, true}) {
      auto out = runUntilComplete(transcodeCharset(c.input, c.label, lossy));
      ASSERT_TRUE(out.has_value()) << c.label;
      EXPECT_EQ(*out, utf8(c.expected)) << c.label << (lossy ? " (lossy)" : "");
    }
  }
}

TEST_F(TarnFunctions, TranscodingGivesNothingWhenItCannotConvert) {
  // 0x81 alone is half of a Shift-JIS character.
  const Bytes broken{0x41, 0x81};
  EXPECT_EQ(runUntilComplete(transcodeCharset(broken, "Shift_JIS", false)), std::nullopt);
  EXPECT_EQ(runUntilComplete(transcodeCharset(utf8("abc"), "no-such-charset", true)), std::nullopt);
  EXPECT_EQ(runUntilComplete(transcodeCharset(utf8("abc"), "", true)), std::nullopt);

  // Lossy conversion keeps what converts and marks the rest.
  EXPECT_EQ(runUntilComplete(transcodeCharset(broken, "Shift_JIS", true)), utf8("A\xEF\xBF\xBD"));
}

TEST_F(TarnFunctions, EvaluatesAScriptOverTheConfiguration) {
  const std::string script = R"js(
    function main(config) {
      config.proxies.push({ name: "extra" });
      config["mixed-port"] = 7890;
      return config;
    })js";
  const std::string out = runUntilComplete(evaluateScript(script, R"({"proxies":[{"name":"a"}]})"));
  EXPECT_EQ(out, R"({"proxies":[{"name":"a"},{"name":"extra"}],"mixed-port":7890})");
  EXPECT_EQ(runUntilComplete(evaluateScript("function main(c) {}", "{}")), "null");
}

TEST_F(TarnFunctions, AFailingScriptFailsWithItsReason) {
  struct Case {
    const char* name;
    std::string script;
    std::string config;
    std::string reason;
  };
  const Case cases[] = {
      {"syntax error", "function main(c) { return c", "{}", "SyntaxError"},
      {"thrown error", "function main(c) { throw new TypeError('bad proxy'); }", "{}", "TypeError: bad proxy"},
      {"thrown text", "function main(c) { throw 'plain text'; }", "{}", "plain text"},
      {"no main", "var x = 1;", "{}", "does not define a function main"},
      {"configuration is not JSON", "function main(c) { return c; }", "{oops", "SyntaxError"},
  };
  for (const auto& c : cases) {
    try {
      runUntilComplete(evaluateScript(c.script, c.config));
      ADD_FAILURE() << c.name << ": must fail";
    } catch (const TarnError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST_F(TarnFunctions, AScriptThatRunsTooLongIsStopped) {
  ::setenv("TARN_SCRIPT_TIME_LIMIT_MS", "300", 1);
  async::Stopwatch watch;
  try {
    runUntilComplete(evaluateScript("function main(c) { for (;;) { try { while (true) {} } catch (e) {} } }", "{}"));
    FAIL() << "a looping script must be stopped";
  } catch (const TarnError& e) {
    EXPECT_NE(std::string(e.what()).find("time limit of 300 ms"), std::string::npos) << e.what();
  }
  EXPECT_GE(watch.elapsed(), 300ms);
  ::unsetenv("TARN_SCRIPT_TIME_LIMIT_MS");

  // The library is still fine afterwards.
  EXPECT_EQ(runUntilComplete(evaluateScript("function main(c) { return 1; }", "{}")), "1");
}

TEST_F(TarnFunctions, WithoutADisplayHotkeysFailWithTheReason) {
  testing::ScopedEnv noDisplay("DISPLAY", std::nullopt);
  testing::ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
  testing::ScopedEnv noSession("XDG_SESSION_TYPE", std::nullopt);
  try {
    runUntilComplete(setHotKeys({{.id = 0, .keyCode = 0x00070019, .modifiers = {HotKeyModifier::control}}}));
    ADD_FAILURE() << "registering must fail without a display";
  } catch (const TarnError& e) {
    EXPECT_NE(std::string(e.what()).find("DISPLAY is not set"), std::string::npos) << e.what();
  }

  std::string error;
  bool done = false;
  auto subscription = hotKeyEvents({[](std::uint32_t) { ADD_FAILURE() << "no presses without a display"; },
                                    [&](std::exception_ptr e) {
                                      try {
                                        std::rethrow_exception(e);
                                      } catch (const TarnError& t) {
                                        error = t.what();
                                      }
                                    },
                                    [&] { done = true; }});
  EXPECT_TRUE(processEventsUntil([&] { return done; }, 10s));
  EXPECT_NE(error.find("DISPLAY is not set"), std::string::npos) << error;
}

// XWayland would take the grabs, but they would only hear keys while one of its windows has
// the focus: in a Wayland session every binding is reported instead, by either sign of one.
TEST_F(TarnFunctions, InAWaylandSessionEveryHotkeyIsReportedAsAFailure) {
  const std::vector<HotKeySpec> specs{
      {.id = 4, .keyCode = 0x00070019, .modifiers = {HotKeyModifier::control, HotKeyModifier::alt}},
      {.id = 9, .keyCode = 0x00070016, .modifiers = {HotKeyModifier::meta}},
  };
  struct Case {
    const char* name;
    std::optional<std::string> waylandDisplay;
    std::optional<std::string> sessionType;
  };
  for (const Case& c : {Case{"WAYLAND_DISPLAY", "wayland-0", std::nullopt}, Case{"XDG_SESSION_TYPE", std::nullopt, "wayland"}}) {
    testing::ScopedEnv display("DISPLAY", ":0");
    testing::ScopedEnv wayland("WAYLAND_DISPLAY", c.waylandDisplay);
    testing::ScopedEnv session("XDG_SESSION_TYPE", c.sessionType);
    const auto failures = runUntilComplete(setHotKeys(specs));
    ASSERT_EQ(failures.size(), 2u) << c.name;
    EXPECT_EQ(failures[0].id, 4u) << c.name;
    EXPECT_EQ(failures[1].id, 9u) << c.name;
    for (const auto& failure : failures) EXPECT_NE(failure.message.find("Wayland"), std::string::npos) << failure.message;
    EXPECT_TRUE(runUntilComplete(setHotKeys({})).empty()) << c.name;
  }
}

#ifdef TARN_TEST_HAS_XCB
TEST_F(TarnFunctions, HotkeysTakenByAnotherClientAreReportedPerSpec) {
  testing::VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  testing::ScopedEnv useDisplay("DISPLAY", display.name());
  testing::ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
  testing::ScopedEnv noSession("XDG_SESSION_TYPE", std::nullopt);

  // Another client holds control+alt+V.
  testing::OtherX11Client other(display.name());
  ASSERT_TRUE(other.connected());
  ASSERT_TRUE(other.grabWithControlAlt('v'));

  const auto failures = runUntilComplete(setHotKeys({
      {.id = 1, .keyCode = 0x00070019, .modifiers = {HotKeyModifier::control, HotKeyModifier::alt}},  // V: taken
      {.id = 2, .keyCode = 0x00070016, .modifiers = {HotKeyModifier::control, HotKeyModifier::alt}},  // S: free
      {.id = 3, .keyCode = 0x00070010, .modifiers = {HotKeyModifier::fn}},                              // no fn on X11
      {.id = 4, .keyCode = 0x000c00e9, .modifiers = {HotKeyModifier::shift}},                           // not a keyboard key
  }));
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_EQ(failures[0].id, 1u);
  EXPECT_NE(failures[0].message.find("already taken"), std::string::npos) << failures[0].message;
  EXPECT_EQ(failures[1].id, 3u);
  EXPECT_EQ(failures[2].id, 4u);

  // Registering the empty set releases what was registered: the other client can take S now.
  EXPECT_TRUE(runUntilComplete(setHotKeys({})).empty());
  EXPECT_TRUE(other.grabWithControlAlt('s'));
}

// The voluntary context switches of the library's thread of that name, while one lives.
std::optional<long> threadSwitches(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string shown;
    if (!std::getline(comm, shown) || shown != name) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return std::nullopt;
}

// The reader of presses sleeps until the server writes or a registration has read replies: with
// keys grabbed and nothing pressed it never wakes.
TEST_F(TarnFunctions, WithHotkeysGrabbedAndNothingPressedTheReaderNeverWakes) {
  testing::VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  testing::ScopedEnv useDisplay("DISPLAY", display.name());
  testing::ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
  testing::ScopedEnv noSession("XDG_SESSION_TYPE", std::nullopt);
  ASSERT_TRUE(runUntilComplete(setHotKeys({
                  {.id = 2, .keyCode = 0x00070016, .modifiers = {HotKeyModifier::control, HotKeyModifier::alt}},
              })).empty());
  // The registration's last poke is taken first.
  std::this_thread::sleep_for(300ms);
  const std::optional<long> before = threadSwitches("tarn hot keys");
  ASSERT_TRUE(before.has_value()) << "no reader thread";
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(threadSwitches("tarn hot keys"), before);
  EXPECT_TRUE(runUntilComplete(setHotKeys({})).empty());
}
#endif

}  // namespace
}  // namespace korvel::tarn
