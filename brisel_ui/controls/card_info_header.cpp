#include "brisel_ui/controls/card.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "brisel_ui/controls/card_support.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

// ---- InfoHeader ----

namespace {
struct InfoHeaderStyle {
  double inset = 32;
  double actionsInset = 16;
  double glyphGap = 12;
  double gap = 8;
  double actionSpacing = 4;
  double titleOpacity = 0.8;
  double defaultIcon = 24;
};
constexpr InfoHeaderStyle kInfo;
}  // namespace

InfoHeader::InfoHeader(Info info, QWidget* parent)
    : QWidget(parent), _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        // Smaller text shrinks the margins; larger text leaves them.
        _textScale = std::min(1.0, MeasureScope::textScaleOf(*_watcher));
        if (_glyph) static_cast<GlyphIcon*>(_glyph)->setColor(_theme->colorScheme().onSurfaceVariant);
        updateGeometry();
        relayout();
        update();
      })) {
  _watcher->refreshNow();
  setInfo(std::move(info));
}

void InfoHeader::setInfo(Info info) {
  _info = std::move(info);
  delete _glyph;
  _glyph = nullptr;
  if (_info.glyph) {
    auto* icon = new GlyphIcon({.glyph = _info.glyph, .color = _theme->colorScheme().onSurfaceVariant}, this);
    icon->show();
    _glyph = icon;
  }
  setAccessibleName(_info.title);
  updateGeometry();
  relayout();
  update();
}

void InfoHeader::setActions(std::vector<QWidget*> actions) {
  for (QWidget* old : _actions) delete old;
  _actions = std::move(actions);
  for (QWidget* action : _actions) {
    action->setParent(this);
    action->show();
  }
  updateGeometry();
  relayout();
}

double InfoHeader::scaledLength(double x) const { return x * _textScale; }

double InfoHeader::lineHeight() const {
  double h = appTextStyleMetrics(AppTextStyle::headline).lineHeight * MeasureScope::textScaleOf(*_watcher);
  if (_glyph) h = std::max(h, double(_glyph->sizeHint().height()));
  return h;
}

QMarginsF InfoHeader::insets() const {
  const double i = scaledLength(kInfo.inset);
  const double v = _actions.empty() ? i : i - scaledLength(kInfo.actionsInset);
  return {i, v, i, v};
}

TextStyle InfoHeader::titleStyle() const {
  TextStyle style = resolveAppTextStyle(AppTextStyle::headline, *_theme);
  style.color = _theme->colorScheme().onSurfaceVariant.withOpacity(kInfo.titleOpacity);
  return style;
}

QSize InfoHeader::sizeHint() const {
  const QMarginsF in = insets();
  const QFontMetricsF metrics(titleStyle().toFont());
  double w = in.left() + in.right() + metrics.horizontalAdvance(_info.title);
  if (_glyph) w += _glyph->sizeHint().width() + kInfo.glyphGap;
  double h = lineHeight();
  if (!_actions.empty()) {
    w += kInfo.gap;
    for (QWidget* action : _actions) w += action->sizeHint().width() + kInfo.actionSpacing;
    h += 2 * scaledLength(kInfo.actionsInset);
  }
  return QSize(int(std::ceil(w)), int(std::ceil(h + in.top() + in.bottom())));
}

QRectF InfoHeader::titleRect() const {
  const QRectF box = QRectF(rect()).marginsRemoved(insets());
  double left = box.left();
  if (_glyph) left += _glyph->sizeHint().width() + kInfo.glyphGap;
  double right = box.right();
  if (!_actions.empty()) {
    right -= kInfo.gap;
    for (QWidget* action : _actions) right -= action->sizeHint().width() + kInfo.actionSpacing;
    right += kInfo.actionSpacing;
  }
  return QRectF(left, box.top(), std::max(0.0, right - left), box.height());
}

bool InfoHeader::titleCut() const {
  const QFontMetricsF metrics(titleStyle().toFont());
  return detail::layoutLines(_info.title, titleStyle().toFont(), titleRect().width(), 2).join(u' ') != _info.title &&
         metrics.horizontalAdvance(_info.title) > titleRect().width();
}

void InfoHeader::resizeEvent(QResizeEvent*) { relayout(); }

void InfoHeader::relayout() {
  if (!_theme) return;
  const QRectF box = QRectF(rect()).marginsRemoved(insets());
  if (_glyph) {
    const QSize s = _glyph->sizeHint();
    _glyph->setGeometry(QRectF(box.left(), box.center().y() - s.height() / 2.0, s.width(), s.height()).toRect());
  }
  double x = box.right();
  for (auto it = _actions.rbegin(); it != _actions.rend(); ++it) {
    const QSize s = (*it)->sizeHint();
    x -= s.width();
    (*it)->setGeometry(QRectF(x, box.center().y() - s.height() / 2.0, s.width(), s.height()).toRect());
    x -= kInfo.actionSpacing;
  }
  // A cut title shows in full in a tooltip.
  setToolTip(titleCut() ? _info.title : QString());
}

void InfoHeader::paintEvent(QPaintEvent*) {
  const TextStyle style = titleStyle();
  QPainter painter(this);
  painter.setFont(style.toFont());
  painter.setPen(style.color->toQColor());
  const QFontMetricsF metrics(painter.font());
  const QRectF area = titleRect();
  const QStringList lines = detail::layoutLines(_info.title, painter.font(), area.width(), 2);
  double y = area.center().y() - metrics.height() * lines.size() / 2;
  for (const QString& line : lines) {
    painter.drawText(QPointF(area.left(), y + metrics.ascent()), line);
    y += metrics.height();
  }
}

}  // namespace brisel
