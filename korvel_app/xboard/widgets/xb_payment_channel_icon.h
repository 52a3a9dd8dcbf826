#pragma once

// A payment method's icon in a 24 × 24 box: the panel's SVG or raster image, or the picture
// glyph while there is none, it is loading, or it does not draw.

#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "korvel_app/xboard/widgets/payment_channel_icon_loader.h"

class QSvgRenderer;

namespace brisel {
class ScopeWatcher;
}

namespace korvel::xboard {

class XbPaymentChannelIcon : public QWidget {
 public:
  // `cache`: the application's when none is given.
  explicit XbPaymentChannelIcon(std::optional<QString> url, PaymentIconCache* cache = nullptr, QWidget* parent = nullptr);
  ~XbPaymentChannelIcon() override;

  void setUrl(std::optional<QString> url);
  // Whether an image is drawn (else the fallback glyph).
  bool showsImage() const { return _svg || !_raster.isNull(); }

  QSize sizeHint() const override { return {24, 24}; }
  QSize minimumSizeHint() const override { return {24, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> _load(QUrl url, int generation);
  void _show(const QUrl& url, const IconImagePtr& image);

  std::optional<QString> _url;
  PaymentIconCache* _cache;
  int _generation = 0;
  std::unique_ptr<QSvgRenderer> _svg;
  QImage _raster;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::xboard
