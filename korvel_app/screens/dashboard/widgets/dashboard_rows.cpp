#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"

#include <QFontMetricsF>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/shapes/material_shapes.h"
#include "brisel_ui/shapes/rounded_polygon.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"

namespace korvel::screens {

namespace {

constexpr int kSwitchRowSpacing = 12;

std::map<const brisel::RoundedPolygon*, QPainterPath>& shapePaths() {
  static std::map<const brisel::RoundedPolygon*, QPainterPath> paths;
  return paths;
}

}  // namespace

namespace detail {

// The title over the subtitle. A title too long for its line takes a second one where the
// column has the room ("Proxy del sistema"); one that fits keeps its line. The title lets the
// pointer through, so the column offers it whole in its tooltip while it is cut.
class SwitchRowTexts final : public QWidget {
 public:
  explicit SwitchRowTexts(brisel::StyledText* title) : _title(title) {}

  // Whether the title needs a second line at `width` and shows whole on two.
  bool wrapsAt(double width) const {
    const QFont font = _title->shownStyle().toFont();
    return QFontMetricsF(font).horizontalAdvance(_title->text()) > width &&
           wrapsWholeOnTwoLines(_title->text(), font, width);
  }
  int lineHeight() const { return _title->sizeHint().height(); }
  // The title's line and the subtitle's, as the column stacks them.
  int linesHeight() const {
    int natural = 0;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) natural += child->sizeHint().height();
    return natural;
  }

 protected:
  bool event(QEvent* event) override {
    // Read again when asked: the cut follows the title's font as well as its width.
    if (event->type() == QEvent::ToolTip) refreshTip();
    return QWidget::event(event);
  }
  void resizeEvent(QResizeEvent*) override {
    // The column holds the second line only in a row made taller for it; the column's
    // layout then gives the title the height of its two lines.
    const bool wrapped = wrapsAt(width()) && height() >= linesHeight() + lineHeight();
    if (wrapped != _wrapped) {
      _wrapped = wrapped;
      _title->setMaxLines(wrapped ? 2 : 1);
      _title->update();
    }
    refreshTip();
  }

 private:
  void refreshTip() { setToolTip(!_wrapped && isCutShort(*_title) ? _title->text() : QString()); }

  brisel::StyledText* _title;
  bool _wrapped = false;
};

}  // namespace detail

// ---- capped row ----

DashboardCappedRow::DashboardCappedRow(QWidget* leading, QWidget* trailing, double fraction, double gap,
                                       QWidget* parent)
    : QWidget(parent), _leading(leading), _trailing(trailing), _fraction(fraction), _gap(gap) {
  leading->setParent(this);
  trailing->setParent(this);
}

double DashboardCappedRow::trailingCap(double width, double fraction, double gap) {
  return std::max(0.0, width - gap) * fraction;
}

QSize DashboardCappedRow::sizeHint() const {
  const QSize a = _leading->sizeHint();
  const QSize b = _trailing->sizeHint();
  return {a.width() + int(_gap) + b.width(), std::max(a.height(), b.height())};
}

QSize DashboardCappedRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

void DashboardCappedRow::resizeEvent(QResizeEvent*) {
  const double cap = trailingCap(width(), _fraction, _gap);
  const double trailing = std::min<double>(_trailing->sizeHint().width(), cap);
  const int h = height();
  const int th = std::min(h, _trailing->sizeHint().height());
  _trailing->setGeometry(QRectF(width() - trailing, (h - th) / 2.0, trailing, th).toRect());
  _leading->setGeometry(QRectF(0, 0, std::max(0.0, width() - trailing - _gap), h).toRect());
}

// ---- block ----

DashboardBlock::DashboardBlock(QWidget* child, Props props, QWidget* parent)
    : QWidget(parent), _child(child), _props(std::move(props)), _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  if (_props.onTap) {
    _press = new brisel::PressSurface(this);
    _press->setPressLook(brisel::PressLook::ink);
    _press->setSide(std::nullopt);
    _press->setShape(brisel::CornerRadii::circular(_props.radius));
    _press->setPadding(_props.padding);
    _press->setOnPressed(_props.onTap);
    _press->setAccessibleName(_props.semanticLabel);
    if (_child) _press->setChild(_child);
  } else {
    setAccessibleName(_props.semanticLabel);
    if (_child) _child->setParent(this);
  }
  _watcher->refreshNow();
}

void DashboardBlock::_refresh() {
  _fill = _props.fill.value_or(brisel::DashboardColors::of(*_watcher).block).toQColor();
  update();
}

QSize DashboardBlock::sizeHint() const {
  const QSize inner = _child ? _child->sizeHint() : QSize();
  const QMarginsF& p = _props.padding;
  return {int(std::ceil(inner.width() + p.left() + p.right())), int(std::ceil(inner.height() + p.top() + p.bottom()))};
}

void DashboardBlock::resizeEvent(QResizeEvent*) {
  if (_press) _press->setGeometry(rect());
  else if (_child) _child->setGeometry(rect().marginsRemoved(_props.padding.toMargins()));
}

void DashboardBlock::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(brisel::roundedSuperellipsePath(QRectF(rect()), _props.radius), _fill);
}

// ---- shape badge ----

ShapeBadge::ShapeBadge(Props props, QWidget* child, QWidget* parent) : QWidget(parent), _props(props), _child(child) {
  if (_child) _child->setParent(this);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

const QPainterPath& ShapeBadge::pathOf(const brisel::RoundedPolygon& polygon) {
  auto& paths = shapePaths();
  auto it = paths.find(&polygon);
  if (it == paths.end()) it = paths.emplace(&polygon, polygon.toPath()).first;
  return it->second;
}

std::size_t ShapeBadge::cachedPathCount() { return shapePaths().size(); }

QSize ShapeBadge::sizeHint() const {
  const int side = int(std::ceil(_props.size));
  return {side, side};
}

void ShapeBadge::resizeEvent(QResizeEvent*) {
  if (!_child) return;
  const QSize hint = _child->sizeHint();
  _child->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
}

void ShapeBadge::setCrossFade(std::optional<Props> from, double t) {
  _from = std::move(from);
  _fade = std::clamp(t, 0.0, 1.0);
  if (_fade >= 1) _from.reset();
  update();
}

void ShapeBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto draw = [&](const Props& props, double opacity) {
    if (!props.polygon || opacity <= 0) return;
    painter.save();
    painter.setOpacity(opacity);
    const double side = props.size;
    painter.translate((width() - side) / 2 + side / 2, (height() - side) / 2 + side / 2);
    painter.rotate(props.rotation * 180 / M_PI);
    painter.translate(-side / 2, -side / 2);
    painter.scale(side, side);
    const QPainterPath& path = pathOf(*props.polygon);
    painter.fillPath(path, props.color.toQColor());
    if (props.side) {
      QPen pen(props.side->color.toQColor(), props.side->width / side);
      painter.strokePath(path, pen);
    }
    painter.restore();
  };
  if (_from) draw(*_from, 1 - _fade);
  draw(_props, _from ? _fade : 1);
}

// ---- switch ----

DashboardSwitch::DashboardSwitch(bool value, std::function<void(bool)> onChanged, const QString& semanticLabel,
                                 QWidget* parent)
    : QWidget(parent), _switch(new brisel::Switch(this)) {
  setFixedSize(kBox);
  _switch->setValue(value);
  _switch->setOnChanged(std::move(onChanged));
  _switch->setLabel(semanticLabel);
}

void DashboardSwitch::setValue(bool value) { _switch->setValue(value); }

void DashboardSwitch::resizeEvent(QResizeEvent*) {
  // The box does not constrain the switch: it keeps its own size, centred.
  const QSize own = _switch->sizeHint();
  _switch->setGeometry(QRect(QPoint((width() - own.width()) / 2, (height() - own.height()) / 2), own));
}

// ---- switch row ----

DashboardSwitchRow::DashboardSwitchRow(Props props, QWidget* parent)
    : QWidget(parent), _props(std::move(props)), _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kSwitchRowSpacing);
  if (_props.badge) {
    _glyph = new brisel::GlyphIcon({.glyph = _props.glyph, .size = _props.badgeSize / 2});
    _badge = new ShapeBadge({.size = _props.badgeSize}, _glyph);
    layout->addWidget(_badge);
  }
  auto* title = new brisel::StyledText(_props.title);
  _texts = new detail::SwitchRowTexts(title);
  auto* column = new QVBoxLayout(_texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  title->setAppStyle(brisel::AppTextStyle::subheadline, true);
  title->setMaxLines(1);
  column->addWidget(title);
  if (_props.subtitle) {
    // A long reason (TUN without its rights) shrinks before it is cut, and a cut one shows
    // whole in its tooltip.
    _subtitle = new DashboardFitText(*_props.subtitle);
    column->addWidget(_subtitle);
  }
  layout->addWidget(_texts, 1);
  _switch = new DashboardSwitch(_props.value, _props.onChanged, _props.title);
  layout->addWidget(_switch);
  _block = new DashboardBlock(row, {.radius = _props.radius, .fill = _props.fill, .padding = _props.padding,
                                    .onTap = _props.onTap, .semanticLabel = _props.title},
                              this);
  if (_badge) {
    _tickers = new brisel::WidgetTickerProvider(this, brisel::WidgetTickerProvider::Kind::single);
    _badgeFade = std::make_unique<brisel::AnimationController>(
        *_tickers, std::chrono::milliseconds(kDashboardSwitchRowStyle.badgeFadeMs), 1.0);
    _badgeFadeListener = _badgeFade->addListener([this] { _showFade(); });
  }
  _watcher->refreshNow();
}

DashboardSwitchRow::~DashboardSwitchRow() {
  _badgeFadeListener = {};
  _badgeFade.reset();
}

void DashboardSwitchRow::setValue(bool value) {
  if (value == _props.value) return;
  _props.value = value;
  _switch->setValue(value);
  if (_badgeFade) {
    // The badge of the old value fades out under the new one; a fade under way turns back.
    _fadingFrom = !value;
    const bool reduced = brisel::FrameClock::instance().reducedMotion();
    _badgeFade->setValue(1 - _badgeFade->value());
    _badgeFade->animateTo(1, std::chrono::milliseconds(reduced ? 0 : kDashboardSwitchRowStyle.badgeFadeMs));
  }
  _refresh();
}

void DashboardSwitchRow::setSubtitle(const QString& subtitle) {
  if (!_subtitle || _props.subtitle == subtitle) return;
  _props.subtitle = subtitle;
  _subtitle->setText(subtitle);
}

ShapeBadge::Props DashboardSwitchRow::_badgeOf(bool value) const {
  // Off: a circle of the card surface; on: the six-sided cookie in the primary colour.
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  return {.polygon = value ? &brisel::MaterialShapes::cookie6Sided() : &brisel::MaterialShapes::circle(),
          .color = value ? scheme.primary : brisel::DashboardColors::of(*_watcher).card,
          .size = _props.badgeSize};
}

void DashboardSwitchRow::_showFade() {
  if (!_badge) return;
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  const double t = _badgeFade ? _badgeFade->value() : 1;
  const auto glyphOf = [&](bool value) { return value ? scheme.onPrimary : scheme.onSurfaceVariant; };
  _badge->setCrossFade(t < 1 ? std::optional(_badgeOf(_fadingFrom)) : std::nullopt, t);
  _glyph->setColor(brisel::Color::lerp(glyphOf(_fadingFrom), glyphOf(_props.value), t));
}

void DashboardSwitchRow::_refresh() {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  if (_subtitle) {
    brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, brisel::Theme::of(*_watcher), false);
    style.color = scheme.onSurfaceVariant;
    _subtitle->setTextStyle(style);
  }
  if (!_badge) return;
  _badge->setProps(_badgeOf(_props.value));
  _showFade();
}

QSize DashboardSwitchRow::sizeHint() const { return _block->sizeHint(); }

int DashboardSwitchRow::heightAt(int width) const {
  // The texts' share of the row: what the padding, the badge and the switch leave.
  double room = width - _props.padding.left() - _props.padding.right() - kSwitchRowSpacing - DashboardSwitch::kBox.width();
  if (_badge) room -= _props.badgeSize + kSwitchRowSpacing;
  const int natural = sizeHint().height();
  if (!_texts->wrapsAt(room)) return natural;
  // The second line needs only what the texts lack of it, not what the switch's height adds.
  const int texts = _texts->linesHeight() + _texts->lineHeight() + int(std::ceil(_props.padding.top() + _props.padding.bottom()));
  return std::max(natural, texts);
}

void DashboardSwitchRow::resizeEvent(QResizeEvent*) { _block->setGeometry(rect()); }

// ---- icon button ----

DashboardIconButton::DashboardIconButton(brisel::GlyphPtr glyph, const QString& tooltip, std::function<void()> onPressed,
                                         QWidget* parent)
    : QWidget(parent),
      _button(new brisel::IconButton(brisel::glyphButtonIcon(std::move(glyph)), this)),
      _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  setFixedSize(sizeHint());
  _button->setTooltip(tooltip);
  _button->setOnPressed(std::move(onPressed));
  _watcher->refreshNow();
}

void DashboardIconButton::_refresh() {
  _button->setStyle(brisel::buttonStyleFrom({.foregroundColor = brisel::Theme::colorSchemeOf(*_watcher).onSurfaceVariant,
                                             .fixedSize = QSizeF(kSide, kSide),
                                             .iconSize = kGlyph,
                                             .padding = QMarginsF(),
                                             .tapTargetSize = brisel::TapTargetSize::shrinkWrap}));
}

void DashboardIconButton::resizeEvent(QResizeEvent*) { _button->setGeometry(rect()); }

// ---- figure ----

DashboardFigure::DashboardFigure(QString value, QString unit, QWidget* parent)
    : QWidget(parent), _value(std::move(value)), _unit(std::move(unit)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool DashboardFigure::setTexts(const QString& value, const QString& unit) {
  if (value == _value && unit == _unit) return false;
  _value = value;
  _unit = unit;
  setAccessibleName(_value + QLatin1Char(' ') + _unit);
  update();
  return true;
}

void DashboardFigure::setLook(QFont valueFont, QFont unitFont, QColor valueColor, QColor unitColor) {
  _valueFont = std::move(valueFont);
  _unitFont = std::move(unitFont);
  _valueColor = valueColor;
  _unitColor = unitColor;
  updateGeometry();
  update();
}

QSize DashboardFigure::sizeHint() const {
  const QFontMetricsF value(_valueFont);
  const double width = value.horizontalAdvance(_value) + QFontMetricsF(_unitFont).horizontalAdvance(QLatin1Char(' ') + _unit);
  return {int(std::ceil(width)), int(std::ceil(value.height()))};
}

void DashboardFigure::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setClipRect(rect());
  const QFontMetricsF value(_valueFont);
  const double baseline = (height() - value.height()) / 2 + value.ascent();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QString unit = QLatin1Char(' ') + _unit;
  const double valueWidth = value.horizontalAdvance(_value);
  const double unitWidth = QFontMetricsF(_unitFont).horizontalAdvance(unit);
  const double valueX = rtl ? width() - valueWidth : 0;
  const double unitX = rtl ? valueX - unitWidth : valueWidth;
  painter.setFont(_valueFont);
  painter.setPen(_valueColor);
  painter.drawText(QPointF(valueX, baseline), _value);
  painter.setFont(_unitFont);
  painter.setPen(_unitColor);
  painter.drawText(QPointF(unitX, baseline), unit);
}

}  // namespace korvel::screens
