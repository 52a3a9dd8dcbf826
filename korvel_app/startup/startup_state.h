#pragma once

// Stored data turned into live state at start: the accent colours, the configuration (loaded,
// migrated, the panel build's one-off light theme), the boot decision, the initial application
// state, the provider container that owns all state for the life of the process, the stored
// profiles, the locale and the main window's first geometry.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QLocale>
#include <QSize>
#include <qcoro/qcorotask.h>

#include "korvel_app/common/app_data.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/theme_state.h"
#include "platform/container/container.h"

namespace korvel::models {
struct Config;
struct WindowProps;
}  // namespace korvel::models
namespace korvel::common {
class Preferences;
}

namespace korvel::startup {

class SingleInstanceLock;
struct XboardConfig;

// The host's accent-colour channel: "getCorePalette" (32-bit ARGB integers) and
// "getAccentColor"; an answer may be absent and a call may fail.
struct AccentColorSource {
  std::function<QCoro::Task<std::optional<std::vector<std::int64_t>>>()> corePalette;
  std::function<QCoro::Task<std::optional<std::int64_t>>()> accentColor;
};

// The accent colour (0xFF007AFF when absent) and the seeds of a palette of at least 13
// entries (light: entry 4, dark: entry 8). Failures are logged; never fails.
QCoro::Task<providers::DynamicColorState> readAccentColors(AccentColorSource source);

// "en", "zh_CN", "zh_Hant_TW"; none for no text or any other number of parts.
std::optional<QLocale> localeFromString(const std::optional<std::string>& text);
// The locale name whose texts are loaded: the setting as written when it parses ("zh" stays a
// bare language: a QLocale would fill in a likely country), else the platform locale's name.
std::string chosenLocaleName(const std::optional<std::string>& setting, const QLocale& platform);

// The stored configuration, migrated; in the panel build the theme turns light once per
// installation and flavour, recorded by a marker written only after the saved configuration
// was read back from disk. Failures of that step are MigrationError with a fixed text.
struct LoadConfig {
  std::function<QCoro::Task<models::Config>()> migrate;
  std::function<bool(const models::Config&)> save;
  common::Preferences* preferences = nullptr;
};
QCoro::Task<models::Config> loadConfig(LoadConfig steps, const XboardConfig& build);

// The main window's first geometry: the stored size, or 1280 x 800 when either side is 0;
// never smaller than 1000 x 680; the title bar hidden from macOS 11 on.
struct InitialWindow {
  QSize size;
  QSize minimumSize;
  bool hideTitleBar = false;
  bool operator==(const InitialWindow&) const = default;
};
inline constexpr QSize kDefaultWindowSize{1280, 800};
inline constexpr QSize kMinimumWindowSize{1000, 680};
InitialWindow initialWindow(std::int64_t systemVersion, const models::WindowProps& stored);

// What the state start-up reaches outside itself. Unset members take the process's own.
struct StartupEnvironment {
  providers::GlobalState* state = nullptr;
  common::Preferences* preferences = nullptr;
  SingleInstanceLock* lock = nullptr;
  // Migration.run; by default the process-wide migration.
  std::function<QCoro::Task<models::Config>()> migrate;
  AccentColorSource accentColors;
  // By default the application palette's window colour decides.
  std::function<providers::Brightness()> platformBrightness;
  // By default the system locale.
  std::function<QLocale()> platformLocale;
  providers::PackageInfo packageInfo;
  // Loads the message tables of the chosen locale and waits for them.
  std::function<QCoro::Task<void>(std::string localeName)> loadLocale;
  // Prepares the main window when there is one (window service, title bar, size, minimum
  // size, close routed to the application).
  std::function<QCoro::Task<void>(InitialWindow)> prepareWindow;
  // Seeds of later subsystems, after the state's and the configuration's.
  std::vector<container::Override> extraOverrides;
};

// Builds the application state and answers the container, which is stored in the global
// state for the life of the process; the stored profiles are read through the container's
// database binding. `decision` receives the boot guard's answer. Failures
// stop the start-up.
QCoro::Task<container::ProviderContainer*> initAppState(common::BootDecision& decision, std::int64_t systemVersion,
                                                        StartupEnvironment environment);

}  // namespace korvel::startup
