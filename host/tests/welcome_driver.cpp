// The panel build at a user's first starts, with real clicks on its window. One phase a run:
//   KORVEL_WELCOME_PHASE=first: waits for the welcome dialog, clicks "同意并开始" and waits for
//     the start to go on past it;
//   KORVEL_WELCOME_PHASE=again: waits for the start to pass the gate and tells whether a
//     welcome dialog showed meanwhile.
// The result file (KORVEL_WELCOME_RESULT) holds {"ok": true, …} or {"ok": false, "failure": text}.
// KORVEL_WELCOME_PANEL is the panel's base (a port of the test's where nothing answers): the start
// past the gate asks no mirror and no IP-information service on the stand-in build's fixed port,
// which another test's stand-in may hold at the time.

#include <QApplication>
#include <QTest>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "host/runner.h"
#include "host/tests/driver_steps.h"
#include "host/tests/stand_in_settings_at.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/pages/xb_welcome_dialog.h"
#include "brisel_ui/colour/color_scheme.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::startup {

XboardBuildSettings buildSettings() { return standInSettingsAt("KORVEL_WELCOME_PANEL"); }

}  // namespace korvel::startup

namespace {

using Json = nlohmann::json;
using namespace korvel;
using namespace std::chrono_literals;
using vornix::driver::kPatience;

xboard::XbWelcomeDialogBody* shownWelcome() {
  const auto shown = vornix::driver::shown<xboard::XbWelcomeDialogBody>();
  return shown.empty() ? nullptr : shown.front();
}

Json runFirst() {
  xboard::XbWelcomeDialogBody* body = nullptr;
  if (!korvel::testing::processEventsUntil([&] { return (body = shownWelcome()) != nullptr; }, kPatience))
    throw std::runtime_error("no welcome dialog showed");
  QWidget* accept = body->acceptButton();
  // The dialog comes in first; a click lands once it stands.
  vornix::driver::pause(800ms);
  vornix::driver::click(accept);
  if (!korvel::testing::processEventsUntil([] { return providers::globalState().bootstrapped(); }, kPatience))
    throw std::runtime_error("the start did not go on after the click");
  return {{"accepted", providers::globalState().container().read(providers::appSettingProvider).acceptedDisclaimerVersion}};
}

Json runAgain() {
  bool welcomed = false;
  if (!korvel::testing::processEventsUntil(
          [&] {
            welcomed = welcomed || shownWelcome() != nullptr;
            return providers::globalState().bootstrapped();
          },
          kPatience))
    throw std::runtime_error(welcomed ? "the welcome dialog showed again" : "the start did not pass the gate");
  return {{"welcomed", welcomed}};
}

void drive() {
  Json result;
  try {
    result = qEnvironmentVariable("KORVEL_WELCOME_PHASE") == QLatin1String("first") ? runFirst() : runAgain();
    result["ok"] = true;
  } catch (const std::exception& error) {
    result = {{"ok", false}, {"failure", error.what()}};
  }
  vornix::driver::writeResult("KORVEL_WELCOME_RESULT", result);
  vornix::driver::quit();
}

}  // namespace

int main(int argc, char** argv) {
  return vornix::run(argc, argv, [] { drive(); });
}
