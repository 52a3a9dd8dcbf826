#include "brisel_ui/app/app.h"

#include <QFont>
#include <QPainter>
#include <optional>
#include <utility>

#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/core/focus.h"
#include "brisel_ui/core/held_keys.h"
#include "brisel_ui/routes/hero_controller.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/outside_texts.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/app/platform_hints.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/theme/theme_cross_fade.h"

namespace brisel {

namespace {

// Selected text: `primary` at 0.35 on dark schemes, 0.20 on light ones.
constexpr double kSelectionAlphaDark = 0.35;
constexpr double kSelectionAlphaLight = 0.20;

// Qt's font engine cache tells apart two fonts of the same first family only by how many
// fallbacks follow it, not by which: the engine made for one theme's chain (Russian, with the
// Simplified Chinese faces) would draw the text of the next (Japanese kanji). A theme whose
// chains differ from those the last one brought starts from an empty cache, as does the first.
void forgetFontsOfOtherFallbacks(const ThemeData& theme) {
  static std::optional<std::pair<QStringList, QStringList>> inUse;
  std::pair chains{theme.bodyTextStyle().toFont().families(), theme.displayTextStyle().toFont().families()};
  if (inUse == chains) return;
  QFont::cleanup();
  inUse = std::move(chains);
}

// The page background in the theme's colour, under its one child. Inside the cross-fade, so
// that the pictures of a theme switch are whole.
class PageArea final : public QWidget {
 public:
  explicit PageArea(QWidget* parent) : QWidget(parent), _watcher(new ScopeWatcher(this, [this] {
                                                         _color = Theme::of(*_watcher).scaffoldBackgroundColor();
                                                         update();
                                                       })) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    _watcher->refreshNow();
  }

  void setChild(QWidget* child) {
    _child = child;
    child->setGeometry(rect());
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), _color.toQColor()); }
  void resizeEvent(QResizeEvent*) override {
    if (_child) _child->setGeometry(rect());
  }

 private:
  QPointer<QWidget> _child;
  Color _color;
  ScopeWatcher* _watcher;
};

// Lays its one child over its whole area. A new child replaces the old one, which goes (after
// the current event: it may be the one handling it) unless it is `spare` (the page area, which
// outlives the builder's wrappers).
class Fill final : public QWidget {
 public:
  explicit Fill(QWidget* parent) : QWidget(parent) {}

  void setChild(QWidget* child, QWidget* spare = nullptr) {
    if (_child == child) return;
    QPointer<QWidget> old = _child;
    _child = child;
    if (child) {
      child->setParent(this);
      child->setGeometry(rect());
      child->show();
    }
    if (old && old != spare && old != child) {
      old->hide();
      old->deleteLater();
    }
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_child) _child->setGeometry(rect());
  }

 private:
  QPointer<QWidget> _child;
};

}  // namespace

BriselApp::BriselApp(ThemeDataPtr theme, UiLocalizationsPtr texts, QWidget* parent)
    : QWidget(parent),
      _heroes(std::make_unique<HeroController>()),
      _brightnessListeners(std::make_unique<CallbackList<>>()),
      _light(theme ? std::move(theme) : ThemeData::fallback()),
      _theme(new Theme(this, _light)),
      _texts(new Localizations(this, texts ? std::move(texts) : std::make_shared<EnglishUiLocalizations>())),
      _measure(new MeasureScope(this, std::make_shared<Measure>(1.0))),
      _glass(new LiquidGlassScope(this, {})),
      _fade(new ThemeCrossFade(_light, this)),
      _glassHost(nullptr),
      _focus(new RemoteFocusAdapter(this, false)),
      _keys(new DirectionalFocusKeys(this)),
      _banners(nullptr),
      _pageArea(nullptr) {
  // Sheets and dialogs shown over the window that holds the root lie outside its scope.
  setTextsOutsideRoots(this, _texts->value());
  new HeroControllerScope(this, _heroes.get());
  // The held keys are known from the first key event on.
  HeldKeys::instance();
  // The platform's word on brightness and text scale, now and whenever it changes.
  _platformBrightness = _readBrightness = brisel::platformBrightness();
  _platformTextScale = _readTextScale = brisel::platformTextScale();
  new PlatformHintsWatcher(this, [this] { followPlatform(); });
  // Theme cross-fade › page background › glass host › banners.
  auto* area = new PageArea(_fade);
  _fade->setChild(area);
  _glassHost = new LiquidGlassHost(area, false);
  area->setChild(_glassHost);
  _banners = new BannerHost(_glassHost);
  _glassHost->setChild(_banners);
  // Banners › the builder's wrapper › page area › root navigator › home.
  auto* wrapper = new Fill(_banners);
  _banners->setChild(wrapper);
  _wrapperHolder = wrapper;
  auto* pages = new Fill(wrapper);
  wrapper->setChild(pages);
  _pageArea = pages;
  _navigator = new Navigator(nullptr);
  pages->setChild(_navigator);
  applyTheme();
  applyTextScale();
}

BriselApp::~BriselApp() {
  forgetTextsOutsideRoots(this);
  if (_key && _key->currentWidget() && isAncestorOf(_key->currentWidget())) _key->attach(nullptr);
}

const ThemeDataPtr& BriselApp::theme() const { return _theme->value(); }

void BriselApp::setTheme(ThemeDataPtr theme) {
  _light = theme ? std::move(theme) : ThemeData::fallback();
  applyTheme();
}

void BriselApp::setThemes(ThemeDataPtr theme, ThemeDataPtr darkTheme, ThemeMode mode) {
  _light = theme ? std::move(theme) : ThemeData::fallback();
  _dark = std::move(darkTheme);
  _mode = mode;
  applyTheme();
}

void BriselApp::setPlatformBrightness(std::optional<Brightness> brightness) {
  const bool changed = brightness != _platformBrightness;
  _platformBrightness = brightness;
  // Listeners first: one may hand over the dark theme it builds only when it is needed.
  if (changed) _brightnessListeners->call();
  applyTheme();
}

korvel::Subscription BriselApp::addPlatformBrightnessListener(std::function<void()> listener) {
  return _brightnessListeners->add(std::move(listener));
}

void BriselApp::followPlatform() {
  // Only what the platform changed: a value set by hand stands until then.
  const std::optional<Brightness> brightness = brisel::platformBrightness();
  if (brightness != _readBrightness) setPlatformBrightness(_readBrightness = brightness);
  const double scale = brisel::platformTextScale(screen());
  if (scale != _readTextScale) setPlatformTextScale(_readTextScale = scale);
}

void BriselApp::applyTheme() {
  const bool wantsDark =
      _mode == ThemeMode::dark || (_mode == ThemeMode::system && _platformBrightness == Brightness::dark);
  ThemeDataPtr chosen = wantsDark && _dark ? _dark : _light;
  const ColorScheme& scheme = chosen->colorScheme();
  QPalette palette = this->palette();
  palette.setColor(QPalette::Highlight,
                   scheme.primary.withOpacity(scheme.isDark() ? kSelectionAlphaDark : kSelectionAlphaLight).toQColor());
  setPalette(palette);
  // Light bar content over a dark scheme, dark over a light one.
  SystemChrome::setOverlayStyle(scheme.isDark() ? SystemOverlayStyle::light : SystemOverlayStyle::dark);
  // The fade takes its picture of the old theme before its subtree sees the new one.
  _fade->setTheme(chosen);
  // After the fade's picture of the old theme, drawn in its own faces.
  forgetFontsOfOtherFallbacks(*chosen);
  _theme->setValue(std::move(chosen));
}

void BriselApp::setLocalizations(UiLocalizationsPtr texts) {
  if (!texts) return;
  setTextsOutsideRoots(this, texts);
  _texts->setValue(std::move(texts));
}

void BriselApp::setTextScale(std::optional<double> factor, double minimum, double maximum) {
  _textScale = factor;
  _minTextScale = minimum;
  _maxTextScale = maximum;
  applyTextScale();
}

void BriselApp::setPlatformTextScale(double factor) {
  _platformTextScale = factor;
  applyTextScale();
}

double BriselApp::textScaleFactor() const { return _measure->value()->textScaleFactor(); }

void BriselApp::applyTextScale() {
  const double factor = effectiveTextScale(_textScale, _platformTextScale, _minTextScale, _maxTextScale);
  // A new measurer only for a new factor: its readers re-measure everything.
  if (factor != textScaleFactor()) _measure->setValue(std::make_shared<Measure>(factor));
}

void BriselApp::setGlassQuality(std::optional<LiquidGlassQuality> quality) {
  _glass->setValue({.enabled = quality.has_value(), .quality = quality.value_or(LiquidGlassQuality::standard)});
  _glassHost->setGlassEnabled(quality.has_value());
}

void BriselApp::setEmojiFont(std::optional<EmojiFontData> font) {
  if (!font) {
    delete std::exchange(_emoji, nullptr);
    return;
  }
  if (_emoji) _emoji->setValue(std::move(*font));
  else _emoji = new EmojiFont(this, std::move(*font));
}

void BriselApp::setStackBanners(bool stacked) { _banners->setStacked(stacked); }

void BriselApp::setBannerTopInset(double inset) { _banners->setTopOffset(inset); }

void BriselApp::setNavigatorKey(NavigatorKey* key) {
  _key = key;
  attachKey();
}

void BriselApp::attachKey() {
  if (_key) _key->attach(_navigator);
}

void BriselApp::setHome(QWidget* home) {
  if (_home == home) return;
  _home = home;
  // The navigator keeps its first page for life: a new home gets a new navigator.
  _navigator = new Navigator(home);
  static_cast<Fill*>(_pageArea)->setChild(_navigator);
  attachKey();
}

void BriselApp::setBuilder(const PageAreaBuilder& builder) {
  auto* holder = static_cast<Fill*>(_wrapperHolder);
  // The area leaves the old wrapper before that goes.
  _pageArea->setParent(holder);
  QWidget* wrapped = builder ? builder(_pageArea) : nullptr;
  if (!wrapped || (wrapped != _pageArea && !wrapped->isAncestorOf(_pageArea))) {
    // A wrapper that dropped the area is not used.
    if (wrapped && wrapped != _pageArea) wrapped->deleteLater();
    wrapped = _pageArea;
  }
  holder->setChild(wrapped, _pageArea);
  _pageArea->show();
}

bool BriselApp::pushNamed(const QString& name, const QVariant& arguments) {
  QWidget* page = _generateRoute ? _generateRoute(name, arguments) : nullptr;
  if (!page) return false;
  _navigator->push(CardPageRoute([page] { return page; }));
  return true;
}

void BriselApp::showEvent(QShowEvent*) {
  // The window may sit on another screen than the primary one.
  followPlatform();
  // Qt would hand focus to the first control when the window becomes active; nothing is
  // focused until the user moves focus, so the root holds it meanwhile.
  if (!window()->focusWidget()) setFocus(Qt::OtherFocusReason);
}

void BriselApp::resizeEvent(QResizeEvent*) { _fade->setGeometry(rect()); }

}  // namespace brisel
