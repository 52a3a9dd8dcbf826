#include "korvel_app/xboard/widgets/xb_components.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard {

namespace {

struct XbCardStyle {
  double borderWidth = 1;
  // Room the card shadow shows in; its faint far edge may be cut.
  QMarginsF shadowRoom{6, 0, 6, 10};
};
constexpr XbCardStyle kXbCard;

struct XbGroupLabelStyle {
  double fontSize = 13;
  int weight = 600;
  QMarginsF padding{6, 14, 6, 7};
};
constexpr XbGroupLabelStyle kXbGroupLabel;

}  // namespace

brisel::TextStyle xbTextStyle(const brisel::ThemeData& theme, const brisel::Measure* measure, double fontSize,
                              int weight, brisel::Color color, double lineHeight) {
  const double size = measure ? measure->scaled(fontSize) : fontSize;
  brisel::TextStyle style = brisel::textStyleForSize(theme, weight, std::round(size * lineHeight), size);
  style.color = color;
  return style;
}

XbCard::XbCard(QWidget* child, Props props, QWidget* parent) : QWidget(parent), _child(child), _props(props) {
  if (_child) _child->setParent(this);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _tokens = &XbTokens::of(*_watcher);
    update();
  });
  _watcher->refreshNow();
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QMarginsF XbCard::shadowRoom() { return kXbCard.shadowRoom; }

QMarginsF XbCard::outerMargins() const { return kXbCard.shadowRoom + _props.inset; }

QRectF XbCard::box() const { return QRectF(rect()).marginsRemoved(kXbCard.shadowRoom); }

QSize XbCard::sizeHint() const {
  const QMarginsF m = outerMargins();
  const QSize inner = _child ? _child->sizeHint() : QSize();
  return QSize(std::ceil(inner.width() + m.left() + m.right()), std::ceil(inner.height() + m.top() + m.bottom()));
}

QSize XbCard::minimumSizeHint() const {
  const QMarginsF m = outerMargins();
  const QSize inner = _child ? _child->minimumSizeHint() : QSize();
  return QSize(std::ceil(std::max(0, inner.width()) + m.left() + m.right()),
               std::ceil(std::max(0, inner.height()) + m.top() + m.bottom()));
}

int XbCard::heightForWidth(int width) const {
  const QMarginsF m = outerMargins();
  const int innerWidth = std::max(0, int(std::floor(width - m.left() - m.right())));
  int inner = 0;
  if (_child) inner = _child->hasHeightForWidth() ? _child->heightForWidth(innerWidth) : _child->sizeHint().height();
  return int(std::ceil(inner + m.top() + m.bottom()));
}

void XbCard::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(QRectF(rect()).marginsRemoved(outerMargins()).toAlignedRect());
}

void XbCard::paintEvent(QPaintEvent*) {
  const XbTokens& tokens = *_tokens;
  const QRectF card = box();
  if (card.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  for (const brisel::BoxShadow& shadow : tokens.cardShadow) {
    // The kit's shadow painter grows no shape: the spread is applied to the box here.
    const double spread = shadow.spreadRadius;
    brisel::BoxShadow unspread = shadow;
    unspread.spreadRadius = 0;
    brisel::paintPopupShadows(painter, card.adjusted(-spread, -spread, spread, spread),
                              std::max(0.0, _props.radius + spread), {unspread});
  }
  const double half = kXbCard.borderWidth / 2;
  QPainterPath outline;
  outline.addRoundedRect(card.adjusted(half, half, -half, -half), _props.radius - half, _props.radius - half);
  painter.setPen(QPen(tokens.border.toQColor(), kXbCard.borderWidth));
  painter.setBrush(tokens.card.toQColor());
  painter.drawPath(outline);
}

XbGroupLabel::XbGroupLabel(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _watcher = new brisel::ScopeWatcher(this, [this] { refresh(); });
  _watcher->refreshNow();
}

void XbGroupLabel::refresh() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  _style = xbTextStyle(theme, screens::measureIn(*_watcher), kXbGroupLabel.fontSize, kXbGroupLabel.weight,
                       XbTokens::of(*_watcher).textSecondary);
  updateGeometry();
  update();
}

QSize XbGroupLabel::sizeHint() const {
  const QMarginsF& p = kXbGroupLabel.padding;
  const double line = _style.lineHeight().value_or(kXbGroupLabel.fontSize);
  const double text = QFontMetricsF(_style.toFont()).horizontalAdvance(_text);
  return QSize(std::ceil(text + p.left() + p.right()), std::ceil(line + p.top() + p.bottom()));
}

QSize XbGroupLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void XbGroupLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QFont font = _style.toFont();
  painter.setFont(font);
  painter.setPen(_style.color.value_or(brisel::Color(0xFF000000)).toQColor());
  const QRectF area = QRectF(rect()).marginsRemoved(kXbGroupLabel.padding);
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(_text, Qt::ElideRight, area.width()));
}

}  // namespace korvel::xboard
