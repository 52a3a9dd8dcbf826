#include "korvel_app/xboard/widgets/xb_snack_bar.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace korvel::xboard {

namespace {

constexpr int kMargin = 16;
constexpr int kPadding = 16;
constexpr int kHeight = 48;
constexpr double kRadius = 12;
constexpr double kFontSize = 14;

QFont messageFont(const QWidget& widget) {
  QFont font = widget.font();
  font.setPixelSize(int(kFontSize));
  return font;
}

}  // namespace

XbSnackBarMessenger::XbSnackBarMessenger(QWidget* host, async::Clock& clock)
    : QWidget(host), _host(host), _clock(&clock) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
  _watcher->refreshNow();
  _host->installEventFilter(this);
  hide();
}

XbSnackBarMessenger::~XbSnackBarMessenger() { _timer = {}; }

XbSnackBarMessenger* XbSnackBarMessenger::of(QWidget* inside) {
  for (QWidget* w = inside; w; w = w->parentWidget()) {
    if (auto* self = dynamic_cast<XbSnackBarMessenger*>(w)) return self;
    for (QObject* child : w->children())
      if (auto* messenger = dynamic_cast<XbSnackBarMessenger*>(child)) return messenger;
  }
  return nullptr;
}

void XbSnackBarMessenger::showMessage(const QString& text, std::chrono::milliseconds duration) {
  _text = text;
  _duration = duration;
  _timer = _clock->startTimer(duration, [this] { clearMessage(); });
  place();
  show();
  raise();
  update();
}

void XbSnackBarMessenger::clearMessage() {
  _timer = {};
  _text.clear();
  _duration = {};
  hide();
}

QRect XbSnackBarMessenger::cardRect() const {
  const QFontMetricsF metrics(messageFont(*this));
  const int room = std::max(0, _host->width() - 2 * kMargin);
  const int natural = int(std::ceil(metrics.horizontalAdvance(_text))) + 2 * kPadding;
  const int w = std::min(room, std::max(natural, std::min(room, 240)));
  return QRect((_host->width() - w) / 2, _host->height() - kMargin - kHeight, w, kHeight);
}

void XbSnackBarMessenger::place() { setGeometry(0, 0, _host->width(), _host->height()); }

bool XbSnackBarMessenger::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _host && event->type() == QEvent::Resize && isVisible()) place();
  // A child added later would cover the message.
  if (watched == _host && event->type() == QEvent::ChildAdded && isVisible()) raise();
  return false;
}

void XbSnackBarMessenger::paintEvent(QPaintEvent*) {
  if (_text.isEmpty()) return;
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect card = cardRect();
  QPainterPath path;
  path.addRoundedRect(card, kRadius, kRadius);
  painter.fillPath(path, scheme.inverseSurface.toQColor());
  painter.setFont(messageFont(*this));
  painter.setPen(scheme.inverseOnSurface.toQColor());
  const QRect text = card.adjusted(kPadding, 0, -kPadding, 0);
  painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(painter.font()).elidedText(_text, Qt::ElideRight, text.width()));
}

XbSnackBarMessenger* showXbSnackBar(QWidget* inside, const QString& text, std::chrono::milliseconds duration,
                                    async::Clock& clock) {
  if (!inside) return nullptr;
  XbSnackBarMessenger* messenger = XbSnackBarMessenger::of(inside);
  if (!messenger) messenger = new XbSnackBarMessenger(inside->window(), clock);
  messenger->showMessage(text, duration);
  return messenger;
}

}  // namespace korvel::xboard
