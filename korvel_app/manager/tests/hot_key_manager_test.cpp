// The hot-key manager over the application's container: what it registers and when, what it
// shows of the failures, what a press runs, and the window's two shortcuts; then the whole
// road under a real X server, with presses from xdotool.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <deque>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_key.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/manager/hot_key_manager.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"
#include "platform/async/completer.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/errors.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::manager {
namespace {

using models::HotAction;
using models::HotKeyAction;
using models::KeyboardModifier;
using tarn::HotKeyFailure;
using tarn::HotKeyModifier;
using tarn::HotKeySpec;
using HotKeyFailureMap = Map<HotAction, std::string>;

constexpr std::int64_t kHotKeyM = 0x00070010;
constexpr std::int64_t kHotKeyP = 0x00070013;
constexpr std::int64_t kHotKeyS = 0x00070016;

// The native library as the manager sees it: the bindings of every registration, answers the
// test gives (at once, or held until released), and the press stream.
struct HotKeyLibraryDouble {
  std::vector<std::vector<HotKeySpec>> registered;
  std::vector<HotKeyFailure> nextFailures;
  std::exception_ptr nextError;
  bool holdAnswers = false;
  std::deque<async::Completer<std::vector<HotKeyFailure>>> held;
  std::optional<tarn::StreamHandlers<std::uint32_t>> stream;
  bool streamCancelled = false;
  std::exception_ptr streamUnavailable;

  HotKeyManager::Options options(QWidget* window = nullptr) {
    return {
        .window = window,
        .hotKeyEvents =
            [this](tarn::StreamHandlers<std::uint32_t> handlers) {
              if (streamUnavailable) std::rethrow_exception(streamUnavailable);
              stream = std::move(handlers);
              return Subscription([this] { streamCancelled = true; });
            },
        .registerHotKeys = [this](std::vector<HotKeySpec> specs) -> QCoro::Task<std::vector<HotKeyFailure>> {
          registered.push_back(specs);
          if (auto error = std::exchange(nextError, nullptr)) std::rethrow_exception(error);
          // A copy: QCoro moves from an lvalue given to co_return.
          std::vector<HotKeyFailure> answer = nextFailures;
          if (!holdAnswers) co_return answer;
          async::Completer<std::vector<HotKeyFailure>> later;
          held.push_back(later);
          co_return co_await later.future();
        },
    };
  }
  void release(std::vector<HotKeyFailure> failures) {
    auto answer = held.front();
    held.pop_front();
    answer.complete(std::move(failures));
  }
};

// Built before the container, which may ask for the host while it is made.
struct HotKeyTestHost {
  std::shared_ptr<providers::DesktopHost> host = std::make_shared<providers::DesktopHost>();
};

class HotKeyManagerTest : protected HotKeyTestHost, public providers::testing::ActionsTest {
 protected:
  HotKeyManagerTest()
      : providers::testing::ActionsTest({providers::desktopHostProvider.overrideWithBuild(
            [this](container::Ref) -> std::shared_ptr<const providers::DesktopHost> { return host; })}) {
    host->window = std::make_shared<providers::DesktopWindow>();
    host->window->hide = [this]() -> QCoro::Task<> {
      windowSteps.push_back("hide");
      co_return;
    };
    host->window->minimize = [this]() -> QCoro::Task<> {
      windowSteps.push_back("minimize");
      co_return;
    };
    host->trayShown = [] { return true; };
    host->closeCore = [this]() -> QCoro::Task<> {
      windowSteps.push_back("close core");
      co_return;
    };
    host->endProcess = [this](int) { windowSteps.push_back("end"); };
  }

  void setBindings(List<HotKeyAction> bindings) {
    container().read(providers::hotKeyActionsProvider.notifier())->setValue(std::move(bindings));
  }
  void setRecording(bool recording) { container().read(providers::hotKeyRecordingProvider.notifier())->setState(recording); }
  HotKeyFailureMap failures() { return container().read(providers::hotKeyFailuresProvider); }
  void settleRegistrations(std::size_t count) {
    settle([&] { return library.registered.size() == count; });
    korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(20));
  }
  bool logged(const std::string& text) const {
    const auto lines = logCapture.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
      return line.level == common::LogLevel::warning && line.text.find(text) != std::string::npos;
    });
  }

  std::vector<std::string> windowSteps;
  HotKeyLibraryDouble library;
  common::testing::LogCapture logCapture;
};

const List<HotKeyAction> kThreeHotKeyBindings{
    {.action = HotAction::start, .key = kHotKeyS, .modifiers = {KeyboardModifier::control, KeyboardModifier::alt}},
    {.action = HotAction::mode, .key = kHotKeyM, .modifiers = {}},  // no modifier: never registered
    {.action = HotAction::proxy, .key = kHotKeyP, .modifiers = {KeyboardModifier::meta}},
};

TEST_F(HotKeyManagerTest, RegistersEveryBindingWithAKeyAndAModifierAndShowsWhatFailed) {
  setBindings(kThreeHotKeyBindings);
  library.nextFailures = {{.id = 3, .message = "taken"}, {.id = 12, .message = "no such action"}};
  HotKeyManager manager(container(), library.options());
  settleRegistrations(1);
  EXPECT_EQ(library.registered[0],
            (std::vector<HotKeySpec>{
                {.id = 0, .keyCode = kHotKeyS, .modifiers = {HotKeyModifier::control, HotKeyModifier::alt}},
                {.id = 3, .keyCode = kHotKeyP, .modifiers = {HotKeyModifier::meta}}}));
  EXPECT_EQ(failures(), (HotKeyFailureMap{{HotAction::proxy, "taken"}}));
  EXPECT_TRUE(logged("hotkey proxy not registered: taken"));
  EXPECT_FALSE(logged("hotkey mode")) << "the binding without a modifier is not a failure";

  // An equal list asks nothing; a changed one registers again.
  setBindings(kThreeHotKeyBindings);
  library.nextFailures = {};
  setBindings({kThreeHotKeyBindings[0]});
  settleRegistrations(2);
  EXPECT_EQ(library.registered[1].size(), 1u);
  EXPECT_EQ(failures(), HotKeyFailureMap{});
}

TEST_F(HotKeyManagerTest, RecordingReleasesEveryHotKeyUntilItEnds) {
  setBindings(kThreeHotKeyBindings);
  library.nextFailures = {{.id = 0, .message = "taken"}};
  HotKeyManager manager(container(), library.options());
  settleRegistrations(1);
  ASSERT_EQ(failures(), (HotKeyFailureMap{{HotAction::start, "taken"}}));

  library.nextFailures = {{.id = 3, .message = "odd"}};
  setRecording(true);
  settleRegistrations(2);
  EXPECT_TRUE(library.registered[1].empty());
  EXPECT_EQ(failures(), (HotKeyFailureMap{{HotAction::start, "taken"}})) << "nothing is shown while recording";

  setRecording(false);
  settleRegistrations(3);
  EXPECT_EQ(library.registered[2], library.registered[0]);
  EXPECT_EQ(failures(), (HotKeyFailureMap{{HotAction::proxy, "odd"}}));
}

// Each registration waits for the one before it, so the library ends with the last list; the
// failures of overtaken ones are not shown.
TEST_F(HotKeyManagerTest, RegistrationsRunInOrderAndOnlyTheNewestShowsItsFailures) {
  setBindings(kThreeHotKeyBindings);
  library.holdAnswers = true;
  HotKeyManager manager(container(), library.options());
  settleRegistrations(1);
  setBindings({kThreeHotKeyBindings[0]});
  setBindings({kThreeHotKeyBindings[2]});
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_EQ(library.registered.size(), 1u) << "the next waits for the first to answer";

  library.release({{.id = 0, .message = "first"}});
  settleRegistrations(2);
  EXPECT_EQ(failures(), HotKeyFailureMap{}) << "overtaken";
  library.release({{.id = 0, .message = "second"}});
  settleRegistrations(3);
  EXPECT_EQ(library.registered[2], (std::vector<HotKeySpec>{{.id = 3, .keyCode = kHotKeyP, .modifiers = {HotKeyModifier::meta}}}));
  library.release({{.id = 3, .message = "last"}});
  settle([&] { return !failures().empty(); });
  EXPECT_EQ(failures(), (HotKeyFailureMap{{HotAction::proxy, "last"}}));
}

TEST_F(HotKeyManagerTest, AFailedRegistrationMarksEveryBindingAndTheNextStillRuns) {
  setBindings(kThreeHotKeyBindings);
  library.nextError = std::make_exception_ptr(tarn::TarnError("global hotkeys need an X11 display"));
  HotKeyManager manager(container(), library.options());
  settle([&] { return !failures().empty(); });
  EXPECT_EQ(failures(), (HotKeyFailureMap{{HotAction::start, "global hotkeys need an X11 display"},
                                  {HotAction::proxy, "global hotkeys need an X11 display"}}));
  EXPECT_TRUE(logged("update hotkeys failed: global hotkeys need an X11 display"));

  setBindings({kThreeHotKeyBindings[0]});
  settleRegistrations(2);
  EXPECT_EQ(failures(), HotKeyFailureMap{});
}

TEST_F(HotKeyManagerTest, APressRunsTheActionOfItsIndexAndOtherValuesNothing) {
  auto manager = std::make_unique<HotKeyManager>(container(), library.options());
  ASSERT_TRUE(library.stream.has_value());
  const models::PatchClashConfig before = container().read(providers::patchClashConfigProvider);
  for (std::uint32_t value : {12u, 0xffffffffu}) library.stream->onData(value);
  EXPECT_EQ(container().read(providers::patchClashConfigProvider), before);

  library.stream->onData(2);  // mode: the next of rule, global, direct
  EXPECT_EQ(container().read(providers::patchClashConfigProvider).mode, models::Mode::global);
  library.stream->onData(4);  // tun
  EXPECT_TRUE(container().read(providers::patchClashConfigProvider).tun.enable);

  library.stream->onError(std::make_exception_ptr(tarn::TarnError("the connection to the X11 display was lost")));
  EXPECT_TRUE(logged("hotkey events unavailable: the connection to the X11 display was lost"));
  manager.reset();
  EXPECT_TRUE(library.streamCancelled);
}

TEST_F(HotKeyManagerTest, WithoutTheNativeLibraryThereAreNoPressesButRegistrationIsTried) {
  library.streamUnavailable = std::make_exception_ptr(tarn::TarnStateError("the native library is not initialised"));
  setBindings(kThreeHotKeyBindings);
  HotKeyManager manager(container(), library.options());
  EXPECT_TRUE(logged("hotkey events unavailable: the native library is not initialised"));
  settleRegistrations(1);
}

// The close shortcut hides the window, even when closing would otherwise exit; Escape leaves
// the top route. Text fields do not keep either. Safe mode changes nothing of this, but
// registers no global hot key and hears no presses.
TEST_F(HotKeyManagerTest, TheWindowShortcutsWorkAlsoInSafeModeWithoutGlobalHotKeys) {
  safeMode = true;
  container().invalidate(providers::safeModeProvider);
  container().read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.minimizeOnExit = false;
    return settings;
  });
  setBindings(kThreeHotKeyBindings);

  QWidget window;
  window.resize(400, 300);
  auto* home = new QWidget;
  auto* navigator = new brisel::Navigator(home, &window);
  navigator->resize(window.size());
  auto* field = new QLineEdit(&window);
  brisel::rootNavigatorKey().attach(navigator);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  field->setFocus();
  navigator->push(new QWidget);
  settle([&] { return navigator->depth() == 2 && !navigator->isMoving(); });

  HotKeyManager manager(container(), library.options(&window));
  QTest::keyClick(field, Qt::Key_Escape);
  settle([&] { return navigator->depth() == 1; });

  QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
  settle([&] { return !windowSteps.empty(); });
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(windowSteps, std::vector<std::string>{"hide"});

  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_TRUE(library.registered.empty());
  EXPECT_FALSE(library.stream.has_value());
  brisel::rootNavigatorKey().attach(nullptr);
}

#ifdef TARN_TEST_HAS_XCB
// A chord pressed with xdotool runs its action; one that another client holds is shown as a
// failure of its binding.
TEST_F(HotKeyManagerTest, UnderARealXServerAPressedChordRunsItsActionAndATakenOneIsShown) {
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool is not installed";
  tarn::testing::VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  tarn::testing::ScopedEnv useDisplay("DISPLAY", display.name());
  tarn::testing::ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
  tarn::testing::ScopedEnv noSession("XDG_SESSION_TYPE", std::nullopt);
  tarn::testing::initTarnLib();

  tarn::testing::OtherX11Client other(display.name());
  ASSERT_TRUE(other.grabWithControlAlt('p'));

  setBindings({{.action = HotAction::mode, .key = kHotKeyM, .modifiers = {KeyboardModifier::control, KeyboardModifier::alt}},
               {.action = HotAction::proxy, .key = kHotKeyP, .modifiers = {KeyboardModifier::control, KeyboardModifier::alt}}});
  HotKeyManager manager(container(), {});
  settle([&] { return !failures().empty(); });
  ASSERT_EQ(failures().size(), 1u);
  ASSERT_TRUE(failures().contains(HotAction::proxy));
  EXPECT_NE(failures().at(HotAction::proxy).find("already taken"), std::string::npos) << failures().at(HotAction::proxy);

  ASSERT_EQ(container().read(providers::patchClashConfigProvider).mode, models::Mode::rule);
  QProcess press;
  press.start(xdotool, {QStringLiteral("key"), QStringLiteral("ctrl+alt+m")});
  ASSERT_TRUE(press.waitForFinished(10000));
  ASSERT_EQ(press.exitCode(), 0) << press.readAllStandardError().toStdString();
  settle([&] { return container().read(providers::patchClashConfigProvider).mode == models::Mode::global; });
}
#endif

}  // namespace
}  // namespace korvel::manager
