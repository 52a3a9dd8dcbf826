#pragma once

// The account sheets over a shown panel window, wired to the stand-in panel on loopback as the
// panel module wires them: the library, the facade over it, the sign-in state bound to it and a
// finished bootstrap. The sheets' own time limits run on a clock of the test's.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>

#include "brisel_ui/text/text_field.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/shell/sheets/code_sheets.h"
#include "korvel_app/xboard/shell/sheets/login_sheet.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/find_widget.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard::sheettest {

using namespace std::chrono_literals;

inline constexpr const char* kLoginRoute = "POST /api/v1/passport/auth/login";
inline constexpr const char* kRegisterRoute = "POST /api/v1/passport/auth/register";
inline constexpr const char* kCodeRoute = "POST /api/v1/passport/comm/sendEmailVerify";
inline constexpr const char* kResetRoute = "POST /api/v1/passport/auth/forget";

using korvel::testing::findIn;

class SheetsStandIn : public panelkit::testing::StandInPanelTest {
 protected:
  void SetUp() override { start({}); }

  void start(outside::panel::PanelOptions options, QSize size = {1280, 1000},
             std::shared_ptr<panelkit::TokenStorage> storage = nullptr) {
    startPanel(std::move(options), std::move(storage));
    container = std::make_unique<container::ProviderContainer>();
    container->read(xboardSdkProvider.notifier())
        ->set(std::shared_ptr<panelkit::XBoardSDK>(sdk.get(), [](panelkit::XBoardSDK*) {}));
    session()->bindSdkSessions(*sdk);
    container->read(bootstrapReadyProvider.notifier())->set(true);
    window = std::make_unique<xbtest::PanelWindow>(size);
    QApplication::setActiveWindow(&window->window);
  }
  void TearDown() override {
    window.reset();
    frames.advance(2s);
    // Answers still on their way arrive while the library and its clock are alive.
    QTest::qWait(300);
    container.reset();
    QTest::qWait(50);
    StandInPanelTest::TearDown();
  }

  const std::shared_ptr<AuthStateNotifier>& session() {
    return container->read(authStateProvider.notifier())->session();
  }
  XbAuthSheetEnv env() { return {.container = container.get(), .clock = &sheetClock}; }

  // Opens a sheet by `show` and lets it come in; its widget of type T.
  template <class T>
  T* open(XbShowAuthSheet show) {
    async::detach(show(window->page, env()));
    settle();
    return current<T>();
  }
  // The sheet of type T that is the current one, or null.
  template <class T>
  T* current() {
    const std::optional<XbOpenSheet> sheet = xbOpenSheetIn(&window->window);
    T* found = sheet ? findIn<T>(sheet->frame) : nullptr;
    return found && xbSheetIsCurrent(found) ? found : nullptr;
  }
  bool anySheetOpen() { return xbOpenSheetIn(&window->window).has_value(); }
  // Motion ends and queued work runs.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      frames.advance(600ms);
      QCoreApplication::processEvents();
    }
  }

  void type(brisel::TextField* field, const QString& text) {
    field->editor()->setFocus();
    QTest::keyClicks(field->editor(), text);
  }
  void click(QWidget* target) {
    ASSERT_TRUE(target);
    xbtest::clickAt(window->window, target->mapTo(&window->window, target->rect().center()));
  }
  bool waitFor(const std::function<bool()>& done) {
    return korvel::testing::processEventsUntil(
        [&] {
          frames.advance(16ms);
          return done();
        },
        korvel::testing::kSafetyTimeout);
  }
  std::string bodyOf(const char* route) const {
    for (auto it = server->requests().rbegin(); it != server->requests().rend(); ++it)
      if (it->route() == QLatin1String(route)) return it->body.toStdString();
    return "(none)";
  }
  AuthState authState() { return container->read(authStateProvider); }

  xbtest::ManualFrames frames;
  korvel::testing::ManualClock sheetClock;
  std::unique_ptr<container::ProviderContainer> container;
  std::unique_ptr<xbtest::PanelWindow> window;
};

}  // namespace korvel::xboard::sheettest
