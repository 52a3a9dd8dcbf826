#include "korvel_app/screens/components/common_target_icon.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/print.h"
#include "korvel_app/shell/icon_cache.h"
#include "platform/base/describe_error.h"
#include "platform/base/redact.h"

namespace korvel::screens {

namespace detail {

const brisel::GlyphPtr& imagePlaceholderGlyph() {
  using brisel::GlyphRole;
  using brisel::GlyphShape;
  using V = brisel::GlyphVertex;
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      GlyphShape(GlyphRole::body, false, brisel::GlyphBox{3.0, 6.4, 17.6, 21.0, 2.6}),
      GlyphShape(GlyphRole::line, false, brisel::GlyphPolyline{{V{6.4, 3.0, 0}, V{21.0, 3.0, 2.6}, V{21.0, 17.6, 0}}, false}),
      GlyphShape(GlyphRole::detail, false,
                 brisel::GlyphPolyline{{V{3.0, 17.2, 0}, V{7.8, 12.4, 0.8}, V{12.2, 16.8, 0.8}, V{14.0, 15.0, 0.8}, V{17.6, 18.6, 0}},
                                       false}),
      GlyphShape(GlyphRole::detail, true, brisel::GlyphCircle{13.4, 10.6, 1.4}),
  });
  return glyph;
}

void paintImagePlaceholder(QPainter& painter, const QRectF& square, brisel::Color surface, brisel::Color onSurfaceVariant) {
  const double side = std::min(square.width(), square.height());
  brisel::paintGlyphAt(painter, *imagePlaceholderGlyph(), square.center(), brisel::Color::lerp(surface, onSurfaceVariant, 0.5),
                       0.7 * side, 0);
}

double ambientIconSide(brisel::ScopeWatcher& watcher) {
  const brisel::IconThemeData* icons = brisel::IconTheme::maybeOf(watcher);
  return icons && icons->size ? *icons->size : 24.0;
}

// ---- ImagePlaceholder ----

ImagePlaceholder::ImagePlaceholder(QWidget* parent)
    : QWidget(parent), _watcher(new brisel::ScopeWatcher(this, [this] {
        const brisel::ColorScheme& scheme = brisel::Theme::of(*_watcher).colorScheme();
        _side = ambientIconSide(*_watcher);
        _surface = scheme.surface;
        _onSurfaceVariant = scheme.onSurfaceVariant;
        updateGeometry();
        update();
      })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher->refreshNow();
}

QSize ImagePlaceholder::sizeHint() const { return QSize(int(std::ceil(_side)), int(std::ceil(_side))); }

void ImagePlaceholder::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF square(QPointF((width() - _side) / 2, (height() - _side) / 2), QSizeF(_side, _side));
  paintImagePlaceholder(painter, square, _surface, _onSurfaceVariant);
}

// ---- BytesImage ----

BytesImage::BytesImage(QByteArray bytes, bool isSvg, std::function<void()> onError, QWidget* parent)
    : QWidget(parent), _bytes(std::move(bytes)), _isSvg(isSvg), _onError(std::move(onError)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  decode();
}

BytesImage::~BytesImage() = default;

void BytesImage::setBytes(QByteArray bytes, bool isSvg) {
  if (isSvg == _isSvg && bytes.isSharedWith(_bytes)) return;
  _bytes = std::move(bytes);
  _isSvg = isSvg;
  decode();
}

void BytesImage::decode() {
  _failed = false;
  _svgFrame = QImage();
  if (_isSvg) {
    _raster = QImage();
    // Too large a document, or one that would load files, is not drawn at all.
    _svg = shell::isDrawableSvg(_bytes) ? std::make_unique<QSvgRenderer>(_bytes) : nullptr;
    if (_svg && _svg->isValid()) _svg->setAspectRatioMode(Qt::KeepAspectRatio);
    else _failed = true;
  } else {
    _svg.reset();
    QImage image = shell::iconImageOf(_bytes);
    if (image.isNull()) _failed = true;
    else _raster = std::move(image);
  }
  if (_failed) {
    _raster = QImage();
    _svg.reset();
    if (_onError) _onError();
  }
  update();
}

void BytesImage::paintEvent(QPaintEvent*) {
  if (_failed) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = rect();
  if (_svg) {
    // Drawn once per size: the frame is the widget's own pixels, never the document's size.
    const double ratio = devicePixelRatioF();
    const QSize pixels = (box.size() * ratio).toSize();
    if (_svgFrame.size() != pixels && !pixels.isEmpty()) {
      _svgFrame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      _svgFrame.fill(Qt::transparent);
      QPainter frame(&_svgFrame);
      frame.setRenderHint(QPainter::Antialiasing);
      _svg->render(&frame, QRectF(QPointF(), QSizeF(pixels)));
      _svgFrame.setDevicePixelRatio(ratio);
    }
    painter.drawImage(box.topLeft(), _svgFrame);
    return;
  }
  if (_raster.isNull()) return;
  // Scaled down to fit, never up.
  QSizeF size = _raster.size();
  if (size.width() > box.width() || size.height() > box.height()) size.scale(box.size(), Qt::KeepAspectRatio);
  const QRectF target(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), size);
  painter.drawImage(target, _raster);
}

// ---- FallbackSlot ----

void FallbackSlot::set(QWidget* fallback) {
  if (_given && _given != fallback) delete _given.data();
  _given = fallback;
  if (fallback) {
    fallback->setParent(_host);
    if (_placeholder) _placeholder->hide();
  }
  setShown(_shown);
}

QWidget* FallbackSlot::take() {
  QWidget* given = _given;
  if (given) given->hide();
  _given = nullptr;
  return given;
}

QWidget* FallbackSlot::current() {
  if (_given) return _given;
  if (!_placeholder) _placeholder = new ImagePlaceholder(_host);
  return _placeholder;
}

void FallbackSlot::setShown(bool shown) {
  _shown = shown;
  if (!shown) {
    if (_given) _given->hide();
    if (_placeholder) _placeholder->hide();
    return;
  }
  QWidget* widget = current();
  widget->setGeometry(_host->rect());
  widget->show();
}

void FallbackSlot::layout() {
  if (_given) _given->setGeometry(_host->rect());
  if (_placeholder) _placeholder->setGeometry(_host->rect());
}

}  // namespace detail

// ---- ImageCacheWidget ----

namespace {

std::optional<QByteArray> heldRemoteIcon(const QString& url) {
  if (url.isEmpty()) return std::nullopt;
  auto held = shell::remoteIcons().read(url);
  return held ? *held : std::nullopt;
}

}  // namespace

ImageCacheWidget::ImageCacheWidget(QString url, QWidget* fallback, QWidget* parent)
    : QWidget(parent), _url(std::move(url)), _fallback(this), _watcher(new brisel::ScopeWatcher(this, [this] {
        _side = detail::ambientIconSide(*_watcher);
        updateGeometry();
      })) {
  _watcher->refreshNow();
  _fallback.set(fallback);
  _bytes = heldRemoteIcon(_url);
  startRead();
  rebuild();
}

ImageCacheWidget::~ImageCacheWidget() = default;

void ImageCacheWidget::setUrl(const QString& url) {
  if (url == _url) return;
  _url = url;
  _bytes = heldRemoteIcon(_url);
  _failed = false;
  startRead();
  rebuild();
}

void ImageCacheWidget::setFallback(QWidget* fallback) { _fallback.set(fallback); }

QWidget* ImageCacheWidget::takeFallback() { return _fallback.take(); }

void ImageCacheWidget::startRead() {
  _subscription = Subscription();
  const std::uint64_t generation = ++_generation;
  if (_url.isEmpty()) return;
  QPointer<ImageCacheWidget> self(this);
  const QString url = _url;
  _subscription = shell::iconStream(url).listen({
      .onData =
          [self, generation](QByteArray bytes) {
            if (!self || self->_generation != generation) return;
            self->_bytes = std::move(bytes);
            self->rebuild();
          },
      .onError =
          [url](std::exception_ptr error) {
            common::commonPrint().log(
                "Failed to read icon " + redactedUrl(url.toStdString()) + ": " + describeError(error),
                common::LogLevel::info);
          },
      .onDone =
          [self, generation] {
            if (!self || self->_generation != generation || self->_bytes) return;
            self->_failed = true;
            self->rebuild();
          },
  });
}

IconShowing ImageCacheWidget::showing() const {
  if (_bytes && _image && !_image->failed()) return IconShowing::image;
  if (!_bytes && !_failed && !_url.isEmpty()) return IconShowing::loading;
  return IconShowing::fallback;
}

void ImageCacheWidget::rebuild() {
  if (_bytes) {
    const bool svg = shell::isSvgSource(_url);
    if (!_image) {
      _image = new detail::BytesImage(*_bytes, svg, [this] { shell::remoteIcons().remove(_url); }, this);
    } else {
      _image->setBytes(*_bytes, svg);
    }
    _image->setGeometry(rect());
    _image->setVisible(!_image->failed());
    _fallback.setShown(_image->failed());
    return;
  }
  if (_image) _image->hide();
  // Reading: an empty box of the icon size; ended with nothing (or no address): the fallback.
  _fallback.setShown(showing() == IconShowing::fallback);
}

QSize ImageCacheWidget::sizeHint() const {
  const int side = int(std::ceil(_side));
  return QSize(side, side);
}

void ImageCacheWidget::resizeEvent(QResizeEvent*) {
  if (_image) _image->setGeometry(rect());
  _fallback.layout();
}

// ---- CommonTargetIcon ----

CommonTargetIcon::CommonTargetIcon(QString source, QWidget* fallback, QWidget* parent)
    : QWidget(parent), _fallback(this), _watcher(new brisel::ScopeWatcher(this, [this] {
        _side = detail::ambientIconSide(*_watcher);
        updateGeometry();
      })) {
  _watcher->refreshNow();
  _givenFallback = fallback;
  _fallback.set(fallback);
  setSource(source);
}

CommonTargetIcon::~CommonTargetIcon() = default;

void CommonTargetIcon::setSource(const QString& source) {
  if (source == _source && (_inline || _remote || _fallback.isShown())) return;
  _source = source;
  rebuild();
}

void CommonTargetIcon::setFallback(QWidget* fallback) {
  _givenFallback = fallback;
  if (_remote) _remote->setFallback(fallback);
  else _fallback.set(fallback);
}

QWidget* CommonTargetIcon::fallback() const { return _givenFallback; }

void CommonTargetIcon::reclaimFallback() {
  if (!_remote) return;
  QWidget* given = _remote->takeFallback();
  if (given) _fallback.set(given);
  delete _remote;
  _remote = nullptr;
}

void CommonTargetIcon::rebuild() {
  if (_source.isEmpty()) {
    reclaimFallback();
    if (_inline) _inline->hide();
    _fallback.setShown(true);
    return;
  }
  if (const std::optional<QByteArray> bytes = shell::decodeDataIcon(_source)) {
    reclaimFallback();
    const bool svg = shell::isSvgSource(_source);
    if (!_inline) _inline = new detail::BytesImage(*bytes, svg, {}, this);
    else _inline->setBytes(*bytes, svg);
    _inline->setGeometry(rect());
    _inline->setVisible(!_inline->failed());
    _fallback.setShown(_inline->failed());
    return;
  }
  // A remote address, or an inline source that did not decode.
  if (_inline) _inline->hide();
  _fallback.setShown(false);
  if (!_remote) {
    _remote = new ImageCacheWidget(_source, _fallback.take(), this);
    _remote->setGeometry(rect());
    _remote->show();
  } else {
    _remote->setUrl(_source);
  }
}

IconShowing CommonTargetIcon::showing() const {
  if (_remote) return _remote->showing();
  if (_inline && _inline->isVisibleTo(this)) return IconShowing::image;
  return IconShowing::fallback;
}

QSize CommonTargetIcon::sizeHint() const {
  const int side = int(std::ceil(_side));
  return QSize(side, side);
}

void CommonTargetIcon::resizeEvent(QResizeEvent*) {
  if (_inline) _inline->setGeometry(rect());
  if (_remote) _remote->setGeometry(rect());
  _fallback.layout();
}

}  // namespace korvel::screens
