#pragma once

// The main window's look: the style record that the window controller keeps and applies as a
// whole, the backdrop effects by name and which of them this desktop shows.

#include <cstdint>
#include <optional>
#include <string_view>

#include <QColor>

class QWidget;

namespace vornix {

enum class TitleBarStyle { normal, hidden };
enum class WindowEffect { none, transparent, blur, acrylic, mica, glass };
enum class WindowAppearance { light, dark };

// The effect a name gives, matched exactly; none for any other text.
std::optional<WindowEffect> windowEffectNamed(std::string_view name);
const char* wireName(WindowEffect effect);
// The backdrops of other desktops (blur, acrylic, mica, glass) have no counterpart here: only
// `none` and `transparent` are shown.
bool isEffectSupported(WindowEffect effect);
// A 32-bit ARGB number as a colour: each byte over 255.
QColor tintColour(std::int64_t argb);

// The look last asked for, applied as a whole. The native decorations stay on this desktop:
// the title-bar style and the window-button visibility are kept but change nothing; the tint
// and the appearance belong to effects not shown here.
struct WindowStyle {
  TitleBarStyle titleBar = TitleBarStyle::normal;
  bool windowButtonVisibility = true;
  WindowEffect effect = WindowEffect::none;
  std::optional<QColor> tint;
  std::optional<WindowAppearance> appearance;

  // `transparent`: a translucent window that paints no background of its own; every other
  // effect: an opaque window on the palette's window colour.
  void apply(QWidget& window) const;
};

}  // namespace vornix
