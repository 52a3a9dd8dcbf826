#pragma once

// What the platform says of the look it wants, and the one piece of look the kit hands back
// to it. Qt 6.4 has no colour-scheme hint: the brightness is read from the application
// palette. The text scale is the screen's logical DPI over the platform's base (a desktop
// "large text" setting raises the font DPI).

#include <QObject>
#include <functional>
#include <optional>

#include "brisel_ui/colour/color_scheme.h"
#include "platform/base/subscription.h"
#include "platform/records/enums.h"

class QPalette;
class QScreen;

namespace brisel {

// Dark when the window colour is darker than the middle grey.
Brightness brightnessOfPalette(const QPalette& palette);
// The application palette's brightness; none without a GUI application.
std::optional<Brightness> platformBrightness();

// A logical DPI as a text scale: 96 (72 on macOS) is 1.
double textScaleOfDpi(double logicalDpi);
// The text scale of `screen` (the primary one when null); 1 without a screen.
double platformTextScale(const QScreen* screen = nullptr);

// Whether the windows of `screen` are composed with their alpha: without a compositor an X
// server shows black wherever a see-through window leaves its pixels clear, so windows that
// float (popups, tooltips) paint opaque there. True off X11. A test may pin the answer.
bool screenComposesAlpha(const QScreen* screen = nullptr);
void pinScreenComposesAlpha(std::optional<bool> composes);

// Calls back whenever the platform's brightness or text scale may have changed: the
// application palette or font changed, or a screen's logical DPI (also screens added and the
// primary screen changed).
class PlatformHintsWatcher final : public QObject {
 public:
  PlatformHintsWatcher(QObject* owner, std::function<void()> changed);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchScreen(QScreen* screen);

  std::function<void()> _changed;
};

// How the platform draws its own bars over the window: `light` content for dark backgrounds,
// `dark` content for light ones.
KORVEL_ENUM(SystemOverlayStyle, light, dark)

// The process's system overlay style, as the kit's root last set it; the window host follows
// it where its platform lets it.
class SystemChrome {
 public:
  static SystemOverlayStyle overlayStyle();
  // Listeners hear of changes only.
  static void setOverlayStyle(SystemOverlayStyle style);
  static korvel::Subscription addOverlayStyleListener(std::function<void(SystemOverlayStyle)> listener);
};

}  // namespace brisel
