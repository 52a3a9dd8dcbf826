#include "korvel_app/screens/settings/look/theme_color.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/theme_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/palette.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/settings/look/theme_common.h"
#include "korvel_app/screens/settings/look/theme_preview.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens::detail {

namespace {

using brisel::Color;

std::vector<std::int64_t> themeColorList(const models::ThemeProps& props) { return props.primaryColors.toVector(); }

bool themeColorListHas(const std::vector<std::int64_t>& list, std::int64_t color) {
  return std::find(list.begin(), list.end(), color) != list.end();
}

}  // namespace

ThemeColorsSelectorState ThemeColorsSelectorState::of(const models::ThemeProps& props) {
  return {.primaryColor = props.primaryColor,
          .primaryColors = props.primaryColors,
          .colorStyle = props.colorStyle,
          .isDefault = props.primaryColor == models::kDefaultPrimaryColor &&
                       props.primaryColors == models::defaultPrimaryColors() &&
                       props.colorStyle == models::ColorStyle::vivid};
}

models::ThemeProps selectThemeColor(models::ThemeProps props, std::optional<std::int64_t> color) {
  props.primaryColor = color;
  return props;
}

models::ThemeProps addThemeColor(models::ThemeProps props, std::int64_t color) {
  std::vector<std::int64_t> list = themeColorList(props);
  if (!themeColorListHas(list, color)) {
    list.push_back(color);
    props.primaryColors = std::move(list);
  }
  props.primaryColor = color;
  return props;
}

models::ThemeProps editThemeColor(models::ThemeProps props, std::int64_t from, std::int64_t to) {
  if (from == to) return props;
  std::vector<std::int64_t> list = themeColorList(props);
  const auto at = std::find(list.begin(), list.end(), from);
  if (at == list.end()) return props;
  // An edit into a colour already listed merges the two entries.
  if (themeColorListHas(list, to))
    list.erase(at);
  else
    *at = to;
  props.primaryColors = std::move(list);
  if (props.primaryColor == from) props.primaryColor = to;
  return props;
}

models::ThemeProps deleteThemeColor(models::ThemeProps props, std::int64_t color) {
  std::vector<std::int64_t> list = themeColorList(props);
  if (const auto at = std::find(list.begin(), list.end(), color); at != list.end()) list.erase(at);
  if (props.primaryColor == color) {
    props.primaryColor = themeColorListHas(list, models::kDefaultPrimaryColor)
                             ? std::optional<std::int64_t>(models::kDefaultPrimaryColor)
                             : std::nullopt;
  }
  props.primaryColors = std::move(list);
  return props;
}

models::ThemeProps resetThemeColors(models::ThemeProps props) {
  props.primaryColor = models::kDefaultPrimaryColor;
  props.colorStyle = models::ColorStyle::vivid;
  props.primaryColors = models::defaultPrimaryColors();
  return props;
}

int colorSwatchGap(double width) {
  const int n = int(std::floor((width + 6) / 50));
  if (n < 2) return 0;
  return int(std::floor((width - kColorSwatchExtent * n) / (n - 1)));
}

QString colorSwatchLabel(Color color) { return u'#' + toHex(color); }

// ---- the badge ----

EyedropperBadge::EyedropperBadge(double size, QWidget* parent) : QWidget(parent), _size(size) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
  _watcher->refreshNow();
}

QSize EyedropperBadge::sizeHint() const {
  const int side = int(std::ceil(_size));
  return {side, side};
}

void EyedropperBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  const brisel::SurfaceLevel level = brisel::surfaceLevelOf(*_watcher);
  const QPointF centre(_size / 2, _size / 2);
  painter.setPen(Qt::NoPen);
  painter.setBrush(scheme.surfaceForLevel(level).toQColor());
  painter.drawEllipse(centre, _size / 2, _size / 2);
  painter.setBrush(scheme.surfaceForLevel(brisel::nestedSurfaceLevel(level)).toQColor());
  painter.drawEllipse(centre, _size / 2 - 2, _size / 2 - 2);
  brisel::paintGlyphAt(painter, *glyphs::eyedropper(), centre, scheme.onSurface, 12, 0);
}

// ---- a swatch ----

namespace {

constexpr double kSwatchDisc = 32;
constexpr double kSwatchRing = 2.5;
constexpr double kSwatchCheck = 18;
constexpr auto kSwatchMotion = std::chrono::milliseconds(200);

}  // namespace

class ColorSwatch::Face final : public QWidget {
 public:
  explicit Face(ColorSwatch* swatch) : QWidget(swatch), _swatch(swatch) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const QPointF centre = box.center();
    const Color shown = _swatch->shownColor();
    painter.setPen(Qt::NoPen);
    painter.setBrush(shown.toQColor());
    painter.drawEllipse(centre, kSwatchDisc / 2, kSwatchDisc / 2);
    if (const double ring = _swatch->ringOpacity(); ring > 0) {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(shown.withOpacity(ring * (shown.alpha() / 255.0)).toQColor(), kSwatchRing));
      const double r = (box.width() - kSwatchRing) / 2;
      painter.drawEllipse(centre, r, r);
    }
    if (const double scale = _swatch->checkScale(); scale > 0) {
      painter.translate(centre);
      painter.scale(scale, scale);
      brisel::paintGlyphAt(painter, *brisel::glyphs::check(), QPointF(), _swatch->checkColor(), kSwatchCheck, 0);
    }
  }

 private:
  ColorSwatch* _swatch;
};

ColorSwatch::ColorSwatch(Fields fields, QWidget* parent)
    : QWidget(parent), _fields(std::move(fields)), _surface(new brisel::PressSurface) {
  _tickers = new brisel::WidgetTickerProvider(this);
  _selection = std::make_unique<brisel::AnimationController>(*_tickers, kSwatchMotion, _fields.selected ? 1 : 0);
  _surface->setShape(brisel::CornerRadii::circular(kColorSwatchExtent / 2));
  _surface->setOnPressed(_fields.onTap);
  _surface->setAccessibleName(_fields.label);
  _face = new Face(this);
  _surface->setChild(_face);
  if (_fields.color) {
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    _region = new brisel::ContextMenuRegion(this);
    _region->setEntries(
        {{.label = texts.edit(), .icon = brisel::glyphs::edit().get(), .onTap = _fields.onEdit},
         {.label = texts.delete_(), .icon = glyphs::trash().get(), .onTap = _fields.onDelete, .destructive = true}});
    _region->setChild(_surface);
  } else {
    _surface->setParent(this);
    _badge = new EyedropperBadge(20, this);
  }
  _selectionListener = _selection->addListener([this] { _face->update(); });
}

ColorSwatch::~ColorSwatch() = default;

Color ColorSwatch::shownColor() const { return _fields.color.value_or(_fields.seed); }

Color ColorSwatch::checkColor() const { return isLightColor(shownColor()) ? Color(0xFF000000) : Color(0xFFFFFFFF); }

double ColorSwatch::ringOpacity() const { return _selection->value(); }

double ColorSwatch::checkScale() const {
  const double t = _selection->value();
  // Grows with a small overshoot while it comes, shrinks the same way back.
  return std::max(0.0, brisel::curves::kEaseOutBack.transform(t));
}

void ColorSwatch::setSelected(bool selected) {
  if (selected == _fields.selected) return;
  _fields.selected = selected;
  _selection->animateTo(selected ? 1 : 0, kSwatchMotion);
}

void ColorSwatch::settle() { _selection->setValue(_fields.selected ? 1 : 0); }

QSize ColorSwatch::sizeHint() const {
  const int side = int(kColorSwatchExtent);
  return {side, side};
}

void ColorSwatch::resizeEvent(QResizeEvent*) {
  QWidget* host = _region ? static_cast<QWidget*>(_region) : _surface;
  host->setGeometry(rect());
  if (_badge) {
    const QSize badge = _badge->sizeHint();
    _badge->setGeometry(width() - badge.width(), height() - badge.height(), badge.width(), badge.height());
    _badge->raise();
  }
}

// ---- the add button ----

namespace {

class AddColorFace final : public QWidget {
 public:
  explicit AddColorFace(QWidget* parent = nullptr) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    const QPointF centre = QRectF(rect()).center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.surfaceForLevel(brisel::nestedSurfaceLevelOf(*_watcher)).toQColor());
    painter.drawEllipse(centre, kSwatchDisc / 2, kSwatchDisc / 2);
    brisel::paintGlyphAt(painter, *glyphs::plus(), centre, scheme.onSurfaceVariant, 20, 0);
  }

 private:
  brisel::ScopeWatcher* _watcher;
};

}  // namespace

AddColorButton::AddColorButton(std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent), _surface(new brisel::PressSurface(this)) {
  _surface->setShape(brisel::CornerRadii::circular(kColorSwatchExtent / 2));
  _surface->setOnPressed(std::move(onPressed));
  _surface->setChild(new AddColorFace);
  _surface->setAccessibleName(l10n::currentAppLocalizations().add());
  brisel::Tooltip::attach(_surface, l10n::currentAppLocalizations().add());
}

QSize AddColorButton::sizeHint() const {
  const int side = int(kColorSwatchExtent);
  return {side, side};
}

void AddColorButton::resizeEvent(QResizeEvent*) { _surface->setGeometry(rect()); }

// ---- the swatch area ----

namespace {

constexpr double kSwatchAreaRadius = 24;
constexpr int kSwatchAreaMargin = 10;

}  // namespace

ColorSwatches::ColorSwatches(Fields fields, QWidget* parent)
    : QWidget(parent), _fields(std::move(fields)), _content(new QWidget(this)) {
  auto* level = new brisel::SurfaceScope(_content, brisel::SurfaceLevel::card, this);
  for (const std::optional<std::int64_t>& entry : _fields.colors) {
    const std::optional<Color> color = entry ? std::optional<Color>(colorOfStored(*entry)) : std::nullopt;
    ColorSwatch::Fields swatch{
        .color = color,
        .seed = _fields.seed,
        .selected = entry == _fields.selected,
        .label = color ? colorSwatchLabel(*color) : l10n::currentAppLocalizations().followSystem(),
        .onTap = [select = _fields.onSelect, entry] {
          if (select) select(entry);
        }};
    if (entry) {
      swatch.onEdit = [edit = _fields.onEdit, value = *entry] {
        if (edit) edit(value);
      };
      swatch.onDelete = [remove = _fields.onDelete, value = *entry] {
        if (remove) remove(value);
      };
    }
    _swatches.push_back(new ColorSwatch(std::move(swatch), _content));
  }
  _add = new AddColorButton(
      [add = _fields.onAdd] {
        if (add) add();
      },
      _content);
  _watcher = new brisel::ScopeWatcher(this, [this, level] {
    level->setValue(brisel::nestedSurfaceLevelOf(*_watcher));
    update();
  });
  _watcher->refreshNow();
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ColorSwatches::setSelected(std::optional<std::int64_t> selected) {
  _fields.selected = selected;
  for (std::size_t i = 0; i < _swatches.size() && i < _fields.colors.size(); ++i)
    _swatches[i]->setSelected(_fields.colors[i] == selected);
}

std::vector<QWidget*> ColorSwatches::boxes() const {
  std::vector<QWidget*> all(_swatches.begin(), _swatches.end());
  all.push_back(_add);
  return all;
}

int ColorSwatches::gap() const { return colorSwatchGap(width() - 2 * kSwatchAreaMargin); }

int ColorSwatches::heightForWidth(int width) const {
  const double inner = width - 2 * kSwatchAreaMargin;
  const int g = colorSwatchGap(inner);
  const int perRow = std::max(1, int(std::floor((inner + g) / (kColorSwatchExtent + g))));
  const int count = int(_swatches.size()) + 1;
  const int rows = (count + perRow - 1) / perRow;
  return int(rows * kColorSwatchExtent + (rows - 1) * g + 2 * kSwatchAreaMargin);
}

QSize ColorSwatches::sizeHint() const { return {300, heightForWidth(300)}; }

void ColorSwatches::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintNestedCard(painter, rect(), kSwatchAreaRadius, *_watcher);
}

void ColorSwatches::resizeEvent(QResizeEvent*) {
  _content->setGeometry(rect().adjusted(kSwatchAreaMargin, kSwatchAreaMargin, -kSwatchAreaMargin, -kSwatchAreaMargin));
  const double inner = _content->width();
  const int g = colorSwatchGap(inner);
  const int side = int(kColorSwatchExtent);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  int x = 0, y = 0;
  for (QWidget* box : boxes()) {
    if (x > 0 && x + side > inner) {
      x = 0;
      y += side + g;
    }
    box->setGeometry(rtl ? int(inner) - x - side : x, y, side, side);
    x += side + g;
  }
}

// ---- the preview ----

namespace {

constexpr double kPreviewRadius = 24;
constexpr double kPreviewMargin = 12;
constexpr double kPreviewSpacing = 12;
constexpr QSizeF kMiniatureLaidOut(96, 128);
constexpr QSizeF kMiniatureShown(72, 96);
constexpr double kMiniatureRadius = 16;

// A miniature of the application laid out at 96 × 128 and drawn at 72 × 96: a picture only,
// which takes no input or focus.
class CustomColorMiniature final : public QWidget {
 public:
  explicit CustomColorMiniature(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }
  void setProps(MiniScreenProps props) {
    if (_props == props) return;
    _props = std::move(props);
    update();
  }
  const std::optional<MiniScreenProps>& props() const { return _props; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_props) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(brisel::roundedSuperellipsePath(QRectF(QPointF(), kMiniatureShown), kMiniatureRadius));
    painter.scale(kMiniatureShown.width() / kMiniatureLaidOut.width(),
                  kMiniatureShown.height() / kMiniatureLaidOut.height());
    detail::paintMiniScreen(painter, *_props, kMiniatureLaidOut, &_cache);
  }

 private:
  std::optional<MiniScreenProps> _props;
  detail::MiniScreenCache _cache;
};

}  // namespace

CustomColorPreview::CustomColorPreview(container::ProviderContainer& container, Color color,
                                       std::function<void(Color)> onChanged, QWidget* parent)
    : QWidget(parent), _container(&container), _color(color), _shownSeed(color), _onChanged(std::move(onChanged)) {
  auto* level = new brisel::SurfaceScope(this, brisel::SurfaceLevel::card, this);
  _light = new CustomColorMiniature(this);
  _dark = new CustomColorMiniature(this);
  _hex = new HexColorField(
      color,
      [this](Color next) {
        if (_onChanged) _onChanged(next);
      },
      this);
  _values = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _watcher = new brisel::ScopeWatcher(this, [this, level] {
    level->setValue(brisel::nestedSurfaceLevelOf(*_watcher));
    update();
  });
  _watcher->refreshNow();
  _values->refreshNow();
}

void CustomColorPreview::setColor(Color color) {
  if (color == _color) return;
  _color = color;
  _hex->setColor(color);
  _values->refreshNow();
}

void CustomColorPreview::refresh() {
  _shownSeed = _color;
  const bool floating = _values->watch(floatingBarProvider());
  const bool glass = _values->watch(liquidGlassProvider());
  // The user's colour style and pure black still apply: only the seed is the candidate.
  const auto propsFor = [&](providers::Brightness brightness) {
    return MiniScreenProps{.scheme = _values->watch(providers::genColorSchemeProvider(
                               providers::ColorSchemeRequest{.brightness = brightness, .color = _color})),
                           .floating = floating,
                           .glass = glass,
                           .selected = 0,
                           .previous = std::nullopt,
                           .progress = 1.0,
                           .tabAnimation = models::TabAnimation::slide};
  };
  static_cast<CustomColorMiniature*>(_light)->setProps(propsFor(providers::Brightness::light));
  static_cast<CustomColorMiniature*>(_dark)->setProps(propsFor(providers::Brightness::dark));
}

int CustomColorPreview::heightForWidth(int) const { return int(kMiniatureShown.height() + 2 * kPreviewMargin); }

QSize CustomColorPreview::sizeHint() const { return {360, heightForWidth(360)}; }

void CustomColorPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintNestedCard(painter, rect(), kPreviewRadius, *_watcher);
}

void CustomColorPreview::resizeEvent(QResizeEvent*) {
  const QRectF inner = QRectF(rect()).adjusted(kPreviewMargin, kPreviewMargin, -kPreviewMargin, -kPreviewMargin);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  double x = 0;
  const auto place = [&](QWidget* w, double width, double height, double top) {
    const double left = rtl ? inner.right() - x - width : inner.left() + x;
    w->setGeometry(QRectF(left, top, width, height).toRect());
    x += width + kPreviewSpacing;
  };
  place(_light, kMiniatureShown.width(), kMiniatureShown.height(), inner.top());
  place(_dark, kMiniatureShown.width(), kMiniatureShown.height(), inner.top());
  const double rest = std::max(0.0, inner.width() - x);
  const int h = _hex->heightForWidth(int(rest));
  place(_hex, rest, h, inner.center().y() - h / 2.0);
}

// ---- the sheet ----

namespace {

constexpr double kColorSheetGap = 16;

class ColorSheetGap final : public QWidget {
 public:
  QSize sizeHint() const override { return {0, int(kColorSheetGap)}; }
};

}  // namespace

CustomColorSheet::CustomColorSheet(container::ProviderContainer& container, Color initial,
                                   std::function<void(std::int64_t)> onConfirm, QWidget* parent)
    : QWidget(parent),
      _controller(std::make_unique<brisel::ValueNotifier<Color>>(initial)),
      _onConfirm(std::move(onConfirm)) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  auto* column = new ListColumn;
  _preview = new CustomColorPreview(container, initial, [this](Color next) { _controller->setValue(next); });
  _palette = new Palette(*_controller);
  column->addChild(_preview);
  column->addChild(new ColorSheetGap);
  column->addChild(_palette);
  _listener = _controller->addListener([this] { _preview->setColor(_controller->value()); });
  auto* body = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    // The desktop has no system gesture insets at the sides.
    return QMarginsF(16, topInsetOf(watcher), 16, bottomInsetOf(watcher) + 20);
  });
  ScaffoldOptions options{.title = texts.customColor()};
  options.primary = brisel::IconButtonData{
      .glyph = brisel::glyphs::check(),
      .onPressed = std::make_shared<const std::function<void()>>([self = QPointer<CustomColorSheet>(this)] {
        if (self) self->confirm();
      }),
      .tooltip = texts.confirm()};
  _scaffold = new Scaffold(body, std::move(options), this);
}

CustomColorSheet::~CustomColorSheet() { _listener = {}; }

void CustomColorSheet::confirm() {
  _confirmed = storedColorOf(_controller->value());
  form::closeSheetAround(this);
}

void CustomColorSheet::deliver() {
  if (_confirmed && _onConfirm) _onConfirm(*_confirmed);
  _onConfirm = nullptr;
}

void CustomColorSheet::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

CustomColorSheet* showCustomColorSheet(QWidget* from, container::ProviderContainer& container, Color initial,
                                       std::function<void(std::int64_t)> onConfirm) {
  auto* sheet = new CustomColorSheet(container, initial, std::move(onConfirm));
  // The result is told only once the sheet's closing has finished.
  brisel::showSideSheet(
      from, sheet,
      [sheet = QPointer<CustomColorSheet>(sheet)] {
        if (sheet) sheet->deliver();
      },
      brisel::SheetProps{.detents = {0.9}});
  return sheet;
}

// ---- the section ----

PrimaryColorItem::PrimaryColorItem(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(&container) {
  _values = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _watcher = new brisel::ScopeWatcher(this, [this] {
    if (_built) refresh();
  });
  _values->refreshNow();
  _watcher->refreshNow();
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void PrimaryColorItem::refresh() {
  const ThemeColorsSelectorState state =
      _values->watch(providers::themeSettingProvider.select(&ThemeColorsSelectorState::of));
  const providers::DynamicColorState dynamic = _values->watch(providers::dynamicColorProvider);
  const bool dark = brisel::Theme::of(*_watcher).brightness() == brisel::Brightness::dark;
  const Color seed = (dark ? dynamic.darkSeed : dynamic.lightSeed).value_or(dynamic.accentColor);
  const QString language = l10n::currentAppLocalizations().themeColor();
  if (_built && state == _state && seed == _seed && language == _language) return;
  // A new choice among the same swatches moves the selection rather than making them again.
  const bool onlySelection = _built && _swatches && seed == _seed && language == _language &&
                             state.primaryColors == _state.primaryColors && state.colorStyle == _state.colorStyle &&
                             state.isDefault == _state.isDefault;
  _state = state;
  _seed = seed;
  _language = language;
  if (onlySelection) return _swatches->setSelected(_state.primaryColor);
  _built = true;

  delete _header;
  delete _swatches;
  delete _style;
  _reset = nullptr;
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  _header = new brisel::InfoHeader({.title = texts.themeColor(), .glyph = glyphs::palette()}, this);
  if (!_state.isDefault) {
    _reset = new ResetButton([self = QPointer<PrimaryColorItem>(this)] {
      if (self) self->handleReset();
    });
    _header->setActions({_reset});
  }
  ColorSwatches::Fields fields{.selected = _state.primaryColor, .seed = seed};
  fields.colors.push_back(std::nullopt);
  for (std::int64_t color : _state.primaryColors) fields.colors.push_back(color);
  const QPointer<PrimaryColorItem> self(this);
  fields.onSelect = [self](std::optional<std::int64_t> color) {
    if (self) self->handleSelect(color);
  };
  fields.onEdit = [self](std::int64_t color) {
    if (self) self->handleEdit(color);
  };
  fields.onDelete = [self](std::int64_t color) {
    if (self) self->handleDelete(color);
  };
  fields.onAdd = [self] {
    if (self) self->handleAdd();
  };
  _swatches = new ColorSwatches(std::move(fields), this);
  const std::vector<models::ColorStyle> styles{models::ColorStyle::vivid, models::ColorStyle::tinted,
                                               models::ColorStyle::soft, models::ColorStyle::monochrome};
  ListItem* row = ListItem::options<models::ColorStyle>(
      texts.colorStyle(), styles, _state.colorStyle,
      [](const models::ColorStyle& style) {
        const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
        switch (style) {
          case models::ColorStyle::vivid:
            return t.vividStyle();
          case models::ColorStyle::tinted:
            return t.tintedStyle();
          case models::ColorStyle::soft:
            return t.softStyle();
          case models::ColorStyle::monochrome:
            return t.monochromeScheme();
        }
        return QString();
      },
      [self](const models::ColorStyle& style) {
        if (!self) return;
        self->write([style](models::ThemeProps props) {
          props.colorStyle = style;
          return props;
        });
      });
  _style = buildListItems({row});
  _style->setParent(this);
  for (QWidget* w : {static_cast<QWidget*>(_header), static_cast<QWidget*>(_swatches), static_cast<QWidget*>(_style)})
    w->show();
  updateGeometry();
  relayout();
}

namespace {

constexpr int kPrimaryColorSpacing = 8;
// The page has no side insets: the swatches and the style row take those of the cards beside them.
constexpr int kPrimaryColorSideInset = 16;

int primaryColorHeightOf(const QWidget* w, int width) {
  return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

}  // namespace

int PrimaryColorItem::heightForWidth(int width) const {
  if (!_header) return 0;
  const int inner = std::max(0, width - 2 * kPrimaryColorSideInset);
  return primaryColorHeightOf(_header, width) + primaryColorHeightOf(_swatches, inner) + kPrimaryColorSpacing +
         primaryColorHeightOf(_style, inner);
}

QSize PrimaryColorItem::sizeHint() const { return {360, heightForWidth(360)}; }

void PrimaryColorItem::resizeEvent(QResizeEvent*) { relayout(); }

void PrimaryColorItem::relayout() {
  if (!_header) return;
  const int w = width();
  const int inner = std::max(0, w - 2 * kPrimaryColorSideInset);
  int y = 0;
  const int headerHeight = primaryColorHeightOf(_header, w);
  _header->setGeometry(0, y, w, headerHeight);
  y += headerHeight;
  const int swatchesHeight = primaryColorHeightOf(_swatches, inner);
  _swatches->setGeometry(kPrimaryColorSideInset, y, inner, swatchesHeight);
  y += swatchesHeight + kPrimaryColorSpacing;
  _style->setGeometry(kPrimaryColorSideInset, y, inner, primaryColorHeightOf(_style, inner));
}

void PrimaryColorItem::write(const std::function<models::ThemeProps(models::ThemeProps)>& change) {
  _container->read(providers::themeSettingProvider.notifier())->updateState(change);
}

bool PrimaryColorItem::isStillShown() const { return isVisible(); }

void PrimaryColorItem::handleSelect(std::optional<std::int64_t> color) {
  write([color](models::ThemeProps props) { return selectThemeColor(std::move(props), color); });
}

void PrimaryColorItem::handleAdd() {
  const std::optional<std::int64_t> current = _state.primaryColor;
  const Color initial =
      current ? colorOfStored(*current) : _container->read(providers::dynamicColorProvider).accentColor;
  const QPointer<PrimaryColorItem> self(this);
  _sheet = showCustomColorSheet(this, *_container, initial, [self](std::int64_t color) {
    if (!self || !self->isStillShown()) return;
    self->write([color](models::ThemeProps props) { return addThemeColor(std::move(props), color); });
  });
}

void PrimaryColorItem::handleEdit(std::int64_t color) {
  const QPointer<PrimaryColorItem> self(this);
  _sheet = showCustomColorSheet(this, *_container, colorOfStored(color), [self, color](std::int64_t next) {
    if (!self || !self->isStillShown()) return;
    self->write([color, next](models::ThemeProps props) { return editThemeColor(std::move(props), color, next); });
  });
}

namespace {

QCoro::Task<> askThenWrite(QPointer<PrimaryColorItem> self, QString message, QString confirmText,
                           std::function<void()> apply) {
  auto asking = dialogs().showConfirm(std::move(message), {.confirmText = std::move(confirmText), .destructive = true},
                                      Dialogs::contextOf(self));
  const std::optional<bool> answer = co_await std::move(asking);
  if (answer == true && self && self->isVisible()) apply();
}

}  // namespace

void PrimaryColorItem::handleDelete(std::int64_t color) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  const QPointer<PrimaryColorItem> self(this);
  async::detach(askThenWrite(self, texts.deleteTip(texts.color()), texts.delete_(), [self, color] {
    self->write([color](models::ThemeProps props) { return deleteThemeColor(std::move(props), color); });
  }));
}

void PrimaryColorItem::handleReset() {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  const QPointer<PrimaryColorItem> self(this);
  async::detach(askThenWrite(self, texts.resetTip(), texts.reset(), [self] {
    self->write([](models::ThemeProps props) { return resetThemeColors(std::move(props)); });
  }));
}

}  // namespace korvel::screens::detail
