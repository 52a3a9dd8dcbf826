#include "host/panel_start.h"

#include <QLocale>
#include <QUrl>
#include <memory>
#include <string>
#include <utility>

#include "host/held_secure_store.h"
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
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/base/log.h"
#include "platform/http/loopback.h"
#include "platform/prefs/prefs_store.h"
#include "platform/securestore/keychain_secure_store.h"

namespace vornix {

namespace {

using namespace korvel;

// The token's keyring, held like the profiles' keys: its first call would open the keyring on
// the event loop while the first frame is due.
HeldSecureStore& panelKeyring() {
  static securestore::KeychainSecureStore keyring(xboard::xboardKeyringService(), xboard::kTokenStoreCallLimit);
  static HeldSecureStore held(keyring);
  return held;
}

// A build whose panel is a loopback address over plain http (the stand-in panel's) reaches it
// so; every other build speaks https only.
bool panelOnLoopbackHttp(const startup::XboardConfig& config) {
  const QUrl base(QString::fromStdString(config.apiBaseUrl).trimmed());
  return base.scheme() == QLatin1String("http") && http::isLoopbackHost(base.host());
}

QCoro::Task<void> updateGeoData(std::string kind) {
  auto updating = core::coreController().updateGeoData(kind);
  co_await std::move(updating);
}

// Lives as long as the process, as the callbacks the first pass installs do.
struct PanelStart {
  std::unique_ptr<xboard::XboardModule> module;
  async::Completer<void> firstPassDone;
};

PanelStart& panelStart() {
  static auto* start = new PanelStart();
  return *start;
}

QCoro::Task<void> runFirstPass(container::ProviderContainer& container, startup::XboardConfig config) {
  PanelStart& start = panelStart();
  try {
    prefs::PrefsStore* store = common::preferences().store();
    if (!store) throw std::runtime_error("the preferences cannot be opened");
    start.module = std::make_unique<xboard::XboardModule>(container, *store, async::Clock::system(),
                                                          xboard::XboardModule::RemotePass{});
    const std::shared_ptr<securestore::SecureStore> keyring(std::shared_ptr<void>(), &panelKeyring());
    xboard::XboardStartup startup;
    // The process's one library, not owned.
    startup.sdk = std::shared_ptr<panelkit::XBoardSDK>(std::shared_ptr<void>(), &panelkit::XBoardSDK::instance());
    startup.tokenStorage = xboard::createXboardTokenStorage(
        config, common::preferences(),
        [] {
          platformLog(LogSeverity::warning,
                      "[XboardModule] secure_storage unavailable → the token is kept in the user-only secret file");
        },
        [](std::string_view label, std::exception_ptr error) { xboard::XboardModule::reportFailure(label, error); },
        keyring);
    startup.assetsDir = providers::defaultAssetsDir();
    startup.platformLocale = QLocale::system().name().toStdString();
    startup.allowLoopbackHttp = panelOnLoopbackHttp(config);
    // Kept off for now: every start would replace the language the user picked with the panel's,
    // in a client whose pages all speak the user's language.
    startup.forcePanelLocale = false;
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
  start.firstPassDone.complete();
}

QCoro::Task<void> runSecondPass() {
  PanelStart& start = panelStart();
  const async::Completer<void> firstPass = start.firstPassDone;
  co_await firstPass;
  if (!start.module) co_return;
  try {
    auto fetching = start.module->bootstrapAsync();
    co_await std::move(fetching);
  } catch (...) {
    xboard::XboardModule::reportFailure("bootstrapAsync swallowed", std::current_exception());
  }
  startup::traceStartup("panel: second pass done");
}

}  // namespace

void wirePanelStartup(startup::StartupHooks& hooks) {
  hooks.panelSyncPhase = [](container::ProviderContainer& container,
                            const startup::XboardConfig& config) -> QCoro::Task<void> {
    panelKeyring().hold();
    // Not awaited: the library's start reads the stored token, which waits for the first frame.
    async::detach(runFirstPass(container, config));
    co_return;
  };
  hooks.panelAsyncPhase = [](container::ProviderContainer&) { async::detach(runSecondPass()); };
}

void releasePanelKeyring() { panelKeyring().release(); }

}  // namespace vornix
