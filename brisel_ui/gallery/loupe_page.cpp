#include "brisel_ui/gallery/loupe_page.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {

namespace {

constexpr int kLoupeMargin = 24;
constexpr int kLoupeCaption = 24;
constexpr int kLoupeSampleTop = kLoupeMargin + kLoupeCaption + 12;
constexpr int kLoupeSampleWidth = 420;
constexpr double kSampleRadius = 16;
constexpr double kSamplePadding = 16;
constexpr double kSampleFontSize = 14;
constexpr double kSampleLineHeight = 22;
constexpr double kSampleCaretWidth = 2;
// The caret sits after "hk" on the sixth line, with "hk" selected: the loupe floats over the
// lines above it.
constexpr int kCaretLine = 5;
constexpr int kCaretColumn = 13;
constexpr int kSelectionColumn = 11;

const QStringList& sampleLines() {
  static const QStringList lines = {
      QStringLiteral("mixed-port: 7890"),      QStringLiteral("allow-lan: false"),
      QStringLiteral("mode: rule"),            QStringLiteral("log-level: info"),
      QStringLiteral("proxies:"),              QStringLiteral("  - name: \"hk-01\""),
      QStringLiteral("    type: ss"),
  };
  return lines;
}

}  // namespace

// Lines of code with a selection and the caret, drawn in a monospaced face.
class CodeSample final : public ThemedCanvas {
 public:
  using ThemedCanvas::ThemedCanvas;

  QSize sizeHint() const override {
    return {kLoupeSampleWidth, int(2 * kSamplePadding + sampleLines().size() * kSampleLineHeight)};
  }

  // The caret, in the sample.
  QRectF caretRect() const { return {columnX(kCaretColumn), lineTop(kCaretLine), kSampleCaretWidth, kSampleLineHeight}; }

 protected:
  void paint(QPainter& painter) override {
    const ColorScheme& scheme = theme().colorScheme();
    fillRounded(painter, QRectF(rect()), kSampleRadius, scheme.surfaceContainerLow);
    const QRectF caret = caretRect();
    painter.fillRect(QRectF(QPointF(columnX(kSelectionColumn), caret.top()), caret.bottomLeft()),
                     scheme.primary.withOpacity(scheme.isDark() ? 0.35 : 0.2).toQColor());
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    painter.setPen(scheme.onSurface.toQColor());
    for (int line = 0; line < sampleLines().size(); ++line) {
      const double baseline = lineTop(line) + (kSampleLineHeight + metrics.ascent() - metrics.descent()) / 2;
      painter.drawText(QPointF(kSamplePadding, baseline), sampleLines()[line]);
    }
    painter.fillRect(caret, scheme.primary.toQColor());
  }

 private:
  QFont font() const {
    QFont face(QStringLiteral("DejaVu Sans Mono"));
    face.setStyleHint(QFont::Monospace);
    face.setPixelSize(int(kSampleFontSize));
    return face;
  }
  double lineTop(int line) const { return kSamplePadding + line * kSampleLineHeight; }
  double columnX(int column) const {
    return kSamplePadding + QFontMetricsF(font()).horizontalAdvance(sampleLines()[kCaretLine].left(column));
  }
};

LoupePage::LoupePage(QWidget* parent)
    : QWidget(parent),
      _caption(new Label(QStringLiteral("Text loupe"), AppTextStyle::footnote, onSurfaceVariant, this,
                         Qt::AlignLeft | Qt::AlignVCenter)),
      _sample(new CodeSample(this)) {}

void LoupePage::resizeEvent(QResizeEvent*) {
  _caption->setGeometry(kLoupeMargin, kLoupeMargin, kLoupeSampleWidth, kLoupeCaption);
  _sample->setGeometry(QRect(QPoint(kLoupeMargin, kLoupeSampleTop), _sample->sizeHint()));
  updateInfo();
}

void LoupePage::updateInfo() {
  const QRectF caret = _sample->caretRect();
  const auto global = [this](const QRectF& rect) { return QRectF(_sample->mapToGlobal(rect.topLeft()), rect.size()); };
  _info.setValue({.globalGesturePosition = _sample->mapToGlobal(caret.center()),
                  .currentLineBoundaries = global(QRectF(0, caret.top(), _sample->width(), caret.height())),
                  .caretRect = global(caret),
                  .fieldBounds = global(QRectF(_sample->rect()))});
}

void LoupePage::showEvent(QShowEvent*) {
  updateInfo();
  _magnifier.show(_sample, [this](QWidget* overlay) { return new TextLoupe(_magnifier, _info, _sample, overlay); });
}

void LoupePage::hideEvent(QHideEvent*) { _magnifier.removeFromOverlay(); }

}  // namespace brisel::gallery
