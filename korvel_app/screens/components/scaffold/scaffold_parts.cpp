#include "korvel_app/screens/components/scaffold/scaffold_parts.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/corner_ribbon.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/glass/goo_surface.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/navigation/bar_item_presence_view.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/text/search_field.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/scaffold/scaffold_actions.h"

namespace korvel::screens::detail {

namespace {

constexpr double kRowGap = 8;
constexpr double kDockedHeight = 48;
constexpr double kCancelWidth = 60;
constexpr auto kDockedDuration = std::chrono::milliseconds(450);
constexpr char kInertFocusProperty[] = "korvelSearchInertFocus";

double barExtent() { return brisel::tonalExtentOf(brisel::TonalButtonSize::bar); }

constexpr quint32 kLanes = 0x00ff00ffu;

// How much blur one shrink step stands for: the mean over the block, one pass of the 1-2-1
// kernel at the shrunk size and the smooth scaling back, in shrunk pixels.
constexpr double kBlurPerShrink = 0.87;

// The mean of each `k` × `k` block of premultiplied ARGB, the picture `pad` pixels (a
// multiple of `k`) inside a clear margin: the sums of two channels at a time in the halves of
// a word (at most 64 pixels a block, so no half overflows).
QImage shrinkPremultiplied(const QImage& source, int k, int pad) {
  const int w = (source.width() + 2 * pad + k - 1) / k;
  const int h = (source.height() + 2 * pad + k - 1) / k;
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  const quint32 area = quint32(k * k);
  std::vector<quint32> low(static_cast<std::size_t>(w));
  std::vector<quint32> high(static_cast<std::size_t>(w));
  for (int ty = 0; ty < h; ++ty) {
    std::fill(low.begin(), low.end(), 0);
    std::fill(high.begin(), high.end(), 0);
    const int top = std::max(ty * k - pad, 0);
    const int bottom = std::min(ty * k - pad + k, source.height());
    for (int sy = top; sy < bottom; ++sy) {
      const auto* line = reinterpret_cast<const quint32*>(source.constScanLine(sy));
      // Block by block, the picture starting `pad / k` blocks in.
      for (int sx = 0, tx = pad / k; sx < source.width(); ++tx) {
        quint32 l = 0;
        quint32 hi = 0;
        for (const int end = std::min(sx + k, source.width()); sx < end; ++sx) {
          l += line[sx] & kLanes;
          hi += (line[sx] >> 8) & kLanes;
        }
        low[std::size_t(tx)] += l;
        high[std::size_t(tx)] += hi;
      }
    }
    auto* target = reinterpret_cast<quint32*>(out.scanLine(ty));
    const auto mean = [area](quint32 sum) { return (sum + area / 2) / area; };
    for (std::size_t x = 0; x < std::size_t(w); ++x) {
      target[x] = mean(low[x] & 0xffffu) | mean(low[x] >> 16) << 16 | mean(high[x] & 0xffffu) << 8 |
                  mean(high[x] >> 16) << 24;
    }
  }
  return out;
}

// Blurs premultiplied ARGB in place with the 1-2-1 kernel across and down, the edge pixels
// repeated: two bytes of each pixel at a time in the halves of a word, so no channel leaves
// integers and none outgrows its alpha.
void softenPremultiplied(QImage& image) {
  const int w = image.width();
  const int h = image.height();
  if (w <= 0 || h <= 0) return;
  const auto mix = [](quint32 a, quint32 b, quint32 c) {
    const quint32 low = ((a & kLanes) + 2 * (b & kLanes) + (c & kLanes) + 0x00020002u) >> 2;
    const quint32 high = (((a >> 8) & kLanes) + 2 * ((b >> 8) & kLanes) + ((c >> 8) & kLanes) + 0x00020002u) >> 2;
    return (low & kLanes) | ((high & kLanes) << 8);
  };
  const auto row = [&](int y) { return reinterpret_cast<quint32*>(image.scanLine(y)); };
  for (int y = 0; y < h; ++y) {
    quint32* p = row(y);
    quint32 before = p[0];
    for (int x = 0; x < w; ++x) {
      const quint32 here = p[x];
      p[x] = mix(before, here, p[std::min(x + 1, w - 1)]);
      before = here;
    }
  }
  std::vector<quint32> above(row(0), row(0) + w);
  for (int y = 0; y < h; ++y) {
    quint32* p = row(y);
    const quint32* below = row(std::min(y + 1, h - 1));
    for (int x = 0; x < w; ++x) {
      const quint32 here = p[x];
      p[x] = mix(above[std::size_t(x)], here, below[x]);
      above[std::size_t(x)] = here;
    }
  }
}

}  // namespace

// ---- fades ----

void SearchFadeEffect::setValue(double value) {
  value = std::clamp(value, 0.0, 1.0);
  if (value == _value) return;
  const bool blurChanged = _blurs && ((value < 1) != (_value < 1));
  _value = value;
  if (blurChanged) updateBoundingRect();
  update();
}

void SearchFadeEffect::setTransform(const QTransform& transform) {
  if (transform == _transform) return;
  _transform = transform;
  updateBoundingRect();
  update();
}

void SearchFadeEffect::setClip(std::optional<QRectF> clip) {
  if (clip == _clip) return;
  _clip = clip;
  update();
}

QRectF SearchFadeEffect::boundingRectFor(const QRectF& rect) const {
  QRectF bounds = _transform.isIdentity() ? rect : rect.united(_transform.mapRect(rect));
  if (!_blurs || _value >= 1) return bounds;
  const double reach = std::ceil(searchBlurSigma(_value) * 3);
  return bounds.adjusted(-reach, -reach, reach, reach);
}

void SearchFadeEffect::draw(QPainter* painter) {
  if (_value <= 0) return;
  if (!_clip) return drawFaded(painter);
  // A hard edge, around every form of drawing.
  if (_clip->isEmpty()) return;
  painter->save();
  painter->setClipRect(*_clip, Qt::IntersectClip);
  drawFaded(painter);
  painter->restore();
}

void SearchFadeEffect::drawFaded(QPainter* painter) {
  const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  // Under half a device pixel a blur changes nothing that shows.
  const double sigma = _blurs && searchBlurSigma(_value) * dpr >= 0.5 ? searchBlurSigma(_value) : 0;
  if (sigma <= 0 && !_transform.isIdentity()) {
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * _value);
    painter->setTransform(_transform, true);
    painter->drawPixmap(offset, source);
    painter->restore();
    return;
  }
  if (sigma <= 0) {
    painter->save();
    painter->setOpacity(painter->opacity() * _value);
    drawSource(painter);
    painter->restore();
    return;
  }
  // The widget's picture, shrunk by averaging blocks of it (up to 8 × 8) and blurred at that
  // size with a small kernel, then drawn back enlarged: few pixels, integer sums, and no
  // difference that shows once blurred.
  QPoint offset;
  const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
  QImage picture = source.toImage();
  if (picture.format() != QImage::Format_ARGB32_Premultiplied)
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const double deviceSigma = sigma * dpr;
  const int k = std::clamp(int(std::lround(deviceSigma / kBlurPerShrink)), 1, 8);
  const int reach = int(std::ceil(deviceSigma * 3));
  const int pad = (reach + k - 1) / k * k;
  QImage blurred = k == 1 ? QImage() : shrinkPremultiplied(picture, k, pad);
  if (k == 1) {
    blurred = QImage(picture.width() + 2 * pad, picture.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    blurred.fill(Qt::transparent);
    QPainter copy(&blurred);
    copy.setCompositionMode(QPainter::CompositionMode_Source);
    copy.drawImage(pad, pad, picture);
  }
  softenPremultiplied(blurred);
  painter->save();
  painter->setWorldTransform(QTransform());
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setOpacity(painter->opacity() * _value);
  painter->drawImage(QRectF(QPointF(offset - QPoint(pad, pad)), QSizeF(blurred.size() * k)), blurred);
  painter->restore();
}

void setSearchFade(QWidget* widget, double value, bool blurs, const QTransform& transform,
                   const std::optional<QRectF>& clip) {
  if (!widget) return;
  auto* effect = dynamic_cast<SearchFadeEffect*>(widget->graphicsEffect());
  if (value >= 1 && transform.isIdentity() && !clip) {
    if (effect) widget->setGraphicsEffect(nullptr);
    return;
  }
  if (!effect) {
    effect = new SearchFadeEffect(blurs);
    widget->setGraphicsEffect(effect);
  }
  effect->setValue(value);
  effect->setTransform(transform);
  effect->setClip(clip);
}

QTransform searchSwellTransform(const QSizeF& size, double v, double collapsing, double leadCollapse, double scale,
                                double dx) {
  const double room = size.width() - collapsing * leadCollapse;
  const double factor = (1 + v * (room > 0 ? std::min(16 / room, 0.25) : 0.25)) * scale;
  if (factor == 1 && dx == 0) return QTransform();
  const QPointF c(size.width() / 2, size.height() / 2);
  return QTransform::fromTranslate(c.x() + dx, c.y()).scale(factor, factor).translate(-c.x(), -c.y());
}

void setSearchInert(QWidget* widget, bool inert) {
  if (!widget || widget->testAttribute(Qt::WA_TransparentForMouseEvents) == inert) return;
  widget->setAttribute(Qt::WA_TransparentForMouseEvents, inert);
  auto apply = [inert](QWidget* w) {
    if (inert) {
      if (w->focusPolicy() == Qt::NoFocus) return;
      w->setProperty(kInertFocusProperty, int(w->focusPolicy()));
      w->setFocusPolicy(Qt::NoFocus);
      if (w->hasFocus()) w->clearFocus();
    } else if (const QVariant kept = w->property(kInertFocusProperty); kept.isValid()) {
      w->setFocusPolicy(Qt::FocusPolicy(kept.toInt()));
      w->setProperty(kInertFocusProperty, QVariant());
    }
  };
  apply(widget);
  for (QWidget* child : widget->findChildren<QWidget*>()) apply(child);
}

// ---- the action row ----

ActionRow::ActionRow(QWidget* parent) : QWidget(parent), _edge(new brisel::ActionEdgeGap(brisel::AppBarActionEdge::container, this)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ActionRow::setViews(std::vector<QWidget*> views, std::vector<QWidget*> kept, QWidget* keeper) {
  for (std::size_t i = 0; i < _views.size(); ++i) {
    QWidget* view = _views[i];
    if (std::find(kept.begin(), kept.end(), view) != kept.end()) {
      // Out of its presence before the presence goes.
      view->hide();
      view->setParent(keeper);
    }
    delete _presences[i];
  }
  _views = std::move(views);
  _presences.clear();
  for (QWidget* view : _views) {
    auto* presence = new brisel::BarItemPresence(brisel::PresenceKind::item, view, this);
    presence->show();
    view->show();
    // A view that asks for other room (a button that grew a label) asks its holder inside the
    // presence: the row hears it there.
    if (QWidget* holder = view->parentWidget()) holder->installEventFilter(this);
    _presences.push_back(presence);
  }
  updateGeometry();
  relayout();
}

QSize ActionRow::sizeHint() const {
  double width = _edge->sizeHint().width();
  int height = 0;
  for (std::size_t i = 0; i < _views.size(); ++i) {
    width += _views[i]->sizeHint().width() + (i ? kRowGap : 0);
    height = std::max(height, _views[i]->sizeHint().height());
  }
  return {int(std::ceil(width + _clearance)), std::max(height, int(barExtent()))};
}

double ActionRow::ribbonClearance() const {
  QWidget* window = this->window();
  if (_views.empty() || !window) return 0;
  const auto ribbons = brisel::childrenOfType<brisel::CornerRibbon>(window, Qt::FindDirectChildrenOnly);
  // Shown with the window, the ribbon may not yet be visible when the row first lays out.
  const auto ribbon = std::find_if(ribbons.begin(), ribbons.end(), [](const brisel::CornerRibbon* r) { return !r->isHidden(); });
  if (ribbon == ribbons.end()) return 0;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QPolygonF band = (*ribbon)->bandPolygon();
  // The actions as they would stand without any room. The row keeps its end in the bar and
  // grows towards its start, so that end is the anchor whatever room it holds now: its
  // geometry may still lag the last change of room, and measuring from the actions' own
  // places would chase that lag back and forth.
  double actionsWidth = 0;
  QRectF presences;
  for (std::size_t i = 0; i < _views.size(); ++i) actionsWidth += _views[i]->sizeHint().width() + (i ? kRowGap : 0);
  for (const brisel::BarItemPresence* presence : _presences) presences |= QRectF(presence->geometry());
  const double edge = _edge->sizeHint().width();
  const QPointF origin = QPointF(mapTo(window, QPoint()) - (*ribbon)->pos());
  const double start = rtl ? origin.x() + edge : origin.x() + width() - edge - actionsWidth;
  const QRectF actions(start, origin.y() + presences.top(), actionsWidth, presences.height());
  constexpr double kStep = 4;
  constexpr double kMost = 96;
  double room = 0;
  while (room < kMost && band.intersects(QPolygonF(actions.translated(rtl ? room : -room, 0)))) room += kStep;
  return room;
}

void ActionRow::relayout() {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  if (const double room = ribbonClearance(); room != _clearance) {
    _clearance = room;
    updateGeometry();
  }
  double x = 0;
  for (std::size_t i = 0; i < _views.size(); ++i) {
    const QSize s = _views[i]->sizeHint();
    const double left = rtl ? width() - x - s.width() : x;
    _presences[i]->setGeometry(QRectF(left, (height() - s.height()) / 2.0, s.width(), s.height()).toRect());
    x += s.width() + kRowGap;
  }
}

void ActionRow::resizeEvent(QResizeEvent*) { relayout(); }

void ActionRow::watchWindow() {
  QWidget* window = this->window();
  if (window == _window) return;
  if (_window) _window->removeEventFilter(this);
  _window = window;
  if (_window && _window != this) _window->installEventFilter(this);
}

bool ActionRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window) {
    // After the change has finished: a removed child is still being destroyed here.
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildRemoved)
      QTimer::singleShot(0, this, [this] {
        updateGeometry();
        relayout();
      });
    return QWidget::eventFilter(watched, event);
  }
  if (event->type() == QEvent::LayoutRequest) {
    for (brisel::BarItemPresence* presence : _presences) presence->updateGeometry();
    updateGeometry();
    relayout();
  }
  return QWidget::eventFilter(watched, event);
}

bool ActionRow::event(QEvent* event) {
  // Moved or shown, the row may have come nearer the window's corner or left it.
  if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) watchWindow();
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Move || event->type() == QEvent::Show) {
    updateGeometry();
    relayout();
  }
  return QWidget::event(event);
}

// ---- the search layer ----

BarSearch::BarSearch(SearchMotion& motion, QWidget* parent)
    : QWidget(parent),
      _motion(motion),
      _surface(new brisel::GooSurface(this)),
      _capsule(new brisel::GooPane(_surface)),
      _glyph(new brisel::GlyphIcon(brisel::GlyphIconSpec{.glyph = scaffold_glyphs::search()}, _capsule)),
      _watcher(new brisel::ScopeWatcher(this, [this] {
        const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
        const bool glass = brisel::glassEnabledOf(*_watcher);
        _surface->setGlass(glass ? std::optional(brisel::LiquidGlassStyle::pane(scheme)) : std::nullopt);
        _surface->setColor(scheme.surfaceForLevel(brisel::nestedSurfaceLevelOf(*_watcher)));
        _surface->setShadows({});
        sync();
      })) {
  setObjectName(QStringLiteral("search layer"));
  new brisel::TonalButtonTheme(_surface, false, false, brisel::TonalButtonSize::bar);
  _capsule->setObjectName(QStringLiteral("search capsule"));
  _glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher->refreshNow();
  hide();
}

BarSearch::~BarSearch() = default;

QWidget* BarSearch::capsule() const { return _capsule; }

namespace {

// Pressing a button beside the field leaves the focus in the field: the buttons take the focus
// from the keyboard only.
void keepFieldFocusOnPress(QWidget* view) {
  if (!view) return;
  for (QWidget* w : view->findChildren<QWidget*>())
    if (w->focusPolicy() & Qt::ClickFocus) w->setFocusPolicy(Qt::TabFocus);
  if (view->focusPolicy() & Qt::ClickFocus) view->setFocusPolicy(Qt::TabFocus);
}

}  // namespace

void BarSearch::setRow(std::vector<QWidget*> views, double rowWidth, QWidget* close) {
  for (QWidget* view : _row) delete view;
  delete _close;
  _row = std::move(views);
  _rowWidth = rowWidth;
  _close = close;
  for (QWidget* view : _row) {
    view->setParent(_surface);
    view->show();
    keepFieldFocusOnPress(view);
  }
  if (_close) {
    _close->setParent(_surface);
    _close->show();
    keepFieldFocusOnPress(_close);
  }
  sync();
}

void BarSearch::setTitleBar(brisel::AppBar* bar) {
  _titleBar = bar;
  sync();
}

void BarSearch::setSearching(bool searching) {
  _searching = searching;
  sync();
}

void BarSearch::adoptField(QWidget* field) {
  _field = field;
  if (!field) return;
  field->setParent(_capsule);
  _glyph->raise();
  field->show();
  sync();
}

void BarSearch::resizeEvent(QResizeEvent*) {
  _surface->setGeometry(rect());
  sync();
}

void BarSearch::sync() {
  const bool shown = _searching || _motion.isRunning();
  setVisible(shown);
  setSearchInert(this, !_searching);
  if (!shown) return;
  const SearchFrame& f = _motion.frame();
  const double s = barExtent();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QMargins safe = contentsMargins();
  double titleEnd = 0;
  if (_titleBar && !_close && _titleBar->parentWidget() == parentWidget()) {
    const QRectF title = _titleBar->titleRect().translated(QPointF(_titleBar->pos() - pos()));
    if (title.width() > 0) titleEnd = rtl ? width() - title.left() : title.right();
  }
  _geometry = barSearchGeometry(BarSearchLayout{.width = double(width()),
                                                .height = double(height()),
                                                .extent = s,
                                                .startInset = double(rtl ? safe.right() : safe.left()),
                                                .endInset = double(rtl ? safe.left() : safe.right()),
                                                .hasClose = _close != nullptr,
                                                .rowWidth = _rowWidth,
                                                .rightToLeft = rtl,
                                                .titleEnd = titleEnd});
  setSearchFade(this, f[SearchChannel::overBar]);

  const double p = f[SearchChannel::progress];
  const double pp = std::max(p, 0.0);
  QRectF origin;
  if (_origin) {
    const double t = f[SearchChannel::leadCollapse];
    const QRectF& a = _origin->group;
    const QRectF& b = _origin->collapsed;
    origin = QRectF(QPointF(a.left() + (b.left() - a.left()) * t, a.top() + (b.top() - a.top()) * t),
                    QPointF(a.right() + (b.right() - a.right()) * t, a.bottom() + (b.bottom() - a.bottom()) * t));
  } else {
    const QRectF& c = _geometry.capsule;
    origin = rtl ? QRectF(c.left(), c.top(), s, s) : QRectF(c.right() - s, c.top(), s, s);
  }
  const auto lerpRect = [](const QRectF& a, const QRectF& b, double t) {
    return QRectF(QPointF(a.left() + (b.left() - a.left()) * t, a.top() + (b.top() - a.top()) * t),
                  QPointF(a.right() + (b.right() - a.right()) * t, a.bottom() + (b.bottom() - a.bottom()) * t));
  };
  if (_close && _origin && _origin->leading) origin = lerpRect(origin, *_origin->leading, f[SearchChannel::homePull]);
  _shownCapsule = swellRect(lerpRect(origin, _geometry.capsule, p),
                            f[SearchChannel::swell] + f[SearchChannel::capsuleSwell]);
  _capsule->setGeometry(_shownCapsule.toAlignedRect());
  if (_field) {
    // As wide as the final capsule, kept to its start.
    const QRectF final = _geometry.capsule;
    const double x = rtl ? _capsule->width() - final.width() : 0;
    _field->setGeometry(QRectF(x, (_capsule->height() - final.height()) / 2, final.width(), final.height()).toRect());
    setSearchFade(_field, f[SearchChannel::fieldReveal], true);
  }
  const double overlay = f[SearchChannel::glyphOverlay];
  _glyph->setVisible(overlay > 0);
  if (overlay > 0) {
    const double g = brisel::tonalIconSizeOf(brisel::TonalButtonSize::bar);
    _glyph->setGeometry(QRectF((_capsule->width() - g) / 2, (_capsule->height() - g) / 2, g, g).toRect());
    setSearchFade(_glyph, overlay, true);
  }

  const auto place = [&](QWidget* view, const QRectF& target, bool startSide, const std::optional<QRectF>& home) {
    const QRectF shown = growOutOfEdge(_shownCapsule, target, startSide, rtl, pp, s, home, f[SearchChannel::homePull],
                                       f[SearchChannel::swell], f[SearchChannel::itemScale]);
    view->setGeometry(shown.toAlignedRect());
    view->setVisible(shown.width() > 0.5 && shown.height() > 0.5);
    setSearchFade(view, f[SearchChannel::rowReveal], true);
  };
  double x = _geometry.row.left();
  for (QWidget* view : _row) {
    const double w = view->sizeHint().width();
    const QRectF target = rtl ? QRectF(_geometry.row.right() - (x - _geometry.row.left()) - w, _geometry.row.top(), w, s)
                              : QRectF(x, _geometry.row.top(), w, s);
    place(view, target, true, std::nullopt);
    x += w + kRowGap;
  }
  if (_close) {
    const std::optional<QRectF> home =
        _origin && _origin->leading ? std::optional(_origin->collapsed) : std::nullopt;
    place(_close, _geometry.close, false, home);
  }
  _surface->update();
}

// ---- the docked search ----

DockedSearch::DockedSearch(std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent),
      _tickers(new brisel::WidgetTickerProvider(this)),
      _controller(std::make_unique<brisel::AnimationController>(*_tickers, kDockedDuration)),
      _surface(new brisel::GooSurface(this)),
      _pane(new brisel::GooPane(_surface)),
      _cancelHolder(new QWidget(_surface)),
      _cancel(nullptr),
      _watcher(new brisel::ScopeWatcher(this, [this] {
        const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
        const bool dark = brisel::Theme::of(*_watcher).brightness() == brisel::Brightness::dark;
        const bool glass = brisel::glassEnabledOf(*_watcher);
        _surface->setGlass(glass ? std::optional(brisel::LiquidGlassStyle::dock(scheme)) : std::nullopt);
        _surface->setColor(scheme.surfaceForLevel(dark ? brisel::SurfaceLevel::block : brisel::SurfaceLevel::card));
        const double k = dark ? 3 : 1;
        _surface->setShadows(glass ? brisel::BoxShadows{}
                                   : brisel::BoxShadows{{.color = scheme.shadow.withOpacity(0.08 * k), .offset = {0, 8}, .blurRadius = 24},
                                                        {.color = scheme.shadow.withOpacity(0.04 * k), .offset = {0, 1}, .blurRadius = 3}});
        relayout();
      })) {
  setObjectName(QStringLiteral("docked search"));
  new brisel::TonalButtonTheme(_cancelHolder, false, false, brisel::TonalButtonSize::docked);
  _cancel = barIconButton(brisel::IconButtonData{
      .glyph = scaffold_glyphs::cross(),
      .onPressed = std::make_shared<const std::function<void()>>(std::move(onCancel)),
      .tooltip = brisel::Localizations::orEnglish(*_watcher).cancel()});
  _cancel->setParent(_cancelHolder);
  keepFieldFocusOnPress(_cancel);
  _controllerListener = _controller->addListener([this] { relayout(); });
  _watcher->refreshNow();
}

DockedSearch::~DockedSearch() {
  if (_field) _field->removeEventFilter(this);
}

void DockedSearch::adoptField(QWidget* field) {
  if (_field) _field->removeEventFilter(this);
  _field = field;
  if (!field) return;
  field->setParent(_pane);
  field->show();
  field->installEventFilter(this);
  if (auto* search = dynamic_cast<brisel::SearchField*>(field)) {
    search->editor()->installEventFilter(this);
    QObject::connect(search->editor(), &QLineEdit::textChanged, this, [this] { refreshActive(); });
  }
  refreshActive();
  relayout();
}

bool DockedSearch::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) refreshActive();
  return false;
}

void DockedSearch::refreshActive() {
  auto* search = dynamic_cast<brisel::SearchField*>(_field.data());
  const bool active = search && (search->editor()->hasFocus() || !search->text().isEmpty());
  if (active == _active) return;
  _active = active;
  static const brisel::SpringCurve curve(searchSpring(), 0.45);
  _controller->animateTo(active ? 1 : 0, brisel::motionDurationOf(kDockedDuration), curve);
  setSearchInert(_cancelHolder, !active);
}

QSize DockedSearch::sizeHint() const { return {QWIDGETSIZE_MAX, int(kDockedHeight) + 16}; }

void DockedSearch::resizeEvent(QResizeEvent*) { relayout(); }

void DockedSearch::relayout() {
  const double v = _controller->value();
  const double vp = std::max(v, 0.0);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRectF area(16, 0, std::max(0.0, width() - 32.0), kDockedHeight);
  _surface->setGeometry(rect());
  const double fieldWidth = std::max(0.0, area.width() - kCancelWidth * vp);
  const QRectF field = rtl ? QRectF(area.right() - fieldWidth, area.top(), fieldWidth, kDockedHeight)
                           : QRectF(area.left(), area.top(), fieldWidth, kDockedHeight);
  _pane->setGeometry(field.toAlignedRect());
  if (_field) _field->setGeometry(_pane->rect());
  // The cancel button: 48 square at the end, sliding in from 24 beyond it while growing from its start.
  const double shift = 24 * (1 - v);
  const double size = kDockedHeight * vp;
  const double startX = rtl ? area.left() + kDockedHeight - shift : area.right() - kDockedHeight + shift;
  const QRectF cancel = rtl ? QRectF(startX - size, area.top() + (kDockedHeight - size) / 2, size, size)
                            : QRectF(startX, area.top() + (kDockedHeight - size) / 2, size, size);
  _cancelHolder->setGeometry(cancel.toAlignedRect());
  _cancel->setGeometry(_cancelHolder->rect());
  _cancelHolder->setVisible(size > 0.5);
  setSearchFade(_cancelHolder, std::clamp((v - 0.5) / 0.4, 0.0, 1.0));
  _surface->update();
}

// ---- the keyword strip ----

KeywordStrip::KeywordStrip(std::shared_ptr<ScaffoldKeywords> keywords, QWidget* parent)
    : QWidget(parent), _keywords(std::move(keywords)), _watcher(new brisel::ScopeWatcher(this, [this] { relayout(); })) {
  setObjectName(QStringLiteral("keyword strip"));
  _listener = _keywords->addListener([this] { rebuild(); });
  rebuild();
  _watcher->refreshNow();
}

KeywordStrip::~KeywordStrip() = default;

QSize KeywordStrip::sizeHint() const {
  return {QWIDGETSIZE_MAX, int(std::ceil(brisel::tonalExtentOf(brisel::TonalButtonSize::section)))};
}

void KeywordStrip::rebuild() {
  const std::vector<ScaffoldKeyword>& keywords = _keywords->value();
  // Chips keep their widget while their filter stays.
  std::vector<QWidget*> chips;
  std::vector<QVariant> keys;
  for (const ScaffoldKeyword& keyword : keywords) {
    brisel::Chip* chip = nullptr;
    for (std::size_t i = 0; i < _keys.size(); ++i) {
      if (_chips[i] && _keys[i] == keyword.filter) {
        chip = static_cast<brisel::Chip*>(std::exchange(_chips[i], nullptr));
        break;
      }
    }
    if (!chip) chip = new brisel::Chip(QString(), this);
    chip->setLabel(keyword.label);
    chip->setOnDeleted(keyword.onRemoved);
    chip->setOnPressed(keyword.onRemoved ? std::function<void()>() : keyword.onPressed);
    chip->setChipSelected(!keyword.onRemoved && keyword.selected);
    chip->show();
    chips.push_back(chip);
    keys.push_back(keyword.filter);
  }
  for (QWidget* left : _chips) delete left;
  _chips = std::move(chips);
  _keys = std::move(keys);
  relayout();
}

void KeywordStrip::relayout() {
  const std::vector<ScaffoldKeyword>& keywords = _keywords->value();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double maxWidth = std::max(0.0, width() - 32.0);
  double x = 16;
  std::vector<QRectF> places;
  for (std::size_t i = 0; i < _chips.size(); ++i) {
    if (i) x += i < keywords.size() && keywords[i].startsSection ? 20 : 8;
    const QSize hint = _chips[i]->sizeHint();
    const double w = std::min<double>(hint.width(), maxWidth);
    places.emplace_back(x, (height() - hint.height()) / 2.0, w, hint.height());
    x += w;
  }
  _extent = x + 16;
  _scroll = std::clamp(_scroll, 0.0, std::max(0.0, _extent - width()));
  // A chip scrolled past the strip's inset is narrowed to the part inside it, so that its label
  // ends in an ellipsis rather than being cut mid-glyph by the edge; one with less room left
  // than its height shows no letter and is hidden.
  const double start = 16;
  const double end = std::max(start, width() - 16.0);
  for (std::size_t i = 0; i < _chips.size(); ++i) {
    QRectF r = places[i].translated(-_scroll, 0);
    r.setLeft(std::max(r.left(), start));
    r.setRight(std::min(r.right(), end));
    const bool shows = r.width() >= r.height();
    if (rtl) r.moveLeft(width() - r.right());
    _chips[i]->setGeometry(r.toRect());
    _chips[i]->setVisible(shows);
  }
}

void KeywordStrip::resizeEvent(QResizeEvent*) { relayout(); }

void KeywordStrip::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const double step = delta.x() != 0 ? delta.x() : delta.y();
  if (_extent <= width() || step == 0) {
    event->ignore();
    return;
  }
  _scroll -= step / 120.0 * 48;
  relayout();
  event->accept();
}

}  // namespace korvel::screens::detail
