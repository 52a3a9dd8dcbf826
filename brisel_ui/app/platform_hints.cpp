#include "brisel_ui/app/platform_hints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include "brisel_ui/motion/change_notifier.h"

namespace brisel {

namespace {

#ifdef Q_OS_MACOS
constexpr double kBaseDpi = 72;
#else
constexpr double kBaseDpi = 96;
#endif

struct Chrome {
  SystemOverlayStyle style = SystemOverlayStyle::dark;
  CallbackList<SystemOverlayStyle> listeners;
};

Chrome& chrome() {
  static Chrome instance;
  return instance;
}

}  // namespace

Brightness brightnessOfPalette(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

std::optional<Brightness> platformBrightness() {
  if (!qGuiApp) return std::nullopt;
  return brightnessOfPalette(QGuiApplication::palette());
}

double textScaleOfDpi(double logicalDpi) { return logicalDpi > 0 ? logicalDpi / kBaseDpi : 1; }

double platformTextScale(const QScreen* screen) {
  if (!screen && qGuiApp) screen = QGuiApplication::primaryScreen();
  return screen ? textScaleOfDpi(screen->logicalDotsPerInch()) : 1;
}

PlatformHintsWatcher::PlatformHintsWatcher(QObject* owner, std::function<void()> changed)
    : QObject(owner), _changed(std::move(changed)) {
  if (!qGuiApp) return;
  qGuiApp->installEventFilter(this);
  for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    watchScreen(screen);
    _changed();
  });
  connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] { _changed(); });
}

void PlatformHintsWatcher::watchScreen(QScreen* screen) {
  connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { _changed(); });
}

bool PlatformHintsWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qGuiApp &&
      (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ApplicationFontChange))
    _changed();
  return false;
}

SystemOverlayStyle SystemChrome::overlayStyle() { return chrome().style; }

void SystemChrome::setOverlayStyle(SystemOverlayStyle style) {
  if (chrome().style == style) return;
  chrome().style = style;
  chrome().listeners.call(style);
}

korvel::Subscription SystemChrome::addOverlayStyleListener(std::function<void(SystemOverlayStyle)> listener) {
  return chrome().listeners.add(std::move(listener));
}

}  // namespace brisel
