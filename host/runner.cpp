#include "host/runner.h"

#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QOperatingSystemVersion>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/app/platform_hints.h"
#include "brisel_ui/core/retranslation.h"
#include "host/app_delegate.h"
#include "host/dynamic_color_plugin.h"
#include "host/held_secure_store.h"
#include "host/incoming_links.h"
#include "host/launch_at_startup.h"
#include "host/main_window.h"
#include "host/panel_start.h"
#include "host/question_box.h"
#include "host/state_file.h"
#include "host/tray/tray_plugin.h"
#include "host/window/window_plugin.h"
#include "host/wifi_ssid/wifi_ssid_plugin.h"
#include "korvel_app/screens/home/home_page.h"
#include "korvel_app/common/auto_launch.h"
#include "korvel_app/common/leftovers.h"
#include "korvel_app/common/link_manager.h"
#include "korvel_app/common/path.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/system_fonts.h"
#include "korvel_app/core/desktop/startup_diagnostic.h"
#include "korvel_app/core/service.h"
#include "korvel_app/database/database.h"
#include "korvel_app/l10n/app_ui_localizations.h"
#include "korvel_app/l10n/intl/messages_all.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/common.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/actions/tray.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/serial_tasks.h"
#include "korvel_app/providers/migration.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/interface_seams.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/popup_value_text.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_segments.h"
#include "korvel_app/screens/dashboard/profile_detail_sheet.h"
#include "korvel_app/screens/profiles/preview_profile_view.h"
#include "korvel_app/screens/settings/general/port_form.h"
#include "korvel_app/screens/settings/disclaimer/disclaimer_view.h"
#include "korvel_app/screens/settings/user_agents/user_agents_view.h"
#include "korvel_app/screens/settings/on_demand/on_demand_view.h"
#include "korvel_app/manager/window_manager.h"
#include "korvel_app/shell/application.h"
#include "korvel_app/startup/crash_reporting.h"
#include "korvel_app/startup/init_error_screen.h"
#include "korvel_app/startup/single_instance_lock.h"
#include "korvel_app/startup/startup_trace.h"
#include "korvel_app/startup/startup.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/pages/invite_commission_page.h"
#include "korvel_app/xboard/pages/order_list_page.h"
#include "korvel_app/xboard/pages/order_payment_page.h"
#include "korvel_app/xboard/pages/reset_traffic_page.h"
#include "korvel_app/xboard/pages/plan_detail_page.h"
#include "korvel_app/xboard/pages/share_page.h"
#include "korvel_app/xboard/pages/tutorial_pages.h"
#include "korvel_app/xboard/pages/xb_welcome_dialog.h"
#include "korvel_app/xboard/services/profile_file_write.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/shell/sheets/xb_auth_sheet_frame.h"
#include "korvel_app/xboard/shell/tabs/home/home_tab.h"
#include "korvel_app/xboard/shell/tabs/mine/mine_tab.h"
#include "korvel_app/xboard/shell/tabs/shop/shop_tab.h"
#include "korvel_app/xboard/shell/tabs/nodes/nodes_tab.h"
#include "korvel_app/xboard/shell/tabs/nodes/xb_reset_traffic.h"
#include "korvel_app/xboard/shell/xb_shell_intent.h"
#include "korvel_app/xboard/shell/xboard_app_shell.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/async/race.h"
#include "platform/container/container.h"
#include "platform/base/describe_error.h"
#include "platform/base/memory_release.h"
#include "platform/base/session_bus.h"
#include "platform/records/enums.h"
#include "tarn_api/tarn_lib.h"
#include "tray/tray.h"
#include "window/desktop_window.h"
#include "window/window_visibility_controller.h"

namespace vornix {

namespace {

using namespace korvel;

constexpr const char* kVersion = "0.1.0";

// The longest the bootstrap waits for the window's first frame.
constexpr std::chrono::milliseconds kFirstFrameWait{1000};
// The longest the exit waits for the database to close.
constexpr std::chrono::milliseconds kDatabaseCloseWait{2000};

// Logs failed core starts. Crash reporting puts its own recorder in front of this one when it
// starts on a platform whose starts it reports, with a daily budget.
void installCoreStartupReporter() {
  core::setCoreStartupReporter([](const core::CoreStartupDiagnostic& diagnostic) {
    std::string text = "core start failed at " + std::string(records::enumName(diagnostic.stage)) + " (" +
                       std::string(records::enumName(diagnostic.reason)) + ") after " +
                       std::to_string(diagnostic.elapsedMs) + " ms";
    if (diagnostic.osError) text += ", os error " + std::to_string(*diagnostic.osError);
    if (diagnostic.exitCode) text += ", exit code " + std::to_string(*diagnostic.exitCode);
    common::commonPrint().log(text, common::LogLevel::warning);
  });
}

// The window's visibility requests, one at a time, through the window channel.
korvel::window::WindowVisibilityController& windowVisibility() {
  static korvel::window::WindowVisibilityController visibility(korvel::window::desktopWindow());
  return visibility;
}

// A failed call on the window channel is logged; the window stays as it is.
QCoro::Task<void> logWindowFailure(QCoro::Task<void> call, const char* what) {
  try {
    co_await std::move(call);
  } catch (...) {
    common::commonPrint().log(std::string(what) + " failed: " + describeError(std::current_exception()),
                              common::LogLevel::warning);
  }
}

// The application's one window, as the actions reach it: through the window channel.
std::shared_ptr<providers::DesktopWindow> desktopWindow() {
  auto desktop = std::make_shared<providers::DesktopWindow>();
  desktop->show = [] { return windowVisibility().show(); };
  desktop->hide = [] { return windowVisibility().hide(); };
  desktop->toggle = [] { return windowVisibility().toggle(); };
  desktop->minimize = [] { return korvel::window::desktopWindow().invokeVoid("minimize"); };
  desktop->invokeVoid = [](std::string method) { return korvel::window::desktopWindow().invokeVoid(std::move(method)); };
  // The size only, as the window manager keeps it; a failure is the caller's to log.
  desktop->captureGeometry = [](models::WindowProps current) {
    return manager::captureWindowProps(korvel::window::desktopWindow(), current);
  };
  return desktop;
}

// What the application does with the window's events; set by the runner as the start goes on.
struct WindowEventHandlers final : korvel::window::WindowListener {
  std::function<void()> close;
  std::function<void()> shouldTerminate;
  std::function<void()> activate;
  void onWindowClose() override {
    if (close) close();
  }
  void onWindowShouldTerminate() override {
    if (shouldTerminate) shouldTerminate();
  }
  void onWindowActivate() override {
    if (activate) activate();
  }
};

QCoro::Task<void> closeDatabase(std::shared_ptr<bool> closed) {
  try {
    auto closing = database::database().close();
    co_await std::move(closing);
  } catch (...) {
    common::commonPrint().log("closing the database failed: " + describeError(std::current_exception()),
                              common::LogLevel::warning);
  }
  *closed = true;
}

// The database is closed before the process ends: its write-ahead log goes into the file, and
// the next start opens the file without reading the log back. Waits at most kDatabaseCloseWait.
void closeDatabaseBeforeExit() {
  auto closed = std::make_shared<bool>(false);
  async::detach(closeDatabase(closed));
  QDeadlineTimer deadline(kDatabaseCloseWait);
  while (!*closed && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
}

// The process's tray facade over the tray channel.
const std::shared_ptr<providers::AppTray>& appTray() {
  static const auto tray = std::make_shared<providers::AppTray>(korvel::tray::Tray::instance());
  return tray;
}

std::shared_ptr<const providers::DesktopHost> desktopHost() {
  auto host = std::make_shared<providers::DesktopHost>(*providers::processDesktopHost());
  const auto endProcess = host->endProcess;
  host->endProcess = [endProcess](int code) {
    closeDatabaseBeforeExit();
    startup::singleInstanceLock().stopListening();
    endProcess(code);
  };
  host->window = desktopWindow();
  host->systemProxyQueue = providers::systemProxyQueue();
  host->setClipboardText = [](std::string text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); };
  host->openUrl = [](std::string url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
  host->platformDark = [] { return brisel::platformBrightness() == brisel::Brightness::dark; };
  host->trayShown = [] { return korvel::tray::Tray::instance().shown(); };
  host->shutdownTray = []() -> QCoro::Task<> {
    appTray()->dispose();
    co_return;
  };
  return host;
}

std::optional<QString> resolved(const Result<QString>& path) {
  if (!path) return std::nullopt;
  return *path;
}

// The profiles' keys as the application reads and writes them. Held from the root view's
// showing to the window's first frame: the first call opens the keyring on the event loop.
HeldSecureStore& profileSecrets() {
  static HeldSecureStore store(providers::appSecureStore());
  return store;
}

// From now on a later start on the same data directory brings the window forward. Set up
// once the window shows (its first frame or the start-up failure), as the hand-over socket
// would otherwise hold back the first frame; a later start in between retries its hand-over.
void listenForLaterStarts(AppDelegate& delegate) {
  startup::singleInstanceLock().listenForHandOver(
      [&delegate] { delegate.applicationShouldHandleReopen(); },
      [](const QString& link) { common::linkManager().deliver(link.toStdString()); });
}

shell::BootstrapHooks bootstrapHooks(container::ProviderContainer& container, QPointer<MainWindow> window,
                                     AppDelegate& delegate) {
  shell::BootstrapHooks hooks;
  hooks.updateTray = [&container]() -> QCoro::Task<void> {
    auto updating = container.read(providers::systemActionProvider.notifier())->updateTray();
    co_await std::move(updating);
  };
  hooks.autoCheckUpdate = [&container]() -> QCoro::Task<bool> {
    auto checking = container.read(providers::commonActionProvider.notifier())->autoCheckForUpdate();
    co_return co_await std::move(checking);
  };
  hooks.showWindow = [window, &delegate]() -> QCoro::Task<void> {
    if (!window) co_return;
    // The window's first frame is drawn before the core is started and connected, which
    // would otherwise hold it back. The start goes on as soon as the frame is out: the
    // channel's answer to the show may come much later, behind the work that the pages put
    // off until the first frame.
    async::Completer<void> drawn;
    window->afterFirstFrame([drawn]() mutable { drawn.complete(); });
    const async::Completer<void> shown = async::settled(logWindowFailure(windowVisibility().show(), "show"));
    auto first = async::firstSettled(shown, drawn);
    co_await std::move(first);
    if (!window) co_return;
    if (!drawn.isCompleted()) {
      // Not bound to the channel (its preparation failed): shown directly.
      if (!window->isVisible()) window->showForApplication();
      // A window that is never drawn (not exposed) holds the start no longer than kFirstFrameWait.
      QTimer::singleShot(kFirstFrameWait, [drawn]() mutable { drawn.complete(); });
      co_await drawn;
    }
    profileSecrets().release();
    panelFrameDrawn();
    listenForLaterStarts(delegate);
  };
  hooks.hideWindow = []() -> QCoro::Task<void> { co_await logWindowFailure(windowVisibility().hide(), "hide"); };
  hooks.preferencesAvailable = [] { return common::preferences().isAvailable(); };
  hooks.damagedPreferencesCopy = [] { return common::preferences().damagedCopy(); };
  hooks.confirmClearCorruptCache = [window]() -> QCoro::Task<bool> {
    const common::TextLookup texts = l10n::appTextLookup();
    auto asking = askYesNo(window.data(), QString::fromStdString(common::localizedText(texts, "tip", {}, "Tip")),
                      QString::fromStdString(
                          common::localizedText(texts, "cacheCorrupt", {}, "The cache is corrupted. Clear it?")));
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
  };
  // The panel build asks with its welcome dialog, the other build with the disclaimer's page.
  hooks.askAcceptance = [window, &container](bool panelEnabled) -> QCoro::Task<std::optional<bool>> {
    if (window) window->showForApplication();
    if (panelEnabled) {
      QWidget* root = brisel::rootNavigatorKey().currentWidget();
      brisel::Navigator* navigator = root ? brisel::Navigator::of(root) : nullptr;
      if (!navigator || !navigator->currentPage()) co_return std::nullopt;
      auto welcoming = xboard::XbWelcomeDialog::show(navigator->currentPage());
      co_return co_await std::move(welcoming);
    }
    auto consenting = screens::askDisclaimerConsent(container);
    co_return co_await std::move(consenting);
  };
  hooks.termsAccepted = [] { panelTermsAccepted(); };
  hooks.showMessage = [](QString title, QString text, bool dismissible) -> QCoro::Task<void> {
    auto showing = screens::dialogs().showMessage(
        std::move(text), screens::Dialogs::MessageOptions{.title = std::move(title), .dismissible = dismissible});
    co_await std::move(showing);
  };
  hooks.syncAutoLaunch = [](bool wanted) {
    async::detach(logWindowFailure(common::autoLaunch().updateStatus(wanted), "launch at login sync"));
  };
  hooks.dataDir = [] { return resolved(common::appPath().dataDirPath()); };
  hooks.updateDir = [] {
    const std::optional<QString> cache = resolved(common::appPath().cacheDirPath());
    return cache ? std::optional(*cache + QStringLiteral("/update")) : std::nullopt;
  };
  hooks.exit = [&container](bool save) -> QCoro::Task<void> {
    auto exiting = container.read(providers::systemActionProvider.notifier())->handleExit(save);
    co_await std::move(exiting);
  };
  hooks.environment = [](const char* name) -> std::optional<std::string> {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qEnvironmentVariable(name).toStdString();
  };
  return hooks;
}

// Opens the process's database on its worker; a failure shows again at the first query.
QCoro::Task<void> openDatabase() {
  try {
    auto opening = database::database().executor()->run<void>([](database::Connection&) {});
    co_await std::move(opening);
  } catch (...) {
  }
}

// What lives once the root view is shown.
struct Shown {
  std::unique_ptr<StateFile> stateFile;
  std::unique_ptr<screens::PortFormRegistration> portForm;
  std::unique_ptr<screens::UserAgentsRegistration> userAgents;
  std::unique_ptr<screens::OnDemandRegistration> onDemand;
};

// Fontconfig reads its configuration, dozens of XML files, the first time a text is measured:
// several milliseconds before the first frame that nothing else of the start waits for. It is
// read on a thread of its own while the application object and the start-up are made, and the
// root view, the first to measure a text, waits for it there, so that it is never read twice.
std::shared_future<void> startReadingFontConfiguration() {
  try {
    return std::async(std::launch::async, [] {
             try {
               common::readFontConfiguration();
             } catch (const std::exception&) {
               // Qt reads it itself then, or draws without fontconfig.
             }
           }).share();
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace

void presentStartupFailure(const startup::StartupFailure& failure, QWidget* window) {
  StateFile::writeFailure(failure.errorText);
  startup::showInitFailure(failure, window);
}

int run(int argc, char** argv, std::function<void()> started) {
  // Asked only what it is: answer and start nothing.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "--help" || argument == "-h") {
      std::printf("Usage: %s [Qt options] [korvel://install-config?url=URL]\n\nVornix: a client for a rule-based "
                  "proxy core. Started again while it runs, it brings the running window forward, or hands it the "
                  "link, which asks to add the profile at URL.\n\n  -h, --help     show this help\n"
                  "  -v, --version  show the version\n",
                  argv[0]);
      return 0;
    }
    if (argument == "--version" || argument == "-v") {
      std::printf("Vornix %s\n", kVersion);
      return 0;
    }
  }
  // Whatever the umask it was started with: every folder and file it or its children make (the
  // data, the caches, the core's files, the sockets) holds the user's data, for the user alone.
  ::umask(077);
  startup::traceStartup("main");
  korvel::limitRetainedMemory();
  // The English texts, which answer every key and are the default locale's, are decoded
  // while the application object and the start-up are made; whoever needs them first waits
  // for them there. With no thread to spare they are decoded when first asked for.
  try {
    std::thread([] { l10n::englishTable(); }).detach();
  } catch (const std::system_error&) {
  }
  // Before Qt first asks for the bus (its accessibility bridge, the tray, the theme), which would
  // launch one that outlives the program.
  const bool sessionBus = korvel::keepFromLaunchingSessionBus();
  const std::shared_future<void> fontsPrepared = startReadingFontConfiguration();
  QApplication app(argc, argv);
  startup::traceStartup("application");
  if (!sessionBus) {
    common::commonPrint().log("No D-Bus session bus runs: desktop settings are not followed, and none is started",
                              common::LogLevel::info);
  }
  QApplication::setApplicationName(QStringLiteral("Vornix"));
  QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

  AppDelegate delegate;
  auto* window = new MainWindow();
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  QPointer<MainWindow> windowRef(window);
  window->setCloseHandler([&delegate] { delegate.applicationShouldTerminate(); });

  LaunchAtStartup::registerWith(channels::Messenger::process());
  DynamicColorPlugin::registerWith(channels::Messenger::process());
  // The host reaches the application only through the window channel: quit requests and
  // later starts go there as events.
  WindowPlugin::registerWith(channels::Messenger::process(), [windowRef]() -> QWidget* { return windowRef.data(); });
  WifiSsidPlugin::registerWith(channels::Messenger::process());
  TrayPlugin::registerWith(channels::Messenger::process());
  delegate.setShouldTerminateHandler([] {
    if (WindowPlugin::instance) WindowPlugin::instance->handleShouldTerminate();
  });
  delegate.setActivateHandler([] {
    if (WindowPlugin::instance) WindowPlugin::instance->handleReopen();
  });
  delegate.watchTerminationSignals();
  delegate.watchQuitRequests();
  // Until the application takes over, a quit request or a close ends the process at once.
  static WindowEventHandlers windowEvents;
  windowEvents.shouldTerminate = [] { startup::terminateProcess(); };
  windowEvents.close = [] { startup::terminateProcess(); };
  korvel::window::desktopWindow().addListener(&windowEvents);

  startup::traceStartup("window");
  installCoreStartupReporter();
  startup::setCrashReporter(xboard::SentryBootstrap::crashReporter());
  auto shown = std::make_shared<Shown>();

  startup::StartupHooks hooks;
  // A link waits for the application's handler; a start that is not the first hands it over.
  hooks.handOverLink = linkArgument(QCoreApplication::arguments());
  if (hooks.handOverLink) common::linkManager().deliver(hooks.handOverLink->toStdString());
  hooks.sweepLeftovers = [] {
    common::sweepAppLeftovers();
    // The panel profile's writes keep their recovery folders among the profiles.
    const Result<QString>& data = common::appPath().dataDirPath();
    if (!data) return;
    const int removed =
        xboard::removeUnstagedRecoveryDirectories(QDir(*data).filePath(QStringLiteral("profiles")).toStdString());
    if (removed > 0)
      common::commonPrint().log(
          "removed " + std::to_string(removed) + " profile recovery folders of writes stopped before they staged",
          common::LogLevel::info);
  };
  // Runs beside the configuration's loading; the first query of the profiles then finds it open.
  hooks.openDatabase = [] { async::detach(openDatabase()); };
  hooks.initNativeLibrary = []() -> QCoro::Task<void> {
    auto initialising = tarn::TarnLib::instance().init();
    co_await std::move(initialising);
  };
  hooks.systemMajorVersion = [] { return std::int64_t(QOperatingSystemVersion::current().majorVersion()); };
  hooks.assetsDir = &providers::defaultAssetsDir;
  hooks.bootDecision = &shell::Bootstrap::instance().decision;
  hooks.state.packageInfo = {.appName = "Vornix", .version = kVersion, .buildNumber = "57"};
  hooks.state.platformBrightness = [] {
    return brisel::platformBrightness() == brisel::Brightness::dark ? providers::Brightness::dark
                                                                    : providers::Brightness::light;
  };
  hooks.state.platformLocale = [] { return QLocale::system(); };
  hooks.state.accentColors.accentColor = [] { return readAccentColor(channels::Messenger::process()); };
  hooks.state.loadLocale = [](std::string locale) -> QCoro::Task<void> {
    l10n::AppLocalizations::load(locale);
    co_return;
  };
  providers::globalState().setTextLookup(l10n::appTextLookup());
  hooks.state.prepareWindow = [](startup::InitialWindow geometry) -> QCoro::Task<void> {
    const korvel::window::DesktopWindow& client = korvel::window::desktopWindow();
    co_await logWindowFailure(client.ensureInitialized(), "ensureInitialized");
    if (geometry.hideTitleBar) {
      co_await logWindowFailure(client.setTitleBarStyle(korvel::window::TitleBarStyle::hidden), "setTitleBarStyle");
    }
    co_await logWindowFailure(client.setBounds(std::nullopt, QSizeF(geometry.size)), "setBounds");
    co_await logWindowFailure(client.setMinimumSize(), "setMinimumSize");
    // From now on the close button only reports "close"; the application decides.
    co_await logWindowFailure(client.setPreventClose(), "setPreventClose");
  };
  // A later start on the same data directory, or a click on the application's icon, brings
  // the window forward.
  windowEvents.activate = [] { async::detach(logWindowFailure(windowVisibility().show(), "show")); };
  hooks.state.extraOverrides.push_back(providers::databaseBindingProvider.overrideWithBuild([](container::Ref) {
    return providers::DatabaseBinding{
        .db = &database::database(),
        .showErrorBanner = [](const std::string& text) { providers::globalState().showErrorBanner(text); },
        .secrets = &profileSecrets()};
  }));
  // The pages' own text widgets follow a change of language in place too.
  brisel::addTextWidgetKind<screens::EmojiText>();
  brisel::addTextWidgetKind<screens::PopupValueText>();
  brisel::addTextWidgetKind<screens::DashboardFitText>();
  // A dashboard segment makes its content again from its producers, which ask the new texts.
  brisel::addWidgetRetranslation([](QWidget* widget) {
    if (auto* segment = dynamic_cast<screens::DashboardConnectedButton*>(widget))
      if (QString label = segment->semanticLabel(); brisel::retranslate(label)) segment->setSemanticLabel(label);
  });
  // The dashboard's profile sheet shows the runtime configuration in the profiles' own page.
  screens::setProfilePreviewBuilder([](container::ProviderContainer& container, const models::Profile& profile) {
    return new screens::EditorPage(container, screens::PreviewProfileView(profile).options(container));
  });
  // The actions ask the user and move the pages through the root view, once it is shown.
  auto rootView = std::make_shared<QPointer<QWidget>>();
  hooks.state.extraOverrides.push_back(providers::actionEnvironmentProvider.overrideWithBuild(
      [rootView](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> {
        auto environment = std::make_shared<providers::ActionEnvironment>(*providers::processActionEnvironment());
        screens::wireInterfaceSeams(*environment, [rootView]() -> QWidget* { return rootView->data(); });
        return environment;
      }));
  hooks.state.extraOverrides.push_back(providers::desktopHostProvider.overrideWithBuild(
      [](container::Ref) { return desktopHost(); }));
  hooks.state.extraOverrides.push_back(
      providers::appTrayProvider.overrideWithBuild([](container::Ref) { return appTray(); }));
  hooks.showRootView = [windowRef, &delegate, shown, rootView, fontsPrepared](container::ProviderContainer& container) {
    if (!windowRef) return;
    if (fontsPrepared.valid()) fontsPrepared.wait();
    // The port row opens the port form over the application's state.
    shown->portForm = std::make_unique<screens::PortFormRegistration>(container);
    shown->userAgents = std::make_unique<screens::UserAgentsRegistration>();
    shown->onDemand = std::make_unique<screens::OnDemandRegistration>();
    // Released after the first frame (bootstrapHooks), and in any case after kFirstFrameWait.
    profileSecrets().hold();
    QTimer::singleShot(kFirstFrameWait, [] {
      profileSecrets().release();
      panelFrameDrawn();
    });
    const startup::XboardConfig& build = startup::XboardConfig::current();
    windowRef->setWindowTitle(shell::Application::title(build.panelEnabled, build.appName));
    auto* root = new shell::Application(
        container,
        {.bootstrap = bootstrapHooks(container, windowRef, delegate),
         .panelEnabled = build.panelEnabled,
         .onBootstrapped = [&container] {
           listenForLinks(container, [] { return logWindowFailure(windowVisibility().show(), "show"); });
         },
         .kitTexts = std::make_shared<l10n::AppUiLocalizations>(l10n::currentAppLocalizations()),
         .home = [panel = build.panelEnabled, windowRef](container::ProviderContainer& container) -> QWidget* {
           // The panel build opens on the panel's own shell.
           if (panel) {
             xboard::XboardAppShell::Options shell;
             shell.afterFirstFrame = [windowRef](std::function<void()> callback) {
               if (windowRef) windowRef->afterFirstFrame(std::move(callback));
             };
             shell.login = [&container](QWidget* context) {
               async::detach(xboard::showLoginSheet(context, {.container = &container}));
             };
             shell.pages.home = [&container](xboard::XbHomeTabArgs args) -> QWidget* {
               auto at = std::make_shared<QPointer<QWidget>>();
               xboard::HomeTab::Props props;
               props.onLogin = std::move(args.login);
               props.onTapToNodes = [show = std::move(args.showOnNodes)](std::optional<std::string> group,
                                                                       std::optional<std::string> line) {
                 if (show) show(QString::fromStdString(group.value_or("")), QString::fromStdString(line.value_or("")));
               };
               props.onRenew = [at, &container] {
                 if (*at) xboard::openXbShop(*at, container);
               };
               props.onResetTraffic = [at, &container] {
                 if (*at) xboard::openResetTraffic(*at, container);
               };
               auto* tab = new xboard::HomeTab(container, std::move(props));
               *at = tab;
               return tab;
             };
             shell.pages.shop = [&container](xboard::XbShopTabArgs args) -> QWidget* {
               // The checkout page hands over to the new order's payment page, or to the order
               // list when the order's outcome stays unconfirmed.
               xboard::OrderPaymentPageFactory paymentPage = [&container](const std::string& tradeNo) -> QWidget* {
                 return new xboard::OrderPaymentPage({.container = &container, .tradeNo = tradeNo});
               };
               xboard::XbPlanDetailPageFactory planDetailPage =
                   [&container, paymentPage](const xboard::XbPlanDetailRequest& request) -> QWidget* {
                 return new xboard::PlanDetailPage(
                     {.container = &container,
                      .plan = request.plan,
                      .isRenewal = request.renewal,
                      .period = request.period,
                      .currentPlanId = request.currentPlanId,
                      .paymentPage = paymentPage,
                      .orderListPage = [&container, paymentPage]() -> QWidget* {
                        return new xboard::OrderListPage(container, {.paymentPage = paymentPage});
                      }});
               };
               return new xboard::ShopTab(container, {.onLogin = std::move(args.login),
                                                      .state = std::move(args.state),
                                                      .onIntentConsumed = std::move(args.consumeIntent),
                                                      .changed = std::move(args.changed),
                                                      .planDetailPage = std::move(planDetailPage)});
             };
             shell.pages.nodes = [&container](xboard::XbNodesTabArgs args) -> QWidget* {
               return xboard::makeXbNodesPage(container, std::move(args));
             };
             shell.pages.mine = [&container](xboard::XbMineTabArgs args) -> QWidget* {
               xboard::OrderPaymentPageFactory paymentPage = [&container](const std::string& tradeNo) -> QWidget* {
                 return new xboard::OrderPaymentPage({.container = &container, .tradeNo = tradeNo});
               };
               return new xboard::MineTab(
                   container, {.onLogin = std::move(args.login),
                               .isActive = std::move(args.active),
                               .changed = std::move(args.changed),
                               .orderListPage = [&container, paymentPage]() -> QWidget* {
                                 return new xboard::OrderListPage(container, {.paymentPage = paymentPage});
                               },
                               .inviteCommissionPage = [&container]() -> QWidget* {
                                 return new xboard::InviteCommissionPage(container);
                               },
                               .tutorialListPage = [&container]() -> QWidget* {
                                 return new xboard::TutorialListPage(container);
                               },
                               .shareFriendPage = [&container]() -> QWidget* {
                                 return new xboard::ShareFriendPage(container);
                               }});
             };
             // The traffic reset dialog of the home and nodes tabs; it closes with the new order's
             // payment page, or with the order list when the order's outcome is unknown.
             xboard::setXbResetTrafficPage([&container](xboard::XbResetTrafficArgs args) -> QWidget* {
               xboard::OrderPaymentPageFactory paymentPage = [&container](const std::string& tradeNo) -> QWidget* {
                 return new xboard::OrderPaymentPage({.container = &container, .tradeNo = tradeNo});
               };
               return new xboard::ResetTrafficPage(
                   {.container = &container,
                    .planId = args.planId.value_or(0),
                    .planName = args.subscription.planName,
                    .subscription = args.subscription,
                    .eligible = std::move(args.eligible),
                    .service = std::move(args.service),
                    .revision = args.authGeneration,
                    .paymentPage = paymentPage,
                    .orderListPage = [&container, paymentPage]() -> QWidget* {
                      return new xboard::OrderListPage(container, {.paymentPage = paymentPage});
                    }});
             });
             return new xboard::XboardAppShell(container, std::move(shell));
           }
           return new screens::HomePage(container, screens::applicationPages(container));
         },
         .window = &korvel::window::desktopWindow(),
         .windowVisibility = &windowVisibility(),
         .panelEnvironment = [](QWidget* content) -> QWidget* { return new xboard::XbUiCompatibilityHost(content); }},
        windowRef);
    windowRef->setCentralWidget(root);
    *rootView = &root->kitRoot();
    startup::traceStartup("root view built");
    shown->stateFile = StateFile::fromEnvironment(container);
    // Banners show in the kit root's banner host; they are also logged (and noted for
    // diagnostics). Failures meant for a dialog show as error banners until dialogs exist.
    QPointer<shell::Application> rootRef(root);
    const auto banner = [shown, rootRef](const QString& text, brisel::BannerLevel level, std::function<void()> onTap,
                                         const std::function<std::string()>& remake = {}) {
      if (text.isEmpty()) return;
      common::commonPrint().log("banner: " + text.toStdString(),
                                level == brisel::BannerLevel::error ? common::LogLevel::warning : common::LogLevel::info);
      if (shown->stateFile) shown->stateFile->addBanner(text.toStdString());
      std::function<QString()> remade;
      if (remake) remade = [remake] { return QString::fromStdString(remake()); };
      if (rootRef) rootRef->kitRoot().bannerHost().showBanner(text, level, std::move(onTap), std::move(remade));
    };
    // A failure shows as an error banner, or as a message dialog when it is not to be silent;
    // the runner does not wait for the dialog.
    providers::globalState().setErrorPresenter([banner](const providers::ErrorNotice& notice) {
      const QString message = QString::fromStdString(notice.message);
      if (notice.silence) return banner(message, brisel::BannerLevel::error, {}, notice.remake);
      const std::optional<QString> title =
          notice.title ? std::optional(QString::fromStdString(*notice.title)) : std::nullopt;
      async::detach(screens::dialogs().showMessage(message, {.title = title}));
    });
    providers::globalState().setInfoPresenter([banner](const std::string& text, const std::function<std::string()>& remake) {
      banner(QString::fromStdString(text), brisel::BannerLevel::info, {}, remake);
    });
    providers::globalState().setUpdateFailuresPresenter([banner](const std::vector<models::UpdatingMessage>& failures) {
      screens::dialogs().showUpdateFailures(failures, banner);
    });
    // From now on the application decides how to end: its window manager hears the window.
    korvel::window::desktopWindow().removeListener(&windowEvents);
    const auto close = [&container] { container.read(providers::systemActionProvider.notifier())->handleClose(); };
    windowRef->setCloseHandler(close);
  };

  hooks.showFailure = [windowRef, &delegate](const startup::StartupFailure& failure) {
    presentStartupFailure(failure, windowRef.data());
    profileSecrets().release();
    listenForLaterStarts(delegate);
  };

  wirePanelStartup(hooks);

  // The panel build's mode rule holds before any configuration is read into the container.
  providers::setPanelModeBuild(startup::buildXboardConfig().panelEnabled);

  startup::runGuardedStartup(std::move(hooks));
  startup::traceStartup("event loop");
  if (started) QTimer::singleShot(0, std::move(started));
  const int code = QApplication::exec();
  return code;
}

}  // namespace vornix
