#include "korvel_app/xboard/shell/sheets/xb_auth_sheet_frame.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "platform/async/detach.h"

namespace korvel::xboard {

bool switchAuthSheet(QWidget* current, QWidget* opener, XbShowAuthSheet show, XbAuthSheetEnv env) {
  if (!current || !opener || !xbSheetIsCurrent(current)) return false;
  closeXbSheet(current);
  async::detach(show(opener, env));
  return true;
}

XbSubmitGuard::XbSubmitGuard(std::function<void()> changed) : _state(std::make_shared<State>()) {
  _state->changed = std::move(changed);
}

XbSubmitGuard::~XbSubmitGuard() {
  _state->mounted = false;
  _state->changed = nullptr;
}

QCoro::Task<bool> XbSubmitGuard::runGuarded(std::function<QCoro::Task<void>()> action) {
  auto running = guarded<bool>(_state, [action = std::move(action)]() -> QCoro::Task<bool> {
    auto acting = action();
    co_await std::move(acting);
    co_return true;
  });
  const std::optional<bool> ran = co_await std::move(running);
  co_return ran.has_value();
}

XbCooldownGuard::XbCooldownGuard(std::function<void()> changed, async::Clock& clock)
    : _changed(std::move(changed)), _clock(&clock) {}

void XbCooldownGuard::startCooldown() {
  _timer = {};
  _seconds = kSeconds;
  if (_changed) _changed();
  _timer = _clock->startTimer(std::chrono::seconds(1), [this] { tick(); });
}

void XbCooldownGuard::cancelCooldown() {
  _timer = {};
  _seconds = 0;
  if (_changed) _changed();
}

void XbCooldownGuard::tick() {
  _seconds = std::max(0, _seconds - 1);
  if (_seconds > 0) _timer = _clock->startTimer(std::chrono::seconds(1), [this] { tick(); });
  else _timer = {};
  if (_changed) _changed();
}

namespace {

constexpr int kSnackMargin = 16;
constexpr double kSnackRadius = 12;
constexpr int kSnackPadH = 16;
constexpr int kSnackPadV = 12;

}  // namespace

XbSnackBar::XbSnackBar(QWidget* window, QString text, std::chrono::milliseconds duration)
    : QWidget(window), _text(std::move(text)), _duration(duration) {
  setObjectName(QStringLiteral("xbSnackBar"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  window->installEventFilter(this);
  place();
}

XbSnackBar* XbSnackBar::show(QWidget* host, const QString& text, std::chrono::milliseconds duration,
                             async::Clock& clock) {
  if (!host) return nullptr;
  QWidget* window = host->window();
  for (QObject* child : window->children())
    if (auto* earlier = dynamic_cast<XbSnackBar*>(child)) earlier->deleteLater();
  auto* bar = new XbSnackBar(window, text, duration);
  QPointer<XbSnackBar> guard(bar);
  bar->_timer = clock.startTimer(duration, [guard] {
    if (!guard) return;
    guard->hide();
    guard->deleteLater();
  });
  bar->QWidget::show();
  bar->raise();
  return bar;
}

XbSnackBar* XbSnackBar::shownIn(QWidget* window) {
  if (!window) return nullptr;
  for (QObject* child : window->children())
    if (auto* bar = dynamic_cast<XbSnackBar*>(child); bar && !bar->isHidden()) return bar;
  return nullptr;
}

QSize XbSnackBar::sizeHint() const {
  const QFontMetricsF metrics(font());
  const int room = parentWidget() ? parentWidget()->width() - 2 * kSnackMargin : 600;
  const QRectF text = metrics.boundingRect(QRectF(0, 0, std::max(40, room - 2 * kSnackPadH), 1e6), Qt::TextWordWrap, _text);
  return {std::min(room, int(std::ceil(text.width())) + 2 * kSnackPadH), int(std::ceil(text.height())) + 2 * kSnackPadV};
}

void XbSnackBar::place() {
  QWidget* window = parentWidget();
  const QSize size = sizeHint();
  setGeometry((window->width() - size.width()) / 2, window->height() - size.height() - kSnackMargin, size.width(),
              size.height());
}

bool XbSnackBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return false;
}

void XbSnackBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x32, 0x32, 0x36, 0xF2));
  painter.drawRoundedRect(QRectF(rect()), kSnackRadius, kSnackRadius);
  painter.setPen(Qt::white);
  painter.drawText(rect().adjusted(kSnackPadH, kSnackPadV, -kSnackPadH, -kSnackPadV),
                   Qt::AlignCenter | Qt::TextWordWrap, _text);
}

}  // namespace korvel::xboard
