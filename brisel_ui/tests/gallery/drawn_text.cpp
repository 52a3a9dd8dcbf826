#include "brisel_ui/tests/gallery/drawn_text.h"

#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace brisel::test {

namespace {

// Paints nothing; keeps each run of text with where the painter puts it.
class TextRecordingEngine final : public QPaintEngine {
 public:
  TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

  QWidget* window = nullptr;
  std::vector<DrawnText> texts;

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  Type type() const override { return QPaintEngine::User; }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawRects(const QRectF*, int) override {}
  void drawRects(const QRect*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawLines(const QLine*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawEllipse(const QRect&) override {}
  void drawPoints(const QPointF*, int) override {}
  void drawPoints(const QPoint*, int) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}

  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    const QString text = item.text();
    if (text.trimmed().isEmpty()) return;
    QPainter* p = painter();
    const QTransform toDevice = p->deviceTransform();
    DrawnText drawn;
    drawn.text = text;
    drawn.font = item.font();
    drawn.pen = p->pen().color();
    auto* widget = dynamic_cast<QWidget*>(p->device());
    drawn.widget = widget ? widget : window;
    drawn.rect = toDevice.mapRect(QRectF(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
    const QWidget* owner = drawn.widget.data();
    QRectF shown(owner == window ? QPointF() : QPointF(owner->mapTo(window, QPoint())), QSizeF(owner->size()));
    if (p->hasClipping()) shown &= toDevice.mapRect(p->clipBoundingRect());
    drawn.shown = shown;
    texts.push_back(std::move(drawn));
  }
};

class TextRecordingDevice final : public QPaintDevice {
 public:
  explicit TextRecordingDevice(QWidget& window) : _like(window.size(), QImage::Format_ARGB32_Premultiplied) {
    _engine.window = &window;
  }
  QPaintEngine* paintEngine() const override { return &_engine; }
  std::vector<DrawnText> take() { return std::move(_engine.texts); }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return _like.width();
      case PdmHeight: return _like.height();
      case PdmWidthMM: return _like.widthMM();
      case PdmHeightMM: return _like.heightMM();
      case PdmNumColors: return _like.colorCount();
      case PdmDepth: return _like.depth();
      case PdmDpiX: return _like.logicalDpiX();
      case PdmDpiY: return _like.logicalDpiY();
      case PdmPhysicalDpiX: return _like.physicalDpiX();
      case PdmPhysicalDpiY: return _like.physicalDpiY();
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  QImage _like;
  mutable TextRecordingEngine _engine;
};

double linearChannel(int value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

std::vector<DrawnText> recordDrawnText(QWidget& window) {
  TextRecordingDevice device(window);
  window.render(&device);
  return device.take();
}

bool isShown(const DrawnText& text) {
  const QRectF visible = text.rect & text.shown;
  return visible.width() > 0 && visible.height() >= 0.6 * text.rect.height();
}

bool isCut(const DrawnText& text) {
  constexpr double kSlack = 1;
  const QRectF visible = text.rect & text.shown;
  // Rows scrolled wholly out of their view are not shown at all, so not cut.
  if (visible.isEmpty()) return false;
  const bool elided = text.text.endsWith(QChar(0x2026));
  const bool sideways = text.rect.left() < text.shown.left() - kSlack || text.rect.right() > text.shown.right() + kSlack;
  // A line losing most of its box loses its glyphs, unless the window's own edge cuts it: that
  // is a view scrolled part-way, not text cut short.
  const QRectF window = text.widget ? QRectF(text.widget->window()->rect()) : QRectF();
  const bool atWindowEdge = text.shown.bottom() >= window.bottom() - kSlack || text.shown.top() <= window.top() + kSlack;
  const bool upright = visible.height() < 0.6 * text.rect.height() && !atWindowEdge;
  return (sideways && !elided) || upright;
}

bool isLargeText(const QFont& font) {
  const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
  return px >= 24 || (px >= 18.66 && font.weight() >= QFont::Bold);
}

double relativeLuminance(QRgb color) {
  return 0.2126 * linearChannel(qRed(color)) + 0.7152 * linearChannel(qGreen(color)) + 0.0722 * linearChannel(qBlue(color));
}

double contrastRatio(QRgb a, QRgb b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double textContrast(const QImage& image, const QRectF& rect) {
  const QRect area = rect.toAlignedRect() & image.rect();
  if (area.isEmpty()) return 1;
  const QImage pixels = image.copy(area).convertToFormat(QImage::Format_RGB32);
  QHash<QRgb, int> counts;
  for (int y = 0; y < pixels.height(); ++y)
    for (int x = 0; x < pixels.width(); ++x) ++counts[pixels.pixel(x, y) | 0xFF000000];
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) {
      most = it.value();
      background = it.key();
    }
  double best = 1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) best = std::max(best, contrastRatio(it.key(), background));
  return best;
}

QString describeWidget(const QWidget* widget) {
  QStringList chain;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    // Kit widgets carry no meta-object of their own: their type names them.
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(*w).name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 ? demangled : typeid(*w).name());
    std::free(demangled);
    if (!w->objectName().isEmpty()) name += QLatin1Char('#') + w->objectName();
    chain.push_back(name);
    if (chain.size() == 4) break;
  }
  return chain.join(QStringLiteral(" < "));
}

}  // namespace brisel::test
