#include "korvel_app/screens/components/popup_value_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/theme/theme.h"

namespace korvel::screens {

namespace {

struct PopupValueTextStyle {
  std::chrono::milliseconds duration{200};
  // How far each text travels, as a share of the line height.
  double travel = 0.5;
};
constexpr PopupValueTextStyle kValueText;

}  // namespace

PopupValueText::PopupValueText(QString text, QWidget* parent)
    : QWidget(parent),
      _text(std::move(text)),
      _watcher(new brisel::ScopeWatcher(this, [this] { refresh(); })),
      _tickers(new brisel::WidgetTickerProvider(this, brisel::WidgetTickerProvider::Kind::single)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _change = std::make_unique<brisel::AnimationController>(*_tickers, kValueText.duration, 1);
  _changeListener = _change->addListener([this] {
    if (_change->value() >= 1) _leaving.reset();
    update();
  });
  _watcher->refreshNow();
}

PopupValueText::~PopupValueText() {
  _changeListener = {};
  _change.reset();
}

void PopupValueText::refresh() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  _fallback = brisel::resolveAppTextStyle(brisel::AppTextStyle::body, theme);
  _fallback.color = theme.colorScheme().onSurface;
  _textScale = brisel::MeasureScope::textScaleOf(*_watcher);
  updateGeometry();
  update();
}

void PopupValueText::setText(const QString& text) {
  if (text == _text) return;
  // A change in the middle of another one lets the text that shows most leave.
  _leaving = _leaving && _change->value() < 0.5 ? _leaving : std::optional(_text);
  _text = text;
  _change->setValue(0);
  _change->animateTo(1, std::nullopt, brisel::curves::kEaseOutCubic);
  updateGeometry();
  update();
}

void PopupValueText::setAlignment(Qt::Alignment alignment) {
  _alignment = alignment;
  update();
}

void PopupValueText::setStyle(std::optional<brisel::TextStyle> style) {
  _style = std::move(style);
  updateGeometry();
  update();
}

double PopupValueText::changeProgress() const { return _change->value(); }

brisel::TextStyle PopupValueText::shownStyle() const {
  brisel::TextStyle style = _style.value_or(_fallback);
  if (!style.color) style.color = _fallback.color;
  style.fontSize *= _textScale;
  return style;
}

QSize PopupValueText::sizeHint() const {
  const brisel::TextStyle style = shownStyle();
  const QFontMetricsF metrics(style.toFont());
  const double height = style.lineHeight().value_or(metrics.height());
  return {int(std::ceil(metrics.horizontalAdvance(_text))), int(std::ceil(height))};
}

QSize PopupValueText::minimumSizeHint() const { return {0, sizeHint().height()}; }

void PopupValueText::paintEvent(QPaintEvent*) {
  const brisel::TextStyle style = shownStyle();
  const QFont font = style.toFont();
  const QFontMetricsF metrics(font);
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setClipRect(rect());
  painter.setFont(font);
  painter.setPen(style.color->toQColor());
  // The controller runs along the curve already.
  const double t = std::clamp(_change->value(), 0.0, 1.0);
  const double lift = height() * kValueText.travel;
  const auto draw = [&](const QString& text, double dy, double opacity) {
    if (opacity <= 0) return;
    painter.setOpacity(opacity);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, width());
    painter.drawText(QRectF(rect()).translated(0, dy), int(_alignment) | Qt::TextSingleLine, shown);
  };
  if (_leaving) draw(*_leaving, -lift * t, 1 - t);
  draw(_text, _leaving ? lift * (1 - t) : 0, _leaving ? t : 1);
}

}  // namespace korvel::screens
