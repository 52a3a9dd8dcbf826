#include "korvel_app/screens/components/qr/qr_code_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "brisel_ui/text/text_field.h"
#include "korvel_app/screens/components/qr/qr_matrix.h"

namespace korvel::screens {

namespace {

// A shown code is an image named by its text; the text shown in its place speaks for itself.
class QrAccessible : public QAccessibleWidget {
 public:
  explicit QrAccessible(QrCodeView* view) : QAccessibleWidget(view, QAccessible::Graphic), _view(view) {}

  QAccessible::Role role() const override { return _view->matrix() ? QAccessible::Graphic : QAccessible::Grouping; }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return _view->text();
    return QAccessibleWidget::text(t);
  }

 private:
  QrCodeView* _view;
};

QAccessibleInterface* qrAccessibleFactory(const QString&, QObject* object) {
  if (auto* view = dynamic_cast<QrCodeView*>(object)) return new QrAccessible(view);
  return nullptr;
}

}  // namespace

namespace detail {

bool QrPainter::setMatrix(std::shared_ptr<const QrMatrix> matrix) {
  if (matrix == _matrix) return false;
  _matrix = std::move(matrix);
  _path = {};
  _pathModule = 0;
  return true;
}

void QrPainter::paint(QPainter& painter, const QRectF& canvas) {
  if (!_matrix) return;
  const int s = _matrix->size();
  const double module = std::min(canvas.width(), canvas.height()) / double(s + 2 * _style.quietZoneModules);
  if (module <= 0) return;
  if (module != _pathModule) {
    const QrMatrix& matrix = *_matrix;
    _path = qrModulesPath(s, module, _style.quietZoneModules, [&](int r, int c) { return matrix.isDark(r, c); });
    _pathModule = module;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(canvas.topLeft());
  painter.fillPath(_path, _style.foreground.toQColor());
  painter.restore();
}

}  // namespace detail

const QrCodeViewStyle& QrCodeView::defaultStyle() {
  static const QrCodeViewStyle style;
  return style;
}

QrCodeView::QrCodeView(QString text, double maxWidth, QWidget* parent)
    : QWidget(parent), _maxWidth(maxWidth), _painter(defaultStyle()) {
  static const bool accessible = (QAccessible::installFactory(qrAccessibleFactory), true);
  (void)accessible;
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _text = std::move(text);
  encodeText();
}

QrCodeView::~QrCodeView() = default;

void QrCodeView::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  encodeText();
}

void QrCodeView::encodeText() {
  const QString& text = _text;
  setAccessibleName(text);
  std::optional<QrMatrix> matrix = QrMatrix::encode(text);
  _matrix = matrix ? std::make_shared<const QrMatrix>(std::move(*matrix)) : nullptr;
  const bool repaint = _painter.setMatrix(_matrix);
  if (_matrix) {
    if (_fallback) _fallback->hide();
  } else {
    if (!_fallback) {
      _fallback = new brisel::SelectableText(text, brisel::AppTextStyle::body, this);
      _fallback->setAlignment(Qt::AlignHCenter);
    } else {
      _fallback->setText(text);
    }
    _fallback->show();
    placeFallback();
  }
  updateGeometry();
  if (repaint) update();
}

void QrCodeView::setMaxWidth(double maxWidth) {
  if (maxWidth == _maxWidth) return;
  _maxWidth = maxWidth;
  placeFallback();
  updateGeometry();
  update();
}

QRectF QrCodeView::codeRect() const {
  if (!_matrix) return {};
  const double side = std::max(0.0, std::min({double(width()), double(height()), _maxWidth}));
  return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

QSize QrCodeView::sizeHint() const {
  const int side = int(std::ceil(_maxWidth));
  return QSize(side, heightForWidth(side));
}

int QrCodeView::heightForWidth(int width) const {
  const int box = int(std::min(double(width), _maxWidth));
  if (_matrix) return box;
  return _fallback ? _fallback->heightForWidth(box) : 0;
}

void QrCodeView::placeFallback() {
  if (!_fallback || _matrix) return;
  const int box = int(std::min(double(width()), _maxWidth));
  const int height = std::min(this->height(), _fallback->heightForWidth(box));
  _fallback->setGeometry((width() - box) / 2, (this->height() - height) / 2, box, height);
}

void QrCodeView::resizeEvent(QResizeEvent*) { placeFallback(); }

void QrCodeView::paintEvent(QPaintEvent*) {
  const QRectF square = codeRect();
  if (square.isEmpty()) return;
  const QrCodeViewStyle& style = defaultStyle();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(style.background.toQColor());
  painter.drawRoundedRect(square, style.cornerRadius, style.cornerRadius);
  _painter.paint(painter, square);
}

}  // namespace korvel::screens
