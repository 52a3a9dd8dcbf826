#include "host/panel_start.h"

#include <QLocale>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host/support_chat.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/service.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/startup/startup.h"
#include "korvel_app/startup/startup_trace.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/sdk/secure_storage_token_storage.h"
#include "korvel_app/xboard/services/xb_geo_update_service.h"
#include "korvel_app/xboard/xboard_module.h"
#include "panelkit/src/xboard_sdk.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/base/log.h"
#include "platform/prefs/prefs_store.h"

namespace vornix {

namespace {

using namespace korvel;

// A build whose panel is a loopback address over plain http (the stand-in panel's) reaches it
// so; every other build speaks https only.
QCoro::Task<void> updateGeoData(std::string kind) {
  auto updating = core::coreController().updateGeoData(kind);
  co_await std::move(updating);
}

// Lives as long as the process, as the callbacks the first pass installs do.
struct PanelStart {
  std::unique_ptr<xboard::XboardModule> module;
  // Set by the start-up's panel phase; the passes run once the window's first frame is out.
  std::optional<startup::XboardConfig> config;
  bool frameDrawn = false;
  bool termsAccepted = false;
  bool passesStarted = false;
};

PanelStart& panelStart() {
  static auto* start = new PanelStart();
  return *start;
}

QCoro::Task<void> runFirstPass(startup::XboardConfig config) {
  PanelStart& start = panelStart();
  startup::traceStartup("panel: first pass");
  try {
    if (!start.module) throw std::runtime_error("the preferences cannot be opened");
    xboard::XboardStartup startup;
    // The process's one library, not owned.
    startup.sdk = std::shared_ptr<panelkit::XBoardSDK>(std::shared_ptr<void>(), &panelkit::XBoardSDK::instance());
    // Not a preferences entry enciphered with the bootstrap key: that key ships inside every
    // copy of the program and would hide nothing. Without a key, login still persists.
    startup.tokenStorage = xboard::createXboardTokenStorage(
        config, common::preferences(),
        [] {
          platformLog(LogSeverity::warning,
                      "[XboardModule] secure_storage unavailable → the token is kept in the user-only secret file");
        },
        [](std::string_view label, std::exception_ptr error) { xboard::XboardModule::reportFailure(label, error); });
    startup.assetsDir = providers::defaultAssetsDir();
    startup.platformLocale = QLocale::system().name().toStdString();
    startup.allowLoopbackHttp = config.apiOnLoopbackHttp();
    // Forced already, before the root view (below).
    startup.forcePanelLocale = false;
    startup.checkUpdates = true;
    startup.geoUpdate = std::make_shared<xboard::XbGeoUpdateService>(xboard::XbGeoUpdateSettings{
        .openPreferences = [] { return common::preferences().store(); },
        .updateGeoData = &updateGeoData,
        .events = &core::coreEventManager()});
    auto bootstrapping = start.module->bootstrap(std::move(config), std::move(startup));
    co_await std::move(bootstrapping);
  } catch (...) {
    xboard::XboardModule::reportFailure("bootstrap swallowed", std::current_exception());
  }
  startup::traceStartup("panel: first pass done");
}

QCoro::Task<void> runSecondPass() {
  PanelStart& start = panelStart();
  if (!start.module) co_return;
  try {
    auto fetching = start.module->bootstrapAsync();
    co_await std::move(fetching);
  } catch (...) {
    xboard::XboardModule::reportFailure("bootstrapAsync swallowed", std::current_exception());
  }
  startup::traceStartup("panel: second pass done");
}

QCoro::Task<void> runPasses(startup::XboardConfig config) {
  auto first = runFirstPass(std::move(config));
  co_await std::move(first);
  auto second = runSecondPass();
  co_await std::move(second);
}

// Both passes, once the start-up's panel phase has run, the first frame is out and the terms
// are accepted.
void startPassesWhenDue() {
  PanelStart& start = panelStart();
  if (start.passesStarted || !start.frameDrawn || !start.termsAccepted || !start.config) return;
  start.passesStarted = true;
  async::detach(runPasses(*start.config));
}

}  // namespace

void wirePanelStartup(startup::StartupHooks& hooks) {
  // Nothing of the panel runs before the first frame but the forced language: its first pass
  // reads the preferences and the bootstrap asset, opens the keyring and the crypto library,
  // and starts the watches.
  hooks.panelSyncPhase = [](container::ProviderContainer& container,
                            const startup::XboardConfig& config) -> QCoro::Task<void> {
    PanelStart& start = panelStart();
    start.config = config;
    if (prefs::PrefsStore* store = common::preferences().store()) {
      start.module = std::make_unique<xboard::XboardModule>(container, *store, async::Clock::system(),
                                                            xboard::XboardModule::RemotePass{});
      // Before the root view, so that the first frame already speaks the panel's language.
      if (config.panelEnabled) start.module->forcePanelLocale();
    }
    if (config.panelEnabled) installSupportChat(config);
    co_return;
  };
  hooks.panelAsyncPhase = [](container::ProviderContainer&) { startPassesWhenDue(); };
}

void panelFrameDrawn() {
  panelStart().frameDrawn = true;
  startPassesWhenDue();
}

void panelTermsAccepted() {
  panelStart().termsAccepted = true;
  startPassesWhenDue();
}

}  // namespace vornix
