#include "korvel_app/startup/startup_state.h"

#include <utility>

#include <QGuiApplication>
#include <QPalette>
#include <QStringList>
#include <nlohmann/json.hpp>

#include "korvel_app/common/preferences.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/common/print.h"
#include "korvel_app/database/database.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/migration.h"
#include "korvel_app/providers/profile_secrets.h"
#include "korvel_app/providers/theme_state.h"
#include "korvel_app/startup/single_instance_lock.h"
#include "korvel_app/startup/startup_trace.h"
#include "korvel_app/startup/xboard_config.h"
#include "platform/base/describe_error.h"
#include "platform/prefs/prefs_store.h"

namespace korvel::startup {

namespace {

constexpr std::uint32_t kDefaultAccent = 0xFF007AFF;
constexpr std::size_t kPaletteEntries = 13;

brisel::Color argb(std::int64_t value) { return brisel::Color(static_cast<std::uint32_t>(value & 0xFFFFFFFF)); }

providers::Brightness paletteBrightness() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return providers::Brightness::light;
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? providers::Brightness::dark
                                                                              : providers::Brightness::light;
}

// A fresh read of the store's file: what a later start will see.
prefs::PrefsStore reloaded(const prefs::PrefsStore& store) { return prefs::PrefsStore(store.path()); }

bool storedThemeIsLight(const prefs::PrefsStore& store) {
  const std::optional<std::string> text = store.getString(common::kConfigKey);
  if (!text) return false;
  const Json document = Json::parse(*text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return false;
  const auto theme = document.find("themeProps");
  if (theme == document.end() || !theme->is_object()) return false;
  const auto mode = theme->find("themeMode");
  return mode != theme->end() && mode->is_string() && mode->get<std::string>() == "light";
}

QCoro::Task<models::Config> lightThemeOnce(models::Config config, const LoadConfig& steps, const std::string& marker) {
  common::Preferences& preferences = steps.preferences ? *steps.preferences : common::preferences();
  prefs::PrefsStore* store = preferences.store();
  if (store && store->getBool(marker).value_or(false)) co_return config;
  models::Config light = config;
  light.themeProps.themeMode = models::ThemeMode::light;
  if (!steps.save(light)) throw providers::MigrationError("Failed to save initial light theme");
  if (!store || !storedThemeIsLight(reloaded(*store))) {
    throw providers::MigrationError("Initial light theme was not persisted");
  }
  if (!store->setBool(marker, true)) throw providers::MigrationError("Failed to mark light theme migration");
  if (!reloaded(*store).getBool(marker).value_or(false)) {
    throw providers::MigrationError("Light theme migration was not persisted");
  }
  co_return light;
}

}  // namespace

QCoro::Task<providers::DynamicColorState> readAccentColors(AccentColorSource source) {
  providers::DynamicColorState colors;
  colors.accentColor = brisel::Color(kDefaultAccent);
  if (source.corePalette) {
    try {
      auto asking = source.corePalette();
      const std::optional<std::vector<std::int64_t>> palette = co_await std::move(asking);
      if (palette && palette->size() >= kPaletteEntries) {
        colors.lightSeed = argb((*palette)[4]);
        colors.darkSeed = argb((*palette)[8]);
      }
    } catch (...) {
      common::commonPrint().log("Failed to get core palette: " + describeError(std::current_exception()),
                                common::LogLevel::warning);
    }
  }
  if (source.accentColor) {
    try {
      auto asking = source.accentColor();
      const std::optional<std::int64_t> accent = co_await std::move(asking);
      if (accent) colors.accentColor = argb(*accent);
    } catch (...) {
      common::commonPrint().log("Failed to get accent color: " + describeError(std::current_exception()),
                                common::LogLevel::warning);
    }
  }
  co_return colors;
}

std::optional<QLocale> localeFromString(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const QStringList parts = QString::fromStdString(*text).split(QLatin1Char('_'));
  switch (parts.size()) {
    case 1: return QLocale(parts[0]);
    case 2: return QLocale(parts[0] + QLatin1Char('_') + parts[1]);
    case 3: return QLocale(parts[0] + QLatin1Char('_') + parts[1] + QLatin1Char('_') + parts[2]);
    default: return std::nullopt;
  }
}

std::string chosenLocaleName(const std::optional<std::string>& setting, const QLocale& platform) {
  return localeFromString(setting) ? *setting : l10n::platformLocaleName(platform);
}

QCoro::Task<models::Config> loadConfig(LoadConfig steps, const XboardConfig& build) {
  // The panel build's legacy import wrote to the file behind the open store: read it anew.
  if (build.panelEnabled) (steps.preferences ? *steps.preferences : common::preferences()).reload();
  auto migrating = steps.migrate();
  models::Config config = co_await std::move(migrating);
  if (!build.panelEnabled) co_return config;
  const std::string marker = std::string(common::kLightThemeAppliedKeyPrefix) + build.flavorId;
  auto lighting = lightThemeOnce(std::move(config), steps, marker);
  models::Config light = co_await std::move(lighting);
  co_return light;
}

InitialWindow initialWindow(std::int64_t systemVersion, const models::WindowProps& stored) {
  InitialWindow window;
  const bool empty = stored.width <= 0 || stored.height <= 0;
  window.size = empty ? kDefaultWindowSize
                      : QSize(static_cast<int>(stored.width), static_cast<int>(stored.height));
  window.size = window.size.expandedTo(kMinimumWindowSize);
  window.minimumSize = kMinimumWindowSize;
  window.hideTitleBar = systemVersion > 10;
  return window;
}

QCoro::Task<container::ProviderContainer*> initAppState(common::BootDecision& decision, std::int64_t systemVersion,
                                                        StartupEnvironment environment) {
  providers::GlobalState& state = environment.state ? *environment.state : providers::globalState();
  common::Preferences& preferences = environment.preferences ? *environment.preferences : common::preferences();
  SingleInstanceLock& lock = environment.lock ? *environment.lock : singleInstanceLock();

  state.setAppEnv("stable");
  auto readingColors = readAccentColors(environment.accentColors);
  const providers::DynamicColorState colors = co_await std::move(readingColors);

  auto locking = lock.acquire();
  const bool held = co_await std::move(locking);
  if (!held) {
    common::commonPrint().log("another instance owns the data directory, exiting", common::LogLevel::info);
    terminateProcess();
  }
  state.setPackageInfo(environment.packageInfo);

  LoadConfig steps;
  steps.migrate = environment.migrate ? environment.migrate : [] { return providers::migration().run(); };
  steps.preferences = &preferences;
  steps.save = [&preferences](const models::Config& config) {
    const Result<bool> written = preferences.saveConfig(config.toJson());
    return written.ok() && *written;
  };
  auto loading = loadConfig(steps, XboardConfig::current());
  models::Config config = co_await std::move(loading);

  traceStartup("state: config loaded");
  auto deciding = common::bootGuard().evaluate(config.currentProfileId);
  decision = co_await std::move(deciding);

  const models::PatchClashConfig normalized = config.patchClashConfig.normalizeControllerSecret();
  if (!(normalized == config.patchClashConfig)) {
    config.patchClashConfig = normalized;
    steps.save(config);  // its answer is not needed: the next start normalises again
  }

  const providers::Brightness brightness =
      environment.platformBrightness ? environment.platformBrightness() : paletteBrightness();
  const providers::detail::AppState initial = providers::makeInitialAppState(systemVersion, brightness);
  state.setContainer(providers::createAppContainer(initial, config, std::move(environment.extraOverrides)));
  container::ProviderContainer& container = state.container();

  container.read(providers::dynamicColorProvider.notifier())->setValue(colors);
  // The root view builds the light theme first; its colours are solved while the profiles and
  // the locale load.
  providers::prepareColorScheme(container, providers::Brightness::light);
  traceStartup("state: container");

  database::Database* db = container.read(providers::databaseBindingProvider).db;
  auto selecting = db->profilesDao().selectAll().get();
  List<models::Profile> rows = co_await std::move(selecting);
  traceStartup("state: profiles selected");
  // Rows already numbered 0, 1, 2 ... are left to the profiles' own stream, which brings their
  // keys without holding up the first frame. Otherwise they are written back, with their keys:
  // a row written back with no key would have its key entry deleted.
  auto profilesNotifier = container.read(providers::profilesProvider.notifier());
  if (!providers::detail::renumbered(rows.toVector()).second.empty()) {
    auto filling =
        providers::ProfileSecrets::fill(container.read(providers::profileSecretsProvider), *db, std::move(rows));
    List<models::Profile> profiles = co_await std::move(filling);
    profilesNotifier->reorder(std::move(profiles));
  }

  traceStartup("state: profiles ordered");
  const std::string locale = chosenLocaleName(
      config.appSettingProps.locale, environment.platformLocale ? environment.platformLocale() : QLocale::system());
  if (environment.loadLocale) {
    auto localizing = environment.loadLocale(locale);
    co_await std::move(localizing);
  }

  traceStartup("state: locale");
  if (environment.prepareWindow) {
    auto preparing = environment.prepareWindow(initialWindow(systemVersion, config.windowProps));
    co_await std::move(preparing);
  }
  co_return &container;
}

}  // namespace korvel::startup
