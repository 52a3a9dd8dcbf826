#include "korvel_app/shell/icon_cache.h"
#include "korvel_app/shell/application.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "brisel_ui/glass/liquid_glass_style.h"
#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/core/retranslation.h"
#include "brisel_ui/routes/navigator_key.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/theme.h"
#include "korvel_app/providers/terms_gate.h"
#include "korvel_app/shell/app_env_manager.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/common/print.h"
#include "korvel_app/core/event.h"
#include "korvel_app/l10n/app_ui_localizations.h"
#include "korvel_app/l10n/current_text.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/manager/app_state_manager.h"
#include "korvel_app/manager/connectivity_manager.h"
#include "korvel_app/manager/core_manager.h"
#include "korvel_app/manager/hot_key_manager.h"
#include "korvel_app/manager/proxy_manager.h"
#include "korvel_app/manager/theme_manager.h"
#include "korvel_app/manager/tray_manager.h"
#include "korvel_app/manager/window_header.h"
#include "korvel_app/manager/window_manager.h"
#include "korvel_app/common/auto_launch.h"
#include "korvel_app/common/link_manager.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/on_demand.h"
#include "korvel_app/providers/theme_state.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/shell/auto_update.h"
#include "korvel_app/startup/startup_state.h"
#include "korvel_app/startup/startup_trace.h"
#include "korvel_app/shell/connectivity.h"
#include "korvel_app/shell/emoji_pattern.h"
#include "korvel_app/shell/theme_building.h"
#include "korvel_app/startup/xboard_config.h"
#include "platform/async/detach.h"
#include "platform/async/clock.h"
#include "platform/base/describe_error.h"
#include "platform/container/container.h"

namespace korvel::shell {

namespace {

// Calls back once after the window's next frame: the update request that paints it. Its own
// paint event would not do: the window gets none while opaque pages cover all of it.
class AfterFrame : public QObject {
 public:
  AfterFrame(QWidget* window, std::function<void()> callback) : QObject(window), _callback(std::move(callback)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A window hidden before its frame draws none: nothing is being drawn, so go on.
    if ((event->type() == QEvent::UpdateRequest || event->type() == QEvent::Hide) && !_fired) {
      _fired = true;
      watched->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] {
        auto callback = std::move(_callback);
        deleteLater();
        callback();
      });
    }
    return false;
  }

 private:
  std::function<void()> _callback;
  bool _fired = false;
};

brisel::Brightness kitBrightness(providers::Brightness brightness) {
  return brightness == providers::Brightness::dark ? brisel::Brightness::dark : brisel::Brightness::light;
}

brisel::ThemeMode kitThemeMode(models::ThemeMode mode) {
  switch (mode) {
    case models::ThemeMode::light:
      return brisel::ThemeMode::light;
    case models::ThemeMode::dark:
      return brisel::ThemeMode::dark;
    case models::ThemeMode::system:
      break;
  }
  return brisel::ThemeMode::system;
}

std::optional<brisel::LiquidGlassQuality> kitGlassQuality(models::LiquidGlassMode mode) {
  switch (mode) {
    case models::LiquidGlassMode::ultra:
      return brisel::LiquidGlassQuality::ultra;
    case models::LiquidGlassMode::standard:
      return brisel::LiquidGlassQuality::standard;
    case models::LiquidGlassMode::none:
      break;
  }
  return std::nullopt;
}

// The longest the first pages wait for the core's start (below).
constexpr std::chrono::milliseconds kCoreStartHold{150};

// Holds work while the core is being connected at start-up, for kCoreStartHold at most. The
// first pages take the loop for a good while as they are built and drawn, and each step of the
// core's connection waits for the loop; the connection needs the loop only for moments, and
// the core's own start is what takes the time.
class CoreStartHold final : public QObject {
 public:
  CoreStartHold(container::ProviderContainer& container, async::Clock& clock, QObject* parent)
      : QObject(parent), _container(container), _clock(clock) {}

  void run(std::function<void()> work) {
    if (_released || _container.read(providers::coreStatusProvider) != models::CoreStatus::connecting) {
      _released = true;
      return work();
    }
    _held.push_back(std::move(work));
    if (_held.size() > 1) return;
    _listening = _container.listen(providers::coreStatusProvider, [this](const models::CoreStatus& status) {
      if (status != models::CoreStatus::connecting) QTimer::singleShot(0, this, [this] { release(); });
    });
    _limit = _clock.startTimer(kCoreStartHold, [this] { release(); });
  }

 private:
  void release() {
    if (_released) return;
    _released = true;
    _listening.cancel();
    _limit.cancel();
    for (auto& work : std::exchange(_held, {})) work();
  }

  container::ProviderContainer& _container;
  async::Clock& _clock;
  bool _released = false;
  std::vector<std::function<void()>> _held;
  Subscription _listening;
  Subscription _limit;
};

// The kit keeps the text scale in use within these bounds.
constexpr double kMinTextScale = 0.8;
constexpr double kMaxTextScale = 1.4;

}  // namespace

void runAfterFrame(QWidget* widget, std::function<void()> callback) {
  QWidget* window = widget ? widget->window() : nullptr;
  if (window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed()) {
    new AfterFrame(window, std::move(callback));
    widget->update();
    return;
  }
  QTimer::singleShot(0, std::move(callback));
}

struct Application::Private {
  container::ProviderContainer& container;
  ApplicationOptions options;
  brisel::BriselApp* root = nullptr;
  QWidget* home = nullptr;
  std::unique_ptr<manager::ProxyManager> proxy;
  std::unique_ptr<manager::AppStateManager> appState;
  std::unique_ptr<manager::WindowManager> window;
  std::unique_ptr<manager::TrayManager> tray;
  std::unique_ptr<manager::CoreManager> core;
  std::unique_ptr<manager::HotKeyManager> hotKeys;
  std::unique_ptr<manager::LocaleManager> locale;
  std::unique_ptr<AutoUpdateTimer> autoUpdate;
  std::unique_ptr<ConnectivityHandler> connectivity;
  std::unique_ptr<manager::ConnectivityManager> connectivityManager;
  SubscriptionGroup listening;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  // The application's font as the platform gave it, before it took the theme's fallbacks.
  std::optional<QFont> platformFont;

  // The theme of one brightness from the settings now; the process's themes rebuild it only
  // when its scheme, the font family or the locales changed.
  brisel::ThemeDataPtr theme(providers::Brightness brightness) {
    using namespace providers;
    const models::ThemeProps props = container.read(themeSettingProvider);
    const brisel::ColorScheme scheme = container.read(genColorSchemeProvider(ColorSchemeRequest{.brightness = brightness}));
    const std::optional<QString> fontFamily =
        props.fontFamily ? std::optional(QString::fromStdString(*props.fontFamily)) : std::nullopt;
    std::vector<QLocale> locales;
    if (const auto chosen = startup::localeFromString(container.read(appSettingProvider).locale)) locales.push_back(*chosen);
    for (const QString& name : QLocale::system().uiLanguages()) locales.emplace_back(name);
    return appThemes().themeFor(kitBrightness(brightness),
                                AppThemeInputs{.scheme = scheme, .fontFamily = fontFamily, .locales = std::move(locales)});
  }

  // The kit root's settings: both themes and the mode, the text scale, the glass look and
  // where banners go. The root follows the platform's brightness and text scale itself.
  // Fonts made without a family (a bare QFont, a widget's own) take the application's; its
  // families fall back like the theme's, so that fontconfig picks no other face for a script
  // the platform's face lacks.
  void followFontFallback(const std::optional<QStringList>& fallback) {
    if (!platformFont) platformFont = QGuiApplication::font();
    QFont font = *platformFont;
    if (fallback && !fallback->isEmpty()) {
      QStringList families = font.families().isEmpty() ? QStringList{font.family()} : font.families();
      for (const QString& family : *fallback)
        if (!families.contains(family)) families << family;
      font.setFamilies(families);
    }
    if (font.families() != QGuiApplication::font().families()) QGuiApplication::setFont(font);
  }

  void applyRootSettings() {
    using namespace providers;
    const models::ThemeProps props = container.read(themeSettingProvider);
    const brisel::ThemeMode mode = kitThemeMode(props.themeMode);
    // Building a theme's colour scheme takes milliseconds: the dark one is built once it is
    // in effect, not on the way to the first frame of a light window. The root tells when the
    // platform turns dark.
    const bool wantsDark = mode == brisel::ThemeMode::dark ||
                           (mode == brisel::ThemeMode::system && root->platformBrightness() == brisel::Brightness::dark);
    const brisel::ThemeDataPtr light = theme(Brightness::light);
    // Widgets measured before they join the window (a card's header while the card is built)
    // measure in the application's fonts, and no other face is loaded for them.
    brisel::ThemeData::setFallback(light);
    followFontFallback(light->fontFamilyFallback());
    root->setThemes(light, wantsDark ? theme(Brightness::dark) : nullptr, mode);
    root->setTextScale(props.textScale.enable ? std::optional<double>(props.textScale.scale) : std::nullopt,
                       kMinTextScale, kMaxTextScale);
    root->setGlassQuality(kitGlassQuality(props.liquidGlass));
    root->setStackBanners(!container.read(isMobileViewProvider));
    root->setBannerTopInset(container.read(overlayTopOffsetProvider));
  }
};

QString Application::title(bool panelEnabled, const std::string& appName) {
  return panelEnabled && !appName.empty() ? QString::fromStdString(appName) : QStringLiteral("Vornix");
}

Application::Application(container::ProviderContainer& container, ApplicationOptions options, QWidget* parent)
    : QWidget(parent), _d(std::make_unique<Private>(Private{.container = container, .options = std::move(options)})) {
  using namespace providers;
  // Before the first view, whose lookups would otherwise go out while the terms are asked.
  if (container.read(appSettingProvider).acceptedDisclaimerVersion < 1)
    container.read(termsPendingProvider.notifier())->setValue(true);
  _d->root = new brisel::BriselApp(_d->theme(Brightness::light), _d->options.kitTexts, this);
  _d->applyRootSettings();
  _d->root->setEmojiFont(emojiFont());
  startup::traceStartup("root: kit root");
  _d->home = _d->options.home ? _d->options.home(container) : new QWidget();
  _d->home->setObjectName(QStringLiteral("home"));
  QWidget* content = _d->home;
  if (_d->options.window) {
    // The header over a title-less window, in the panel build with its name and brand colour.
    const startup::XboardConfig& panel = startup::XboardConfig::current();
    manager::WindowHeaderOptions header;
    if (panel.panelEnabled) {
      header.title = QString::fromStdString(panel.appName);
      header.brandSeed = brisel::Color(panel.brandColor);
    }
    content = new manager::WindowHeaderContainer(container, _d->home, _d->options.window, header);
  }
  if (_d->options.panelEnabled && _d->options.panelEnvironment) content = _d->options.panelEnvironment(content);
  _d->root->setHome(content);
  // Dialogs and banners without a widget of their own reach the root navigator by its key.
  _d->root->setNavigatorKey(&brisel::rootNavigatorKey());
  // The safe-mode ribbon lies over everything the window shows, sheets included.
  new AppEnvManager(parent ? parent->window() : this, container, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_d->root);

  const auto afterFrame = [root = QPointer<QWidget>(_d->root)](std::function<void()> callback) {
    runAfterFrame(root, std::move(callback));
  };
  // The actions' post-frame work waits for this window's frames too.
  _d->listening += providers::installAfterFrameScheduler(afterFrame);
  if (!_d->options.state) _d->options.state = &globalState();
  if (!_d->options.bootstrapRecord) _d->options.bootstrapRecord = &Bootstrap::instance();
  _d->proxy = std::make_unique<manager::ProxyManager>(container);
  _d->appState = std::make_unique<manager::AppStateManager>(
      container, common::debouncer(),
      manager::AppStateManager::Options{
          .runAfterFrame = afterFrame,
          .preferences = _d->options.preferences,
          .state = _d->options.state,
          .warmIcons = [](std::vector<std::string> icons) {
            std::vector<QString> sources;
            sources.reserve(icons.size());
            for (const std::string& icon : icons) sources.push_back(QString::fromStdString(icon));
            async::detach(precacheRemoteIcons(std::move(sources)));
          }});
  if (_d->options.window) {
    _d->window = std::make_unique<manager::WindowManager>(
        container, manager::WindowManager::Options{.window = _d->options.window, .visibility = _d->options.windowVisibility,
                                                   .autoLaunch = &common::autoLaunch()});
  }
  _d->tray = std::make_unique<manager::TrayManager>(container);
  _d->hotKeys = std::make_unique<manager::HotKeyManager>(container, manager::HotKeyManager::Options{.window = window()});
  _d->core = std::make_unique<manager::CoreManager>(
      container, core::coreEventManager(), common::debouncer(), common::throttler(),
      manager::CoreManager::Options{.runAfterFrame = afterFrame, .state = _d->options.state});

  // The root follows the theme settings, the platform's brightness (the root tells) and the layout.
  auto retheme = [this] { _d->applyRootSettings(); };
  _d->listening += container.listen(themeSettingProvider, [retheme](const auto&) { retheme(); });
  _d->listening += _d->root->addPlatformBrightnessListener(retheme);
  // The application state keeps the platform's brightness too (the tray and the window
  // controls read it there).
  _d->listening += _d->root->addPlatformBrightnessListener(
      [&container] { container.read(themeActionProvider.notifier())->syncSystemBrightness(); });
  _d->listening += container.listen(isMobileViewProvider, [retheme](const auto&) { retheme(); });
  _d->listening += container.listen(overlayTopOffsetProvider, [retheme](const auto&) { retheme(); });
  // The view size and the locale in effect, each stored once a frame shows them. The first
  // size builds the first pages: at start-up it waits for the core's start.
  const QPointer<CoreStartHold> coreStart =
      new CoreStartHold(container, _d->options.clock ? *_d->options.clock : async::Clock::system(), this);
  const auto afterFrameAndCoreStart = [afterFrame, coreStart](std::function<void()> store) {
    afterFrame([coreStart, store = std::move(store)]() mutable {
      if (coreStart) coreStart->run(std::move(store));
      else store();
    });
  };
  new manager::ThemeManager(this, container, afterFrameAndCoreStart);
  _d->locale = std::make_unique<manager::LocaleManager>(container, afterFrame);
  brisel::setTextRetranslator(&l10n::currentTextOf);
  _d->listening += container.listen(appSettingProvider, [this, retheme](const auto& previous, const models::AppSettingProps& next) {
    if (previous && previous->locale == next.locale) return;
    // The locale in effect: with no choice stored, the platform's. The tray tells a change from
    // the first locale by it, so "no choice" must not read as "no locale yet".
    const std::string chosen = startup::chosenLocaleName(next.locale, QLocale::system());
    // Start-up loaded the texts of the locale stored then; a choice made since (a later pick, or
    // the panel build's one language set before the root view) loads its own, and the kit's
    // texts follow, so that every shown text is redrawn in it.
    const std::string loaded = l10n::currentLocaleName();
    l10n::AppLocalizations::load(chosen);
    if (previous || l10n::currentLocaleName() != loaded) {
      _d->root->setLocalizations(std::make_shared<l10n::AppUiLocalizations>(l10n::currentAppLocalizations()));
      retheme();
      // Most views made their texts once: every window, page, sheet and dialog open now takes
      // the new ones in place, keeping its state.
      brisel::retranslateWidgets();
    }
    _d->locale->localeRead(chosen); }, true);

  _d->connectivity = std::make_unique<ConnectivityHandler>(
      container, common::debouncer(), _d->options.clock ? *_d->options.clock : async::Clock::system());
  // The platform's reports reach the handler through the manager, which reads the Wi-Fi name.
  _d->connectivityManager = std::make_unique<manager::ConnectivityManager>(
      container, _d->connectivity->reports(),
      [handler = _d->connectivity.get()](const ConnectivityReport& report) { handler->onPlatformReport(report); });

  _d->autoUpdate = std::make_unique<AutoUpdateTimer>(AutoUpdateTimer::applicationSteps(container),
                                                     _d->options.clock ? *_d->options.clock : async::Clock::system());

  runAfterFrame(_d->root, [this, alive = std::weak_ptr<bool>(_d->alive)] {
    startup::traceStartup("root: after frame");
    if (alive.expired()) return;
    [](Application* self, std::weak_ptr<bool> alive) -> QCoro::Task<void> {
      std::exception_ptr failure;
      try {
        auto bootstrapping = runBootstrapOnce(*self->_d->options.bootstrapRecord, self->_d->container,
                                              *self->_d->options.state, self->_d->options.bootstrap,
                                              self->_d->options.panelEnabled);
        co_await std::move(bootstrapping);
      } catch (...) {
        failure = std::current_exception();
      }
      if (alive.expired()) co_return;
      if (failure) {
        // The post-frame work ends here: no automatic updates in this process.
        common::commonPrint().log("bootstrap failed: " + describeError(failure), common::LogLevel::error);
        co_return;
      }
      self->_d->autoUpdate->start();
      async::detach(self->_d->container.read(providers::locationPermissionsProvider.notifier())->refresh());
      self->_d->connectivity->readLocalIp();
      // Loading the platform's network information backend takes a while; neither the first
      // frame nor the window waits for it.
      if (!self->_d->connectivity->followPlatform())
        common::commonPrint().log("no network information backend: connectivity changes are not followed",
                                  common::LogLevel::info);
      if (self->_d->options.onBootstrapped) self->_d->options.onBootstrapped();
    }(this, alive);
  });
}

Application::~Application() {
  *_d->alive = false;
  brisel::ThemeData::setFallback(nullptr);
  if (_d->platformFont) QGuiApplication::setFont(*_d->platformFont);
  common::linkManager().destroy();
}

QWidget* Application::home() const { return _d->home; }

brisel::BriselApp& Application::kitRoot() const { return *_d->root; }

bool Application::isAutoUpdateArmed() const { return _d->autoUpdate->isArmed(); }

}  // namespace korvel::shell
