#include "brisel_ui/lists/follow_end.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <cmath>

#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

constexpr double kPadX = 12;
constexpr double kPadY = 6;
constexpr double kRateGap = 6;
constexpr double kShadowOffset = 4;
constexpr double kShadowBlur = 16;
constexpr double kShadowAlpha = 0.12;
// Room for the shadow around the pill.
const QMarginsF kPillShadowRoom(kShadowBlur / 2, kShadowBlur / 2 - kShadowOffset, kShadowBlur / 2,
                            kShadowBlur / 2 + kShadowOffset);

// One line of text in a colour; its object name lets the scrollbar and tests find it.
class PillText final : public QWidget {
 public:
  explicit PillText(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void set(const QString& text, const QFont& font, Color color) {
    _text = text;
    _font = font;
    _color = color;
    update();
  }
  void setOpacity(double opacity) {
    _opacity = opacity;
    update();
  }
  const QString& text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setOpacity(_opacity);
    painter.setFont(_font);
    painter.setPen(_color.toQColor());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, _text);
  }

 private:
  QString _text;
  QFont _font;
  Color _color;
  double _opacity = 1;
};

}  // namespace

double FollowEndScrollPhysics::adjustPositionForNewDimensions(const ScrollMetrics& old, const ScrollMetrics& fresh) const {
  if (_shouldFollow && _shouldFollow() && old.pixels >= old.maxScrollExtent - kScrollEndTolerance)
    return fresh.maxScrollExtent;
  return _parent ? _parent(old, fresh) : fresh.pixels;
}

FollowEnd::FollowEnd(QScrollBar* bar, FollowEndScrollPhysics::ShouldFollow shouldFollow)
    : QObject(bar), _bar(bar), _physics(std::move(shouldFollow)), _last{double(bar->value()), double(bar->maximum())} {
  connect(bar, &QScrollBar::valueChanged, this, [this](int value) { _last.pixels = value; });
  connect(bar, &QScrollBar::rangeChanged, this, [this](int, int max) {
    const ScrollMetrics fresh{double(_bar->value()), double(max)};
    const double target = _physics.adjustPositionForNewDimensions(_last, fresh);
    _last.maxScrollExtent = max;
    if (target != fresh.pixels) _bar->setValue(int(std::lround(target)));
    _last.pixels = _bar->value();
  });
}

ScrollbarHintPill::ScrollbarHintPill(QString label, std::optional<double> rate, QWidget* parent)
    : QWidget(parent),
      _label(std::move(label)),
      _rate(rate),
      _rateText(new PillText(this)),
      _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
  setObjectName(QStringLiteral("scrollbarHintPill"));
  _rateText->setObjectName(QStringLiteral("scrollbarScrubRate"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher->refreshNow();
}

void ScrollbarHintPill::setLabel(const QString& label) {
  _label = label;
  refresh();
}

void ScrollbarHintPill::setRate(std::optional<double> rate) {
  _rate = rate;
  refresh();
}

void ScrollbarHintPill::setOpacity(double opacity) {
  if (opacity == _opacity) return;
  _opacity = opacity;
  static_cast<PillText*>(_rateText)->setOpacity(opacity);
  update();
}

QString ScrollbarHintPill::rateText() const {
  if (!_rate || !(*_rate < 1)) return {};
  return QString::number(*_rate, 'g', QLocale::FloatingPointShortest) + QChar(0x00D7);
}

void ScrollbarHintPill::refresh() {
  const ThemeData& theme = Theme::of(*_watcher);
  const ColorScheme& scheme = theme.colorScheme();
  // Figures keep their width while the label counts (tabular by the font's own figures).
  _font = resolveAppTextStyle(AppTextStyle::footnote, theme, true).toFont();
  _background = scheme.surfaceForLevel(scheme.brightness == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card);
  _shadow = scheme.shadow;
  _text = scheme.onSurface;
  const QString rate = rateText();
  static_cast<PillText*>(_rateText)->set(rate, _font, scheme.onSurfaceVariant);
  _rateText->setVisible(!rate.isEmpty());
  const QFontMetricsF metrics(_font);
  const double labelWidth = std::ceil(metrics.horizontalAdvance(_label));
  _rateText->setGeometry(QRectF(kPillShadowRoom.left() + kPadX + labelWidth + kRateGap, kPillShadowRoom.top() + kPadY,
                                std::ceil(metrics.horizontalAdvance(rate)),
                                std::ceil(metrics.height()))
                             .toRect());
  updateGeometry();
  update();
}

QSize ScrollbarHintPill::sizeHint() const {
  const QFontMetricsF metrics(_font);
  double width = std::ceil(metrics.horizontalAdvance(_label));
  const QString rate = rateText();
  if (!rate.isEmpty()) width += kRateGap + std::ceil(metrics.horizontalAdvance(rate));
  return QSizeF(width + 2 * kPadX + kPillShadowRoom.left() + kPillShadowRoom.right(),
                std::ceil(metrics.height()) + 2 * kPadY + kPillShadowRoom.top() + kPillShadowRoom.bottom())
      .toSize();
}

QRectF ScrollbarHintPill::pillRect() const { return QRectF(rect()).marginsRemoved(kPillShadowRoom); }

void ScrollbarHintPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(_opacity);
  const QRectF pill = pillRect();
  const double radius = pill.height() / 2;
  // The shadow, softened, inside the room kept for it.
  QPointF origin;
  const QImage shadow = softShape(roundedSuperellipsePath(pill.translated(0, kShadowOffset), radius), kShadowBlur / 2,
                                  _shadow.withOpacity(kShadowAlpha).toQColor(), &origin);
  painter.drawImage(origin, shadow);
  painter.fillPath(roundedSuperellipsePath(pill, radius), _background.toQColor());
  painter.setFont(_font);
  painter.setPen(_text.toQColor());
  painter.drawText(pill.adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::AlignLeft | Qt::AlignVCenter, _label);
}

}  // namespace brisel
