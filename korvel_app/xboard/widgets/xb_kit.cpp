#include "korvel_app/xboard/widgets/xb_kit.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/text/input_decoration_theme.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/shell/emoji_pattern.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard {

namespace {

using brisel::Color;

}  // namespace

Color xbInkColor(XbInk ink, brisel::ScopeWatcher& watcher) {
  const XbTokens& t = XbTokens::of(watcher);
  const brisel::ColorScheme& s = brisel::Theme::colorSchemeOf(watcher);
  switch (ink) {
    case XbInk::textPrimary: return t.textPrimary;
    case XbInk::textSecondary: return t.textSecondary;
    case XbInk::primary: return s.primary;
    case XbInk::error: return s.error;
    case XbInk::onErrorContainer: return s.onErrorContainer;
    case XbInk::white: return Color(0xFFFFFFFF);
  }
  return t.textPrimary;
}

namespace {

int flagsOf(Qt::Alignment alignment) { return int(alignment) | Qt::TextWordWrap; }

double textScaleIn(brisel::ScopeWatcher& watcher) {
  const brisel::Measure* measure = screens::measureIn(watcher);
  return measure ? measure->textScaleFactor() : 1.0;
}

}  // namespace

XbLabel::XbLabel(QString text, Style style, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _style(style) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _textStyle = xbTextStyle(brisel::Theme::of(*_watcher), screens::measureIn(*_watcher), _style.size, _style.weight,
                             xbInkColor(_style.ink, *_watcher), _style.lineHeight);
    _textStyle.letterSpacing = _style.letterSpacing;
    updateGeometry();
    update();
  });
  _watcher->refreshNow();
}

namespace {

// Text with bold words, wrapped to `width`: its height, drawn at `origin` when a painter is given.
double layOutWithBoldWords(const QString& text, const QFont& font, const std::vector<std::pair<int, int>>& bold,
                           double width, Qt::Alignment alignment, QPainter* painter = nullptr, QPointF origin = {}) {
  QTextLayout layout(text, font);
  QList<QTextLayout::FormatRange> formats;
  for (const auto& [start, length] : bold) {
    QTextLayout::FormatRange range;
    range.start = start;
    range.length = length;
    range.format.setFontWeight(600);
    formats.append(range);
  }
  layout.setFormats(formats);
  QTextOption option(alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition({0, y});
    y += line.height();
  }
  layout.endLayout();
  if (painter) layout.draw(painter, origin);
  return y;
}

}  // namespace

void XbLabel::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  updateGeometry();
  update();
}

int XbLabel::heightForWidth(int width) const {
  const QMarginsF m = contentsMargins();
  const QFontMetricsF metrics(_textStyle.toFont());
  const double inner = std::max(1.0, width - m.left() - m.right());
  double h = _style.bold.empty()
                 ? metrics.boundingRect(QRectF(0, 0, inner, 1e6), flagsOf(_style.alignment), _text).height()
                 : layOutWithBoldWords(_text, _textStyle.toFont(), _style.bold, inner, _style.alignment);
  const double line = _textStyle.lineHeight().value_or(metrics.height());
  h = std::max(h, line);
  if (_style.maxLines > 0) h = std::min(h, line * _style.maxLines);
  return int(std::ceil(h + m.top() + m.bottom()));
}

QSize XbLabel::sizeHint() const {
  const QMarginsF m = contentsMargins();
  const double w = std::ceil(QFontMetricsF(_textStyle.toFont()).horizontalAdvance(_text)) + 1 + m.left() + m.right();
  return {int(w), heightForWidth(int(w))};
}

QSize XbLabel::minimumSizeHint() const { return {0, heightForWidth(sizeHint().width())}; }

void XbLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(_textStyle.toFont());
  painter.setPen(_textStyle.color.value_or(Color(0xFF000000)).toQColor());
  painter.setClipRect(rect());
  if (_style.bold.empty()) {
    painter.drawText(contentsRect(), flagsOf(_style.alignment) | Qt::AlignTop, _text);
    return;
  }
  const QRect inner = contentsRect();
  layOutWithBoldWords(_text, _textStyle.toFont(), _style.bold, std::max(1, inner.width()), _style.alignment, &painter,
                      inner.topLeft());
}

namespace {

// The app bar's way back to the page below: an arrow in a round press area.
class BackButton : public XbPainted {
 public:
  static constexpr int kSize = 40;
  explicit BackButton(QWidget* parent) : XbPainted(parent) {
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("返回"));
    setToolTip(QStringLiteral("返回"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_down || underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(tokens().textPrimary.withOpacity(_down ? 0.12 : 0.06).toQColor());
      p.drawEllipse(QRectF(rect()));
    }
    QPen pen(tokens().textPrimary.toQColor(), 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const QPointF tip(13.5, 20);
    p.drawLine(tip, QPointF(27, 20));
    p.drawPolyline(QList<QPointF>{QPointF(19.5, 14), tip, QPointF(19.5, 26)});
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    _down = true;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const bool tapped = _down && rect().contains(event->position().toPoint());
    _down = false;
    update();
    if (!tapped) return;
    if (brisel::Navigator* navigator = brisel::Navigator::of(this)) navigator->maybePop();
  }

 private:
  bool _down = false;
};

// Whether `widget` sits on a page its navigator can go back from (not its first page).
bool onPoppablePage(QWidget* widget) {
  brisel::Navigator* navigator = brisel::Navigator::of(widget);
  if (!navigator || navigator->depth() < 2) return false;
  QWidget* home = navigator->pageAt(0);
  return home && home != widget && !home->isAncestorOf(widget);
}

}  // namespace

// The app bar over the body; on a page above another, led by the way back.
class XbBrandScaffold::Frame : public XbPainted {
 public:
  static constexpr int kBar = 56;
  Frame(const QString& title, std::vector<QWidget*> actions) {
    _back = new BackButton(this);
    _back->hide();
    _title = new XbLabel(title, {.size = 20, .weight = 700, .letterSpacing = -0.4, .maxLines = 1}, this);
    for (QWidget* action : actions) {
      action->setParent(this);
      _actions.push_back(action);
    }
  }
  QRect bodyArea() const { return QRect(0, kBar, width(), std::max(0, height() - kBar)); }
  QWidget* backButton() const { return _back; }
  void setTitle(const QString& title) {
    _title->setText(title);
    place();
  }
  const QString& title() const { return _title->text(); }

 protected:
  void showEvent(QShowEvent*) override {
    _back->setVisible(onPoppablePage(this));
    place();
  }
  void resizeEvent(QResizeEvent*) override { place(); }
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), tokens().background.toQColor());
  }

 private:
  void place() {
    int right = width() - 8;
    for (auto it = _actions.rbegin(); it != _actions.rend(); ++it) {
      const QSize hint = (*it)->sizeHint();
      right -= hint.width();
      (*it)->setGeometry(right, (kBar - hint.height()) / 2, hint.width(), hint.height());
      right -= 4;
    }
    int left = 16;
    if (_back->isVisibleTo(this)) {
      _back->move(8, (kBar - BackButton::kSize) / 2);
      left = 8 + BackButton::kSize + 4;
    }
    const int h = _title->heightForWidth(std::max(0, right - left));
    _title->setGeometry(left, (kBar - h) / 2, std::max(0, right - left), h);
  }

  BackButton* _back;
  XbLabel* _title;
  std::vector<QWidget*> _actions;
};

XbBrandScaffold::XbBrandScaffold(Props props, QWidget* parent)
    : QWidget(parent), _maxWidth(props.maxWidth), _body(props.body ? props.body : new QWidget) {
  _frame = new Frame(props.title, std::move(props.actions));
  _body->setParent(_frame);
  _theme = new XbBrandTheme(xbBrandColor(), _frame, this);
}

double XbBrandScaffold::widthLimit(std::optional<double> maxWidth, double width) {
  if (maxWidth) return *maxWidth;
  return width >= 600 ? 760 : kUnlimited;
}

QRect XbBrandScaffold::bodyRect() const { return _body->geometry().translated(0, 0); }

QWidget* XbBrandScaffold::backButton() const { return _frame->backButton(); }

void XbBrandScaffold::setTitle(const QString& title) { _frame->setTitle(title); }

const QString& XbBrandScaffold::title() const { return _frame->title(); }

void XbBrandScaffold::setMaxWidth(std::optional<double> maxWidth) {
  if (maxWidth == _maxWidth) return;
  _maxWidth = maxWidth;
  resizeEvent(nullptr);
}

void XbBrandScaffold::resizeEvent(QResizeEvent*) {
  _theme->setGeometry(rect());
  _frame->setGeometry(rect());
  const QRect area = _frame->bodyArea();
  const double limit = widthLimit(_maxWidth, width());
  const int w = std::isfinite(limit) ? std::min(area.width(), int(limit)) : area.width();
  _body->setGeometry(area.left() + (area.width() - w) / 2, area.top(), w, area.height());
}

XbCard* makeXbSectionCard(const QString& title, QWidget* child) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new XbLabel(title, {.size = 15, .weight = 600}));
  column->addWidget(child);
  return new XbCard(body, {.inset = {16, 16, 16, 16}, .radius = 16});
}

namespace {

class Divider : public XbPainted {
 public:
  Divider() {
    setFixedHeight(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens().divider.toQColor()); }

 private:
};

}  // namespace

XbListCard::XbListCard(std::vector<QWidget*> children, QWidget* parent) : QWidget(parent) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (i > 0) {
      column->addWidget(new Divider);
      ++_dividers;
    }
    column->addWidget(children[i]);
  }
  _card = new XbCard(body, {.inset = {14, 0, 14, 0}, .radius = 16}, this);
}

QSize XbListCard::sizeHint() const { return _card->sizeHint(); }
int XbListCard::heightForWidth(int width) const { return _card->heightForWidth(width); }
void XbListCard::resizeEvent(QResizeEvent*) { _card->setGeometry(rect()); }

XbIconBadge::XbIconBadge(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setFixedSize(int(std::ceil(_props.size)), int(std::ceil(_props.size)));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _tokens = &XbTokens::of(*_watcher);
    update();
  });
  _watcher->refreshNow();
}

void XbIconBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, _props.size, _props.size), _props.radius, _props.radius);
  if (_props.gradient) {
    QLinearGradient gradient(0, 0, _props.size, _props.size);
    gradient.setColorAt(0, _props.gradient->first.toQColor());
    gradient.setColorAt(1, _props.gradient->second.toQColor());
    painter.fillPath(path, gradient);
  } else {
    const Color fill = _props.background ? *_props.background
                       : _props.tinted   ? xbInkColor(_props.ink, *_watcher).withOpacity(0.12)
                                         : _tokens->muted;
    painter.fillPath(path, fill.toQColor());
  }
  if (_props.icon)
    brisel::paintGlyphIcon(painter, QRectF(0, 0, _props.size, _props.size), *_props.icon, _props.iconSize, 0,
                           _props.foreground.value_or(xbInkColor(_props.ink, *_watcher)), layoutDirection());
}

namespace {

struct RowMetrics {
  double inset;
  double badge;
  double badgeRadius;
  double icon;
  double title;
};
constexpr RowMetrics kSpacious{14, 38, 11, 19, 15};
constexpr RowMetrics kCompact{9, 32, 8, 17, 14.5};

}  // namespace

XbChevron::XbChevron(QWidget* parent) : XbPainted(parent) {
  setFixedSize(20, 20);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void XbChevron::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  brisel::paintGlyphIcon(painter, rect(), *brisel::glyphs::chevron(), 20, 0, tokens().textSecondary, layoutDirection());
}

XbListRow::XbListRow(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  const RowMetrics& m = _props.spacious ? kSpacious : kCompact;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, int(m.inset), 4, int(m.inset));
  row->setSpacing(0);
  _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
  _watcher->refreshNow();
  row->addWidget(new XbIconBadge({.icon = _props.icon,
                                  .size = m.badge,
                                  .radius = m.badgeRadius,
                                  .iconSize = m.icon,
                                  .ink = _props.destructive ? XbInk::error : XbInk::textPrimary}));
  row->addSpacing(12);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  column->addStretch(1);
  column->addWidget(new XbLabel(_props.title, {.size = m.title,
                                               .weight = 500,
                                               .ink = _props.destructive ? XbInk::error : XbInk::textPrimary,
                                               .maxLines = 1}));
  if (_props.subtitle) column->addWidget(new XbLabel(*_props.subtitle, {.size = 11.5, .ink = XbInk::textSecondary}));
  column->addStretch(1);
  row->addLayout(column, 1);
  if (_props.trailing) {
    _trailingKind = Trailing::component;
    _trailingPart = _props.trailing;
  } else if (_props.trailingText) {
    _trailingKind = Trailing::text;
    _trailingPart = new XbLabel(*_props.trailingText, {.size = 12.5, .weight = 600, .ink = XbInk::textSecondary});
  } else if (_props.showChevron) {
    _trailingKind = Trailing::chevron;
    _trailingPart = new XbChevron;
  }
  if (_trailingPart) {
    row->addSpacing(8);
    row->addWidget(_trailingPart, 0, Qt::AlignVCenter);
  }
  if (_props.onTap) setCursor(Qt::PointingHandCursor);
  // The row's labels let a click through to it.
  for (QWidget* child : findChildren<QWidget*>())
    if (child != _props.trailing) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

XbListRow::~XbListRow() = default;

Color XbListRow::inkColor() const {
  return _props.destructive ? brisel::Theme::colorSchemeOf(*_watcher).error : XbTokens::of(*_watcher).textPrimary;
}

void XbListRow::paintEvent(QPaintEvent*) {
  if (!_pressed) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(rect(), 10, 10);
  painter.fillPath(path, XbTokens::of(*_watcher).textPrimary.withOpacity(0.06).toQColor());
}

void XbListRow::mousePressEvent(QMouseEvent* event) {
  if (!_props.onTap || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressed = true;
  update();
}

void XbListRow::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed) return QWidget::mouseReleaseEvent(event);
  _pressed = false;
  update();
  if (rect().contains(event->position().toPoint())) _props.onTap();
}

namespace {

struct OptionStyle {
  double minHeight = 64;
  QMarginsF inset{3, 9, 3, 9};
  double radius = 10;
  double border = 1.5;
  double pillRadius = 9;
};
constexpr OptionStyle kOption;

}  // namespace

XbSelectableOption::XbSelectableOption(Props props, QWidget* parent, brisel::FrameClock* clock)
    : QWidget(parent), _props(std::move(props)), _clock(clock ? clock : &brisel::FrameClock::instance()) {
  _tickers = new brisel::WidgetTickerProvider(this, brisel::WidgetTickerProvider::Kind::single, *_clock);
  _selection = std::make_unique<brisel::AnimationController>(*_tickers, kChange, _props.selected ? 1.0 : 0.0);
  _selectionTicks = _selection->addListener([this] { update(); });
  if (!_props.child) _props.child = new QWidget;
  _props.child->setParent(this);
  _props.child->setAttribute(Qt::WA_TransparentForMouseEvents);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _tokens = &XbTokens::of(*_watcher);
    _primary = brisel::Theme::colorSchemeOf(*_watcher).primary;
    updateGeometry();
    update();
  });
  _watcher->refreshNow();
}

XbSelectableOption::~XbSelectableOption() {
  // The controller goes before the ticker provider it runs on.
  _selectionTicks = {};
  _selection.reset();
}

void XbSelectableOption::setSelected(bool selected) {
  if (_props.selected == selected) return;
  _props.selected = selected;
  if (_clock->reducedMotion()) _selection->setValue(selected ? 1 : 0);
  else _selection->animateTo(selected ? 1 : 0);
  update();
}

double XbSelectableOption::textScale() const { return textScaleIn(*_watcher); }

double XbSelectableOption::floatingRoom() const {
  if (!_props.badge || _props.inlineBadge) return 0;
  return textScale() * 10 * 0.55 + 2;
}

QFont XbSelectableOption::badgeFont() const {
  const double size = (_props.inlineBadge ? 13 : 10) * textScale();
  return xbTextStyle(brisel::Theme::of(*_watcher), nullptr, size, 600, Color(0xFFFFFFFF), 1.1).toFont();
}

QMarginsF XbSelectableOption::childMargins() const {
  QMarginsF m = kOption.inset;
  // An inline pill's row is kept without a badge too: options side by side in a grid keep their
  // texts on one line whichever of them has a badge.
  if (_props.inlineBadge) m.setTop(m.top() + QFontMetricsF(badgeFont()).height() + 4 + 4);
  return m;
}

QRectF XbSelectableOption::boxRect() const { return QRectF(rect()).adjusted(0, floatingRoom(), 0, 0); }

std::optional<QRectF> XbSelectableOption::badgeRect() const {
  if (!_props.badge) return std::nullopt;
  const QFontMetricsF metrics(badgeFont());
  const double padX = _props.inlineBadge ? 7 : 5;
  const double padY = _props.inlineBadge ? 2 : 1;
  const QSizeF size(metrics.horizontalAdvance(*_props.badge) + 2 * padX, metrics.height() + 2 * padY);
  const QRectF box = boxRect();
  if (_props.inlineBadge) return QRectF(QPointF(box.right() - 5 - size.width(), box.top() + kOption.inset.top()), size);
  // Over the top edge, outside the box: its top is room above the box, within the widget.
  const double top = box.top() - (textScale() * 10 * 0.55 + 1);
  return QRectF(QPointF(box.right() - 4 - size.width(), std::max(0.0, top - size.height() / 2)), size);
}

Color XbSelectableOption::fillColor() const {
  return Color::lerp(_tokens->card, Color::alphaBlend(_primary.withOpacity(0.07), _tokens->card), _selection->value());
}

Color XbSelectableOption::borderColor() const { return Color::lerp(_tokens->border, _primary, _selection->value()); }

QSize XbSelectableOption::sizeHint() const {
  const QMarginsF m = childMargins();
  const QSize inner = _props.child->sizeHint();
  const double h = std::max(kOption.minHeight, inner.height() + m.top() + m.bottom()) + floatingRoom();
  const double badge = badgeRect() ? badgeRect()->width() + 10 : 0;
  return {int(std::ceil(std::max(inner.width() + m.left() + m.right(), badge))), int(std::ceil(h))};
}

QSize XbSelectableOption::minimumSizeHint() const { return {0, sizeHint().height()}; }

void XbSelectableOption::resizeEvent(QResizeEvent*) {
  _props.child->setGeometry(boxRect().marginsRemoved(childMargins()).toAlignedRect());
}

void XbSelectableOption::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double half = kOption.border / 2;
  painter.setPen(QPen(borderColor().toQColor(), kOption.border));
  painter.setBrush(fillColor().toQColor());
  painter.drawRoundedRect(boxRect().adjusted(half, half, -half, -half), kOption.radius, kOption.radius);
  const std::optional<QRectF> pill = badgeRect();
  if (!pill) return;
  Color fill, text, border;
  if (_props.inlineBadge) {
    fill = _props.selected ? _props.badgeColor : _tokens->surface;
    text = _props.selected ? Color(0xFFFFFFFF) : _tokens->textPrimary;
    border = fill;
  } else if (_props.selected) {
    fill = border = _props.badgeColor;
    text = Color(0xFFFFFFFF);
  } else {
    fill = Color::alphaBlend(_primary.withOpacity(0.08), _tokens->card);
    border = Color::lerp(_primary, _tokens->card, 0.73);
    text = Color::lerp(_primary, _tokens->textPrimary, 0.48);
  }
  painter.setPen(QPen(border.toQColor(), 1));
  painter.setBrush(fill.toQColor());
  painter.drawRoundedRect(pill->adjusted(0.5, 0.5, -0.5, -0.5), kOption.pillRadius, kOption.pillRadius);
  painter.setFont(badgeFont());
  painter.setPen(text.toQColor());
  painter.drawText(*pill, Qt::AlignCenter, *_props.badge);
}

void XbSelectableOption::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) QWidget::mousePressEvent(event);
}

void XbSelectableOption::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _props.onTap)
    _props.onTap();
}

XbTag::XbTag(QString label, std::optional<Color> color, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _given(color) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _color = _given.value_or(brisel::Theme::colorSchemeOf(*_watcher).primary);
    updateGeometry();
    update();
  });
  _watcher->refreshNow();
}

QSize XbTag::sizeHint() const {
  const QFontMetricsF metrics(xbTextStyle(brisel::Theme::of(*_watcher), screens::measureIn(*_watcher), 11, 600, _color, 1.0).toFont());
  return {int(std::ceil(metrics.horizontalAdvance(_label) + 18)), int(std::ceil(metrics.height() + 6))};
}

void XbTag::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QColor tint = _color.withOpacity(0.12).toQColor();
  painter.setBrush(tint);
  painter.drawRoundedRect(rect(), 8, 8);
  painter.setFont(xbTextStyle(brisel::Theme::of(*_watcher), screens::measureIn(*_watcher), 11, 600, _color, 1.0).toFont());
  // The small label in its colour, darkened or lightened along its hue until it reads on its
  // tint over the card.
  const QColor behind = html::compositeOver(tint, XbTokens::of(*_watcher).card.toQColor());
  painter.setPen(xbReadableWithMargin(_color.toQColor(), behind, 5.5));
  painter.drawText(rect(), Qt::AlignCenter, _label);
}

namespace {

// An item of an explanation sheet on a muted card.
class InfoItemCard : public XbPainted {
 public:
  explicit InfoItemCard(const XbInfoItem& item) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(15, 15, 15, 15);
    row->setSpacing(13);
    row->addWidget(new XbIconBadge(
                       {.icon = item.icon, .size = 42, .radius = 16, .iconSize = 22, .ink = XbInk::primary, .tinted = true}),
                   0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(new XbLabel(item.title, {.size = 15, .weight = 500}));
    column->addWidget(new XbLabel(item.body, {.size = 12.5, .ink = XbInk::textSecondary, .lineHeight = 1.6}));
    row->addLayout(column, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().muted.toQColor());
    painter.drawRoundedRect(rect(), 16, 16);
  }

 private:
};

}  // namespace

XbInfoSheet::XbInfoSheet(QString title, QString subtitle, std::vector<XbInfoItem> items, QString dismissLabel,
                         QWidget* parent)
    : QWidget(parent) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 4, 20, 20);
  column->setSpacing(0);
  column->addWidget(new XbLabel(title, {.size = 20, .weight = 700, .alignment = Qt::AlignHCenter}));
  column->addSpacing(4);
  column->addWidget(new XbLabel(subtitle, {.size = 13.5, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
  column->addSpacing(16);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) column->addSpacing(11);
    column->addWidget(new InfoItemCard(items[i]));
  }
  column->addSpacing(16);
  _dismiss = new XbGradientAction({.onPressed = [this] { closeXbSheet(this); },
                                   .label = dismissLabel,
                                   .height = 50,
                                   .radius = 16});
  column->addWidget(_dismiss);
  column->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(makeXbScrollArea(body));
}

namespace {

// The error box of a sheet: an error mark and the text on the error container.
class ErrorBox : public XbPainted {
 public:
  explicit ErrorBox(const QString& text) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto* mark = new QWidget;
    mark->setFixedSize(18, 18);
    row->addWidget(mark, 0, Qt::AlignTop);
    _label = new XbLabel(text, {.size = 13, .ink = XbInk::onErrorContainer});
    row->addWidget(_label, 1);
  }
  void setText(const QString& text) { _label->setText(text); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const brisel::ColorScheme& s = scheme();
    painter.setPen(Qt::NoPen);
    painter.setBrush(s.errorContainer.toQColor());
    painter.drawRoundedRect(rect(), 10, 10);
    painter.setPen(QPen(s.onErrorContainer.toQColor(), 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF mark(12 + 1.5, 10 + 1.5, 15, 15);
    painter.drawEllipse(mark);
    painter.drawLine(QPointF(mark.center().x(), mark.top() + 4), QPointF(mark.center().x(), mark.center().y() + 1));
    painter.drawPoint(QPointF(mark.center().x(), mark.bottom() - 3.5));
  }

 private:
  XbLabel* _label;
};

}  // namespace

namespace {

// The scrolled form of a sheet: as tall as its rows need at the width it has, so that it
// scrolls only when they do not fit, never for rows that would be tall only when very narrow.
class SheetFormBody : public QWidget {
 public:
  QSize minimumSizeHint() const override { return {layout()->totalMinimumSize().width(), 0}; }
};

}  // namespace

XbSheetScaffold::XbSheetScaffold(Props props, QWidget* parent) : QWidget(parent) {
  auto* body = new SheetFormBody;
  _body = body;
  auto* column = new QVBoxLayout(body);
  column->setSizeConstraint(QLayout::SetNoConstraint);
  column->setContentsMargins(20, 4, 20, kBottom);
  column->setSpacing(0);
  column->addWidget(new XbLabel(props.title, {.size = 20, .weight = 800, .letterSpacing = -0.4, .alignment = Qt::AlignHCenter}));
  column->addSpacing(5);
  column->addWidget(new XbLabel(props.subtitle, {.size = 13.5, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
  // Room and box stay in the column, hidden while there is no error.
  _errorGap = new QWidget;
  _errorGap->setFixedHeight(12);
  column->addWidget(_errorGap);
  _errorBox = new ErrorBox(props.error.value_or(QString()));
  column->addWidget(_errorBox);
  setError(props.error);
  column->addSpacing(18);
  for (QWidget* child : props.children) column->addWidget(child);
  column->addSpacing(12);
  if (props.footer) column->addWidget(props.footer);
  column->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(makeXbScrollArea(body));
  // The form's inputs: outlined in the border colour at 1.5, else as the panel theme has them.
  _inputs = new brisel::InputDecorationTheme(body, nullptr);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    auto data = std::make_shared<brisel::InputDecorationThemeData>(brisel::InputDecorationTheme::of(*_watcher));
    const brisel::AppInputBorder outline{{XbTokens::of(*_watcher).border, 1.5, -1}, 16};
    data->border = data->enabledBorder = outline;
    _inputs->setValue(std::move(data));
  });
  _watcher->refreshNow();
  // Lifted clear of the on-screen keyboard.
  _keyboard = new XbKeyboardWatch(this, [column](double lift) {
    QMargins m = column->contentsMargins();
    m.setBottom(kBottom + int(std::ceil(lift)));
    column->setContentsMargins(m);
  });
}

int XbSheetScaffold::heightForWidth(int width) const {
  QLayout* column = _body->layout();
  return column->hasHeightForWidth() ? column->totalHeightForWidth(width) : column->totalSizeHint().height();
}

QSize XbSheetScaffold::sizeHint() const {
  const int width = QWidget::sizeHint().width();
  return {width, heightForWidth(width)};
}

void XbSheetScaffold::setError(const std::optional<QString>& error) {
  _error = error;
  if (error) static_cast<ErrorBox*>(_errorBox)->setText(*error);
  _errorGap->setVisible(error.has_value());
  _errorBox->setVisible(error.has_value());
}

XbFitText::XbFitText(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (_props.span) {
    _runs = _props.span->runs(_props.style);
  } else {
    for (const XbEmojiSpan& piece : xbEmojiSpans(_props.text)) {
      brisel::TextStyle style = _props.style;
      if (piece.emoji) style.fontFamily = shell::emojiFontFamily();
      if (!piece.text.isEmpty()) _runs.push_back({piece.text, style});
    }
  }
  QString whole;
  QList<QTextLayout::FormatRange> formats;
  for (const brisel::TextRun& run : _runs) {
    QTextCharFormat format;
    format.setFont(run.style.toFont());
    format.setForeground(run.style.color.value_or(Color(0xFF000000)).toQColor());
    formats.push_back({int(whole.size()), int(run.text.size()), format});
    whole += run.text;
  }
  // Only the text's own breaks end a line.
  whole.replace(QLatin1Char('\n'), QChar::LineSeparator);
  _layout = std::make_unique<QTextLayout>(whole, _props.style.toFont());
  _layout->setFormats(formats);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  _layout->setTextOption(option);
  _layout->beginLayout();
  std::vector<QTextLine> lines;
  double y = 0;
  double widest = 0;
  for (int i = 0; i < 2; ++i) {
    QTextLine line = _layout->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(1e6);
    line.setPosition({0, y});
    y += line.height();
    widest = std::max(widest, line.naturalTextWidth());
    lines.push_back(line);
  }
  _layout->endLayout();
  // Each line within the block's width by the text alignment.
  for (QTextLine& line : lines) {
    const double room = widest - line.naturalTextWidth();
    const double dx = _props.textAlign & Qt::AlignRight ? room : _props.textAlign & Qt::AlignHCenter ? room / 2 : 0;
    line.setPosition({dx, line.position().y()});
  }
}

XbFitText::XbFitText(QString text, brisel::TextStyle style, Qt::Alignment alignment, QWidget* parent)
    : XbFitText(Props{.text = std::move(text), .style = std::move(style), .alignment = alignment}, parent) {}

XbFitText::~XbFitText() = default;

QStringList XbFitText::lines() const {
  QStringList shown;
  for (int i = 0; i < _layout->lineCount(); ++i) {
    const QTextLine line = _layout->lineAt(i);
    shown.push_back(_layout->text().mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
  }
  return shown;
}

QSizeF XbFitText::naturalSize() const {
  double width = 0;
  double height = 0;
  for (int i = 0; i < _layout->lineCount(); ++i) {
    width = std::max(width, _layout->lineAt(i).naturalTextWidth());
    height += _layout->lineAt(i).height();
  }
  return {width, height};
}

double XbFitText::fitScale() const {
  const QSizeF natural = naturalSize();
  if (natural.isEmpty()) return 1;
  return std::min({1.0, width() / natural.width(), height() / natural.height()});
}

QSize XbFitText::sizeHint() const { return naturalSize().toSize() + QSize(1, 1); }
QSize XbFitText::minimumSizeHint() const { return {0, 0}; }

void XbFitText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const double scale = fitScale();
  const QSizeF shown = naturalSize() * scale;
  const Qt::Alignment a = _props.alignment;
  double x = 0;
  if (a & Qt::AlignHCenter) x = (width() - shown.width()) / 2;
  else if (a & Qt::AlignRight) x = width() - shown.width();
  double y = (height() - shown.height()) / 2;
  if (a & Qt::AlignTop) y = 0;
  else if (a & Qt::AlignBottom) y = height() - shown.height();
  painter.translate(x, y);
  painter.scale(scale, scale);
  _layout->draw(&painter, {0, 0});
}

XbScreenTitle::XbScreenTitle(QString title, QWidget* parent)
    : XbLabel(std::move(title), {.size = 20, .weight = 700, .letterSpacing = -0.4, .maxLines = 1}, parent) {
  setContentsMargins(4, 8, 4, 12);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

}  // namespace korvel::xboard
