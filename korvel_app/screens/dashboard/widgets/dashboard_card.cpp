#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>
#include <vector>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/card_support.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/retranslation.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"

namespace korvel::screens {

namespace detail {

QImage wholeShadowPicture(const QSizeF& size, double radius, const brisel::BoxShadows& shadows, double dpr,
                          QPointF* origin) {
  const QRectF rect(QPointF(), size);
  const double reach = brisel::shadowsExtent(shadows);
  const QRectF bounds = rect.adjusted(-reach, -reach, reach, reach);
  QImage image((bounds.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.translate(-bounds.topLeft());
    for (const brisel::BoxShadow& shadow : shadows) {
      const QRectF grown = rect.translated(shadow.offset)
                               .adjusted(-shadow.spreadRadius, -shadow.spreadRadius, shadow.spreadRadius,
                                         shadow.spreadRadius);
      if (grown.isEmpty()) continue;
      QPointF origin;
      const QImage soft = brisel::softShape(brisel::roundedSuperellipsePath(grown, std::max(0.0, radius + shadow.spreadRadius)),
                                            2 * shadow.sigma(), shadow.color.toQColor(), &origin);
      p.drawImage(origin, soft);
    }
    // Nothing under the card itself: a card's fill is opaque, and an outline drawn over a
    // translucent one must not show the shadow through.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(brisel::roundedSuperellipsePath(rect, radius), Qt::black);
  }
  *origin = bounds.topLeft();
  return image;
}

}  // namespace detail

namespace {

// One shadow as the design gives it: alpha of 255, downward offset, design blur, spread.
brisel::BoxShadow designShadow(int alpha, double y, double blur, double spread) {
  return brisel::BoxShadow{brisel::Color(0xFF000000u).withAlpha(alpha), QPointF(0, y),
                           DashboardShadows::blurRadiusOf(blur), spread};
}

// Shadow pictures by size, radius, list and pixel ratio. A grid holds a few card sizes, so a
// small bound keeps every one of them while a resize drag cannot grow it without end.
struct ShadowPictureKey {
  int width, height, radius, dpr;
  const brisel::BoxShadows* shadows;
  friend bool operator==(const ShadowPictureKey&, const ShadowPictureKey&) = default;
};

// The picture is kept as the band around the card: inside the card it is clear, and a large
// card's picture would otherwise cost as much as the window's. Along a straight side every line
// across the band is the same, so a side keeps one tile of it, drawn again along its length.
// The band stays in premultiplied colour, which the painter blits directly: one byte of alpha a
// pixel would draw the same, but through a conversion that makes a full repaint of the grid's
// shadows several times slower.
struct ShadowPiece {
  QPointF offset;  // from the picture's top left, in logical pixels
  QImage image;
  QSize span;  // device pixels the image fills, tiled from its top left; its own size if not tiled
};

struct ShadowPicture {
  ShadowPictureKey key;
  std::vector<ShadowPiece> pieces;
  QPointF origin;
  std::uint64_t lastPass = 0;
};

// A tile this long keeps a side's draws few while it costs little to hold; a side whose run of
// equal lines is shorter than two tiles is kept whole.
constexpr int kShadowTile = 32;

// Whether column (or row, across `vertical`) `a` of `part` holds the same pixels as `b`.
bool sameLine(const QImage& image, const QRect& part, bool vertical, int a, int b) {
  if (vertical) {
    const auto* first = reinterpret_cast<const QRgb*>(image.constScanLine(a)) + part.left();
    const auto* second = reinterpret_cast<const QRgb*>(image.constScanLine(b)) + part.left();
    return std::equal(first, first + part.width(), second);
  }
  for (int y = part.top(); y <= part.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    if (line[a] != line[b]) return false;
  }
  return true;
}

// `part` of `image` as pieces: where its middle lines (columns for a band above or below the
// card, rows beside it) repeat, a head, one tile that fills the run, and a tail.
void addPiecesOf(std::vector<ShadowPiece>& pieces, const QImage& image, const QRect& part, bool vertical,
                 double dpr) {
  const auto add = [&](const QRect& rect, QSize span = {}) {
    if (rect.isEmpty()) return;
    QImage piece = image.copy(rect);
    piece.setDevicePixelRatio(dpr);
    pieces.push_back(ShadowPiece{QPointF(rect.topLeft()) / dpr, std::move(piece), span.isEmpty() ? rect.size() : span});
  };
  const int first = vertical ? part.top() : part.left(), end = first + (vertical ? part.height() : part.width());
  const int middle = (first + end) / 2;
  int from = middle, to = middle + 1;
  while (from > first && sameLine(image, part, vertical, from - 1, middle)) --from;
  while (to < end && sameLine(image, part, vertical, to, middle)) ++to;
  if (to - from < 2 * kShadowTile) {
    add(part);
    return;
  }
  const auto along = [&](int at, int length) {
    return vertical ? QRect(part.left(), at, part.width(), length) : QRect(at, part.top(), length, part.height());
  };
  add(along(first, from - first));
  add(along(from, kShadowTile), along(from, to - from).size());
  add(along(to, end - to));
}

// The pieces of `image` outside `hole` (device pixels).
std::vector<ShadowPiece> bandAround(const QImage& image, QRect hole, double dpr) {
  hole = hole.intersected(image.rect());
  std::vector<ShadowPiece> pieces;
  if (hole.isEmpty()) {
    addPiecesOf(pieces, image, image.rect(), false, dpr);
    return pieces;
  }
  const int w = image.width(), h = image.height();
  addPiecesOf(pieces, image, QRect(0, 0, w, hole.top()), false, dpr);
  addPiecesOf(pieces, image, QRect(0, hole.bottom() + 1, w, h - hole.bottom() - 1), false, dpr);
  addPiecesOf(pieces, image, QRect(0, hole.top(), hole.left(), hole.height()), true, dpr);
  addPiecesOf(pieces, image, QRect(hole.right() + 1, hole.top(), w - hole.right() - 1, hole.height()), true, dpr);
  return pieces;
}

// Draws a piece whose picture's top left falls at `at`.
void drawPiece(QPainter& painter, const QPointF& at, const ShadowPiece& piece, double dpr) {
  const int w = piece.image.width(), h = piece.image.height();
  for (int y = 0; y < piece.span.height(); y += h)
    for (int x = 0; x < piece.span.width(); x += w) {
      const QPointF where = at + piece.offset + QPointF(x, y) / dpr;
      const QRect source(0, 0, std::min(w, piece.span.width() - x), std::min(h, piece.span.height() - y));
      if (source.size() == piece.image.size())
        painter.drawImage(where, piece.image);
      else
        painter.drawImage(where, piece.image, source);
    }
}

constexpr std::size_t kShadowPictureLimit = 48;

std::list<ShadowPicture>& shadowPictures() {
  static std::list<ShadowPicture> pictures;
  return pictures;
}

std::uint64_t& shadowPass() {
  static std::uint64_t pass = 0;
  return pass;
}

const ShadowPicture& shadowPictureFor(const QSizeF& size, double radius, const brisel::BoxShadows& shadows,
                                      double dpr) {
  const ShadowPictureKey key{int(std::lround(size.width() * 4)), int(std::lround(size.height() * 4)),
                             int(std::lround(radius * 4)), int(std::lround(dpr * 4)), &shadows};
  std::list<ShadowPicture>& pictures = shadowPictures();
  for (auto it = pictures.begin(); it != pictures.end(); ++it)
    if (it->key == key) {
      it->lastPass = shadowPass();
      pictures.splice(pictures.begin(), pictures, it);
      return pictures.front();
    }
  QPointF origin;
  const QImage whole = detail::wholeShadowPicture(size, radius, shadows, dpr, &origin);
  // Clear inside the card's rounded outline, which holds the rectangle inset by its radius; a
  // device pixel more keeps the outline's antialiased edge in the band.
  const QRectF inner = QRectF(QPointF(-origin), size).adjusted(radius, radius, -radius, -radius);
  const QRect hole(QPoint(int(std::ceil(inner.left() * dpr)) + 1, int(std::ceil(inner.top() * dpr)) + 1),
                   QPoint(int(std::floor(inner.right() * dpr)) - 2, int(std::floor(inner.bottom() * dpr)) - 2));
  pictures.push_front(ShadowPicture{key, bandAround(whole, hole, dpr), origin, shadowPass()});
  if (pictures.size() > kShadowPictureLimit) pictures.pop_back();
  return pictures.front();
}

brisel::TextStyle appStyleOf(brisel::ScopeWatcher& watcher, brisel::AppTextStyle style, bool emphasized) {
  return brisel::resolveAppTextStyle(style, brisel::Theme::of(watcher), emphasized);
}

// The size a style is drawn at under the text scale in force.
QFont scaledFontOf(brisel::ScopeWatcher& watcher, brisel::TextStyle style) {
  if (const brisel::Measure* measure = measureIn(watcher)) style.fontSize = measure->scaled(style.fontSize);
  return style.toFont();
}

}  // namespace

// ---- density-dependent values ----

double dashboardCardRadius(DashboardDensity density) {
  return density == DashboardDensity::mobile ? kDashboardCardStyle.mobileRadius : kDashboardCardStyle.radius;
}

QMarginsF dashboardCardPadding(DashboardDensity density) {
  switch (density) {
    case DashboardDensity::mobile: return kDashboardCardStyle.mobilePadding;
    case DashboardDensity::compact: return kDashboardCardStyle.compactPadding;
    case DashboardDensity::standard: return kDashboardCardStyle.standardPadding;
  }
  return kDashboardCardStyle.mobilePadding;
}

double dashboardHeaderHeight(DashboardDensity density, double scale) {
  return (density == DashboardDensity::mobile ? kDashboardCardStyle.mobileHeaderHeight
                                              : kDashboardCardStyle.headerHeight) *
         scale;
}

// ---- shadows ----

double DashboardShadows::blurRadiusOf(double designBlur) {
  return designBlur > 1 ? (designBlur / 2 - 0.5) / 0.57735 : 0;
}

const brisel::BoxShadows& DashboardShadows::_e1Light() {
  static const brisel::BoxShadows list{designShadow(13, 0.5, 1, 0), designShadow(10, 2, 6, 0),
                                       designShadow(23, 12, 32, -6)};
  return list;
}
const brisel::BoxShadows& DashboardShadows::_e1Dark() {
  static const brisel::BoxShadows list{designShadow(128, 1, 2, 0), designShadow(140, 10, 28, -6)};
  return list;
}
const brisel::BoxShadows& DashboardShadows::_e2Light() {
  static const brisel::BoxShadows list{designShadow(15, 1, 3, 0), designShadow(20, 10, 24, 0),
                                       designShadow(56, 32, 64, -12)};
  return list;
}
const brisel::BoxShadows& DashboardShadows::_e2Dark() {
  static const brisel::BoxShadows list{designShadow(128, 2, 6, 0), designShadow(179, 32, 64, -12)};
  return list;
}

const brisel::BoxShadows& DashboardShadows::level1(bool dark) { return dark ? _e1Dark() : _e1Light(); }
const brisel::BoxShadows& DashboardShadows::level2(bool dark) { return dark ? _e2Dark() : _e2Light(); }

void DashboardShadows::paint(QPainter& painter, const QRectF& rect, double radius, const brisel::BoxShadows& shadows) {
  if (rect.isEmpty() || shadows.empty()) return;
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const ShadowPicture& picture = shadowPictureFor(rect.size(), radius, shadows, dpr);
  for (const ShadowPiece& piece : picture.pieces) drawPiece(painter, rect.topLeft() + picture.origin, piece, dpr);
}

std::size_t DashboardShadows::cachedPictureCount() { return shadowPictures().size(); }
std::size_t DashboardShadows::cachedPictureBytes() {
  std::size_t bytes = 0;
  for (const ShadowPicture& picture : shadowPictures())
    for (const ShadowPiece& piece : picture.pieces) bytes += std::size_t(piece.image.sizeInBytes());
  return bytes;
}
void DashboardShadows::clearPictures() { shadowPictures().clear(); }

void DashboardShadows::endPass() {
  const std::uint64_t pass = ++shadowPass();
  // Most recently used first: the ones let go are at the back.
  std::list<ShadowPicture>& pictures = shadowPictures();
  while (!pictures.empty() && pass - pictures.back().lastPass > std::uint64_t(kKeptPasses)) pictures.pop_back();
  if (pictures.empty() || pass - pictures.back().lastPass < 2) return;
  // Some picture missed the pass just ended: it goes once the passes stop.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  static QPointer<QTimer> still;
  if (!still) {
    still = new QTimer(app);
    still->setSingleShot(true);
    still->setInterval(kStillAfter);
    QObject::connect(still, &QTimer::timeout, [] {
      std::list<ShadowPicture>& kept = shadowPictures();
      while (!kept.empty() && shadowPass() - kept.back().lastPass >= 2) kept.pop_back();
    });
  }
  still->start();
}

// ---- card ----

// The outline, drawn over the card's content.
class DashboardCard::Outline final : public QWidget {
 public:
  explicit Outline(DashboardCard* card) : QWidget(card), _card(card) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_card->_props.side) return;
    const brisel::BorderSide& side = *_card->_props.side;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = side.width / 2;
    painter.setPen(QPen(side.color.toQColor(), side.width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(brisel::roundedSuperellipsePath(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                                                     std::max(0.0, _card->radius() - inset)));
  }

 private:
  DashboardCard* _card;
};

DashboardCard::DashboardCard(QWidget* child, Props props, QWidget* parent)
    : QWidget(parent), _child(child), _props(std::move(props)), _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  if (_props.onTap) {
    _press = new brisel::PressSurface(this);
    _press->setColor(std::nullopt);
    _press->setPressLook(brisel::PressLook::ink);
    _press->setSide(std::nullopt);
    _press->setOnPressed(_props.onTap);
    _press->setAccessibleName(_props.semanticLabel);
    if (_child) _press->setChild(_child);
  } else {
    setAccessibleName(_props.semanticLabel);
    if (_child) _child->setParent(this);
  }
  if (_props.side) _outline = new Outline(this);
  _watcher->refreshNow();
}

QMarginsF DashboardCard::padding() const {
  if (_props.padding) return *_props.padding;
  QMarginsF padding = dashboardCardPadding(_density);
  if (_props.verticalPadding) {
    padding.setTop(*_props.verticalPadding);
    padding.setBottom(*_props.verticalPadding);
  }
  return padding;
}

QSize DashboardCard::sizeHint() const {
  const QMarginsF p = padding();
  const QSize inner = _child ? _child->sizeHint() : QSize();
  return QSize(int(std::ceil(inner.width() + p.left() + p.right())), int(std::ceil(inner.height() + p.top() + p.bottom())));
}

void DashboardCard::_refresh() {
  const DashboardDensity density = DashboardDensityScope::densityOf(*_watcher);
  _dark = brisel::Theme::colorSchemeOf(*_watcher).isDark();
  _fill = brisel::DashboardColors::of(*_watcher).card.toQColor();
  const bool moved = density != _density;
  _density = density;
  if (_press) {
    const double r = radius();
    _press->setShape(brisel::CornerRadii{r, r, r, r});
  }
  if (moved) {
    _place();
    updateGeometry();
  }
  update();
}

void DashboardCard::_place() {
  const QRect area = rect();
  if (_press) {
    _press->setPadding(padding());
    _press->setGeometry(area);
  } else if (_child) {
    _child->setGeometry(area.marginsRemoved(padding().toMargins()));
  }
  if (_outline) {
    _outline->setGeometry(area);
    _outline->raise();
  }
}

void DashboardCard::resizeEvent(QResizeEvent*) { _place(); }

void DashboardCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(brisel::roundedSuperellipsePath(QRectF(rect()), radius()), _fill);
}

void paintDashboardCardShadows(QPainter& painter, QWidget& holder) {
  for (DashboardCard* card : brisel::childrenOfType<DashboardCard>(&holder)) {
    if (!card->isVisibleTo(&holder) || card->size().isEmpty()) continue;
    const QRectF rect(card->mapTo(&holder, QPoint()), QSizeF(card->size()));
    DashboardShadows::paint(painter, rect, card->radius(), DashboardShadows::level1(card->isDark()));
  }
  DashboardShadows::endPass();
}

// ---- fitting text ----

namespace {
void addDashboardTextRetranslation();
}  // namespace

DashboardFitText::DashboardFitText(const QString& text, std::optional<brisel::TextStyle> style, QWidget* parent)
    : QWidget(parent), _text(text), _ownStyle(std::move(style)), _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  addDashboardTextRetranslation();
  _watcher->refreshNow();
}

void DashboardFitText::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  _refresh();
}

void DashboardFitText::setTextStyle(std::optional<brisel::TextStyle> style) {
  _ownStyle = std::move(style);
  _refresh();
}

brisel::TextStyle DashboardFitText::_style() const { return _ownStyle.value_or(_ambient); }

void DashboardFitText::_refresh() {
  _ambient = appStyleOf(*_watcher, brisel::AppTextStyle::body, false);
  const brisel::Measure* measure = measureIn(*_watcher);
  _measured = measure ? measure->sizeOf(_text, _style(), 1).width()
                      : QFontMetricsF(_style().toFont()).horizontalAdvance(_text);
  setToolTip(isCut() ? _text : QString());
  updateGeometry();
  update();
}

double DashboardFitText::_naturalWidth() const { return std::max(0.0, _measured); }

bool DashboardFitText::isCut() const { return kLeastScale * _naturalWidth() > width(); }

double DashboardFitText::shownScale() const {
  const double natural = _naturalWidth();
  if (isCut() || natural <= width() || natural <= 0) return isCut() ? kLeastScale : 1;
  return width() / natural;
}

QSize DashboardFitText::sizeHint() const {
  const QFontMetricsF metrics(scaledFontOf(*_watcher, _style()));
  return QSize(int(std::ceil(_naturalWidth())), int(std::ceil(metrics.height())));
}

void DashboardFitText::resizeEvent(QResizeEvent*) { setToolTip(isCut() ? _text : QString()); }

void DashboardFitText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const brisel::TextStyle style = _style();
  painter.setFont(scaledFontOf(*_watcher, style));
  painter.setPen(style.color.value_or(brisel::Theme::colorSchemeOf(*_watcher).onSurface).toQColor());
  if (isCut()) {
    const QString cut = painter.fontMetrics().elidedText(_text, Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, cut);
    return;
  }
  const double scale = shownScale();
  const QFontMetricsF metrics(painter.font());
  const double lineHeight = metrics.height() * scale;
  painter.translate(0, (height() - lineHeight) / 2);
  painter.scale(scale, scale);
  painter.drawText(QRectF(0, 0, _naturalWidth() + 1, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, _text);
}

// ---- chip ----

namespace {

// A chip and a fitting text draw their texts themselves: a change of language hands them the
// new ones, from the first one made on.
void addDashboardTextRetranslation() {
  static const bool added = [] {
    brisel::addWidgetRetranslation([](QWidget* widget) {
      if (auto* chip = dynamic_cast<DashboardChip*>(widget)) {
        DashboardChip::Props props = chip->props();
        if (brisel::retranslate(props.text)) chip->setProps(std::move(props));
      } else if (auto* text = dynamic_cast<DashboardFitText*>(widget)) {
        if (QString shown = text->text(); brisel::retranslate(shown)) text->setText(shown);
      }
    });
    return true;
  }();
  (void)added;
}

}  // namespace

DashboardChip::DashboardChip(Props props, QWidget* parent)
    : QWidget(parent), _props(std::move(props)), _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  addDashboardTextRetranslation();
  _watcher->refreshNow();
}

void DashboardChip::setProps(Props props) {
  _props = std::move(props);
  _refresh();
}

void DashboardChip::_refresh() {
  const brisel::DashboardColors colors = brisel::DashboardColors::of(*_watcher);
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  switch (_props.tone) {
    case DashboardChipTone::idle:
      _background = colors.block.toQColor();
      _foreground = scheme.onSurfaceVariant.toQColor();
      break;
    case DashboardChipTone::ok:
      _background = colors.successContainer.toQColor();
      _foreground = colors.onSuccessContainer.toQColor();
      break;
    case DashboardChipTone::warn:
      _background = colors.warningContainer.toQColor();
      _foreground = colors.onWarningContainer.toQColor();
      break;
  }
  _style = appStyleOf(*_watcher, brisel::AppTextStyle::caption1, true);
  updateGeometry();
  update();
}

QSize DashboardChip::sizeHint() const {
  const double padding = _props.large ? kDashboardChipStyle.largePadding : kDashboardChipStyle.padding;
  const double height = _props.large ? kDashboardChipStyle.largeHeight : kDashboardChipStyle.height;
  const QFontMetricsF metrics(scaledFontOf(*_watcher, _style));
  double width = 2 * padding + metrics.horizontalAdvance(_props.text);
  if (_props.dot) width += kDashboardChipStyle.dot + kDashboardChipStyle.spacing;
  return QSize(int(std::ceil(width)), int(height));
}

void DashboardChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, width(), height());
  painter.setPen(Qt::NoPen);
  painter.setBrush(_background);
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  const double padding = _props.large ? kDashboardChipStyle.largePadding : kDashboardChipStyle.padding;
  double x = padding;
  if (_props.dot) {
    const double d = kDashboardChipStyle.dot;
    painter.setBrush(_foreground);
    painter.drawEllipse(QRectF(x, (box.height() - d) / 2, d, d));
    x += d + kDashboardChipStyle.spacing;
  }
  // One line, cut at the pill's padding without an ellipsis.
  painter.setClipRect(QRectF(x, 0, std::max(0.0, box.width() - padding - x), box.height()));
  painter.setFont(scaledFontOf(*_watcher, _style));
  painter.setPen(_foreground);
  painter.drawText(QRectF(x, 0, 1e6, box.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _props.text);
}

// ---- header ----

namespace {

// Widgets side by side, `spacing` apart, each at its own width (the first may shrink).
QWidget* headerRowOf(const std::vector<QWidget*>& widgets, double spacing) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(int(spacing));
  for (QWidget* w : widgets) layout->addWidget(w);
  layout->addStretch();
  return row;
}

// The trailing components `spacing` apart at their own widths, all narrowed alike when the
// capped row gives less, and centred in the height.
class HeaderTrailingRow final : public QWidget {
 public:
  HeaderTrailingRow(std::vector<QWidget*> items, double spacing) : _items(std::move(items)), _spacing(spacing) {
    for (QWidget* item : _items) item->setParent(this);
  }
  QSize sizeHint() const override {
    int width = 0;
    int height = 0;
    for (QWidget* item : _items) {
      width += item->sizeHint().width();
      height = std::max(height, item->sizeHint().height());
    }
    return {width + int(_spacing * double(_items.size() - 1)), height};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const double natural = sizeHint().width();
    const double share = natural > 0 ? std::min(1.0, width() / natural) : 1.0;
    double x = 0;
    for (QWidget* item : _items) {
      const double w = item->sizeHint().width() * share;
      // A 32 px icon button in a 24 px header keeps its size, centred; its glyph stays inside.
      const double h = item->sizeHint().height();
      item->setGeometry(QRectF(x, (height() - h) / 2, w, h).toRect());
      x += w + _spacing * share;
    }
  }

 private:
  std::vector<QWidget*> _items;
  double _spacing;
};

}  // namespace

bool isCutShort(const brisel::StyledText& text) {
  return QFontMetricsF(text.shownStyle().toFont()).horizontalAdvance(text.text()) > text.width();
}

bool wrapsWholeOnTwoLines(const QString& text, const QFont& font, double width) {
  // Each line is the text's next part, the lines meeting at a space or, in a script written
  // without spaces (允许局域网 / 连接), where the line-breaking rules allow a break. A word broken
  // inside or a last line elided is no such part.
  const QStringList lines = brisel::detail::layoutLines(text, font, width, 2);
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  qsizetype at = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      if (at < text.size() && text[at] == u' ') {
        while (at < text.size() && text[at] == u' ') ++at;
      } else {
        breaks.setPosition(at);
        if (!breaks.isAtBoundary()) return false;
      }
    }
    if (!QStringView(text).mid(at).startsWith(lines[i])) return false;
    at += lines[i].size();
  }
  return at == text.size();
}

DashboardCardHeader::DashboardCardHeader(Props props, QWidget* parent)
    : QWidget(parent),
      _props(std::move(props)),
      _glyph(new brisel::GlyphIcon({.glyph = _props.glyph, .size = kDashboardCardStyle.glyphSize}, this)),
      _title(new brisel::StyledText(_props.title)),
      _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  _title->setMaxLines(1);
  const double spacing = kDashboardCardStyle.headerSpacing;
  std::vector<QWidget*> titleRow{_title};
  titleRow.insert(titleRow.end(), _props.extras.begin(), _props.extras.end());
  QWidget* titlePart = headerRowOf(titleRow, spacing);
  std::vector<QWidget*> trailing = _props.trailing;
  if (_props.chevron) {
    _chevron = new brisel::GlyphIcon({.glyph = brisel::glyphs::chevron(), .size = kDashboardCardStyle.glyphSize});
    trailing.push_back(_chevron);
  }
  if (!trailing.empty()) {
    _trailingRow = new HeaderTrailingRow(trailing, spacing);
    titlePart = new DashboardCappedRow(titlePart, _trailingRow, kDashboardCardStyle.headerTrailingFraction, spacing);
  }
  _titlePart = titlePart;
  _titlePart->setParent(this);
  // An extra shown or hidden decides whether the title may wrap.
  for (QWidget* extra : _props.extras) extra->installEventFilter(this);
  _watcher->refreshNow();
}

void DashboardCardHeader::_refresh() {
  _density = DashboardDensityScope::densityOf(*_watcher);
  _scale = DashboardDensityScope::scaleOf(*_watcher);
  const brisel::Color secondary = brisel::Theme::colorSchemeOf(*_watcher).onSurfaceVariant;
  if (_density == DashboardDensity::mobile) {
    _title->setAppStyle(brisel::AppTextStyle::subheadline, true);
    _title->setColor(std::nullopt);
  } else {
    _title->setAppStyle(brisel::AppTextStyle::footnote, true);
    _title->setColor(secondary);
  }
  _glyph->setColor(secondary);
  if (_chevron) _chevron->setColor(secondary);
  updateGeometry();
  _place();
}

QSize DashboardCardHeader::sizeHint() const {
  return QSize(int(kDashboardCardStyle.glyphSize + kDashboardCardStyle.headerSpacing + _titlePart->sizeHint().width()),
               int(std::lround(dashboardHeaderHeight(_density, _scale))));
}

QSize DashboardCardHeader::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

double DashboardCardHeader::_titleWidthAt(int width) const {
  // As the capped row and the title row share it out.
  const double spacing = kDashboardCardStyle.headerSpacing;
  double room = std::max(0.0, width - kDashboardCardStyle.glyphSize - spacing);
  if (_trailingRow) {
    const double cap = DashboardCappedRow::trailingCap(room, kDashboardCardStyle.headerTrailingFraction, spacing);
    room = std::max(0.0, room - std::min<double>(_trailingRow->sizeHint().width(), cap) - spacing);
  }
  return room;
}

bool DashboardCardHeader::_wrapsAt(int width) const {
  // A title beside a shown extra keeps its line.
  if (std::any_of(_props.extras.begin(), _props.extras.end(), [](const QWidget* extra) { return !extra->isHidden(); }))
    return false;
  const QFont font = _title->shownStyle().toFont();
  const double room = _titleWidthAt(width);
  return QFontMetricsF(font).horizontalAdvance(_title->text()) > room && wrapsWholeOnTwoLines(_title->text(), font, room);
}

int DashboardCardHeader::_twoLines() const {
  return int(std::ceil(2 * QFontMetricsF(_title->shownStyle().toFont()).height()));
}

int DashboardCardHeader::heightAt(int width) const {
  const int natural = sizeHint().height();
  return _wrapsAt(width) ? std::max(natural, _twoLines()) : natural;
}

bool DashboardCardHeader::event(QEvent* event) {
  // Read again when asked: the cut follows the title's font as well as its width.
  if (event->type() == QEvent::ToolTip) _refreshTip();
  return QWidget::event(event);
}

bool DashboardCardHeader::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
    updateGeometry();
    _place();
  }
  return QWidget::eventFilter(watched, event);
}

void DashboardCardHeader::resizeEvent(QResizeEvent*) { _place(); }

// The title lets the pointer through: the header under it offers it whole while it is cut.
void DashboardCardHeader::_refreshTip() {
  setToolTip(!_wrapped && isCutShort(*_title) ? _title->text() : QString());
}

void DashboardCardHeader::_place() {
  const double glyph = kDashboardCardStyle.glyphSize;
  const double h = height();
  // Two lines only in a header given their height.
  const bool wrapped = h > sizeHint().height() && h >= _twoLines() && _wrapsAt(width());
  if (wrapped != _wrapped) {
    _wrapped = wrapped;
    _title->setMaxLines(wrapped ? 2 : 1);
    _title->update();
  }
  _glyph->setGeometry(QRectF(0, (h - glyph) / 2, glyph, glyph).toRect());
  const double start = glyph + kDashboardCardStyle.headerSpacing;
  _titlePart->setGeometry(QRectF(start, 0, std::max(0.0, width() - start), h).toRect());
  _refreshTip();
}

}  // namespace korvel::screens
