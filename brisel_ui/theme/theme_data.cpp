#include "brisel_ui/theme/theme_data.h"

#include <map>

namespace brisel {

namespace {

constexpr Color kDefaultSeed{0xFF6750A4};

bool isDesktop(TargetPlatform platform) {
  return platform == TargetPlatform::macOS || platform == TargetPlatform::windows ||
         platform == TargetPlatform::linux;
}

}  // namespace

ColorSchemePtr ThemeData::defaultScheme(Brightness brightness) {
  static std::map<Brightness, ColorSchemePtr> schemes;
  auto& slot = schemes[brightness];
  if (!slot) slot = std::make_shared<const ColorScheme>(ColorScheme::fromSeed(brightness, kDefaultSeed, ColorStyle::soft));
  return slot;
}

ThemeData::ThemeData(const ThemeDataOptions& options)
    : _colorScheme(options.colorScheme ? options.colorScheme
                                       : defaultScheme(options.brightness.value_or(Brightness::light))),
      _platform(options.platform.value_or(TargetPlatform::macOS)),
      _fontFamily(options.fontFamily),
      _fontFamilyFallback(options.fontFamilyFallback),
      _visualDensity(options.visualDensity.value_or(isDesktop(_platform) ? VisualDensity::compact()
                                                                        : VisualDensity::standard())),
      _tapTargetSize(options.tapTargetSize.value_or(isDesktop(_platform) ? TapTargetSize::shrinkWrap
                                                                        : TapTargetSize::padded)),
      _scaffoldBackgroundColor(
          options.scaffoldBackgroundColor.value_or(_colorScheme->surfaceForLevel(SurfaceLevel::page))),
      _elevatedColorScheme(options.elevatedColorScheme) {}

ThemeDataPtr ThemeData::create(const ThemeDataOptions& options) { return std::make_shared<const ThemeData>(options); }

ThemeDataPtr ThemeData::fallback() {
  static const ThemeDataPtr theme = create();
  return theme;
}

ThemeDataPtr ThemeData::copyWith(const ThemeDataChanges& changes) const {
  ThemeDataOptions options;
  options.colorScheme = changes.colorScheme ? changes.colorScheme : _colorScheme;
  options.fontFamily = changes.fontFamily ? changes.fontFamily : _fontFamily;
  options.fontFamilyFallback = changes.fontFamilyFallback ? changes.fontFamilyFallback : _fontFamilyFallback;
  options.platform = changes.platform.value_or(_platform);
  options.visualDensity = changes.visualDensity.value_or(_visualDensity);
  options.tapTargetSize = _tapTargetSize;
  options.elevatedColorScheme = _elevatedColorScheme;
  // A new scheme without a background of its own gets the new scheme's page surface.
  if (changes.scaffoldBackgroundColor) options.scaffoldBackgroundColor = changes.scaffoldBackgroundColor;
  else if (!changes.colorScheme) options.scaffoldBackgroundColor = _scaffoldBackgroundColor;
  return create(options);
}

}  // namespace brisel
