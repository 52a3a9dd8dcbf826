#include "brisel_ui/theme/theme_data.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <map>

namespace brisel {

KORVEL_RECORD_IMPL(VisualDensity)

namespace {

constexpr Color kDefaultSeed{0xFF6750A4};

bool isDesktop(TargetPlatform platform) {
  return platform == TargetPlatform::macOS || platform == TargetPlatform::windows ||
         platform == TargetPlatform::linux;
}

// Empty before the application exists: Qt knows the platform's fonts only from then on. The
// family the system font resolves to: a platform may name an alias ("Sans Serif") that the font
// database cannot load, and a chain behind it would then draw everything in its next face.
QString systemUiFontFamily() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  return QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
}

// The platform's own faces where the theme names none.
TextStyle platformTextStyle(TargetPlatform platform, bool display) {
  TextStyle style;
  switch (platform) {
    case TargetPlatform::android:
    case TargetPlatform::fuchsia:
      style.fontFamily = QStringLiteral("Roboto");
      break;
    case TargetPlatform::iOS:
      style.fontFamily = display ? QStringLiteral("CupertinoSystemDisplay") : QStringLiteral("CupertinoSystemText");
      break;
    case TargetPlatform::macOS:
      // The macOS system face is not installed here; the platform's own UI face stands in.
      style.fontFamily = systemUiFontFamily();
      break;
    case TargetPlatform::windows:
      style.fontFamily = QStringLiteral("Segoe UI");
      break;
    case TargetPlatform::linux:
      style.fontFamily = QStringLiteral("Roboto");
      style.fontFamilyFallback = {QStringLiteral("Ubuntu"), QStringLiteral("Cantarell"), QStringLiteral("DejaVu Sans"),
                                  QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};
      break;
  }
  return style;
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
      _sheetDragHandleColor(options.sheetDragHandleColor.value_or(_colorScheme->onSurfaceVariant)),
      _dialog(options.dialog),
      _elevatedColorScheme(options.elevatedColorScheme) {}

ThemeDataPtr ThemeData::create(const ThemeDataOptions& options) { return std::make_shared<const ThemeData>(options); }

namespace {
ThemeDataPtr& givenFallback() {
  static ThemeDataPtr theme;
  return theme;
}
}  // namespace

ThemeDataPtr ThemeData::fallback() {
  if (const ThemeDataPtr& given = givenFallback()) return given;
  static const ThemeDataPtr theme = create();
  return theme;
}

void ThemeData::setFallback(ThemeDataPtr theme) { givenFallback() = std::move(theme); }

const TextStyle& ThemeData::displayTextStyle() const {
  if (!_displayTextStyle) {
    TextStyle style = platformTextStyle(_platform, true);
    if (_fontFamily) style.fontFamily = *_fontFamily;
    if (_fontFamilyFallback) style.fontFamilyFallback = *_fontFamilyFallback;
    style.color = _colorScheme->onSurface;
    _displayTextStyle = style;
  }
  return *_displayTextStyle;
}

const TextStyle& ThemeData::bodyTextStyle() const {
  if (!_bodyTextStyle) {
    TextStyle style = platformTextStyle(_platform, false);
    if (_fontFamily) style.fontFamily = *_fontFamily;
    if (_fontFamilyFallback) style.fontFamilyFallback = *_fontFamilyFallback;
    style.color = _colorScheme->onSurface;
    _bodyTextStyle = style;
  }
  return *_bodyTextStyle;
}

ThemeDataPtr ThemeData::elevated(const ThemeDataPtr& theme) {
  if (!theme->_elevatedColorScheme) return theme;
  return theme->copyWith({.colorScheme = theme->_elevatedColorScheme});
}

Color defaultIconColor(const ColorScheme& scheme) {
  return scheme.isDark() ? Color(0xFFFFFFFF) : Color(0xDD000000);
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
  // Colours made for one scheme go with it.
  if (!changes.colorScheme) {
    options.sheetDragHandleColor = _sheetDragHandleColor;
    options.dialog = _dialog;
  }
  return create(options);
}

}  // namespace brisel
