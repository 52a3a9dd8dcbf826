#include "brisel_ui/overlays/anchored_popup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "brisel_ui/app/platform_hints.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/interpolation.h"
#include "brisel_ui/overlays/popup_morph.h"
#include "brisel_ui/paint/geometry.h"
#include "brisel_ui/shapes/goo.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "platform/base/memory_release.h"

namespace brisel {

namespace {

using namespace std::chrono_literals;

constexpr auto kTransition = 200ms;
// With a snapshot of the anchor the popup flows out of it and back as a droplet.
constexpr auto kMorphTransition = 500ms;
// Room around the content for its shadows.
constexpr int kShadowRoom = 48;


// Where the screen does not compose alpha the popup is an opaque window: it paints what its
// window shows beneath it, and the page colour where it reaches past that window.
class OpaqueUnderlay final : public QWidget {
 public:
  explicit OpaqueUnderlay(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

  void take(QWidget* window, QPoint globalAt, Color fill) {
    _fill = fill;
    _picture = QPixmap();
    if (window) {
      const QRect under = QRect(window->mapFromGlobal(globalAt), size()).intersected(window->rect());
      _at = under.topLeft() - window->mapFromGlobal(globalAt);
      if (!under.isEmpty()) _picture = window->grab(under);
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), _fill.toQColor());
    if (!_picture.isNull()) p.drawPixmap(_at, _picture);
  }

 private:
  QPixmap _picture;
  QPoint _at;
  Color _fill{0xFF000000};
};

double longestSide(QSizeF s) { return std::max(s.width(), s.height()); }

BoxShadows fadedShadows(BoxShadows shadows, double opacity) {
  for (BoxShadow& s : shadows) s.color = s.color.withOpacity(s.color.alpha() / 255.0 * clamp01(opacity));
  return shadows;
}

// Softened copies of one part of a picture, each made once: a copy shrunk by 1/√2 per step
// and drawn back at full size spreads every edge over about the reduction. A moving popup
// then only scales a ready copy with the painter, however its blur changes from frame to frame.
class SoftenedCopies {
 public:
  static constexpr int kSteps = 9;  // down to 1/16

  const QPixmap& at(const QPixmap& picture, const QRect& part, int step) {
    // A frame softens the popup's content and the anchor's snapshot: a few pictures at once.
    auto entry = std::find_if(_entries.begin(), _entries.end(),
                              [&](const Entry& e) { return e.key == picture.cacheKey() && e.part == part; });
    if (entry == _entries.end()) {
      entry = _entries.begin() + std::ptrdiff_t(_next);
      _next = (_next + 1) % _entries.size();
      *entry = Entry{picture.cacheKey(), part, {}};
    }
    QPixmap& copy = entry->copies[std::size_t(step)];
    if (copy.isNull()) {
      const double reduction = std::pow(M_SQRT1_2, step);
      const QSize small((QSizeF(part.size()) * reduction).toSize().expandedTo(QSize(1, 1)));
      copy = picture.copy(part).scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return copy;
  }

 private:
  struct Entry {
    qint64 key = 0;
    QRect part;
    std::array<QPixmap, kSteps> copies;
  };
  std::array<Entry, 3> _entries;
  std::size_t _next = 0;
};

// A picture drawn blurred by about `sigma`: the nearest softened copy, scaled back up smoothly.
void drawSoftened(QPainter& p, const QRectF& target, const QPixmap& picture, const QRectF& source, double sigma) {
  const int step = sigma < 0.1 ? 0 : std::clamp(int(std::lround(2 * std::log2(std::max(sigma / 2, 1.0)))), 0,
                                                SoftenedCopies::kSteps - 1);
  if (step == 0 || source.isEmpty()) {
    p.drawPixmap(target, picture, source);
    return;
  }
  static SoftenedCopies copies;
  const double dpr = picture.devicePixelRatioF();
  const QPixmap& reduced = copies.at(picture, QRectF(source.topLeft() * dpr, source.size() * dpr).toAlignedRect(), step);
  p.drawPixmap(target, reduced, QRectF(QPointF(), QSizeF(reduced.size())));
}

// The content laid over `own`, scaled by `scale` about `own`'s centre and moved to `centre`.
void paintContent(QPainter& p, const PopupMorphFrame& f, double scale, QPointF centre, double opacity, double sigma) {
  if (opacity <= 0) return;
  p.save();
  p.setOpacity(p.opacity() * std::min(opacity, 1.0));
  p.translate(centre);
  p.scale(scale, scale);
  p.translate(-f.own.center());
  drawSoftened(p, f.own, *f.content, f.contentSource, sigma);
  p.restore();
}

void paintGlass(QPainter& p, const PopupMorphFrame& f, const QRectF& rect, const LiquidGlassShape& shape,
                const LiquidGlassStyle& style, const LiquidGlassPaneOptions& options, double opacity) {
  if (!f.pane) return;
  pushGlassFade(p, QPointF(), int(std::lround(clamp01(opacity) * 255)),
                [&](QPainter& inner) { f.pane->paint(inner, rect, shape, style, options); });
}

void paintOpen(QPainter& p, const PopupMorphFrame& f, std::optional<double> t) {
  if (!t || f.own.isEmpty()) {
    if (f.pane) f.pane->clear();
    p.drawPixmap(f.own.topLeft(), *f.content, f.contentSource);
    return;
  }
  // The first frame, before the anchor's snapshot exists: nothing rather than a flash.
  if (f.morphing && !f.snapshot) return;
  const QRectF source = popupMorphSource(f.source, f.bareSource);
  const PopupOpenShape g = popupOpenGeometry(source, f.own, *t, f.morphing);
  const double scale = g.shape.width() / f.own.width();
  if (!f.platter) {
    if (f.pane) f.pane->clear();
    paintContent(p, f, scale, g.shape.center(), 1, 0);
    return;
  }
  const double e = clamp01(g.progress);
  // How deep the anchor's blob lies inside the shape; absorbed at 0 or more.
  const double depth = g.blob ? gooSwallowDepth(g.shape, *g.blob, g.radius, kPopupNeck) : 8;
  const bool absorbed = depth >= 0;
  const bool glass = f.glass && f.pane;
  const QPainterPath outline = absorbed
                                   ? roundedSuperellipsePath(g.shape, g.radius)
                                   : gooMerge(g.shape, *g.blob, f.glass && f.glass->reduced, g.radius, kPopupNeck);
  std::optional<LiquidGlassRim> rim;
  if (glass) {
    const PopupMorphGlass& look = *f.glass;
    if (absorbed) rim = look.rim.scaled(e * std::min(depth / 8, 1.0));
    const QRectF paneRect = absorbed ? g.shape : outline.boundingRect();
    LiquidGlassShape shape = LiquidGlassCorners::circular(g.radius);
    if (!absorbed)
      shape = LiquidGlassGoo{std::make_shared<const QPainterPath>(outline.translated(-paneRect.topLeft())),
                             {g.shape, *g.blob},
                             {kPopupNeck},
                             std::max(g.radius, 0.001)};
    const LiquidGlassStyle style = LiquidGlassStyle::lerp(look.pane, look.popup, e).hazed(look.popup.blur);
    LiquidGlassPaneOptions options;
    options.hold = grown(f.own.united(source), 0.1 * longestSide(f.own.size()));
    options.rim = rim;
    paintGlass(p, f, paneRect, shape, style, options, f.bareSource ? std::min(*t / 0.1, 1.0) : 1.0);
  }
  paintPopupShadows(p, g.shape, g.radius, fadedShadows(f.shadows, e), &outline);
  const Color fill = glass ? f.sourceColor.withOpacity(f.sourceColor.alpha() / 255.0 * (1 - e))
                           : Color::lerp(f.sourceColor, f.fillColor, e);
  p.fillPath(outline, fill.toQColor());
  if (rim) rim->paintOutline(p, g.shape, g.radius);
  if (f.snapshot && g.blob) {
    const double o = std::min(e / 0.25, 1.0);
    p.save();
    p.setOpacity(p.opacity() * (1 - o));
    drawSoftened(p, popupBlobImageRect(*g.blob, f.source, source), *f.snapshot,
                 QRectF(QPointF(), QSizeF(f.snapshot->size()) / f.snapshot->devicePixelRatioF()), 4 * o);
    p.restore();
  }
  if (e > 0) {
    p.save();
    p.setClipPath(roundedSuperellipsePath(g.shape, g.radius), Qt::IntersectClip);
    const double bounce = 1.9 * popupPulse(*t / 0.069, 2.1);
    paintContent(p, f, scale, g.shape.center(), e, std::hypot((1 - e) * 4, bounce));
    p.restore();
  }
}

void paintDroplet(QPainter& p, const PopupMorphFrame& f, double x, std::optional<double> openT) {
  if (!f.snapshot) return;
  const QRectF card = f.topCard.value_or(f.own);
  if (card.isEmpty()) {
    if (f.pane) f.pane->clear();
    return;
  }
  const QRectF source = popupMorphSource(f.source, f.bareSource);
  const PopupDropletShape d = popupDropletClose(source, card, openT, x);
  const QPainterPath outline = gooMerge(d.droplet, d.blob, f.glass && f.glass->reduced, d.radius, d.neck);
  const bool glass = f.glass && f.pane;
  const double rest = clamp01(1 - d.progress);
  if (glass) {
    const PopupMorphGlass& look = *f.glass;
    const LiquidGlassStyle style = LiquidGlassStyle::lerp(look.pane, look.popup, rest)
                                       .hazed(look.popup.blur + (look.pane.blur - look.popup.blur) * d.glassFade);
    const QRectF start = openT ? popupOpenGeometry(source, card, *openT, true).shape : card;
    const QRectF paneRect = outline.boundingRect();
    const LiquidGlassGoo shape{std::make_shared<const QPainterPath>(outline.translated(-paneRect.topLeft())),
                               {d.droplet, d.blob},
                               {d.neck},
                               std::max(d.radius, 0.001)};
    LiquidGlassPaneOptions options;
    options.hold = grown(f.own.united(start).united(grown(source, longestSide(source.size()))),
                         0.1 * longestSide(f.own.size()));
    if (d.glassFade > 0) options.holdFrost = look.pane.blur;
    const double t0 = openT.value_or(0.1);
    paintGlass(p, f, paneRect, shape, style, options,
               f.bareSource ? std::min({t0 / 0.1, 1.0, 1 - d.glassFade}) : 1.0);
  }
  paintPopupShadows(p, d.droplet, d.radius, fadedShadows(f.shadows, (glass ? 1 : 1 - d.contentOpacity) * rest),
                    &outline);
  const Color fill = glass ? f.sourceColor.withOpacity(f.sourceColor.alpha() / 255.0 * (1 - rest))
                           : Color::lerp(f.fillColor, f.sourceColor, d.progress);
  p.fillPath(outline, fill.toQColor());
  p.save();
  p.setOpacity(p.opacity() * d.snapshotOpacity);
  p.drawPixmap(popupBlobImageRect(d.blob, f.source, source), *f.snapshot,
               QRectF(QPointF(), QSizeF(f.snapshot->size())));
  p.restore();
  if (d.contentOpacity > 0 && !f.own.isEmpty()) {
    // The part of the content that was the top card, fitted into the droplet.
    const double scale = std::min(d.droplet.width() / card.width(), d.droplet.height() / card.height());
    p.save();
    p.setOpacity(p.opacity() * d.contentOpacity);
    p.translate(d.droplet.center());
    p.scale(scale, scale);
    p.translate(-card.center());
    p.setClipRect(card, Qt::IntersectClip);
    drawSoftened(p, f.own, *f.content, f.contentSource, (1 - d.contentOpacity) * 8);
    p.restore();
  }
}

}  // namespace

PopupMorphGlass PopupMorphGlass::of(const ColorScheme& scheme, LiquidGlassQuality quality) {
  const bool dark = scheme.isDark();
  return {.reduced = quality == LiquidGlassQuality::standard,
          .pane = LiquidGlassStyle::pane(scheme),
          .rim = dark ? LiquidGlassRim{0.27, 0.1, 0.02, 0.22} : LiquidGlassRim{0.25, 0.15, 0.09, 0.16},
          .popup = LiquidGlassStyle::popup(scheme)};
}

namespace {

// The soft shapes of the last shadows painted, by what makes them: a card repainted under an
// animation nearby blurred its shadow again on every frame. The picture depends on the shape's
// size and corner, not where it lies.
struct ShadowKey {
  QSizeF size;
  double radius;
  double sigma;
  QRgb color;
  friend bool operator==(const ShadowKey&, const ShadowKey&) = default;
};

struct ShadowPicture {
  ShadowKey key;
  QImage image;
  QPointF origin;  // from the shape's top left
};

constexpr std::size_t kShadowPictures = 16;

// A card's shadow is as large as the card: sixteen of them are megabytes, kept for the frames
// of a motion. They go with the delayed release once the window rests, and the next paint
// blurs each shadow again, once.
std::vector<ShadowPicture>& recentShadows() {
  thread_local std::vector<ShadowPicture> recent;
  // Those of the application's thread, which the release runs on.
  thread_local bool asked = false;
  if (!asked) {
    asked = true;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
      korvel::addDelayedReleaseStep([held = &recent] { std::vector<ShadowPicture>().swap(*held); });
  }
  return recent;
}

const ShadowPicture& shadowPicture(const QRectF& shape, double radius, double sigma, const QColor& color) {
  std::vector<ShadowPicture>& recent = recentShadows();
  const ShadowKey key{shape.size(), radius, sigma, color.rgba()};
  const auto found = std::find_if(recent.begin(), recent.end(), [&](const ShadowPicture& p) { return p.key == key; });
  if (found != recent.end()) {
    // The newest last, so the oldest goes first.
    std::rotate(found, found + 1, recent.end());
    return recent.back();
  }
  if (recent.size() >= kShadowPictures) recent.erase(recent.begin());
  QPointF origin;
  QImage image = softShape(roundedSuperellipsePath(QRectF(QPointF(), shape.size()), radius), 2 * sigma, color, &origin);
  recent.push_back({key, std::move(image), origin});
  return recent.back();
}

}  // namespace

std::size_t heldPopupShadowPictures() { return recentShadows().size(); }

void paintPopupShadows(QPainter& painter, const QRectF& rect, double radius, const BoxShadows& shadows,
                       const QPainterPath* outline) {
  if (shadows.empty() || rect.isEmpty()) return;
  const double reach = shadowsExtent(shadows);
  const QPainterPath own = outline ? *outline : roundedSuperellipsePath(rect, radius);
  QPainterPath outside;
  outside.setFillRule(Qt::OddEvenFill);
  outside.addRect(own.boundingRect().adjusted(-reach, -reach, reach, reach));
  outside.addPath(own);
  painter.save();
  painter.setClipPath(outside, Qt::IntersectClip);
  for (const BoxShadow& shadow : shadows) {
    if (shadow.color.alpha() == 0) continue;
    const QRectF shape = rect.translated(shadow.offset);
    const ShadowPicture& soft = shadowPicture(shape, radius, shadow.sigma(), shadow.color.toQColor());
    painter.drawImage(shape.topLeft() + soft.origin, soft.image);
  }
  painter.restore();
}

void paintPopupMorphFrame(QPainter& painter, const PopupMorphFrame& frame) {
  if (!frame.content) return;
  const auto phase = [](double value) -> std::optional<double> {
    return value >= 1 ? std::nullopt : std::optional(value * kPopupOpenSeconds);
  };
  if (!frame.closing) {
    paintOpen(painter, frame, phase(frame.value));
    return;
  }
  if (frame.morphing) {
    paintDroplet(painter, frame, *frame.closing * kPopupDismissSeconds, phase(frame.closedFrom));
    return;
  }
  const PopupCloseLook look = popupSimpleClose(frame.source, frame.own, *frame.closing);
  pushGlassFade(painter, QPointF(), int(std::lround(clamp01(look.opacity) * 255)), [&](QPainter& p) {
    p.translate(look.pivot);
    p.scale(look.scale, look.scale);
    p.translate(-look.pivot);
    paintOpen(p, frame, phase(frame.closedFrom));
  });
}

struct AnchoredPopup::Private {
  AnchoredPopup* q;
  QWidget* host;
  std::function<std::optional<QRect>()> sourceRect;
  QWidget* content;
  Options options;
  FrameClock& clock;
  std::shared_ptr<detail::PopupPin> pin = std::make_shared<detail::PopupPin>();
  std::unique_ptr<AnimationController> animation;
  korvel::Subscription ticks;
  korvel::Subscription status;
  ScopeWatcher* watcher = nullptr;
  ThemeDataPtr theme;
  bool glass = false;
  LiquidGlassQuality quality = LiquidGlassQuality::ultra;
  LiquidGlassHost* glassHost = nullptr;
  LiquidGlassBackdrop* backdrop = nullptr;
  // Draws the popup while it morphs, with a glass pane of its own inside the popup's host.
  GlassPaintLayer* morph = nullptr;
  // Only where the screen does not compose alpha.
  OpaqueUnderlay* underlay = nullptr;
  QRect anchor;  // global
  QPixmap picture;
  QPixmap snapshot;
  bool closing = false;
  double closedFrom = 1;
  std::optional<QRectF> closingCard;
  bool platter = true;
  bool menuUnfolded = false;
  std::function<void()> picked;
  bool placing = false;
  std::optional<QPointF> carriedDown;
  bool carriedMoved = false;
  // A key handed on to the content, whose unused keys come back to the popup.
  bool forwardingKey = false;

  // A popup that is not modal leaves the keyboard where it was.
  bool contentTakesKeys() const { return options.modal && content->focusPolicy() != Qt::NoFocus; }

  // True when the event belonged to the carried press.
  bool carry(QEvent* event) {
    if (!carriedDown) return false;
    if (event->type() == QEvent::MouseMove) {
      const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
      // A mouse's slop is one pixel.
      if (QLineF(*carriedDown, at).length() > 1) carriedMoved = true;
      if (carriedMoved && options.carried.slide) options.carried.slide(at);
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
      carriedDown.reset();
      if (carriedMoved && options.carried.release) options.carried.release(at);
      return true;
    }
    return false;
  }

  void place() {
    const QScopedValueRollback guard(placing, true);
    if (auto r = sourceRect ? sourceRect() : std::nullopt) anchor = *r;
    QScreen* screen = host ? host->screen() : QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // A popup keeps within its window, as one drawn in it would: it never reaches past the
    // window's edge, nor shows its backdrop there where the screen does not compose alpha.
    if (QWidget* window = host ? host->window() : nullptr; window && window->isVisible()) {
      const QRect shown = area & QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
      if (!shown.isEmpty()) area = shown;
    }
    const QSizeF overlay = area.size();
    const QPointF origin = area.topLeft();
    std::optional<QRectF> avoid;
    if (options.avoid) avoid = options.avoid->translated(-origin);
    const detail::PopupLayoutDelegate delegate(QRectF(anchor).translated(-origin), {}, options.placement, avoid, pin);
    const QSizeF max = delegate.maxChildSize(overlay);
    // The content's margins are room for its own shadows: the popup is placed by what is inside them.
    const QMargins margins = content->contentsMargins();
    // Content that can scroll takes the height there is as its limit.
    content->setMaximumHeight(std::max(1, int(max.height()) + margins.top() + margins.bottom()));
    const QSize hint = content->sizeHint().shrunkBy(margins);
    const QSize size(int(std::min<double>(hint.width(), max.width())), int(std::min<double>(hint.height(), max.height())));
    const QPointF at = delegate.childPosition(overlay, size) + origin;
    const QRect frame(at.toPoint() - QPoint(kShadowRoom, kShadowRoom), size + QSize(2 * kShadowRoom, 2 * kShadowRoom));
    // The shadows' room ends at the window's edge too.
    QRect kept = frame & area;
    if (kept.isEmpty()) kept = frame;
    content->setGeometry(
        QRect(QPoint(kShadowRoom, kShadowRoom) + frame.topLeft() - kept.topLeft(), size).marginsAdded(margins));
    q->setGeometry(kept);
    glassHost->setGeometry(q->rect());
    morph->setGeometry(q->rect());
    takeBackdrop();
    takeUnderlay();
  }

  void takeUnderlay() {
    if (!underlay || !theme) return;
    underlay->setGeometry(q->rect());
    const ColorScheme& s = theme->colorScheme();
    underlay->take(host ? host->window() : nullptr, q->pos(), s.surfaceForLevel(SurfaceLevel::page));
  }

  // What the window shows under the popup, for its glass to capture.
  void takeBackdrop() {
    QWidget* window = host ? host->window() : nullptr;
    if (!glass || !window) {
      backdrop->hide();
      return;
    }
    const QRect under = QRect(window->mapFromGlobal(q->pos()), q->size()).intersected(window->rect());
    backdrop->setGeometry(QRect(under.topLeft() - window->mapFromGlobal(q->pos()), under.size()));
    // As the window shows it, its own glass included.
    backdrop->setPicture(window->grab(under));
    backdrop->show();
  }

  void refreshLook() {
    theme = Theme::dataOf(*watcher);
    glass = glassEnabledOf(*watcher);
    quality = glassQualityOf(*watcher);
    glassHost->setGlassEnabled(glass);
    morph->update();
  }

  PopupMorphFrame frame() {
    const ColorScheme& s = theme->colorScheme();
    const QRectF own(content->geometry().marginsRemoved(content->contentsMargins()));
    const Color level = s.surfaceForLevel(s.isDark() ? SurfaceLevel::block : SurfaceLevel::card);
    return PopupMorphFrame{
        .source = QRectF(anchor.translated(-q->pos())),
        .own = own,
        .content = &picture,
        .contentSource = QRectF(QPointF(content->contentsMargins().left(), content->contentsMargins().top()), own.size()),
        .value = animation->value(),
        .closing = closing ? std::optional(clamp01(closedFrom > 0 ? 1 - animation->value() / closedFrom : 1))
                           : std::nullopt,
        .closedFrom = closedFrom,
        .bareSource = options.bareSource,
        // Under glass an anchor without a fill of its own grows from clear glass.
        .sourceColor = options.sourceColor.value_or(glass ? Color() : level),
        .fillColor = level,
        .shadows = {BoxShadow{s.shadow.withOpacity(0.118 * (s.isDark() ? 1.5 : 1)), QPointF(0, 8), 29, 0}},
        .morphing = options.morphing,
        .snapshot = snapshot.isNull() ? nullptr : &snapshot,
        .platter = platter,
        .topCard = closingCard,
        .glass = glass ? std::optional(PopupMorphGlass::of(s, quality)) : std::nullopt,
        .pane = &morph->pane(),
    };
  }

  bool animating() const { return closing || animation->value() < 1; }

  // The content is one platter while it opens (unless a submenu unfolded meanwhile), never once
  // open, and again for a droplet closing.
  void updatePlatter() {
    bool next = platter;
    if (!closing) next = animation->value() >= 1 ? false : !menuUnfolded;
    else if (options.morphing) next = true;
    if (next == platter) return;
    platter = next;
    if (options.platterChanged) options.platterChanged(platter);
  }

  // While it morphs the popup draws a picture of its content; the live content returns after.
  void showMorph(bool on) {
    morph->setVisible(on);
    // A hidden content cannot hold the focus: the popup holds it meanwhile.
    if (on && content->hasFocus()) q->setFocus(Qt::PopupFocusReason);
    content->setVisible(!on);
    if (!on) morph->pane().clear();
    if (!on && !closing && contentTakesKeys() && q->isVisible()) content->setFocus(Qt::PopupFocusReason);
  }
};

AnchoredPopup::AnchoredPopup(QWidget* host, std::function<std::optional<QRect>()> sourceRect, QWidget* content,
                             Options options, FrameClock* clock)
    : QWidget(host, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      _d(std::make_unique<Private>(Private{.q = this,
                                           .host = host,
                                           .sourceRect = std::move(sourceRect),
                                           .content = content,
                                           .options = std::move(options),
                                           .clock = clock ? *clock : FrameClock::instance()})) {
  const bool composes = screenComposesAlpha(host ? host->screen() : nullptr);
  setAttribute(Qt::WA_TranslucentBackground, composes);
  setAttribute(Qt::WA_DeleteOnClose);
  if (!_d->options.barrierLabel.isEmpty()) setAccessibleName(_d->options.barrierLabel);
  if (!_d->options.modal) {
    // A tool window that is never activated: the keyboard stays where it was, and presses
    // elsewhere reach their own widgets (seen here through the application's filter).
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    qApp->installEventFilter(this);
  }
  _d->glassHost = new LiquidGlassHost(this, false);
  if (!composes) _d->underlay = new OpaqueUnderlay(_d->glassHost);
  _d->backdrop = new LiquidGlassBackdrop(_d->glassHost);
  _d->backdrop->hide();
  _d->morph = new GlassPaintLayer(_d->glassHost, [this](QPainter& p, LiquidGlassPane&) {
    if (_d->animating() && _d->theme) paintPopupMorphFrame(p, _d->frame());
  });
  content->setParent(_d->glassHost);
  // The content was made without a parent: it reads the window's theme and glass now, before
  // the picture of it that the popup grows with is taken.
  for (ScopeWatcher* watcher : childrenOfType<ScopeWatcher>(content))
    if (watcher->isRefreshScheduled()) watcher->refreshNow();
  content->installEventFilter(this);
  const auto transition = _d->options.morphing ? kMorphTransition : kTransition;
  _d->animation = std::make_unique<AnimationController>(_d->clock, transition);
  _d->ticks = _d->animation->addListener([this] {
    _d->updatePlatter();
    if (!_d->animating()) _d->showMorph(false);
    _d->morph->update();
  });
  _d->status = _d->animation->addStatusListener([this](AnimationStatus status) {
    _d->updatePlatter();
    if (status != AnimationStatus::dismissed || !_d->closing) return;
    std::function<void()> picked = std::move(_d->picked);
    if (_d->options.dismissed) _d->options.dismissed();
    close();
    // What was picked shows once the popup has gone back into its anchor.
    if (picked) picked();
  });
  _d->watcher = new ScopeWatcher(this, [this] { _d->refreshLook(); });
  _d->watcher->refreshNow();
}

AnchoredPopup::~AnchoredPopup() {
  if (_d->options.closed) _d->options.closed();
}

QWidget* AnchoredPopup::content() const { return _d->content; }
bool AnchoredPopup::isClosing() const { return _d->closing; }

void AnchoredPopup::relayout() {
  if (_d->closing) return;
  _d->place();
  if (_d->animating()) _d->picture = _d->content->grab();
}

void AnchoredPopup::open() {
  if (_d->options.platterChanged) _d->options.platterChanged(_d->platter);
  _d->place();
  _d->content->show();
  // One picture of the content for the whole opening.
  _d->picture = _d->content->grab();
  _d->showMorph(true);
  show();
  if (_d->options.modal) setFocus();
  _d->animation->forward();
}

void AnchoredPopup::setSourceImage(QPixmap image) {
  _d->snapshot = std::move(image);
  _d->morph->update();
}

bool AnchoredPopup::hasSourceImage() const { return !_d->snapshot.isNull(); }

void AnchoredPopup::menuUnfolded() {
  if (_d->menuUnfolded) return;
  _d->menuUnfolded = true;
  _d->updatePlatter();
  // By the time a press has rested on a row the popup has all but reached its place: the live
  // content, drawing its own cards, takes over from the picture.
  if (!_d->closing && !_d->platter) _d->showMorph(false);
}

void AnchoredPopup::runPicked(std::function<void()> action) {
  if (!action) return;
  if (!_d->options.morphing) {
    action();
    return;
  }
  _d->picked = std::move(action);
}

void AnchoredPopup::carryPress(QPointF downGlobal) {
  _d->carriedDown = downGlobal;
  _d->carriedMoved = false;
}

void AnchoredPopup::mouseMoveEvent(QMouseEvent* event) {
  if (!_d->carry(event)) QWidget::mouseMoveEvent(event);
}

void AnchoredPopup::mouseReleaseEvent(QMouseEvent* event) {
  if (!_d->carry(event)) QWidget::mouseReleaseEvent(event);
}

void AnchoredPopup::dismiss() {
  if (_d->closing) return;
  if (_d->carriedDown) {
    _d->carriedDown.reset();
    if (_d->options.carried.cancel) _d->options.carried.cancel();
  }
  // The droplet flows back from the open submenu's card, when one is open.
  if (_d->options.topCard) {
    if (const std::optional<QRectF> card = _d->options.topCard())
      _d->closingCard = card->translated(_d->content->pos());
  }
  _d->closing = true;
  _d->updatePlatter();
  if (_d->content->isVisible() || _d->platter) _d->picture = _d->content->grab();
  _d->showMorph(true);
  // The close takes the full transition from wherever the opening stood.
  _d->closedFrom = _d->animation->value();
  const auto full = _d->animation->duration();
  _d->animation->setReverseDuration(
      AnimationController::Duration(std::int64_t(double(full.count()) / std::max(_d->closedFrom, 0.001))));
  _d->animation->reverse();
  if (_d->animation->value() <= 0) close();
}

void AnchoredPopup::keyPressEvent(QKeyEvent* event) {
  // While the picture stands in for the content, keys go on to the content all the same;
  // none once the popup closes.
  if (!_d->forwardingKey && !_d->closing && _d->contentTakesKeys() && !_d->content->hasFocus()) {
    const QScopedValueRollback guard(_d->forwardingKey, true);
    QCoreApplication::sendEvent(_d->content, event);
    return;
  }
  if (event->key() != Qt::Key_Escape && event->key() != Qt::Key_Back) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (!(_d->options.back && _d->options.back())) dismiss();
}

void AnchoredPopup::mousePressEvent(QMouseEvent* event) {
  // A press outside the popup closes it; the popup's own press goes to its content.
  if (!_d->content->geometry().marginsRemoved(_d->content->contentsMargins()).contains(event->position().toPoint()))
    dismiss();
}

bool AnchoredPopup::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::ApplicationDeactivate) dismiss();
  if (event->type() == QEvent::Close && !_d->closing && _d->animation->value() > 0) {
    // Closed by the system (a press outside, a lost grab): no animation can run any more.
    _d->closing = true;
  }
  return QWidget::event(event);
}

bool AnchoredPopup::eventFilter(QObject* watched, QEvent* event) {
  if (!_d->options.modal && !_d->closing && watched != _d->content) {
    const auto* widget = qobject_cast<const QWidget*>(watched);
    const bool elsewhere = widget && widget->window() != this;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::Wheel:
        // The press goes on to what it pressed, and the wheel or trackpad pan still scrolls
        // the view it is over.
        if (elsewhere) dismiss();
        break;
      case QEvent::NativeGesture:
        if (elsewhere && static_cast<QNativeGestureEvent*>(event)->gestureType() == Qt::BeginNativeGesture)
          dismiss();
        break;
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (elsewhere && (key == Qt::Key_Escape || key == Qt::Key_Back)) {
          if (!(_d->options.back && _d->options.back())) dismiss();
          return true;
        }
        break;
      }
      case QEvent::WindowDeactivate:
        if (widget && widget == _d->host->window()) dismiss();
        break;
      case QEvent::ApplicationDeactivate:
        dismiss();
        break;
      default:
        break;
    }
  }
  if (watched == _d->content && _d->carry(event)) return true;
  // The content changed its size (a submenu opened): placed again, its right edge pinned.
  if (watched == _d->content && event->type() == QEvent::Resize && !_d->placing && !_d->closing && !_d->animating())
    relayout();
  return QWidget::eventFilter(watched, event);
}

}  // namespace brisel
