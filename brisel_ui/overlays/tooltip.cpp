#include "brisel_ui/overlays/tooltip.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/app/platform_hints.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

constexpr double kVerticalOffset = 24;
constexpr double kScreenMargin = 10;

// The bubble: a window of its own so that it may reach past the target's window.
class Bubble final : public QWidget {
 public:
  Bubble(QString message, const TooltipBoxLook& look, const QFont& font)
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint), _message(std::move(message)), _look(look), _font(font) {
    // Without alpha the bubble is an opaque box: its clear corners would show black.
    _opaque = !screenComposesAlpha();
    setAttribute(Qt::WA_TranslucentBackground, !_opaque);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    const QFontMetricsF metrics(_font);
    const double w = std::ceil(metrics.horizontalAdvance(_message)) + _look.padding.left() + _look.padding.right();
    const double h = std::max(_look.minHeight, std::ceil(metrics.height()) + _look.padding.top() + _look.padding.bottom());
    resize(int(w), int(h));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_opaque)
      painter.fillRect(rect(), _look.fill.withAlpha(255).toQColor());
    else
      painter.fillPath(roundedSuperellipsePath(QRectF(rect()), _look.radius), _look.fill.toQColor());
    painter.setFont(_font);
    painter.setPen(_look.text.toQColor());
    painter.drawText(rect(), Qt::AlignCenter, _message);
  }

 private:
  QString _message;
  TooltipBoxLook _look;
  QFont _font;
  bool _opaque = false;
};

}  // namespace

TooltipBoxLook tooltipBoxLook(Brightness brightness) {
  const bool dark = brightness == Brightness::dark;
  return {.fill = Color(dark ? 0xE6FFFFFF : 0xE6616161), .text = Color(dark ? 0xFF000000 : 0xFFFFFFFF)};
}

QPointF tooltipPosition(QSizeF overlay, QSizeF bubble, QPointF target, bool preferBelow) {
  const bool fitsBelow = target.y() + kVerticalOffset + bubble.height() <= overlay.height() - kScreenMargin;
  const bool fitsAbove = target.y() - kVerticalOffset - bubble.height() >= kScreenMargin;
  const bool below = preferBelow ? fitsBelow || !fitsAbove : !(fitsAbove || !fitsBelow);
  const double y = below ? target.y() + kVerticalOffset : target.y() - kVerticalOffset - bubble.height();
  double x;
  if (overlay.width() - 2 * kScreenMargin < bubble.width())
    x = (overlay.width() - bubble.width()) / 2;
  else
    x = std::clamp(target.x() - bubble.width() / 2, kScreenMargin, overlay.width() - kScreenMargin - bubble.width());
  return {x, y};
}

Tooltip* Tooltip::attach(QWidget* target, QString message, bool preferBelow, bool excludeFromSemantics) {
  return new Tooltip(target, std::move(message), preferBelow, excludeFromSemantics);
}

Tooltip::Tooltip(QWidget* target, QString message, bool preferBelow, bool excludeFromSemantics)
    : QObject(target), _target(target), _preferBelow(preferBelow), _excludeFromSemantics(excludeFromSemantics) {
  target->installEventFilter(this);
  setMessage(std::move(message));
}

Tooltip::~Tooltip() { hide(); }

void Tooltip::setMessage(const QString& message) {
  _message = message;
  // Qt's tooltip is what assistive technology reads; its own bubble is never shown.
  _target->setToolTip(_excludeFromSemantics ? QString() : message);
  if (message.isEmpty()) hide();
}

void Tooltip::show() {
  if (_message.isEmpty() || _bubble) return;
  // Read once for this showing; the bubble lives only while the pointer rests.
  const Theme* scope = ScopeBase::nearest<Theme>(_target);
  const ThemeDataPtr themeData = scope && scope->value() ? scope->value() : ThemeData::fallback();
  const ThemeData& theme = *themeData;
  const TooltipBoxLook look = tooltipBoxLook(theme.colorScheme().brightness);
  TextStyle style = resolveAppTextStyle(AppTextStyle::subheadline, theme);
  QFont font = style.toFont();
  font.setPixelSize(int(look.fontSize));
  auto* bubble = new Bubble(_message, look, font);
  const QRect screen = _target->screen() ? _target->screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
  const QPoint anchor = _target->mapToGlobal(_target->rect().center()) - screen.topLeft();
  const QPointF at = tooltipPosition(screen.size(), bubble->size(), anchor, _preferBelow);
  bubble->move(screen.topLeft() + at.toPoint());
  bubble->show();
  _bubble = bubble;
}

void Tooltip::hide() {
  if (_bubble) _bubble->deleteLater();
  _bubble = nullptr;
}

bool Tooltip::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip:
      show();
      return true;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
      hide();
      break;
    default:
      break;
  }
  return false;
}

TooltipLabel::TooltipLabel(QString text, AppTextStyle style, int maxLines, QWidget* parent)
    : QWidget(parent),
      _text(std::move(text)),
      _style(style),
      _maxLines(std::max(1, maxLines)),
      _tooltip(Tooltip::attach(this, QString())),
      _watcher(new ScopeWatcher(this, [this] {
        const ThemeData& theme = Theme::of(*_watcher);
        _resolved = resolveAppTextStyle(_style, theme);
        _color = theme.colorScheme().onSurface;
        _selectionFill = textSelectionColor(theme.colorScheme());
        updateGeometry();
        update();
      })) {
  _watcher->refreshNow();
}

void TooltipLabel::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  _selectionStart = _selectionEnd = 0;
  if (_cut) _tooltip->setMessage(text);
  updateGeometry();
  update();
}

QSize TooltipLabel::sizeHint() const {
  const QFontMetricsF metrics(_resolved.toFont());
  const double line = _resolved.lineHeight().value_or(metrics.height());
  // At its natural width the text takes one line.
  return {int(std::ceil(metrics.horizontalAdvance(_text))), int(std::ceil(line))};
}

int TooltipLabel::heightForWidth(int width) const {
  const double line = _resolved.lineHeight().value_or(QFontMetricsF(_resolved.toFont()).height());
  return int(std::ceil(line * std::max<std::size_t>(linesAt(width).size(), 1)));
}

std::vector<SelectableLine> TooltipLabel::selectableLines() const { return linesAt(width()); }

std::vector<SelectableLine> TooltipLabel::linesAt(double width) const {
  const QFont font = _resolved.toFont();
  const QFontMetricsF metrics(font);
  const double lineHeight = _resolved.lineHeight().value_or(metrics.height());
  QTextLayout layout(_text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  std::vector<SelectableLine> lines;
  double y = 0;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    QString shown = _text.mid(line.textStart(), line.textLength());
    if (int(lines.size()) == _maxLines - 1) {
      const QString rest = _text.mid(line.textStart());
      shown = metrics.elidedText(rest, Qt::ElideRight, width);
      const double w = metrics.horizontalAdvance(shown);
      if (shown != rest && shown.endsWith(QChar(0x2026))) shown.chop(1);
      lines.push_back({shown, line.textStart(), QRectF(0, y, w, lineHeight)});
      break;
    }
    lines.push_back({shown, line.textStart(), QRectF(0, y, metrics.horizontalAdvance(shown), lineHeight)});
    y += lineHeight;
  }
  layout.endLayout();
  return lines;
}

void TooltipLabel::setSelectedRange(int start, int end) {
  if (start == _selectionStart && end == _selectionEnd) return;
  _selectionStart = start;
  _selectionEnd = end;
  update();
}

void TooltipLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFont font = _resolved.toFont();
  const QFontMetricsF metrics(font);
  const double lineHeight = _resolved.lineHeight().value_or(metrics.height());
  if (_selectionEnd > _selectionStart)
    paintSelectedRange(painter, selectableLines(), font, _selectionStart, _selectionEnd,
                       _selectionFill);
  painter.setFont(font);
  painter.setPen(_color.toQColor());
  QTextLayout layout(_text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(layoutDirection());
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  bool cut = false;
  double y = (lineHeight - metrics.height()) / 2;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width());
    if (lines == _maxLines - 1) {
      // The last line allowed takes the rest of the text, elided.
      const QString rest = _text.mid(line.textStart());
      const QString shown = metrics.elidedText(rest, Qt::ElideRight, width());
      cut = shown != rest;
      painter.drawText(QRectF(0, y, width(), lineHeight), Qt::AlignLeading | Qt::AlignTop, shown);
      break;
    }
    line.setPosition(QPointF(0, y));
    line.draw(&painter, QPointF());
    y += lineHeight;
    ++lines;
  }
  layout.endLayout();
  if (cut != _lastReported) {
    _lastReported = cut;
    handleCut(cut);
  }
}

void TooltipLabel::handleCut(bool cut) {
  const bool scheduled = _pendingCut.has_value();
  _pendingCut = cut;
  if (scheduled) return;
  // Applied after this paint: painting never changes what it paints.
  QTimer::singleShot(0, this, [this] {
    const bool value = *_pendingCut;
    _pendingCut.reset();
    if (value == _cut) return;
    _cut = value;
    _tooltip->setMessage(value ? _text : QString());
  });
}

}  // namespace brisel
