#include "korvel_app/xboard/widgets/xb_payment_channel_icon.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"

namespace korvel::xboard {

namespace {

constexpr int kRasterBound = 96;
constexpr double kDrawn = 23;
// Icons are small: a decode that would need more than this is refused.
constexpr int kIconDecodeLimitMb = 8;

}  // namespace

XbPaymentChannelIcon::XbPaymentChannelIcon(std::optional<QString> url, PaymentIconCache* cache, QWidget* parent)
    : QWidget(parent), _cache(cache ? cache : &PaymentIconCache::shared()) {
  setFixedSize(24, 24);
  _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
  _watcher->refreshNow();
  setUrl(std::move(url));
}

XbPaymentChannelIcon::~XbPaymentChannelIcon() { *_alive = false; }

void XbPaymentChannelIcon::setUrl(std::optional<QString> url) {
  if (url == _url && _generation > 0) return;
  _url = std::move(url);
  const int generation = ++_generation;
  _svg.reset();
  _raster = QImage();
  update();
  const QUrl parsed(_url.value_or(QString()), QUrl::StrictMode);
  if (parsed.isValid() && !parsed.scheme().isEmpty()) async::detach(_load(parsed, generation));
}

QCoro::Task<> XbPaymentChannelIcon::_load(QUrl url, int generation) {
  std::shared_ptr<bool> alive = _alive;
  const IconImagePtr image = co_await _cache->load(url);
  if (!*alive || generation != _generation || !image) co_return;
  _show(url, image);
}

void XbPaymentChannelIcon::_show(const QUrl& url, const IconImagePtr& image) {
  if (image->isSvg) {
    auto svg = std::make_unique<QSvgRenderer>(image->bytes);
    if (svg->isValid()) _svg = std::move(svg);
  } else {
    QBuffer buffer;
    buffer.setData(image->bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kIconDecodeLimitMb);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kRasterBound || size.height() > kRasterBound)) {
      reader.setScaledSize(size.scaled(kRasterBound, kRasterBound, Qt::KeepAspectRatio));
    }
    _raster = reader.read();
  }
  // An image that does not draw goes, so that a later view fetches it again.
  if (!showsImage()) _cache->evict(url, image);
  update();
}

void XbPaymentChannelIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box((width() - kDrawn) / 2, (height() - kDrawn) / 2, kDrawn, kDrawn);
  if (_svg) {
    QSizeF size = _svg->defaultSize().isEmpty() ? QSizeF(kDrawn, kDrawn) : QSizeF(_svg->defaultSize());
    size.scale(kDrawn, kDrawn, Qt::KeepAspectRatio);
    _svg->render(&p, QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size));
    return;
  }
  if (!_raster.isNull()) {
    QSizeF size = _raster.size();
    size.scale(kDrawn, kDrawn, Qt::KeepAspectRatio);
    p.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), _raster);
    return;
  }
  brisel::paintGlyphIcon(p, QRectF(rect()), *screens::glyphs::pictures(), 20, 0, XbTokens::of(*_watcher).textSecondary,
                         layoutDirection());
}

}  // namespace korvel::xboard
