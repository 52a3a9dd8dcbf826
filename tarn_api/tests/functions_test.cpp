#include "tarn_api/functions.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <cstdlib>

#include "platform/async/clock.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/errors.h"
#include "tarn_api/tests/tarn_test_support.h"

#ifdef TARN_TEST_HAS_XCB
#include <xcb/xcb.h>
#endif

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
  const QByteArray display = qgetenv("DISPLAY");
  ::unsetenv("DISPLAY");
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
  if (!display.isEmpty()) ::setenv("DISPLAY", display.constData(), 1);
}

#ifdef TARN_TEST_HAS_XCB
// A private X server for the test, on a display number it picks itself.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return;
    _process.setProgram(xvfb);
    _process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("640x480x24")});
    _process.start();
    QByteArray number;
    processEventsUntil(
        [&] {
          number += _process.readAllStandardOutput();
          return number.contains('\n') || _process.state() == QProcess::NotRunning;
        },
        10s);
    if (number.contains('\n')) _name = ":" + number.trimmed().toStdString();
  }
  ~VirtualDisplay() {
    _process.terminate();
    _process.waitForFinished(5000);
  }
  const std::string& name() const { return _name; }

 private:
  QProcess _process;
  std::string _name;
};

TEST_F(TarnFunctions, HotkeysTakenByAnotherClientAreReportedPerSpec) {
  VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  const QByteArray previous = qgetenv("DISPLAY");
  ::setenv("DISPLAY", display.name().c_str(), 1);

  // Another client holds control+alt+V.
  int screenNumber = 0;
  xcb_connection_t* other = xcb_connect(display.name().c_str(), &screenNumber);
  ASSERT_FALSE(xcb_connection_has_error(other));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
  const xcb_setup_t* setup = xcb_get_setup(other);
  auto mapping = xcb_get_keyboard_mapping_reply(
      other, xcb_get_keyboard_mapping(other, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), nullptr);
  ASSERT_NE(mapping, nullptr);
  xcb_keycode_t keycodeOfV = 0;
  const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
  for (int i = 0; i <= setup->max_keycode - setup->min_keycode && !keycodeOfV; ++i) {
    for (int j = 0; j < mapping->keysyms_per_keycode; ++j) {
      if (keysyms[i * mapping->keysyms_per_keycode + j] == 'v') keycodeOfV = xcb_keycode_t(setup->min_keycode + i);
    }
  }
  std::free(mapping);
  ASSERT_NE(keycodeOfV, 0);
  ASSERT_EQ(xcb_request_check(other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                                          keycodeOfV, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
            nullptr);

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
  xcb_keycode_t keycodeOfS = 0;
  {
    auto reply = xcb_get_keyboard_mapping_reply(
        other, xcb_get_keyboard_mapping(other, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
        nullptr);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    for (int i = 0; i <= setup->max_keycode - setup->min_keycode && !keycodeOfS; ++i) {
      if (syms[i * reply->keysyms_per_keycode] == 's') keycodeOfS = xcb_keycode_t(setup->min_keycode + i);
    }
    std::free(reply);
  }
  EXPECT_EQ(xcb_request_check(other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                                          keycodeOfS, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
            nullptr);
  xcb_disconnect(other);
  if (previous.isEmpty()) {
    ::unsetenv("DISPLAY");
  } else {
    ::setenv("DISPLAY", previous.constData(), 1);
  }
}
#endif

}  // namespace
}  // namespace korvel::tarn
