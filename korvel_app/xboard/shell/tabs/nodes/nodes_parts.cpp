#include "korvel_app/xboard/shell/tabs/nodes/nodes_parts.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/xboard/shell/tabs/home/home_style.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard::detail {

namespace {

struct RefreshStyle {
  double pad = 10;
  double icon = 18;
  double gap = 6;
  int height = 36;
  double fontSize = 14;
  double spinner = 16;
  double spinnerStroke = 2;
};
constexpr RefreshStyle kRefresh;
constexpr int kSide = 16;

// The label's small strokes lose some contrast to smoothing: the ink keeps a margin over
// 4.5:1, moved towards black on a light page and towards white on a dark one.
QColor strongInk(brisel::Color ink, brisel::Color background) {
  const QColor back = background.toQColor();
  const brisel::Color end(back.lightnessF() > 0.5 ? 0xFF000000 : 0xFFFFFFFF);
  brisel::Color shown = ink;
  for (double t = 0.04; html::contrastRatioOver(shown.toQColor(), back) < 5.0 && t <= 0.6; t += 0.04)
    shown = brisel::Color::lerp(ink, end, t);
  return shown.toQColor();
}

}  // namespace

NodesRefreshAction::NodesRefreshAction(std::function<void()> onPressed, QWidget* parent)
    : XbPainted(parent), _onPressed(std::move(onPressed)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _spinner = new XbSpinner(xbBrandColor(), kRefresh.spinner, kRefresh.spinnerStroke, this);
  _spinner->hide();
  setState(false, 0);
}

void NodesRefreshAction::setState(bool refreshing, int cooldown) {
  _refreshing = refreshing;
  _cooldown = cooldown;
  setEnabled(!refreshing);
  setAccessibleName(refreshing ? QStringLiteral("刷新中…") : label());
  _spinner->setVisible(refreshing);
  updateGeometry();
  update();
}

QString NodesRefreshAction::label() const {
  return _cooldown > 0 ? QStringLiteral("刷新节点 %1s").arg(_cooldown) : QStringLiteral("刷新节点");
}

double NodesRefreshAction::inkCentre() const {
  // Drawn centred: the line box sits in the middle, the baseline an ascent below its top.
  const QFontMetricsF m(font());
  const double baseline = (height() - m.height()) / 2 + m.ascent();
  return baseline + m.tightBoundingRect(_refreshing ? QStringLiteral("刷新节点") : label()).center().y();
}

QFont NodesRefreshAction::font() const { return homeFont(watcher(), kRefresh.fontSize, 600); }

QSize NodesRefreshAction::sizeHint() const {
  const QFontMetricsF m(font());
  return QSize(int(std::ceil(kRefresh.pad + kRefresh.icon + kRefresh.gap + m.horizontalAdvance(label()) + kRefresh.pad)),
               kRefresh.height);
}

void NodesRefreshAction::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dimmed = _cooldown > 0 && !_refreshing;
  const QColor ink = dimmed ? tokens().textSecondary.toQColor() : strongInk(scheme().primary, tokens().background);
  if (dimmed) p.setOpacity(0.5);
  if (_pressed) {
    p.setPen(Qt::NoPen);
    p.setBrush(scheme().primary.withOpacity(0.10).toQColor());
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
  const QPointF iconCentre(kRefresh.pad + kRefresh.icon / 2, height() / 2.0);
  if (!_refreshing)
    brisel::paintGlyphAt(p, *screens::glyphs::refresh(), iconCentre, brisel::Color(ink.rgba()), kRefresh.icon, 0);
  _spinner->move(int(iconCentre.x() - _spinner->width() / 2.0), int(iconCentre.y() - _spinner->height() / 2.0));
  p.setFont(font());
  p.setPen(ink);
  p.drawText(QRectF(kRefresh.pad + kRefresh.icon + kRefresh.gap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
             _refreshing ? QStringLiteral("刷新节点") : label());
}

void NodesRefreshAction::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _pressed = true;
  update();
}

void NodesRefreshAction::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool inside = _pressed && rect().contains(event->position().toPoint());
  _pressed = false;
  update();
  if (inside && isEnabled() && _onPressed) _onPressed();
}

NodePrompt::NodePrompt(Props props, QWidget* parent) : QWidget(parent) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(32, 32, 32, 32);
  column->setSpacing(0);
  column->addStretch(1);
  auto* badge = new XbIconBadge(
      {.icon = props.icon, .size = 80, .radius = 26, .iconSize = 36, .ink = XbInk::primary, .tinted = true});
  if (!props.buttonIcon) badge->setObjectName(QStringLiteral("nodes-desktop-guest-badge"));
  column->addWidget(badge, 0, Qt::AlignHCenter);
  column->addSpacing(18);
  column->addWidget(new XbLabel(props.title, {.size = 18, .weight = 700, .alignment = Qt::AlignHCenter}));
  column->addSpacing(8);
  column->addWidget(new XbLabel(props.message, {.size = 14,
                                                .ink = XbInk::textSecondary,
                                                .lineHeight = 1.6,
                                                .alignment = Qt::AlignHCenter}));
  column->addSpacing(22);
  // Without an icon of its own the button shows the enter arrow.
  _button = new XbGradientAction({.onPressed = props.onPressed,
                                  .label = props.buttonLabel,
                                  .height = 50,
                                  .inset = {36, 0, 36, 0},
                                  .icon = props.buttonIcon ? props.buttonIcon : glyphs::arrowForward()});
  if (!props.buttonIcon) _button->setObjectName(QStringLiteral("nodes-guest-login-gradient"));
  column->addWidget(_button, 0, Qt::AlignHCenter);
  column->addStretch(1);
  _scroll = makeXbScrollArea(body);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(_scroll);
}

namespace {

// The title's text hangs from the top of its box, with more room below it than above, and a
// large title's ink sits higher in its line than a small label's: centring both boxes leaves the
// label lower. The action is placed by the ink of both.
class NodesHeaderRow : public QWidget {
 public:
  NodesHeaderRow(NodesRefreshAction* action) : _title(new XbScreenTitle(QStringLiteral("选择线路"), this)), _action(action) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (_action) _action->setParent(this);
  }
  QSize sizeHint() const override {
    const QSize title = _title->sizeHint();
    const int action = _action ? _action->sizeHint().width() : 0;
    return {kLeft + title.width() + action + kRight, kTop + std::max(title.height(), _action ? _action->sizeHint().height() : 0)};
  }
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  bool event(QEvent* event) override {
    // The action's label grew or shrank (the cool-down's seconds), or the theme came.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Polish) {
      updateGeometry();
      place();
    }
    return QWidget::event(event);
  }

 private:
  static constexpr int kLeft = kSide;
  static constexpr int kRight = kSide - 6;
  static constexpr int kTop = 4;

  double titleInkCentre() const {
    const QFontMetricsF m(_title->textStyle().toFont());
    return _title->contentsMargins().top() + m.ascent() + m.tightBoundingRect(_title->text()).center().y();
  }
  void place() {
    const int titleHeight = _title->sizeHint().height();
    int right = width() - kRight;
    if (_action) {
      const QSize size = _action->sizeHint();
      right -= size.width();
      _action->resize(size);
      const double top = kTop + titleInkCentre() - _action->inkCentre();
      _action->move(right, int(std::lround(std::clamp(top, 0.0, double(std::max(0, height() - size.height()))))));
    }
    _title->setGeometry(kLeft, kTop, std::max(0, right - kLeft), titleHeight);
  }

  XbScreenTitle* _title;
  NodesRefreshAction* _action;
};

}  // namespace

QWidget* nodesHeader(NodesRefreshAction* refreshAction) { return new NodesHeaderRow(refreshAction); }

}  // namespace korvel::xboard::detail
