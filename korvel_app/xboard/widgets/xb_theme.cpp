#include "korvel_app/xboard/widgets/xb_theme.h"

#include <algorithm>
#include <cmath>

#include "brisel_ui/colour/dynamic_scheme.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/text/input_decoration_theme.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_snack_bar.h"

namespace korvel::xboard {

using brisel::Color;

const XbTokens XbTokens::dark{
    .background = Color(0xFF0A0C11),
    .surface = Color(0xFF13161D),
    .card = Color(0xFF13161D),
    .muted = Color(0xFF171A22),
    .textPrimary = Color(0xFFF1F3F8),
    .textSecondary = Color(0xFF9BA3B5),
    .border = Color(0xFF23262F),
    .divider = Color(0xFF1A1D25),
    .cardShadow = {{.color = Color(0x80000000), .offset = QPointF(0, 8), .blurRadius = 20, .spreadRadius = -10}},
    .raisedShadow = {{.color = Color(0x99000000), .offset = QPointF(0, 18), .blurRadius = 40, .spreadRadius = -14}},
    .warning = Color(0xFFE6B15E),
    .success = Color(0xFF5CC98A)};

const XbTokens XbTokens::light{
    .background = Color(0xFFEEEEEE),
    .surface = Color(0xFFF9F9F9),
    .card = Color(0xFFF9F9F9),
    .muted = Color(0xFFE2E2E2),
    .textPrimary = Color(0xFF11141B),
    .textSecondary = Color(0xFF565D6B),
    .border = Color(0xFFDEDEDE),
    .divider = Color(0xFFE8E8E8),
    .cardShadow = {{.color = Color(0x0A0F172A), .offset = QPointF(0, 6), .blurRadius = 16, .spreadRadius = -8}},
    .raisedShadow = {{.color = Color(0x290F172A), .offset = QPointF(0, 16), .blurRadius = 36, .spreadRadius = -14}},
    .warning = Color(0xFF8A6321),
    .success = Color(0xFF157A3A)};

const XbTokens& XbTokens::of(brisel::ScopeWatcher& watcher) {
  if (const XbThemeData* panel = XbThemeScope::of(watcher)) return *panel->tokens;
  return brisel::Theme::colorSchemeOf(watcher).isDark() ? dark : light;
}

Color xbLightBrand(Color brand) {
  if (brand == kXbDefaultBrand) return Color(0xFFFF5A44);
  return Color::lerp(brand, Color(0xFFFFFFFF), 0.16);
}

std::pair<Color, Color> xbWhiteTextGradient(Color brand) {
  // A margin over 4.5:1, as the label's smoothed edges read lower than its colour.
  const QColor white(Qt::white);
  return {Color(xbReadableWithMargin(xbLightBrand(brand).toQColor(), white, 5.0).rgba()),
          Color(xbReadableWithMargin(brand.toQColor(), white, 5.6).rgba())};
}

Color xbBrandInk(Color brand, Color behind) {
  return Color(xbReadableWithMargin(brand.toQColor(), behind.toQColor(), 5.6).rgba());
}

Color xbBrandColor() { return Color(startup::XboardConfig::current().brandColor); }

brisel::StateValue<Color> xbStateColor(std::optional<Color> normal, std::optional<Color> disabled) {
  if (!normal && !disabled) return {};
  return [normal, disabled](const brisel::WidgetStates& states) { return states.disabled ? disabled : normal; };
}

namespace {

constexpr Color kWhite{0xFFFFFFFF};
constexpr Color kTransparent{0x00000000};

brisel::TextStyle styled(const brisel::TextStyle& base, double size, int weight, Color color, double spacing = 0) {
  brisel::TextStyle style = base;
  style.fontSize = size;
  style.fontWeight = weight;
  style.color = color;
  style.letterSpacing = spacing;
  return style;
}

}  // namespace

XbThemeDataPtr xbThemeData(Color brand, brisel::Brightness brightness, const std::optional<QStringList>& fontFallback) {
  const bool isDark = brightness == brisel::Brightness::dark;
  const XbTokens& t = isDark ? XbTokens::dark : XbTokens::light;

  brisel::ColorScheme scheme =
      brisel::ColorScheme::fromDynamicScheme(brisel::DynamicScheme::fidelity(brisel::Hct::fromInt(brand.argb()), isDark));
  const Color error = scheme.error;
  scheme.primary = brand;
  scheme.onPrimary = kWhite;
  scheme.surface = t.background;
  scheme.onSurface = t.textPrimary;
  scheme.onSurfaceVariant = t.textSecondary;
  scheme.surfaceContainerLowest = scheme.surfaceContainerLow = t.card;
  scheme.surfaceContainer = scheme.surfaceContainerHigh = scheme.surfaceContainerHighest = t.muted;
  scheme.outline = scheme.outlineVariant = t.border;
  scheme.inverseSurface = t.textPrimary;
  scheme.inverseOnSurface = t.background;
  scheme.surfaceTint = kTransparent;
  if (!isDark) {
    scheme.surfaceBright = t.card;
    scheme.surfaceDim = t.muted;
  }

  auto data = std::make_shared<XbThemeData>();
  data->brand = brand;
  data->tokens = &t;
  const auto schemePtr = std::make_shared<const brisel::ColorScheme>(scheme);
  // The body face of the scheme, before the kit theme that takes styles made from it.
  brisel::TextStyle body =
      brisel::ThemeData::create({.colorScheme = schemePtr, .fontFamilyFallback = fontFallback})->bodyTextStyle();
  body.color = t.textPrimary;
  XbThemeData::TextTheme& text = data->text;
  text.headlineSmall = styled(body, 20, 700, t.textPrimary, -0.4);
  text.titleLarge = styled(body, 20, 700, t.textPrimary, -0.4);
  text.titleMedium = styled(body, 15, 600, t.textPrimary);
  text.titleSmall = styled(body, 13.5, 600, t.textPrimary);
  text.bodyLarge = styled(body, 16, 400, t.textPrimary);
  text.bodyMedium = styled(body, 14, 400, t.textPrimary);
  text.bodySmall = styled(body, 12.5, 400, t.textSecondary);
  text.labelLarge = styled(body, 15, 600, t.textPrimary);
  text.labelMedium = styled(body, 12, 500, t.textSecondary);

  data->scaffoldBackground = t.background;
  brisel::TextStyle filledText = text.labelLarge;
  filledText.fontSize = 15.5;
  data->filledButton = {.background = brand, .foreground = kWhite, .minHeight = 52, .radius = 16, .text = filledText};
  brisel::TextStyle outlinedText = text.labelLarge;
  outlinedText.fontWeight = 700;
  // Links and outlined labels in the brand, darkened or lifted along its hue where the surface
  // would dim it (and enough over it for the banners' light tints).
  const Color brandInk = xbBrandInk(brand, t.surface);
  data->outlinedButton = {.foreground = brandInk,
                          .side = brand.withOpacity(0.4),
                          .sideWidth = 1.6,
                          .minHeight = 52,
                          .radius = 16,
                          .text = outlinedText};
  brisel::TextStyle textButtonText = text.bodyMedium;
  textButtonText.fontWeight = 700;
  data->textButton = {.foreground = brandInk, .text = textButtonText};
  data->card = {.color = t.card, .side = t.border};
  data->input = {.fill = t.muted,
                 .label = t.textSecondary,
                 .floatingLabel = brand,
                 .hint = t.textSecondary,
                 .prefixIcon = t.textSecondary,
                 .focusedBorder = brand,
                 .errorBorder = error};
  data->bottomSheet = {.background = t.surface, .dragHandle = t.border};
  data->appBar = {.background = t.background, .foreground = t.textPrimary, .title = text.titleLarge};
  brisel::TextStyle dialogTitle = text.headlineSmall;
  dialogTitle.fontSize = 18;
  dialogTitle.letterSpacing = 0;
  brisel::TextStyle dialogContent = text.bodyMedium;
  dialogContent.color = t.textSecondary;
  dialogContent.height = 1.5;
  data->dialog = {.background = t.surface, .title = dialogTitle, .content = dialogContent};
  data->kit = brisel::ThemeData::create({.colorScheme = schemePtr,
                                         .fontFamilyFallback = fontFallback,
                                         .scaffoldBackgroundColor = t.background,
                                         .sheetDragHandleColor = t.border,
                                         .dialog = {.background = t.surface,
                                                    .radius = data->dialog.radius,
                                                    .titleStyle = dialogTitle,
                                                    .contentStyle = dialogContent}});
  data->divider = {.color = t.divider};
  data->progress = {.color = brand, .linearTrack = t.muted, .circularTrack = kTransparent};
  brisel::TextStyle tileTitle = text.bodyLarge;
  tileTitle.fontSize = 15;
  data->listTile = {.icon = t.textSecondary, .text = t.textPrimary, .title = tileTitle};
  data->chip = {.background = t.muted};
  data->snackBar = {};

  const auto side = [](Color colour, double width) { return brisel::BorderSide{colour, width, -1}; };
  const auto button = [&](const XbThemeData::Button& b, std::optional<Color> background) {
    brisel::ButtonStyle style = brisel::buttonStyleFrom({.minimumSize = QSizeF(0, b.minHeight),
                                                         .textStyle = b.text,
                                                         // The heights above hold on the desktop too.
                                                         .visualDensity = brisel::VisualDensity::standard()});
    // Disabled buttons fade their label, and a filled one its fill, from the text colour.
    style.foregroundColor = xbStateColor(b.foreground, t.textPrimary.withOpacity(0.38));
    style.backgroundColor =
        xbStateColor(background, background ? std::optional(t.textPrimary.withOpacity(0.12)) : std::nullopt);
    if (b.radius > 0) style.shape = brisel::CornerRadii::circular(b.radius);
    if (b.sideWidth > 0) style.side = brisel::allStates(side(b.side, b.sideWidth));
    return style;
  };
  auto buttons = std::make_shared<brisel::ButtonThemeData>();
  buttons->filled = button(data->filledButton, data->filledButton.background);
  buttons->outlined = button(data->outlinedButton, std::nullopt);
  buttons->text = button(data->textButton, std::nullopt);
  data->buttons = std::move(buttons);

  const XbThemeData::Input& in = data->input;
  auto inputs = std::make_shared<brisel::InputDecorationThemeData>();
  inputs->contentPadding = QMarginsF(in.contentInset, in.contentInset, in.contentInset, in.contentInset);
  inputs->isDense = in.dense;
  inputs->isCollapsed = in.collapsed;
  inputs->filled = in.filled;
  inputs->fillColor = in.fill;
  const brisel::AppInputBorder plain{side(kTransparent, 0), in.radius};
  inputs->border = inputs->enabledBorder = plain;
  inputs->focusedBorder = brisel::AppInputBorder{side(in.focusedBorder, in.focusedWidth), in.radius};
  inputs->errorBorder = brisel::AppInputBorder{side(in.errorBorder, in.errorWidth), in.radius};
  inputs->focusedErrorBorder = brisel::AppInputBorder{side(in.errorBorder, in.focusedErrorWidth), in.radius};
  data->inputs = std::move(inputs);
  return data;
}

const XbThemeData* XbThemeScope::of(brisel::ScopeWatcher& watcher) {
  const XbThemeDataPtr* panel = maybeOf(watcher);
  if (!panel || !*panel) return nullptr;
  return brisel::Theme::dataOf(watcher) == (*panel)->kit ? panel->get() : nullptr;
}

XbBrandTheme::XbBrandTheme(Color color, QWidget* child, QWidget* parent)
    : XbChildHost(parent), _color(color) {
  _kitTheme = new brisel::Theme(this, brisel::ThemeData::fallback());
  _buttons = new brisel::ButtonTheme(this, nullptr);
  _inputs = new brisel::InputDecorationTheme(this, nullptr);
  _scope = new XbThemeScope(this, nullptr);
  host(child);
  _watcher = new brisel::ScopeWatcher(this, [this] { refresh(); });
  _watcher->refreshNow();
}

void XbBrandTheme::refresh() {
  const brisel::ThemeDataPtr around = brisel::Theme::dataOf(*_watcher);
  if (around == _around && _data) return;
  const bool changed = !_data || !_around || around->brightness() != _around->brightness() ||
                       around->fontFamilyFallback() != _around->fontFamilyFallback();
  _around = around;
  if (!changed) return;
  _data = xbThemeData(_color, around->brightness(), around->fontFamilyFallback());
  _kitTheme->setValue(_data->kit);
  _buttons->setValue(_data->buttons);
  _inputs->setValue(_data->inputs);
  _scope->setValue(_data);
}

void XbChildHost::host(QWidget* child) {
  _hosted = child;
  if (!_hosted) return;
  _hosted->setParent(this);
  _hosted->setGeometry(rect());
  updateGeometry();
}

QSize XbChildHost::sizeHint() const { return _hosted ? _hosted->sizeHint() : QSize(); }
QSize XbChildHost::minimumSizeHint() const { return _hosted ? _hosted->minimumSizeHint() : QSize(); }
bool XbChildHost::hasHeightForWidth() const { return _hosted && _hosted->hasHeightForWidth(); }
int XbChildHost::heightForWidth(int width) const { return _hosted ? _hosted->heightForWidth(width) : 0; }

void XbChildHost::resizeEvent(QResizeEvent*) {
  if (_hosted) _hosted->setGeometry(rect());
}

brisel::ThemeDataPtr xbCompatibilityTheme(const brisel::ThemeDataPtr& around) {
  static const brisel::ThemeDataPtr macFallback = brisel::ThemeData::create({.platform = brisel::TargetPlatform::macOS});
  const brisel::ThemeData& from = around ? *around : *macFallback;
  return brisel::ThemeData::create({
      .colorScheme = from.colorSchemePtr(),
      .fontFamily = from.fontFamily(),
      .fontFamilyFallback = from.fontFamilyFallback(),
      .platform = from.platform(),
      .scaffoldBackgroundColor = from.scaffoldBackgroundColor(),
      .tapTargetSize = from.tapTargetSize() == brisel::TapTargetSize::shrinkWrap ? brisel::TapTargetSize::shrinkWrap
                                                                                 : brisel::TapTargetSize::padded,
      .visualDensity = from.visualDensity(),
  });
}

XbUiCompatibilityHost::XbUiCompatibilityHost(QWidget* child, QWidget* parent, async::Clock& clock)
    : XbChildHost(parent) {
  _theme = new brisel::Theme(this, xbCompatibilityTheme(nullptr));
  host(child);
  _messenger = new XbSnackBarMessenger(this, clock);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    // The theme above the host's own scope; none when the host stands alone.
    const brisel::ThemeDataPtr* above = brisel::Theme::maybeOf(*_watcher);
    const brisel::ThemeDataPtr around = above ? *above : nullptr;
    if (_data && around == _around) return;
    _around = around;
    _data = xbCompatibilityTheme(around);
    _theme->setValue(_data);
  });
  _watcher->refreshNow();
}

namespace detail {

XbDialogContent::XbDialogContent(Color brand, const std::function<QWidget*()>& builder, QWidget* parent)
    : QWidget(parent) {
  _content = builder ? builder() : new QWidget;
  _host = new XbBrandThemeHost(brand, _content, this);
}

double XbDialogContent::maxWidth() const {
  return _content->minimumWidth() == _content->maximumWidth() ? _content->maximumWidth() : kMaxWidth;
}

QSize XbDialogContent::sizeHint() const {
  const QSize inner = _content->sizeHint();
  return {std::min(inner.width(), int(maxWidth())), inner.height()};
}

int XbDialogContent::heightForWidth(int width) const {
  const int inner = std::min(width, int(maxWidth()));
  return _content->hasHeightForWidth() ? _content->heightForWidth(inner) : _content->sizeHint().height();
}

void XbDialogContent::resizeEvent(QResizeEvent*) {
  const int w = std::min(width(), int(maxWidth()));
  _host->setGeometry((width() - w) / 2, 0, w, height());
}

}  // namespace detail

}  // namespace korvel::xboard
