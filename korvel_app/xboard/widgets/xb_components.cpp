#include "korvel_app/xboard/widgets/xb_components.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <memory>
#include <cmath>

#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/lists/brisel_list_thumb.h"
#include "brisel_ui/lists/floating_scrollbar.h"
#include "brisel_ui/lists/scroll_area.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/text/emoji_font.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/shell/emoji_pattern.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard {

namespace {

struct XbCardStyle {
  double borderWidth = 1;
  // Room the card shadow shows in; its faint far edge may be cut.
  QMarginsF shadowRoom{6, 0, 6, 10};
  double inkOpacity = 0.08;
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

namespace {

// The kit's floating thumb over the area's right edge in place of the platform's bar, which
// drew a grey track with arrows in the middle of a centred page. The bar stays the model.
class XbKitScrollThumb final : public QObject {
 public:
  static void attach(QScrollArea* area) { new XbKitScrollThumb(area); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _area && event->type() == QEvent::Resize) _place();
    return QObject::eventFilter(watched, event);
  }

 private:
  explicit XbKitScrollThumb(QScrollArea* area) : QObject(area), _area(area) {
    auto* strip = new QWidget;
    strip->setAttribute(Qt::WA_TransparentForMouseEvents);
    _bar = new brisel::FloatingScrollbar(strip, area->verticalScrollBar(), {}, false, area);
    area->installEventFilter(this);
    _place();
    _bar->show();
  }

  void _place() {
    _bar->setGeometry(_area->width() - brisel::detail::kThumbHitWidth, 0, brisel::detail::kThumbHitWidth,
                      _area->height());
    _bar->raise();
  }

  QScrollArea* _area;
  brisel::FloatingScrollbar* _bar;
};

}  // namespace

QScrollArea* makeXbScrollArea(QWidget* body) {
  auto* area = new brisel::ScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The panel's own fills show through: no palette background behind the content.
  for (QWidget* w : {static_cast<QWidget*>(area), area->viewport(), body}) {
    w->setAutoFillBackground(false);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Base, Qt::transparent);
    w->setPalette(palette);
  }
  area->setWidget(body);
  XbKitScrollThumb::attach(area);
  return area;
}

XbPainted::XbPainted(QWidget* parent) : QWidget(parent) {
  _paintWatcher = new brisel::ScopeWatcher(this, [this] { update(); });
  _paintWatcher->refreshNow();
}

const XbTokens& XbPainted::tokens() const { return XbTokens::of(*_paintWatcher); }
const brisel::ColorScheme& XbPainted::scheme() const { return brisel::Theme::colorSchemeOf(*_paintWatcher); }

XbCard::XbCard(QWidget* child, Props props, QWidget* parent)
    : QWidget(parent), _child(child), _props(std::move(props)) {
  if (_child) _child->setParent(this);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _tokens = &XbTokens::of(*_watcher);
    update();
  });
  _watcher->refreshNow();
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // A tap anywhere on the card reaches it: its child lets presses through.
  if (_props.onTap && _child) _child->setAttribute(Qt::WA_TransparentForMouseEvents);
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

bool XbCard::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    resizeEvent(nullptr);
  }
  return QWidget::event(event);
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
  if (_pressed) {
    // The ink: a splash from the press, clipped to the rounded box.
    QPainterPath clip;
    clip.addRoundedRect(card, _props.radius, _props.radius);
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.textPrimary.withOpacity(kXbCard.inkOpacity).toQColor());
    const double reach = std::hypot(card.width(), card.height());
    painter.drawEllipse(_pressAt, reach, reach);
  }
}

void XbCard::mousePressEvent(QMouseEvent* event) {
  if (!_props.onTap || event->button() != Qt::LeftButton || !box().contains(event->position())) {
    QWidget::mousePressEvent(event);
    return;
  }
  _pressed = true;
  _pressAt = event->position();
  update();
}

void XbCard::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  _pressed = false;
  update();
  if (box().contains(event->position())) _props.onTap();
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

std::vector<XbEmojiSpan> xbEmojiSpans(const QString& text) {
  std::vector<XbEmojiSpan> spans;
  qsizetype at = 0;
  if (shell::mayHoldEmoji(text)) {
    auto matches = shell::emojiPattern().globalMatch(text);
    while (matches.hasNext()) {
      const QRegularExpressionMatch match = matches.next();
      if (match.capturedStart() > at) spans.push_back({text.mid(at, match.capturedStart() - at), false});
      spans.push_back({match.captured(), true});
      at = match.capturedEnd();
    }
  }
  if (at < text.size() || spans.empty()) spans.push_back({text.mid(at), false});
  return spans;
}

XbEmojiText::XbEmojiText(QString text, std::optional<brisel::TextStyle> style, int maxLines, Qt::Alignment alignment,
                         QWidget* parent)
    : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The family and pattern of the shell, whatever the window around provides.
  new brisel::EmojiFont(this, shell::emojiFont());
  _label = new screens::EmojiText(std::move(text), std::move(style), maxLines, screens::TextOverflow::clip, this);
  _label->setAlignment(alignment | Qt::AlignVCenter);
  setSizePolicy(_label->sizePolicy());
}

void XbEmojiText::setText(const QString& text) {
  _label->setText(text);
  updateGeometry();
}

const QString& XbEmojiText::text() const { return _label->text(); }
void XbEmojiText::setStyle(std::optional<brisel::TextStyle> style) {
  _label->setStyle(std::move(style));
  updateGeometry();
}
QString XbEmojiText::emojiFamily() const { return shell::emojiFontFamily(); }
QSize XbEmojiText::sizeHint() const { return _label->sizeHint(); }
QSize XbEmojiText::minimumSizeHint() const { return _label->minimumSizeHint(); }
int XbEmojiText::heightForWidth(int width) const {
  return _label->hasHeightForWidth() ? _label->heightForWidth(width) : _label->sizeHint().height();
}
void XbEmojiText::resizeEvent(QResizeEvent*) { _label->setGeometry(rect()); }

brisel::Color xbBusyFill(brisel::Color primary) {
  const brisel::Color washed = primary == kXbDefaultBrand ? brisel::Color(0xFFD7857D)
                                                          : brisel::Color::lerp(primary, brisel::Color(0xFFDDD6D5), 0.45);
  // The washed brand says "busy", but its white label is read (the stage of an order): the
  // fill is darkened in its own hue until white reads on it with the gradient's margin.
  return brisel::Color(xbReadableWithMargin(washed.toQColor(), QColor(Qt::white), 5.0).rgba());
}

XbGradientAction::XbGradientAction(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  // A busy or disabled button is a disabled control, and its presses stop at it all the same.
  setAttribute(Qt::WA_NoMousePropagation);
  setEnabled(look() == Look::gradient);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _theme = brisel::Theme::dataOf(*_watcher);
    _primary = _theme->colorScheme().primary;
    _tokens = &XbTokens::of(*_watcher);
    update();
  });
  _watcher->refreshNow();
}

void XbGradientAction::setProps(Props props) {
  _props = std::move(props);
  _pressed = false;
  setEnabled(look() == Look::gradient);
  updateGeometry();
  update();
}

XbGradientAction::Look XbGradientAction::look() const {
  if (_props.busyLabel) return Look::busy;
  if (!_props.onPressed) return _props.plainWhenDisabled ? Look::plainDisabled : Look::disabled;
  return Look::gradient;
}

brisel::Color XbGradientAction::fillColor() const {
  switch (look()) {
    case Look::busy: return xbBusyFill(_primary);
    case Look::plainDisabled: return _theme->colorScheme().onSurface.withOpacity(0.12);
    case Look::disabled: return _tokens->muted;
    case Look::gradient: {
      const auto [light, dark] = xbWhiteTextGradient(_primary);
      return brisel::Color::lerp(light, dark, 0.5);
    }
  }
  return _primary;
}

brisel::Color XbGradientAction::labelColor() const {
  switch (look()) {
    case Look::busy:
    case Look::gradient: return brisel::Color(0xFFFFFFFF);
    case Look::plainDisabled: return _theme->colorScheme().onSurface.withOpacity(0.38);
    case Look::disabled: return _tokens->textSecondary;
  }
  return brisel::Color(0xFFFFFFFF);
}

QString XbGradientAction::shownLabel() const { return _props.busyLabel.value_or(_props.label); }
bool XbGradientAction::shownIcon() const { return _props.icon && !_props.busyLabel; }

QSize XbGradientAction::sizeHint() const {
  QFont font = xbTextStyle(*_theme, nullptr, _props.fontSize, 700, labelColor()).toFont();
  const double text = QFontMetricsF(font).horizontalAdvance(shownLabel()) + (shownIcon() ? kIcon + kIconGap : 0);
  return QSize(std::ceil(text + _props.inset.left() + _props.inset.right()), std::ceil(_props.height));
}

QSize XbGradientAction::minimumSizeHint() const { return {int(_props.radius * 2), int(std::ceil(_props.height))}; }

void XbGradientAction::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  QPainterPath shape;
  shape.addRoundedRect(box, _props.radius, _props.radius);
  if (look() == Look::gradient) {
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    const auto [light, dark] = xbWhiteTextGradient(_primary);
    gradient.setColorAt(0, light.toQColor());
    gradient.setColorAt(1, dark.toQColor());
    painter.fillPath(shape, gradient);
    if (_pressed) painter.fillPath(shape, QColor(0, 0, 0, 28));
  } else {
    painter.fillPath(shape, fillColor().toQColor());
  }
  const brisel::TextStyle style = xbTextStyle(*_theme, screens::measureIn(*_watcher), _props.fontSize,
                                              look() == Look::busy ? 700 : 600, labelColor());
  painter.setFont(style.toFont());
  painter.setPen(labelColor().toQColor());
  QRectF text = box.marginsRemoved(_props.inset);
  if (shownIcon()) {
    // The icon and a one-line label centred as a pair.
    const double label = std::min(QFontMetricsF(style.toFont()).horizontalAdvance(shownLabel()) + 1,
                                  std::max(0.0, text.width() - kIcon - kIconGap));
    const double left = text.left() + (text.width() - label - kIcon - kIconGap) / 2;
    brisel::paintGlyphIcon(painter, QRectF(left, box.center().y() - kIcon / 2, kIcon, kIcon), *_props.icon, kIcon, 0,
                           labelColor(), layoutDirection());
    text = QRectF(left + kIcon + kIconGap, text.top(), label, text.height());
  }
  painter.drawText(text, Qt::AlignCenter | Qt::TextWordWrap, shownLabel());
}

void XbGradientAction::mousePressEvent(QMouseEvent* event) {
  if (look() != Look::gradient || event->button() != Qt::LeftButton) return;
  _pressed = true;
  update();
}

void XbGradientAction::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed || event->button() != Qt::LeftButton) return;
  _pressed = false;
  update();
  if (rect().contains(event->position().toPoint()) && look() == Look::gradient) _props.onPressed();
}

}  // namespace korvel::xboard
