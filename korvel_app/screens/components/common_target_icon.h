#pragma once

// The icon of a proxy group, proxy or icon set, from its source text: an inline "data:"
// image, or a remote address read through the icon cache (shown at once when held, refreshed
// when the file cache delivers). A source that gives nothing shows the fallback (the image
// placeholder when none is given); a failure is only logged. Sources other than http, https
// and data: give nothing.

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/icons/glyph.h"
#include "platform/base/subscription.h"

class QSvgRenderer;

namespace brisel {
class ScopeWatcher;
}

namespace korvel::screens {

namespace detail {

// The picture of an image: a frame with a landscape line behind it.
const brisel::GlyphPtr& imagePlaceholderGlyph();
// The placeholder's glyph at 0.7 of `square`, centred, in on-surface-variant laid at half
// alpha over the surface colour.
void paintImagePlaceholder(QPainter& painter, const QRectF& square, brisel::Color surface, brisel::Color onSurfaceVariant);

// The ambient icon size (24 when none is set).
double ambientIconSide(brisel::ScopeWatcher& watcher);

// A square of the ambient icon size holding the image placeholder.
class ImagePlaceholder : public QWidget {
 public:
  explicit ImagePlaceholder(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  brisel::ScopeWatcher* _watcher;
  double _side = 24;
  brisel::Color _surface, _onSurfaceVariant;
};

// Draws icon bytes: a raster picture (decoded at most 192 × 192, through the image cache)
// scaled down to fit and centred, or an SVG document contained and centred. Bytes that do
// not draw call `onError` once; the owner then shows its fallback.
class BytesImage : public QWidget {
 public:
  BytesImage(QByteArray bytes, bool isSvg, std::function<void()> onError, QWidget* parent = nullptr);
  ~BytesImage() override;

  // The old picture stays until the new one is decoded.
  void setBytes(QByteArray bytes, bool isSvg);
  bool failed() const { return _failed; }
  const QByteArray& bytes() const { return _bytes; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void decode();

  QByteArray _bytes;
  bool _isSvg = false;
  std::function<void()> _onError;
  bool _failed = false;
  QImage _raster;
  std::unique_ptr<QSvgRenderer> _svg;
  QImage _svgFrame;
};

// Where an icon view keeps its fallback: the given widget, else a placeholder of its own.
class FallbackSlot {
 public:
  explicit FallbackSlot(QWidget* host) : _host(host) {}
  // Takes ownership; null: the placeholder.
  void set(QWidget* fallback);
  // Hands the given fallback over (to be set elsewhere); the slot keeps nothing.
  QWidget* take();
  QWidget* given() const { return _given; }
  void setShown(bool shown);
  bool isShown() const { return _shown; }
  void layout();

 private:
  QWidget* current();

  QWidget* _host;
  QPointer<QWidget> _given;
  ImagePlaceholder* _placeholder = nullptr;
  bool _shown = false;
};

}  // namespace detail

// What an icon view shows now.
enum class IconShowing { loading, fallback, image };

// A remote icon: the held bytes at once, then whatever the icon stream delivers; an empty
// box of the icon size while it reads, the fallback when it ends with nothing (or for an
// empty address, at once), or when the bytes do not draw (they are then dropped from the
// held icons so that the next view reads them again).
class ImageCacheWidget : public QWidget {
 public:
  explicit ImageCacheWidget(QString url, QWidget* fallback = nullptr, QWidget* parent = nullptr);
  ~ImageCacheWidget() override;

  // A different address reads again; the same one changes nothing.
  void setUrl(const QString& url);
  const QString& url() const { return _url; }
  void setFallback(QWidget* fallback);
  QWidget* takeFallback();

  IconShowing showing() const;
  const std::optional<QByteArray>& bytes() const { return _bytes; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void startRead();
  void rebuild();

  QString _url;
  std::optional<QByteArray> _bytes;
  bool _failed = false;
  Subscription _subscription;
  std::uint64_t _generation = 0;
  detail::BytesImage* _image = nullptr;
  detail::FallbackSlot _fallback;
  double _side = 24;
  brisel::ScopeWatcher* _watcher;
};

// Any icon source with a fallback: empty gives the fallback; an inline source that decodes
// draws its bytes; anything else is read as a remote address.
class CommonTargetIcon : public QWidget {
 public:
  explicit CommonTargetIcon(QString source = {}, QWidget* fallback = nullptr, QWidget* parent = nullptr);
  ~CommonTargetIcon() override;

  void setSource(const QString& source);
  const QString& source() const { return _source; }
  // Takes ownership; null: the image placeholder.
  void setFallback(QWidget* fallback);
  QWidget* fallback() const;

  IconShowing showing() const;
  ImageCacheWidget* remote() const { return _remote; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void reclaimFallback();

  QString _source;
  QPointer<QWidget> _givenFallback;
  detail::FallbackSlot _fallback;
  detail::BytesImage* _inline = nullptr;
  ImageCacheWidget* _remote = nullptr;
  double _side = 24;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::screens
