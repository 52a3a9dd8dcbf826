#include "korvel_app/xboard/shell/widgets/xb_content_header.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard {

namespace {

struct HeaderStyle {
  int height = 58;
  double paddingX = 28;
  double titleSize = 20;
  int titleWeight = 700;
  double titleSpacing = -0.4;
  double pillGap = 10;
};
constexpr HeaderStyle kHeader;

// The size a piece asks for, within its own bounds.
QSize preferredSize(const QWidget* piece) {
  return piece->sizeHint().expandedTo(piece->minimumSize()).boundedTo(piece->maximumSize()).expandedTo(QSize(0, 0));
}

}  // namespace

XbContentHeader::XbContentHeader(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setFixedHeight(kHeader.height);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(_props.title);
  for (QWidget* child : {_props.pill, _props.trailing})
    if (child) child->setParent(this);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _place();
    update();
  });
  _watcher->refreshNow();
}

QRectF XbContentHeader::_row() const {
  double left = kHeader.paddingX;
  double right = width() - kHeader.paddingX;
  if (_props.maxWidth && width() > *_props.maxWidth) {
    const double inset = (width() - *_props.maxWidth) / 2.0;
    left = inset + kHeader.paddingX;
    right = width() - inset - kHeader.paddingX;
  }
  return QRectF(left, 0, std::max(0.0, right - left), height() - 1);
}

namespace {

QFont titleFont(brisel::ScopeWatcher& watcher) {
  const brisel::TextStyle style = xbTextStyle(brisel::Theme::of(watcher), screens::measureIn(watcher), kHeader.titleSize,
                                              kHeader.titleWeight, XbTokens::of(watcher).textPrimary);
  QFont font = style.toFont();
  font.setLetterSpacing(QFont::AbsoluteSpacing, kHeader.titleSpacing);
  return font;
}

}  // namespace

QRectF XbContentHeader::titleRect() const {
  const QRectF row = _row();
  const QFontMetricsF metrics(titleFont(*_watcher));
  // The trailing piece keeps its room; the title gives way to it.
  const double trailing = _props.trailing ? preferredSize(_props.trailing).width() + kHeader.pillGap : 0;
  const double width = std::min(metrics.horizontalAdvance(_props.title) + 1, std::max(0.0, row.width() - trailing));
  return QRectF(row.left(), row.top(), width, row.height());
}

void XbContentHeader::_place() {
  const QRectF row = _row();
  const QRectF title = titleRect();
  double trailingLeft = row.right();
  if (QWidget* trailing = _props.trailing) {
    const QSize size = preferredSize(trailing);
    trailingLeft = row.right() - size.width();
    trailing->setGeometry(int(std::lround(trailingLeft)), int(std::lround(row.center().y() - size.height() / 2.0)),
                          size.width(), size.height());
  }
  if (QWidget* pill = _props.pill) {
    const QSize size = preferredSize(pill);
    const double left = title.right() + kHeader.pillGap;
    const double room = std::max(0.0, trailingLeft - kHeader.pillGap - left);
    pill->setGeometry(int(std::lround(left)), int(std::lround(row.center().y() - size.height() / 2.0)),
                      int(std::min<double>(size.width(), room)), size.height());
  }
}

void XbContentHeader::resizeEvent(QResizeEvent*) { _place(); }

bool XbContentHeader::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) _place();
  return QWidget::event(event);
}

void XbContentHeader::paintEvent(QPaintEvent*) {
  const XbTokens& tokens = XbTokens::of(*_watcher);
  QPainter p(this);
  p.fillRect(rect(), tokens.background.toQColor());
  p.fillRect(QRect(0, height() - 1, width(), 1), tokens.divider.toQColor());
  const QFont font = titleFont(*_watcher);
  p.setFont(font);
  p.setPen(tokens.textPrimary.toQColor());
  const QRectF title = titleRect();
  p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(font).elidedText(_props.title, Qt::ElideRight, title.width()));
}

}  // namespace korvel::xboard
