#include "korvel_app/xboard/widgets/xb_states.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"

namespace korvel::xboard {

namespace {

// Where a still indicator rests under reduced motion: the bar's band in its middle.
constexpr double kStillPhase = 0.5;

}  // namespace

double xbPhaseSince(brisel::FrameClock::TimePoint start, std::chrono::microseconds period) {
  const brisel::FrameClock& frames = brisel::FrameClock::instance();
  if (frames.reducedMotion()) return kStillPhase;
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(frames.now() - start).count();
  return double(((elapsed % period.count()) + period.count()) % period.count()) / double(period.count());
}

namespace {

// Tells when a watched widget comes on screen (itself or a hidden ancestor shown).
class ShownWatch final : public QObject {
 public:
  explicit ShownWatch(std::function<void()> shown) : _shown(std::move(shown)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) _shown();
    return false;
  }

 private:
  std::function<void()> _shown;
};

}  // namespace

struct XbShimmerTicker::Private {
  std::vector<QPointer<QWidget>> members;
  std::unique_ptr<brisel::Ticker> ticker;
  std::unique_ptr<ShownWatch> shown;
};

XbShimmerTicker& XbShimmerTicker::instance() {
  static XbShimmerTicker ticker;
  return ticker;
}

XbShimmerTicker::XbShimmerTicker() : _d(std::make_unique<Private>()) {}

void XbShimmerTicker::add(QWidget* widget) {
  _d->members.emplace_back(widget);
  if (!_d->shown) _d->shown = std::make_unique<ShownWatch>([this] { _wake(); });
  widget->installEventFilter(_d->shown.get());
  if (!_d->ticker) _d->ticker = brisel::FrameClock::instance().createTicker([this](auto) { tick(); });
  _wake();
}

void XbShimmerTicker::remove(QWidget* widget) {
  if (_d->shown) widget->removeEventFilter(_d->shown.get());
  std::erase_if(_d->members, [widget](const QPointer<QWidget>& m) { return !m || m == widget; });
  // Without members the ticker goes: the next one starts on the frame clock then in force.
  if (_d->members.empty()) _d->ticker.reset();
}

int XbShimmerTicker::tick() {
  int painted = 0;
  for (const QPointer<QWidget>& member : _d->members) {
    if (!member || !member->isVisible()) continue;
    member->update();
    ++painted;
  }
  // With every member off screen (a hidden tab, a button's idle spinner) the frames stop until
  // one is shown again.
  if (painted == 0 && _d->ticker) _d->ticker->stop();
  return painted;
}

void XbShimmerTicker::_wake() {
  if (_d->ticker && !_d->ticker->isActive()) _d->ticker->start();
}

int XbShimmerTicker::memberCount() const { return int(_d->members.size()); }
bool XbShimmerTicker::isTicking() const { return _d->ticker && _d->ticker->isActive(); }

void paintXbRing(QPainter& painter, const QRectF& area, brisel::Color color, double strokeWidth, double turns) {
  const double side = std::min(area.width(), area.height());
  const double r = (side - strokeWidth) / 2;
  if (r <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(area.center());
  painter.rotate(turns * 360);
  const QRectF circle(-r, -r, 2 * r, 2 * r);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color.withOpacity(0.28).toQColor(), strokeWidth));
  painter.drawEllipse(circle);
  painter.setPen(QPen(color.toQColor(), strokeWidth, Qt::SolidLine, Qt::RoundCap));
  // From the top, 0.55π clockwise (Qt counts sixteenths of a degree, anticlockwise).
  painter.drawArc(circle, 90 * 16, -int(99 * 16));
  painter.restore();
}

XbSpinner::XbSpinner(brisel::Color color, double size, double strokeWidth, QWidget* parent)
    : QWidget(parent), _color(color), _size(size), _strokeWidth(strokeWidth), _start(brisel::FrameClock::instance().now()) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
  XbShimmerTicker::instance().add(this);
}

XbSpinner::~XbSpinner() { XbShimmerTicker::instance().remove(this); }

double XbSpinner::phase() const { return xbPhaseSince(_start, kTurn); }
QSize XbSpinner::sizeHint() const { return {int(std::ceil(_size)), int(std::ceil(_size))}; }

void XbSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintXbRing(painter, QRectF(0, 0, _size, _size), _color, _strokeWidth, phase());
}

XbSkeletonBar::XbSkeletonBar(double widthFactor, double height, double radius, QWidget* parent)
    : QWidget(parent), _widthFactor(std::clamp(widthFactor, 0.0, 1.0)), _height(height), _radius(radius),
      _start(brisel::FrameClock::instance().now()) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _tokens = &XbTokens::of(*_watcher);
    update();
  });
  _watcher->refreshNow();
  XbShimmerTicker::instance().add(this);
}

XbSkeletonBar::~XbSkeletonBar() { XbShimmerTicker::instance().remove(this); }

QRectF XbSkeletonBar::barRect() const { return QRectF(0, 0, width() * _widthFactor, _height); }
double XbSkeletonBar::phase() const { return xbPhaseSince(_start, kSweep); }
QSize XbSkeletonBar::sizeHint() const { return {100, int(std::ceil(_height))}; }
QSize XbSkeletonBar::minimumSizeHint() const { return {0, int(std::ceil(_height))}; }

void XbSkeletonBar::paintEvent(QPaintEvent*) {
  const QRectF bar = barRect();
  if (bar.width() <= 0 || bar.height() <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The gradient spans from 2v − 2 to 2v in the bar's −1 … 1 coordinates.
  const double v = phase();
  auto xAt = [&](double unit) { return bar.left() + (unit + 1) / 2 * bar.width(); };
  QLinearGradient gradient(xAt(2 * v - 2), 0, xAt(2 * v), 0);
  gradient.setColorAt(0.25, _tokens->muted.toQColor());
  gradient.setColorAt(0.5, _tokens->divider.toQColor());
  gradient.setColorAt(0.75, _tokens->muted.toQColor());
  gradient.setSpread(QGradient::PadSpread);
  QPainterPath path;
  path.addRoundedRect(bar, _radius, _radius);
  painter.fillPath(path, gradient);
}

QWidget* makeXbSkeletonBox(double width, double height, double radius, QWidget* parent) {
  auto* bar = new XbSkeletonBar(1, height, radius, parent);
  bar->setFixedWidth(int(std::ceil(width)));
  bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return bar;
}

namespace {

QWidget* skeletonCard() {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(makeXbSkeletonBox(38, 38));
  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  column->addWidget(new XbSkeletonBar(0.55, 13));
  column->addWidget(new XbSkeletonBar(0.78, 11));
  row->addLayout(column, 1);
  row->addWidget(makeXbSkeletonBox(54, 15));
  return new XbCard(body, {.inset = {14, 14, 14, 14}, .radius = 16});
}

QWidget* statCell() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* row = new QHBoxLayout;
  row->setSpacing(7);
  row->addWidget(makeXbSkeletonBox(26, 26));
  row->addWidget(new XbSkeletonBar(0.7, 12), 1);
  column->addLayout(row);
  column->addWidget(makeXbSkeletonBox(60, 20));
  return new XbCard(body, {.inset = {14, 14, 14, 14}, .radius = 16});
}

QWidget* heroCard() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(24);
  auto* top = new QHBoxLayout;
  top->setSpacing(16);
  auto* left = new QVBoxLayout;
  left->setSpacing(10);
  left->addWidget(new XbSkeletonBar(0.5, 12));
  left->addWidget(makeXbSkeletonBox(130, 28));
  auto* right = new QVBoxLayout;
  right->setSpacing(10);
  right->addWidget(new XbSkeletonBar(0.6, 12));
  right->addWidget(makeXbSkeletonBox(90, 24));
  top->addLayout(left, 57);
  auto* line = new QWidget;
  line->setFixedSize(1, 44);
  top->addWidget(line);
  top->addLayout(right, 43);
  column->addLayout(top);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(9);
  buttons->addWidget(new XbSkeletonBar(1, 44, 16), 1);
  buttons->addWidget(new XbSkeletonBar(1, 44, 16), 1);
  column->addLayout(buttons);
  return new XbCard(body, {.inset = {20, 18, 20, 18}, .radius = 22});
}

}  // namespace

QWidget* makeXbSkeletonView(XbSkeletonKind kind, int count, QWidget* parent) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  if (kind == XbSkeletonKind::list) {
    column->setSpacing(10);
    for (int i = 0; i < count; ++i) column->addWidget(skeletonCard());
  } else {
    column->setSpacing(0);
    column->addWidget(heroCard());
    column->addSpacing(13);
    for (int r = 0; r < 2; ++r) {
      auto* row = new QHBoxLayout;
      row->setSpacing(10);
      row->addWidget(statCell(), 1);
      row->addWidget(statCell(), 1);
      column->addLayout(row);
      column->addSpacing(r == 0 ? 10 : 16);
    }
    column->addWidget(skeletonCard());
    column->addSpacing(10);
    column->addWidget(skeletonCard());
  }
  column->addStretch(1);
  QWidget* view = makeXbScrollArea(body);
  view->setParent(parent);
  return view;
}

namespace {

struct SyncBannerStyle {
  QMarginsF inset{14, 11, 14, 11};
  double spinner = 14;
  double stroke = 2.2;
  double gap = 9;
  double fontSize = 12.5;
  double radius = 16;
};
constexpr SyncBannerStyle kBanner;

brisel::TextStyle bannerText(brisel::ScopeWatcher& watcher) {
  return xbTextStyle(brisel::Theme::of(watcher), screens::measureIn(watcher), kBanner.fontSize, 400,
                     XbTokens::of(watcher).warning);
}

}  // namespace

XbSyncBanner::XbSyncBanner(QString message, QWidget* parent) : QWidget(parent), _message(std::move(message)) {
  _spinner = new XbSpinner(kXbAmber, kBanner.spinner, kBanner.stroke, this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _tokens = &XbTokens::of(*_watcher);
    updateGeometry();
    update();
  });
  _watcher->refreshNow();
}

QRectF XbSyncBanner::bannerFor(double width) const {
  auto& watcher = *_watcher;
  const QFont font = bannerText(watcher).toFont();
  const QFontMetricsF metrics(font);
  const double chrome = kBanner.inset.left() + kBanner.inset.right() + kBanner.spinner + kBanner.gap;
  if (width >= kCompactBelow) {
    const double w = std::min(width, std::ceil(metrics.horizontalAdvance(_message)) + chrome + 1);
    const double h = std::max(kBanner.spinner, metrics.height()) + kBanner.inset.top() + kBanner.inset.bottom();
    return QRectF((width - w) / 2, 0, w, std::ceil(h));
  }
  const QRectF text = metrics.boundingRect(QRectF(0, 0, std::max(1.0, width - chrome), 1e6), Qt::TextWordWrap, _message);
  const double h = std::max(kBanner.spinner, text.height()) + kBanner.inset.top() + kBanner.inset.bottom();
  return QRectF(0, 0, width, std::ceil(h));
}

QRectF XbSyncBanner::bannerRect() const { return bannerFor(width()); }
QSize XbSyncBanner::sizeHint() const { return {400, heightForWidth(400)}; }
int XbSyncBanner::heightForWidth(int width) const { return int(std::ceil(bannerFor(width).height())); }

void XbSyncBanner::resizeEvent(QResizeEvent*) {
  const QRectF banner = bannerRect();
  _spinner->move(int(banner.left() + kBanner.inset.left()), int(banner.center().y() - kBanner.spinner / 2));
}

void XbSyncBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF banner = bannerRect().adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(kXbAmber.withOpacity(0.3).toQColor(), 1));
  painter.setBrush(brisel::Color::alphaBlend(kXbAmber.withOpacity(0.11), _tokens->card).toQColor());
  painter.drawRoundedRect(banner, kBanner.radius, kBanner.radius);
  const brisel::TextStyle style = bannerText(*_watcher);
  painter.setFont(style.toFont());
  painter.setPen(style.color->toQColor());
  const QRectF text = bannerRect().marginsRemoved(kBanner.inset).adjusted(kBanner.spinner + kBanner.gap, 0, 0, 0);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, _message);
}

namespace {

// The panel's outlined button: an icon of 18 and the label in the primary, on no fill, with the
// side of the panel theme's outlined buttons unless given one.
class OutlinedButton : public QWidget {
 public:
  struct Style {
    brisel::GlyphPtr icon;
    std::optional<double> sideWidth;
    QMarginsF inset{24, 14, 24, 14};
  };
  OutlinedButton(QString label, std::function<void()> onClick, Style style, QWidget* parent = nullptr)
      : QWidget(parent), _label(std::move(label)), _onClick(std::move(onClick)), _look(std::move(style)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _watcher = new brisel::ScopeWatcher(this, [this] {
      _primary = brisel::Theme::colorSchemeOf(*_watcher).primary;
      const XbThemeData* panel = XbThemeScope::of(*_watcher);
      _sideWidth = _look.sideWidth.value_or(panel ? panel->outlinedButton.sideWidth : 1.6);
      _minHeight = panel ? panel->outlinedButton.minHeight : 52;
      _radius = panel ? panel->outlinedButton.radius : 16;
      _style = xbTextStyle(brisel::Theme::of(*_watcher), screens::measureIn(*_watcher), 15, 700, _primary);
      updateGeometry();
      update();
    });
    _watcher->refreshNow();
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(_style.toFont());
    const double icon = _look.icon ? kIcon + kGap : 0;
    const double w = metrics.horizontalAdvance(_label) + icon + _look.inset.left() + _look.inset.right();
    const double h = std::max(_minHeight, metrics.height() + _look.inset.top() + _look.inset.bottom());
    return {int(std::ceil(w)), int(std::ceil(h))};
  }
  double sideWidth() const { return _sideWidth; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = _sideWidth / 2;
    painter.setPen(QPen(_primary.withOpacity(0.4).toQColor(), _sideWidth));
    painter.setBrush(_pressed ? _primary.withOpacity(0.08).toQColor() : QColor(Qt::transparent));
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), _radius, _radius);
    const QFont font = _style.toFont();
    const double text = QFontMetricsF(font).horizontalAdvance(_label);
    const double whole = text + (_look.icon ? kIcon + kGap : 0);
    double x = (width() - whole) / 2;
    if (_look.icon) {
      brisel::paintGlyphIcon(painter, QRectF(x, (height() - kIcon) / 2, kIcon, kIcon), *_look.icon, kIcon, 0, _primary,
                             layoutDirection());
      x += kIcon + kGap;
    }
    painter.setFont(font);
    painter.setPen(_primary.toQColor());
    painter.drawText(QRectF(x, 0, text + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    _pressed = true;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!_pressed) return;
    _pressed = false;
    update();
    if (rect().contains(event->position().toPoint()) && _onClick) _onClick();
  }

 private:
  static constexpr double kIcon = 18;
  static constexpr double kGap = 8;
  QString _label;
  std::function<void()> _onClick;
  Style _look;
  bool _pressed = false;
  brisel::Color _primary;
  double _sideWidth = 1.6;
  double _minHeight = 52;
  double _radius = 16;
  brisel::TextStyle _style;
  brisel::ScopeWatcher* _watcher;
};

// A square of `side` in `fill` with a ring mark in `mark`: the place of a state's icon.
class MarkBox : public QWidget {
 public:
  MarkBox(double side, double radius, bool muted, brisel::GlyphPtr glyph = nullptr)
      : _side(side), _radius(radius), _muted(muted), _glyph(std::move(glyph)) {
    setFixedSize(int(side), int(side));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _watcher = new brisel::ScopeWatcher(this, [this] {
      _tokens = &XbTokens::of(*_watcher);
      _primary = brisel::Theme::colorSchemeOf(*_watcher).primary;
      update();
    });
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_muted) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(_tokens->muted.toQColor());
      painter.drawRoundedRect(rect(), _radius, _radius);
    }
    if (_glyph) {
      // In its box at 36 in the primary; bare at its full side in the secondary text colour.
      brisel::paintGlyphIcon(painter, rect(), *_glyph, _muted ? 36 : _side, 0, _muted ? _primary : _tokens->textSecondary,
                             layoutDirection());
      return;
    }
    const double mark = _muted ? _side * 0.45 : _side;
    const QRectF area(QPointF(_side / 2 - mark / 2, _side / 2 - mark / 2), QSizeF(mark, mark));
    const brisel::Color color = _muted ? _primary : _tokens->textSecondary;
    painter.setPen(QPen(color.toQColor(), std::max(2.0, mark / 12), Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(area.adjusted(mark * 0.12, mark * 0.12, -mark * 0.12, -mark * 0.12));
    if (!_muted) painter.drawLine(area.topLeft() + QPointF(mark * 0.15, mark * 0.15), area.bottomRight() - QPointF(mark * 0.15, mark * 0.15));
  }

 private:
  double _side;
  double _radius;
  bool _muted;
  brisel::GlyphPtr _glyph;
  const XbTokens* _tokens = nullptr;
  brisel::Color _primary;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace

XbErrorRetry::XbErrorRetry(QString message, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent), _message(std::move(message)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 0, 24, 0);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(new MarkBox(40, 0, false, glyphs::cloudOff()), 0, Qt::AlignHCenter);
  column->addSpacing(8);
  column->addWidget(new XbLabel(_message, {.size = 14, .alignment = Qt::AlignHCenter}));
  column->addSpacing(12);
  _retry = new OutlinedButton(QStringLiteral("重试"), std::move(onRetry),
                              {.icon = screens::glyphs::refresh(), .inset = {16, 0, 24, 0}});
  column->addWidget(_retry, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

XbEmptyState::XbEmptyState(XbEmptyStateProps props, QWidget* parent) : QWidget(parent) {
  // Fills its space and scrolls when the content is taller.
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(32, 32, 32, 32);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(new MarkBox(80, 26, true, props.icon), 0, Qt::AlignHCenter);
  column->addSpacing(16);
  column->addWidget(new XbLabel(props.title, {.size = 17, .weight = 700, .alignment = Qt::AlignHCenter}));
  if (props.message) {
    column->addSpacing(8);
    column->addWidget(new XbLabel(*props.message, {.size = 14, .ink = XbInk::textSecondary, .lineHeight = 1.6, .alignment = Qt::AlignHCenter}));
  }
  if (props.actionLabel) {
    column->addSpacing(18);
    auto* actions = new QVBoxLayout;
    actions->setSpacing(11);
    const double side = props.actionIcon ? 30 : 38;
    _action = new XbGradientAction({.onPressed = props.onAction,
                                    .label = *props.actionLabel,
                                    .height = 52,
                                    .inset = {side, 14, side, 14},
                                    .radius = 16,
                                    .plainWhenDisabled = true,
                                    .icon = props.actionIcon});
    actions->addWidget(_action);
    if (props.secondaryLabel) {
      _secondary = new OutlinedButton(*props.secondaryLabel, props.onSecondary,
                                      {.icon = props.secondaryIcon ? props.secondaryIcon : screens::glyphs::refresh(),
                                       .sideWidth = 1.5});
      actions->addWidget(_secondary);
    }
    column->addLayout(actions);
    column->setAlignment(actions, Qt::AlignHCenter);
  }
  column->addStretch(1);
  _scroll = makeXbScrollArea(body);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(_scroll);
}

XbAsyncView::XbAsyncView(Props props, QWidget* parent, brisel::FrameClock* clock)
    : QWidget(parent), _props(std::move(props)), _state(stateOf(_props)) {
  _tickers = new brisel::WidgetTickerProvider(this, brisel::WidgetTickerProvider::Kind::single,
                                              clock ? *clock : brisel::FrameClock::instance());
  _fade = std::make_unique<brisel::AnimationController>(*_tickers, kFade, 1.0);
  _fadeListener = _fade->addListener([this] {
    if (_content && _content->graphicsEffect())
      static_cast<QGraphicsOpacityEffect*>(_content->graphicsEffect())->setOpacity(fadeValue());
    if (!isFading()) {
      _outgoing = QPixmap();
      if (_content) _content->setGraphicsEffect(nullptr);
    }
    update();
  });
  _content = build();
}

XbAsyncView::~XbAsyncView() {
  // The controller goes before the ticker provider it runs on.
  _fadeListener = {};
  _fade.reset();
}

XbAsyncView::State XbAsyncView::stateOf(const Props& props) {
  if (props.retrying) return State::retrying;
  if (props.loading) return State::loading;
  if (props.error) return State::error;
  return State::data;
}

QString XbAsyncView::errorMessageOf(const std::exception_ptr& error, const QString& fallback) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const XbDomainError& domain) {
    return QString::fromStdString(domain.userMessage(fallback.toStdString()));
  } catch (...) {
  }
  return fallback;
}

QWidget* XbAsyncView::build() {
  QWidget* content = nullptr;
  switch (_state) {
    case State::retrying: {
      auto* body = new QWidget;
      auto* column = new QVBoxLayout(body);
      column->setContentsMargins(16, 16, 16, 16);
      column->addWidget(new XbSyncBanner(_props.retryingText));
      column->addStretch(1);
      content = makeXbScrollArea(body);
      break;
    }
    case State::loading:
      if (_props.loadingView) content = _props.loadingView();
      else if (_props.skeletonKind) content = makeXbSkeletonView(*_props.skeletonKind, 5);
      else {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        // The panel's progress colour is the brand.
        auto* ring = new XbSpinner(xbBrandColor(), 36, 4);
        layout->addWidget(ring, 0, Qt::AlignCenter);
        content = box;
      }
      break;
    case State::error:
      content = new XbErrorRetry(errorMessageOf(_props.error, _props.errorText), _props.onRetry);
      break;
    case State::data: content = _props.builder ? _props.builder() : new QWidget; break;
  }
  content->setParent(this);
  content->setGeometry(rect());
  content->show();
  return content;
}

void XbAsyncView::setProps(Props props) {
  const State next = stateOf(props);
  _props = std::move(props);
  const bool changed = next != _state;
  if (changed && _content && isVisible() && !brisel::FrameClock::instance().reducedMotion())
    _outgoing = _content->grab();
  delete _content;
  _content = nullptr;
  _state = next;
  _content = build();
  if (!changed) return;
  if (brisel::FrameClock::instance().reducedMotion()) {
    _fade->setValue(1.0);
    _outgoing = QPixmap();
    return;
  }
  auto* effect = new QGraphicsOpacityEffect(_content);
  effect->setOpacity(0);
  _content->setGraphicsEffect(effect);
  _fade->setValue(0.0);
  _fade->forward();
}

bool XbAsyncView::isFading() const { return _fade->isAnimating(); }

double XbAsyncView::fadeValue() const { return brisel::curves::kEaseOut.transform(_fade->value()); }

void XbAsyncView::resizeEvent(QResizeEvent*) {
  if (_content) _content->setGeometry(rect());
}

void XbAsyncView::paintEvent(QPaintEvent*) {
  if (_outgoing.isNull() || !isFading()) return;
  QPainter painter(this);
  painter.setOpacity(1 - brisel::curves::kEaseIn.transform(_fade->value()));
  painter.drawPixmap(0, 0, _outgoing);
}

XbPullToRefresh::XbPullToRefresh(QAbstractScrollArea* view, std::function<QCoro::Task<void>()> onRefresh,
                                 QWidget* parent, Look look)
    : QWidget(parent), _view(view), _onRefresh(std::move(onRefresh)), _look(look) {
  _view->setParent(this);
  _view->viewport()->installEventFilter(this);
  _spinner = new XbSpinner(xbBrandColor(), 24, _look.strokeWidth, this);
  _spinner->hide();
}

XbPullToRefresh::~XbPullToRefresh() { *_alive = false; }

bool XbPullToRefresh::atTop() const { return _view->verticalScrollBar()->value() <= _view->verticalScrollBar()->minimum(); }

void XbPullToRefresh::setPull(double pull) {
  _pull = std::max(0.0, pull);
  resizeEvent(nullptr);
}

void XbPullToRefresh::resizeEvent(QResizeEvent*) {
  const int lift = _refreshing ? int(_look.displacement) : int(std::min(_pull, kTrigger) / 2);
  _view->setGeometry(0, lift, width(), height() - lift);
  _spinner->move((width() - _spinner->width()) / 2, std::max(0, lift - _spinner->height()) / 2);
  _spinner->setVisible(_refreshing || _pull > 0);
}

void XbPullToRefresh::start() {
  if (_refreshing) return;
  _refreshing = true;
  setPull(0);
  std::weak_ptr<bool> alive = _alive;
  async::detach([](XbPullToRefresh* self, std::weak_ptr<bool> alive) -> QCoro::Task<void> {
    try {
      co_await self->_onRefresh();
    } catch (...) {
      // The page shows its own failure; the spinner goes either way.
    }
    if (alive.expired()) co_return;
    self->_refreshing = false;
    self->setPull(0);
  }(this, alive));
}

void XbPullToRefresh::release() {
  const bool past = _pull >= kTrigger;
  _dragFrom.reset();
  setPull(0);
  if (past) start();
}

bool XbPullToRefresh::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _view->viewport()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && atTop() && !_refreshing) _dragFrom = mouse->position();
      return false;
    }
    case QEvent::MouseMove: {
      if (!_dragFrom) return false;
      const double dy = static_cast<QMouseEvent*>(event)->position().y() - _dragFrom->y();
      setPull(dy);
      return dy > 0;
    }
    case QEvent::MouseButtonRelease:
      if (_dragFrom) release();
      return false;
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      const double up = wheel->pixelDelta().isNull() ? wheel->angleDelta().y() / 120.0 * 40 : wheel->pixelDelta().y();
      if (up <= 0 || !atTop() || _refreshing) {
        if (_pull > 0) setPull(0);
        return false;
      }
      setPull(_pull + up);
      if (_pull >= kTrigger) start();
      return true;
    }
    default: return false;
  }
}

}  // namespace korvel::xboard
