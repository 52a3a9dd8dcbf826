#include "korvel_app/xboard/pages/plan_detail_parts.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/models/plan_offer.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard {

using brisel::Color;
using models::XbPlanPeriod;

namespace {

constexpr double kReadableRatio = 4.6;
constexpr double kStepToFallback = 0.14;
constexpr int kTries = 16;
// Inside an option's box, around its label and price.
constexpr QMarginsF kPad{6, 4, 6, 2};

double textScaleOf(brisel::ScopeWatcher& watcher) {
  const brisel::Measure* measure = screens::measureIn(watcher);
  return measure ? measure->textScaleFactor() : 1.0;
}

std::optional<int> monthsOf(XbPlanPeriod period) {
  switch (period) {
    case XbPlanPeriod::monthly:
      return 1;
    case XbPlanPeriod::quarterly:
      return 3;
    case XbPlanPeriod::halfYearly:
      return 6;
    case XbPlanPeriod::yearly:
      return 12;
    case XbPlanPeriod::twoYearly:
      return 24;
    case XbPlanPeriod::threeYearly:
      return 36;
    case XbPlanPeriod::onetime:
    case XbPlanPeriod::resetTraffic:
      return std::nullopt;
  }
  return std::nullopt;
}

// The accent of a selected option, readable on its tinted fill.
Color accentOn(brisel::ScopeWatcher& watcher) {
  const XbTokens& t = XbTokens::of(watcher);
  const Color primary = brisel::Theme::colorSchemeOf(watcher).primary;
  return contrastOn(primary, Color::alphaBlend(primary.withOpacity(0.07), t.card), t.textPrimary);
}

}  // namespace

Color contrastOn(Color wanted, Color background, Color fallback) {
  Color colour = wanted;
  const QColor behind = background.toQColor();
  for (int i = 0; i < kTries; ++i) {
    if (html::contrastRatioOver(colour.toQColor(), behind) >= kReadableRatio) return colour;
    colour = Color::lerp(colour, fallback, kStepToFallback);
  }
  return fallback;
}

namespace detail {

std::vector<PricePlan> eligiblePlanPrices(const PlanItem& plan) {
  std::vector<PricePlan> out;
  for (const PricePlan& price : plan.prices) {
    if (price.period == XbPlanPeriod::resetTraffic) continue;
    const std::optional<std::int64_t> cents = amountToCents(price.amountYuan);
    if (!cents || *cents <= 0) continue;
    out.push_back(price);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const PricePlan& a, const PricePlan& b) { return int(a.period) < int(b.period); });
  return out;
}

std::optional<std::int64_t> planMonthlyCents(const PlanItem& plan) {
  for (const PricePlan& price : plan.prices)
    if (price.period == XbPlanPeriod::monthly) return amountToCents(price.amountYuan);
  return std::nullopt;
}

std::optional<int> planSavingPercent(std::optional<std::int64_t> monthlyCents, XbPlanPeriod period,
                                     std::int64_t priceCents) {
  if (!monthlyCents || *monthlyCents <= 0) return std::nullopt;
  const std::optional<int> months = monthsOf(period);
  if (!months || *months == 1) return std::nullopt;
  const double base = double(*monthlyCents) * *months;
  // std::round goes half away from zero.
  const int saving = int(std::round((base - double(priceCents)) * 100 / base));
  if (saving <= 0) return std::nullopt;
  return saving;
}

std::int64_t couponDiscountCents(const std::optional<CouponInfo>& coupon, std::int64_t priceCents) {
  if (!coupon) return 0;
  std::int64_t discount = 0;
  if (coupon->type == 1) discount = coupon->value;
  // Integer division truncates toward zero; a value is at most 100, so no
  // overflow below 10^14.
  else if (coupon->type == 2)
    discount = coupon->value * priceCents / 100;
  return std::clamp<std::int64_t>(discount, 0, std::max<std::int64_t>(priceCents, 0));
}

bool couponUsable(const std::optional<CouponInfo>& coupon, DateTime now) {
  if (!coupon || coupon->code.empty()) return false;
  if (coupon->type != 1 && coupon->type != 2) return false;
  if (coupon->value < 0 || (coupon->type == 2 && coupon->value > 100)) return false;
  return !coupon->endedAt || coupon->endedAt->microsecondsSinceEpoch() > now.microsecondsSinceEpoch();
}

QString submitStageText(ConfirmedOrderStage stage) {
  switch (stage) {
    case ConfirmedOrderStage::checking:
      return QStringLiteral("正在核对订单…");
    case ConfirmedOrderStage::awaitingConfirmation:
      return QStringLiteral("等待确认旧订单…");
    case ConfirmedOrderStage::cancelling:
      return QStringLiteral("正在取消旧订单…");
    case ConfirmedOrderStage::checkingCancellation:
      return QStringLiteral("正在核实取消结果…");
    case ConfirmedOrderStage::creating:
    case ConfirmedOrderStage::verifying:
      return QStringLiteral("正在创建订单…");
  }
  return QStringLiteral("正在创建订单…");
}

// ---- period option ----

PeriodOptionContent::PeriodOptionContent(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    updateGeometry();
    update();
  });
  _watcher->refreshNow();
  setAccessibleName(_props.label + QLatin1Char(' ') + _props.price);
}

void PeriodOptionContent::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  update();
}

double PeriodOptionContent::_scale() const { return textScaleOf(*_watcher); }

double PeriodOptionContent::_priceLine() const {
  const double scale = _scale();
  if (_props.wide) return 1.5 * 18 * scale;
  return 14 * scale > 21 ? 1.4 * 16 * scale : 22;
}

Color PeriodOptionContent::labelColor() const {
  return _selected ? accentOn(*_watcher) : XbTokens::of(*_watcher).textPrimary;
}

QSize PeriodOptionContent::sizeHint() const {
  const double labelSize = (_props.wide ? 16 : 13) * _scale();
  const double labelLines = 2 * labelSize * 1.3;
  return {120, int(std::ceil(kPad.top() + labelLines + 4 + _priceLine() + kPad.bottom()))};
}

void PeriodOptionContent::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const double scale = _scale();
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  const XbTokens& t = XbTokens::of(*_watcher);
  const Color ink = labelColor();
  const double labelSize = (_props.wide ? 16 : 13);
  QFont labelFont = xbTextStyle(theme, screens::measureIn(*_watcher), labelSize, 600, ink).toFont();
  const QFontMetricsF labelMetrics(labelFont);
  const double lineHeight = labelSize * scale * 1.3;
  painter.translate(kPad.left(), kPad.top());
  const double room = std::max(0.0, width() - kPad.left() - kPad.right());
  // The label on at most two lines, the second cut with an ellipsis.
  QTextLayout layout(_props.label, labelFont);
  layout.beginLayout();
  QStringList lines;
  int consumed = 0;
  for (int i = 0; i < 2; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(room);
    lines << _props.label.mid(line.textStart(), line.textLength());
    consumed = line.textStart() + line.textLength();
  }
  layout.endLayout();
  if (consumed < _props.label.size() && !lines.isEmpty())
    lines.back() = labelMetrics.elidedText(lines.back() + _props.label.mid(consumed), Qt::ElideRight, room);
  painter.setFont(labelFont);
  painter.setPen(ink.toQColor());
  double y = 0;
  for (const QString& line : lines) {
    painter.drawText(QRectF(0, y, room, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += lineHeight;
  }
  // The price under the label's room, shrunk to fit the width.
  const double priceTop = 2 * lineHeight + 4;
  const double priceSize = _props.wide ? 18 : 16;
  QFont priceFont =
      xbTextStyle(theme, screens::measureIn(*_watcher), priceSize, 700, _selected ? ink : t.textPrimary).toFont();
  const double natural = QFontMetricsF(priceFont).horizontalAdvance(_props.price);
  if (natural > room && natural > 0) priceFont.setPointSizeF(priceFont.pointSizeF() * room / natural);
  painter.setFont(priceFont);
  painter.setPen((_selected ? ink : t.textPrimary).toQColor());
  painter.drawText(QRectF(0, priceTop, room, _priceLine()), Qt::AlignLeft | Qt::AlignVCenter, _props.price);
}

// ---- coupon field frame ----

CouponInputSurface::CouponInputSurface(QWidget* field, QWidget* parent) : QWidget(parent), _field(field) {
  setObjectName(QStringLiteral("coupon-input-surface"));
  _field->setParent(this);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHeightForWidth(false);
  setSizePolicy(policy);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    updateGeometry();
    update();
  });
  _watcher->refreshNow();
}

void CouponInputSurface::setError(bool error) {
  if (error == _error) return;
  _error = error;
  update();
}

void CouponInputSurface::setFocused(bool focused) {
  if (focused == _focused) return;
  _focused = focused;
  update();
}

Color CouponInputSurface::outlineColor() const {
  const brisel::ColorScheme& s = brisel::Theme::colorSchemeOf(*_watcher);
  if (_error) return s.error;
  if (_focused) return s.primary;
  return XbTokens::of(*_watcher).border;
}

int CouponInputSurface::minimumBoxHeight() const {
  const double scaled = 14 * textScaleOf(*_watcher);
  return int(std::ceil(std::max(44.0, 1.45 * scaled + 18)));
}

QSize CouponInputSurface::sizeHint() const {
  const int fieldHeight =
      _field->hasHeightForWidth() ? _field->heightForWidth(std::max(40, width() - 24)) : _field->sizeHint().height();
  return {200, std::max(minimumBoxHeight(), fieldHeight + 8)};
}

QSize CouponInputSurface::minimumSizeHint() const { return {80, sizeHint().height()}; }

void CouponInputSurface::resizeEvent(QResizeEvent*) {
  const int fieldHeight =
      _field->hasHeightForWidth() ? _field->heightForWidth(width() - 24) : _field->sizeHint().height();
  const int h = std::min(height() - 4, fieldHeight);
  _field->setGeometry(12, (height() - h) / 2, width() - 24, h);
  if (sizeHint().height() != height()) updateGeometry();
}

void CouponInputSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const XbTokens& t = XbTokens::of(*_watcher);
  const double w = outlineWidth();
  const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
  painter.setPen(QPen(outlineColor().toQColor(), w));
  painter.setBrush(t.muted.toQColor());
  painter.drawRoundedRect(box, 12, 12);
}

// ---- page button ----

PlanPageButton::PlanPageButton(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(_props.label);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    updateGeometry();
    update();
  });
  _watcher->refreshNow();
}

void PlanPageButton::setLabel(const QString& label) {
  if (label == _props.label) return;
  _props.label = label;
  setAccessibleName(label);
  updateGeometry();
  update();
}

void PlanPageButton::setActionEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  if (!enabled) _pressed = false;
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

Color PlanPageButton::inkColor() const {
  const XbTokens& t = XbTokens::of(*_watcher);
  if (!_enabled) return t.textSecondary;
  if (!_props.accent) return t.textPrimary;
  const Color behind = _props.flat ? t.card : t.muted;
  return contrastOn(brisel::Theme::colorSchemeOf(*_watcher).primary, behind, t.textPrimary);
}

QSize PlanPageButton::sizeHint() const {
  const QFont font =
      xbTextStyle(brisel::Theme::of(*_watcher), screens::measureIn(*_watcher), _props.fontSize, 600, {}).toFont();
  const QFontMetricsF metrics(font);
  const double text = std::max(metrics.horizontalAdvance(_props.label), metrics.horizontalAdvance(_props.widestLabel));
  const double room = _props.flat ? 8 : 32;
  double w = text + room;
  if (_props.scaledMinWidth) w = std::max(w, 2 * 14 * textScaleOf(*_watcher) + 32);
  return {int(std::ceil(w)), int(_props.height)};
}

void PlanPageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const XbTokens& t = XbTokens::of(*_watcher);
  if (!_props.flat) {
    // The muted fill of the coupon field beside it, so that both read as controls in either theme.
    Color fill = t.muted;
    if (_pressed) fill = Color::lerp(fill, t.textPrimary, 0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.toQColor());
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
  }
  painter.setFont(
      xbTextStyle(brisel::Theme::of(*_watcher), screens::measureIn(*_watcher), _props.fontSize, 600, {}).toFont());
  painter.setPen(inkColor().toQColor());
  painter.drawText(rect(), Qt::AlignCenter, _props.label);
}

void PlanPageButton::mousePressEvent(QMouseEvent* event) {
  if (!_enabled || event->button() != Qt::LeftButton) return;
  _pressed = true;
  update();
}

void PlanPageButton::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed) return;
  _pressed = false;
  update();
  if (_enabled && rect().contains(event->position().toPoint()) && _props.onPressed) _props.onPressed();
}

}  // namespace detail

}  // namespace korvel::xboard
