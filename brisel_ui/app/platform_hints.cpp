#include "brisel_ui/app/platform_hints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include "brisel_ui/motion/change_notifier.h"

#ifdef BRISEL_HAS_XCB
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#endif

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

std::optional<bool>& pinnedComposesAlpha() {
  static std::optional<bool> pinned;
  return pinned;
}

#ifdef BRISEL_HAS_XCB
// The X screen number of the display name (":0.1" is screen 1).
int xScreenNumber() {
  const QByteArray display = qgetenv("DISPLAY");
  const int colon = display.lastIndexOf(':');
  const int dot = display.indexOf('.', colon + 1);
  return colon >= 0 && dot > colon ? display.mid(dot + 1).toInt() : 0;
}

// A compositing manager owns the selection _NET_WM_CM_S<screen>.
bool x11Composes(xcb_connection_t* connection) {
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(xScreenNumber());
  const xcb_intern_atom_cookie_t atomCookie = xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData());
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
  if (!atom) return false;
  const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &std::free);
  return owner && owner->owner != XCB_NONE;
}
#endif

}  // namespace

bool screenComposesAlpha(const QScreen*) {
  if (const std::optional<bool> pinned = pinnedComposesAlpha()) return *pinned;
#ifdef BRISEL_HAS_XCB
  // The offscreen platform answers the X11 interface too, with no connection behind it.
  if (qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb"))
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
      if (xcb_connection_t* connection = x11->connection()) return x11Composes(connection);
#endif
  return true;
}

void pinScreenComposesAlpha(std::optional<bool> composes) { pinnedComposesAlpha() = composes; }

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
