#include "host/runner.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QOperatingSystemVersion>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "brisel_ui/app/app.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/app/platform_hints.h"
#include "host/app_delegate.h"
#include "host/held_secure_store.h"
#include "host/launch_at_startup.h"
#include "host/main_window.h"
#include "host/question_box.h"
#include "host/state_file.h"
#include "korvel_app/screens/home/home_page.h"
#include "korvel_app/common/path.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/common/print.h"
#include "korvel_app/core/desktop/startup_diagnostic.h"
#include "korvel_app/core/service.h"
#include "korvel_app/database/database.h"
#include "korvel_app/l10n/app_ui_localizations.h"
#include "korvel_app/l10n/intl/messages_all.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/serial_tasks.h"
#include "korvel_app/providers/migration.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/interface_seams.h"
#include "korvel_app/shell/application.h"
#include "korvel_app/startup/crash_reporting.h"
#include "korvel_app/startup/init_error_screen.h"
#include "korvel_app/startup/single_instance_lock.h"
#include "korvel_app/startup/startup_trace.h"
#include "korvel_app/startup/startup.h"
#include "korvel_app/startup/xboard_config.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/base/describe_error.h"
#include "platform/records/enums.h"
#include "tarn_api/tarn_lib.h"

namespace vornix {

namespace {

using namespace korvel;

constexpr const char* kVersion = "0.1.0";

// The longest the bootstrap waits for the window's first frame.
constexpr std::chrono::milliseconds kFirstFrameWait{1000};
// The longest the exit waits for the database to close.
constexpr std::chrono::milliseconds kDatabaseCloseWait{2000};

// Reports failed core starts: logged, and sent to crash reporting.
void installCoreStartupReporter() {
  core::setCoreStartupReporter([](const core::CoreStartupDiagnostic& diagnostic) {
    std::string text = "core start failed at " + std::string(records::enumName(diagnostic.stage)) + " (" +
                       std::string(records::enumName(diagnostic.reason)) + ") after " +
                       std::to_string(diagnostic.elapsedMs) + " ms";
    if (diagnostic.osError) text += ", os error " + std::to_string(*diagnostic.osError);
    if (diagnostic.exitCode) text += ", exit code " + std::to_string(*diagnostic.exitCode);
    common::commonPrint().log(text, common::LogLevel::warning);
    startup::crashReporter().reportError(std::make_exception_ptr(std::runtime_error(text)), {}, "core startup");
  });
}

// The application's one window, as the actions reach it.
std::shared_ptr<providers::DesktopWindow> desktopWindow(QPointer<MainWindow> window) {
  auto desktop = std::make_shared<providers::DesktopWindow>();
  desktop->show = [window]() -> QCoro::Task<> {
    if (window) window->showForApplication();
    co_return;
  };
  desktop->hide = [window]() -> QCoro::Task<> {
    if (window) window->hide();
    co_return;
  };
  desktop->minimize = [window]() -> QCoro::Task<> {
    if (window) window->showMinimized();
    co_return;
  };
  desktop->toggle = [window]() -> QCoro::Task<> {
    if (!window) co_return;
    if (window->isVisible()) window->hide();
    else window->showForApplication();
  };
  desktop->invokeVoid = [window](std::string method) -> QCoro::Task<> {
    if (window && method == "close") window->hide();
    co_return;
  };
  desktop->captureGeometry = [window](models::WindowProps current) -> QCoro::Task<std::optional<models::WindowProps>> {
    if (!window || window->isMaximized() || window->isFullScreen() || window->isMinimized()) co_return std::nullopt;
    const QRect frame = window->geometry();
    if (frame.width() <= 0 || frame.height() <= 0) co_return std::nullopt;
    current.width = frame.width();
    current.height = frame.height();
    current.left = frame.x();
    current.top = frame.y();
    co_return current;
  };
  return desktop;
}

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

std::shared_ptr<const providers::DesktopHost> desktopHost(QPointer<MainWindow> window) {
  auto host = std::make_shared<providers::DesktopHost>(*providers::processDesktopHost());
  const auto endProcess = host->endProcess;
  host->endProcess = [endProcess](int code) {
    closeDatabaseBeforeExit();
    startup::singleInstanceLock().stopListening();
    endProcess(code);
  };
  host->window = desktopWindow(window);
  host->systemProxyQueue = providers::systemProxyQueue();
  host->setClipboardText = [](std::string text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); };
  host->openUrl = [](std::string url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
  host->platformDark = [] { return brisel::platformBrightness() == brisel::Brightness::dark; };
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
  startup::singleInstanceLock().listenForHandOver([&delegate] { delegate.applicationShouldHandleReopen(); });
}

shell::BootstrapHooks bootstrapHooks(container::ProviderContainer& container, QPointer<MainWindow> window,
                                     AppDelegate& delegate) {
  shell::BootstrapHooks hooks;
  hooks.showWindow = [window, &delegate]() -> QCoro::Task<void> {
    if (!window) co_return;
    window->showForApplication();
    // The window's first frame is drawn before the core is started and connected, which
    // would otherwise hold it back. A window that is never drawn (not exposed) holds the
    // start no longer than kFirstFrameWait.
    async::Completer<void> drawn;
    shell::runAfterFrame(window, [drawn]() mutable { drawn.complete(); });
    QTimer::singleShot(kFirstFrameWait, [drawn]() mutable { drawn.complete(); });
    co_await drawn;
    profileSecrets().release();
    listenForLaterStarts(delegate);
  };
  hooks.hideWindow = [window]() -> QCoro::Task<void> {
    if (window) window->hide();
    co_return;
  };
  hooks.preferencesAvailable = [] { return common::preferences().isAvailable(); };
  hooks.confirmClearCorruptCache = [window]() -> QCoro::Task<bool> {
    const common::TextLookup texts = l10n::appTextLookup();
    auto asking = askYesNo(window.data(), QString::fromStdString(common::localizedText(texts, "tip", {}, "Tip")),
                      QString::fromStdString(
                          common::localizedText(texts, "cacheCorrupt", {}, "The cache is corrupted. Clear it?")));
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
  };
  hooks.askAcceptance = [window](bool) -> QCoro::Task<std::optional<bool>> {
    if (window) window->showForApplication();
    const common::TextLookup texts = l10n::appTextLookup();
    auto asking = askYesNo(window.data(), QString::fromStdString(common::localizedText(texts, "disclaimer", {}, "Disclaimer")),
                      QStringLiteral("This software is for learning and research only. Do you accept the terms of use?"));
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer;
  };
  hooks.showMessage = [](QString title, QString text, bool dismissible) -> QCoro::Task<void> {
    auto showing = screens::dialogs().showMessage(
        std::move(text), screens::Dialogs::MessageOptions{.title = std::move(title), .dismissible = dismissible});
    co_await std::move(showing);
  };
  hooks.syncAutoLaunch = [](bool wanted) {
    if (LaunchAtStartup::isEnabled() != wanted) LaunchAtStartup::setEnabled(wanted);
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
};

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
      std::printf("Usage: %s [Qt options]\n\nVornix: a client for a rule-based proxy core. Started again while it "
                  "runs, it brings the running window forward.\n\n  -h, --help     show this help\n"
                  "  -v, --version  show the version\n",
                  argv[0]);
      return 0;
    }
    if (argument == "--version" || argument == "-v") {
      std::printf("Vornix %s\n", kVersion);
      return 0;
    }
  }
  startup::traceStartup("main");
  // The English texts, which answer every key and are the default locale's, are decoded
  // while the application object and the start-up are made; whoever needs them first waits
  // for them there. With no thread to spare they are decoded when first asked for.
  try {
    std::thread([] { l10n::englishTable(); }).detach();
  } catch (const std::system_error&) {
  }
  QApplication app(argc, argv);
  startup::traceStartup("application");
  QApplication::setApplicationName(QStringLiteral("Vornix"));
  QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

  AppDelegate delegate;
  // Until the application takes over, a quit request ends the process at once.
  delegate.setShouldTerminateHandler([] { startup::terminateProcess(); });
  delegate.watchTerminationSignals();

  auto* window = new MainWindow();
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  QPointer<MainWindow> windowRef(window);
  window->setCloseHandler([&delegate] { delegate.applicationShouldTerminate(); });

  startup::traceStartup("window");
  installCoreStartupReporter();
  auto shown = std::make_shared<Shown>();

  startup::StartupHooks hooks;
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
  hooks.state.loadLocale = [](std::string locale) -> QCoro::Task<void> {
    l10n::AppLocalizations::load(locale);
    co_return;
  };
  providers::globalState().setTextLookup(l10n::appTextLookup());
  hooks.state.prepareWindow = [windowRef](startup::InitialWindow geometry) -> QCoro::Task<void> {
    if (windowRef) {
      windowRef->setMinimumSize(geometry.minimumSize);
      windowRef->resize(geometry.size);
    }
    co_return;
  };
  // A later start on the same data directory, or a click on the application's icon, brings
  // the window forward.
  delegate.setActivateHandler([windowRef] {
    if (windowRef) windowRef->showForApplication();
  });
  hooks.state.extraOverrides.push_back(providers::databaseBindingProvider.overrideWithBuild([](container::Ref) {
    return providers::DatabaseBinding{
        .db = &database::database(),
        .showErrorBanner = [](const std::string& text) { providers::globalState().showErrorBanner(text); },
        .secrets = &profileSecrets()};
  }));
  // The actions ask the user and move the pages through the root view, once it is shown.
  auto rootView = std::make_shared<QPointer<QWidget>>();
  hooks.state.extraOverrides.push_back(providers::actionEnvironmentProvider.overrideWithBuild(
      [rootView](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> {
        auto environment = std::make_shared<providers::ActionEnvironment>(*providers::processActionEnvironment());
        screens::wireInterfaceSeams(*environment, [rootView]() -> QWidget* { return rootView->data(); });
        return environment;
      }));
  hooks.state.extraOverrides.push_back(providers::desktopHostProvider.overrideWithBuild(
      [windowRef](container::Ref) { return desktopHost(windowRef); }));
  hooks.showRootView = [windowRef, &delegate, shown, rootView](container::ProviderContainer& container) {
    if (!windowRef) return;
    // Released after the first frame (bootstrapHooks), and in any case after kFirstFrameWait.
    profileSecrets().hold();
    QTimer::singleShot(kFirstFrameWait, [] { profileSecrets().release(); });
    const startup::XboardConfig& build = startup::XboardConfig::current();
    windowRef->setWindowTitle(shell::Application::title(build.panelEnabled, build.appName));
    auto* root = new shell::Application(
        container,
        {.bootstrap = bootstrapHooks(container, windowRef, delegate),
         .panelEnabled = build.panelEnabled,
         .kitTexts = std::make_shared<l10n::AppUiLocalizations>(l10n::currentAppLocalizations()),
         .home = [](container::ProviderContainer& container) -> QWidget* {
           return new screens::HomePage(container, screens::applicationPages(container));
         }},
        windowRef);
    windowRef->setCentralWidget(root);
    *rootView = &root->kitRoot();
    startup::traceStartup("root view built");
    shown->stateFile = StateFile::fromEnvironment(container);
    // Banners show in the kit root's banner host; they are also logged (and noted for
    // diagnostics). Failures meant for a dialog show as error banners until dialogs exist.
    QPointer<shell::Application> rootRef(root);
    const auto banner = [shown, rootRef](const QString& text, brisel::BannerLevel level, std::function<void()> onTap) {
      if (text.isEmpty()) return;
      common::commonPrint().log("banner: " + text.toStdString(),
                                level == brisel::BannerLevel::error ? common::LogLevel::warning : common::LogLevel::info);
      if (shown->stateFile) shown->stateFile->addBanner(text.toStdString());
      if (rootRef) rootRef->kitRoot().bannerHost().showBanner(text, level, std::move(onTap));
    };
    // A failure shows as an error banner, or as a message dialog when it is not to be silent;
    // the runner does not wait for the dialog.
    providers::globalState().setErrorPresenter([banner](const providers::ErrorNotice& notice) {
      const QString message = QString::fromStdString(notice.message);
      if (notice.silence) return banner(message, brisel::BannerLevel::error, {});
      const std::optional<QString> title =
          notice.title ? std::optional(QString::fromStdString(*notice.title)) : std::nullopt;
      async::detach(screens::dialogs().showMessage(message, {.title = title}));
    });
    providers::globalState().setInfoPresenter(
        [banner](const std::string& text) { banner(QString::fromStdString(text), brisel::BannerLevel::info, {}); });
    providers::globalState().setUpdateFailuresPresenter([banner](const std::vector<models::UpdatingMessage>& failures) {
      screens::dialogs().showUpdateFailures(failures, banner);
    });
    // From now on the application decides how to end.
    delegate.setShouldTerminateHandler([&container] {
      container.read(providers::systemActionProvider.notifier())->handleExit();
    });
    windowRef->setCloseHandler([&container] {
      container.read(providers::systemActionProvider.notifier())->handleClose();
    });
  };

  hooks.showFailure = [windowRef, &delegate](const startup::StartupFailure& failure) {
    presentStartupFailure(failure, windowRef.data());
    profileSecrets().release();
    listenForLaterStarts(delegate);
  };

  // The panel build's mode rule holds before any configuration is read into the container.
  providers::setPanelModeBuild(startup::buildXboardConfig().panelEnabled);

  startup::runGuardedStartup(std::move(hooks));
  startup::traceStartup("event loop");
  if (started) QTimer::singleShot(0, std::move(started));
  const int code = QApplication::exec();
  return code;
}

}  // namespace vornix
