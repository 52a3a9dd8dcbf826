#include "korvel_app/xboard/widgets/xb_html_view.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "brisel_ui/theme/theme_data.h"
#include "korvel_app/xboard/html/readable_color.h"

namespace korvel::xboard {

QFont xbPixelFont(double size, int weight, const QString& family) {
  // The panel theme's face and fallback faces: a bare font took the platform's match for Han
  // text, not the application's, in font engines of its own.
  const brisel::ThemeDataPtr around = brisel::ThemeData::fallback();
  brisel::TextStyle style = brisel::ThemeData::create({.fontFamilyFallback = around->fontFamilyFallback()})->bodyTextStyle();
  if (!family.isEmpty()) style.fontFamily = family;
  style.fontSize = size;
  style.fontWeight = weight;
  return style.toFont();
}

QColor xbReadableWithMargin(const QColor& foreground, const QColor& background, double ratio) {
  QColor colour = html::ensureReadableColor(foreground, background).toHsl();
  const bool darker = html::contrastRatioOver(Qt::black, background) >= html::contrastRatioOver(Qt::white, background);
  for (int step = 0; step < 100 && html::contrastRatioOver(colour, background) < ratio; ++step) {
    const double l = std::clamp(colour.lightnessF() + (darker ? -0.01 : 0.01), 0.0, 1.0);
    colour = QColor::fromHslF(std::max(0.0f, colour.hslHueF()), colour.hslSaturationF(), float(l), colour.alphaF());
  }
  return colour.toRgb();
}

XbHtmlView::XbHtmlView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setHtml(QString(), {});
}

void XbHtmlView::setHtml(const QString& html, html::HtmlRenderOptions options) {
  if (options.fontFamily.isEmpty()) options.fontFamily = font().family();
  _document = html::buildHtmlDocument(html, options);
  _document.document->setTextWidth(width() > 0 ? width() : 320);
  updateGeometry();
  update();
}

QString XbHtmlView::plainText() const { return _document.document->toPlainText(); }

QSize XbHtmlView::sizeHint() const {
  const int w = width() > 0 ? width() : 320;
  return {w, heightForWidth(w)};
}

QSize XbHtmlView::minimumSizeHint() const { return {0, 0}; }

int XbHtmlView::heightForWidth(int width) const {
  QTextDocument* doc = _document.document.get();
  const double old = doc->textWidth();
  doc->setTextWidth(width);
  const int height = int(std::ceil(doc->size().height()));
  doc->setTextWidth(old);
  return height;
}

void XbHtmlView::resizeEvent(QResizeEvent*) { _document.document->setTextWidth(width()); }

void XbHtmlView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  html::paintHtmlDocument(_document, painter, event->rect());
}

void XbHtmlView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressedLink = html::linkAt(_document, event->position());
  _pressedObject = html::objectAt(_document, event->position());
  event->accept();
}

void XbHtmlView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const int object = html::objectAt(_document, event->position());
  if (object >= 0 && object == _pressedObject) {
    if (const auto& activate = _document.objects->items[size_t(object)].activate) activate();
  } else if (const QString link = html::linkAt(_document, event->position()); !link.isEmpty() && link == _pressedLink) {
    if (_onLink) _onLink(link);
  }
  _pressedLink.clear();
  _pressedObject = -1;
  event->accept();
}

void XbHtmlView::mouseMoveEvent(QMouseEvent* event) {
  const int object = html::objectAt(_document, event->position());
  const bool active = (object >= 0 && _document.objects->items[size_t(object)].activate) ||
                      !html::linkAt(_document, event->position()).isEmpty();
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QWidget::mouseMoveEvent(event);
}

bool XbHtmlView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int object = html::objectAt(_document, help->pos());
    if (object >= 0 && !_document.objects->items[size_t(object)].tooltip.isEmpty()) {
      QToolTip::showText(help->globalPos(), _document.objects->items[size_t(object)].tooltip, this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace korvel::xboard
