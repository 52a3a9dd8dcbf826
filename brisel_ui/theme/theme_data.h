#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/theme/text_style.h"

namespace brisel {

KORVEL_ENUM(TargetPlatform, android, fuchsia, iOS, linux, macOS, windows)

// How much controls shrink or grow, in steps of 4 logical pixels on each axis.
struct VisualDensity {
  korvel::Real horizontal = 0;
  korvel::Real vertical = 0;
  KORVEL_RECORD(VisualDensity, horizontal, vertical)

  static constexpr VisualDensity standard() { return {0, 0}; }
  static constexpr VisualDensity compact() { return {-2, -2}; }
};

// The theme mode setting: follow the system, or always light or dark.
KORVEL_ENUM(ThemeMode, system, light, dark)

namespace detail {
// The Han script variant that the font fallback is chosen for.
KORVEL_ENUM(HanVariant, japanese, korean, simplified, traditional)
}  // namespace detail

// Whether controls pad their hit area to the touch minimum or keep to their drawn size.
KORVEL_ENUM(TapTargetSize, padded, shrinkWrap)

using ColorSchemePtr = std::shared_ptr<const ColorScheme>;

class ThemeData;
using ThemeDataPtr = std::shared_ptr<const ThemeData>;

// How alert dialogs look where a theme departs from the kit's own: the card's fill and corner
// radius, and the styles of the title and the content.
struct DialogLook {
  std::optional<Color> background;
  std::optional<double> radius;
  std::optional<TextStyle> titleStyle;
  std::optional<TextStyle> contentStyle;
};

// What the theme constructor takes; every value is optional.
struct ThemeDataOptions {
  // Chooses the default scheme when no scheme is given; not stored.
  std::optional<Brightness> brightness;
  ColorSchemePtr colorScheme;
  ColorSchemePtr elevatedColorScheme;
  std::optional<QString> fontFamily;
  std::optional<QStringList> fontFamilyFallback;
  std::optional<TargetPlatform> platform;
  std::optional<Color> scaffoldBackgroundColor;
  // The bar above a bottom sheet's content; the scheme's `onSurfaceVariant` when absent.
  std::optional<Color> sheetDragHandleColor;
  DialogLook dialog;
  std::optional<TapTargetSize> tapTargetSize;
  std::optional<VisualDensity> visualDensity;
};

// What a copy may replace; an absent value is taken from the theme being copied.
struct ThemeDataChanges {
  ColorSchemePtr colorScheme;
  std::optional<QString> fontFamily;
  std::optional<QStringList> fontFamilyFallback;
  std::optional<TargetPlatform> platform;
  std::optional<Color> scaffoldBackgroundColor;
  std::optional<VisualDensity> visualDensity;
};

// The kit's theme. Immutable and compared by identity only: whoever builds one keeps the
// object and hands the same one again while its inputs are unchanged.
class ThemeData {
 public:
  explicit ThemeData(const ThemeDataOptions& options = {});
  ThemeData(const ThemeData&) = delete;
  ThemeData& operator=(const ThemeData&) = delete;

  static ThemeDataPtr create(const ThemeDataOptions& options = {});
  // The theme of a place with no theme above it (a widget not yet in a window): the kit's own
  // unless the application set its own, so that what such widgets measure holds once placed.
  static ThemeDataPtr fallback();
  // Null: the kit's own again.
  static void setFallback(ThemeDataPtr theme);

  ThemeDataPtr copyWith(const ThemeDataChanges& changes) const;

  const ColorScheme& colorScheme() const { return *_colorScheme; }
  const ColorSchemePtr& colorSchemePtr() const { return _colorScheme; }
  Brightness brightness() const { return _colorScheme->brightness; }
  TargetPlatform platform() const { return _platform; }
  const std::optional<QString>& fontFamily() const { return _fontFamily; }
  const std::optional<QStringList>& fontFamilyFallback() const { return _fontFamilyFallback; }
  const VisualDensity& visualDensity() const { return _visualDensity; }
  TapTargetSize tapTargetSize() const { return _tapTargetSize; }
  Color scaffoldBackgroundColor() const { return _scaffoldBackgroundColor; }
  Color sheetDragHandleColor() const { return _sheetDragHandleColor; }
  const DialogLook& dialog() const { return _dialog; }
  const ColorSchemePtr& elevatedColorScheme() const { return _elevatedColorScheme; }

  // The base styles of the display face (large sizes) and the text face, in `onSurface`, on
  // the theme's family or the platform's. Each is made on first use and kept.
  const TextStyle& displayTextStyle() const;
  const TextStyle& bodyTextStyle() const;

  // The theme for elevated surfaces: `theme` itself without an elevated scheme, else a copy
  // on that scheme with the background taken from it.
  static ThemeDataPtr elevated(const ThemeDataPtr& theme);

  // The scheme a theme without its own gets: one per brightness, built on first use from
  // the kit's fixed seed in the soft style and shared from then on.
  static ColorSchemePtr defaultScheme(Brightness brightness);

 private:
  ColorSchemePtr _colorScheme;
  TargetPlatform _platform;
  std::optional<QString> _fontFamily;
  std::optional<QStringList> _fontFamilyFallback;
  VisualDensity _visualDensity;
  TapTargetSize _tapTargetSize;
  Color _scaffoldBackgroundColor;
  Color _sheetDragHandleColor;
  DialogLook _dialog;
  ColorSchemePtr _elevatedColorScheme;
  mutable std::optional<TextStyle> _displayTextStyle;
  mutable std::optional<TextStyle> _bodyTextStyle;
};

// The colour of icons that set none: white on a dark scheme, black at alpha 0xDD on a light one.
Color defaultIconColor(const ColorScheme& scheme);

}  // namespace brisel
