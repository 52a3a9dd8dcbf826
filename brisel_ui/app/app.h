#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/text/emoji_font.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/core/localizations.h"
#include "platform/base/callback_list.h"
#include "platform/base/subscription.h"

namespace brisel {

class BannerHost;
using korvel::CallbackList;
class DirectionalFocusKeys;
class EmojiFont;
class HeroController;
class Localizations;
class LiquidGlassHost;
class LiquidGlassScope;
class MeasureScope;
class Navigator;
class NavigatorKey;
class RemoteFocusAdapter;
class Theme;
class ThemeCrossFade;

// The application root: everything the kit's widgets read from above is set here (the theme
// chosen by the mode, the kit texts, the text scale and its measurer, the glass and emoji
// settings), the banners are shown above every page, and keyboard focus is looked after:
// focus rings follow the keyboard and arrow keys move focus across pages. A switch of theme
// cross-fades over 200 ms; the page background in the theme's colour, and the page area (the
// root navigator with the home as its first page, wrapped by the builder when one is set), lie
// over the whole area inside the glass host.
class BriselApp : public QWidget {
 public:
  static constexpr double kUnbounded = std::numeric_limits<double>::infinity();

  BriselApp(ThemeDataPtr theme, UiLocalizationsPtr texts, QWidget* parent = nullptr);
  ~BriselApp() override;

  // The theme in force.
  const ThemeDataPtr& theme() const;
  // Hand the same object again while the theme's inputs are unchanged: any other object
  // refreshes every widget that reads the theme. Sets the light theme, keeping the rest.
  void setTheme(ThemeDataPtr theme);
  // The dark theme serves under the dark mode, and under the system mode when the platform
  // is dark; `theme` serves otherwise, and whenever there is no dark theme.
  void setThemes(ThemeDataPtr theme, ThemeDataPtr darkTheme, ThemeMode mode);
  // What the platform says of its brightness; light when it says nothing. The root reads the
  // platform itself (the application palette) and follows its changes; this overrides that
  // until the platform changes again.
  void setPlatformBrightness(std::optional<Brightness> brightness);
  std::optional<Brightness> platformBrightness() const { return _platformBrightness; }
  // Told when the platform's brightness in force changes, before the theme is chosen anew.
  korvel::Subscription addPlatformBrightnessListener(std::function<void()> listener);
  void setLocalizations(UiLocalizationsPtr texts);

  // The user's text scale (none follows the platform's), kept within [minimum, maximum].
  void setTextScale(std::optional<double> factor, double minimum = 0, double maximum = kUnbounded);
  // The platform's text scale, read and followed like the brightness (the screen's font DPI).
  void setPlatformTextScale(double factor);
  double platformTextScaleFactor() const { return _platformTextScale; }
  double textScaleFactor() const;

  // None turns the glass look off.
  void setGlassQuality(std::optional<LiquidGlassQuality> quality);
  // None draws emoji in the text's own family.
  void setEmojiFont(std::optional<EmojiFontData> font);

  // Banners in a column of up to three (desktop layout) or one at a time (mobile layout).
  void setStackBanners(bool stacked);
  void setBannerTopInset(double inset);
  BannerHost& bannerHost() const { return *_banners; }

  // The key attaches to the page area, so that banners reach this root without a widget.
  void setNavigatorKey(NavigatorKey* key);

  // The root takes ownership; the home becomes the first page of a new root navigator.
  void setHome(QWidget* home);
  QWidget* home() const { return _home; }
  Navigator& navigator() const { return *_navigator; }

  // Wraps the page area: given the area, answers a widget that holds it (the application's
  // page wrapper). None shows the area as it is.
  using PageAreaBuilder = std::function<QWidget*(QWidget* pageArea)>;
  void setBuilder(const PageAreaBuilder& builder);
  // The page area as the builder received it.
  QWidget* pageArea() const { return _pageArea; }

  // Makes the page of a named route; null when the name is unknown.
  using RouteGenerator = std::function<QWidget*(const QString& name, const QVariant& arguments)>;
  void setOnGenerateRoute(RouteGenerator generator) { _generateRoute = std::move(generator); }
  // Every route made from a name is a card page on the root navigator. False when no page was
  // made.
  bool pushNamed(const QString& name, const QVariant& arguments = {});

  // The hero controller of the root navigator, for the root's life; handed down through a
  // `HeroControllerScope`.
  HeroController& heroController() const { return *_heroes; }

  ThemeCrossFade& themeCrossFade() const { return *_fade; }
  LiquidGlassHost& glassHost() const { return *_glassHost; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void applyTheme();
  void applyTextScale();
  void attachKey();
  void followPlatform();

  // Goes before the child widgets: flights end while the routes they fly between still exist.
  std::unique_ptr<HeroController> _heroes;
  std::unique_ptr<CallbackList<>> _brightnessListeners;
  ThemeDataPtr _light;
  ThemeDataPtr _dark;
  ThemeMode _mode = ThemeMode::system;
  std::optional<Brightness> _platformBrightness;
  std::optional<double> _textScale;
  double _minTextScale = 0;
  double _maxTextScale = kUnbounded;
  double _platformTextScale = 1;
  // What the platform said when last read.
  std::optional<Brightness> _readBrightness;
  double _readTextScale = 1;
  Theme* _theme;
  Localizations* _texts;
  MeasureScope* _measure;
  LiquidGlassScope* _glass;
  ThemeCrossFade* _fade;
  LiquidGlassHost* _glassHost;
  EmojiFont* _emoji = nullptr;
  RemoteFocusAdapter* _focus;
  DirectionalFocusKeys* _keys;
  BannerHost* _banners;
  NavigatorKey* _key = nullptr;
  QPointer<QWidget> _home;
  QWidget* _pageArea;
  QWidget* _wrapperHolder = nullptr;
  Navigator* _navigator = nullptr;
  RouteGenerator _generateRoute;
};

}  // namespace brisel
