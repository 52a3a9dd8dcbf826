#include "brisel_ui/gallery/glass_page.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {

namespace {

constexpr int kGlassMargin = 24;
constexpr double kStripe = 18;

}  // namespace

void GlassBackdrop::setScheme(const ColorScheme& scheme) {
  _scheme = scheme;
  update();
}

void GlassBackdrop::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF left(0, 0, width() / 2.0, height());
  const QRectF right(width() / 2.0, 0, width() / 2.0, height());
  paintStripes(p, left);
  paintPhoto(p, right);
}

void GlassBackdrop::paintStripes(QPainter& p, const QRectF& area) {
  p.save();
  p.setClipRect(area, Qt::IntersectClip);
  p.fillRect(area, _scheme.surfaceContainerLow.toQColor());
  const Color colors[] = {_scheme.primary, _scheme.tertiaryContainer, _scheme.secondary, _scheme.surface};
  int i = 0;
  for (double x = area.left() - area.height(); x < area.right(); x += kStripe, ++i) {
    QPainterPath stripe;
    stripe.moveTo(x, area.bottom());
    stripe.lineTo(x + area.height(), area.top());
    stripe.lineTo(x + area.height() + kStripe / 2, area.top());
    stripe.lineTo(x + kStripe / 2, area.bottom());
    stripe.closeSubpath();
    p.fillPath(stripe, colors[i % 4].toQColor());
  }
  p.restore();
}

// A sky at sunset, a sun, two ranges of hills and a few lights: smooth gradients and hard
// edges, as a photograph has.
void GlassBackdrop::paintPhoto(QPainter& p, const QRectF& area) {
  p.save();
  p.setClipRect(area, Qt::IntersectClip);
  QLinearGradient sky(area.topLeft(), area.bottomLeft());
  sky.setColorAt(0, QColor(0x1d, 0x3b, 0x78));
  sky.setColorAt(0.45, QColor(0xd9, 0x6a, 0x4b));
  sky.setColorAt(0.7, QColor(0xf6, 0xc1, 0x6b));
  p.fillRect(area, sky);
  const QPointF sun(area.left() + area.width() * 0.62, area.top() + area.height() * 0.56);
  QRadialGradient glow(sun, area.width() * 0.35);
  glow.setColorAt(0, QColor(255, 240, 200, 255));
  glow.setColorAt(0.12, QColor(255, 214, 140, 230));
  glow.setColorAt(1, QColor(255, 180, 120, 0));
  p.fillRect(area, glow);
  const auto hills = [&](double base, double amplitude, double phase, QColor color) {
    QPainterPath path;
    path.moveTo(area.bottomLeft());
    for (double x = 0; x <= area.width(); x += 4)
      path.lineTo(area.left() + x, area.top() + area.height() * base +
                                       amplitude * std::sin(x / area.width() * 6.0 + phase) +
                                       amplitude * 0.4 * std::sin(x / area.width() * 17.0 + phase * 2));
    path.lineTo(area.bottomRight());
    path.closeSubpath();
    p.fillPath(path, color);
  };
  hills(0.66, 18, 0.3, QColor(0x5a, 0x3a, 0x5e));
  hills(0.78, 24, 2.1, QColor(0x2a, 0x1f, 0x3a));
  for (int i = 0; i < 7; ++i) {
    const QPointF c(area.left() + area.width() * (0.1 + 0.13 * i), area.top() + area.height() * (0.88 - 0.03 * (i % 3)));
    QRadialGradient light(c, 10 + 3 * (i % 3));
    light.setColorAt(0, QColor(255, 230, 160, 230));
    light.setColorAt(1, QColor(255, 230, 160, 0));
    p.fillRect(QRectF(c - QPointF(20, 20), QSizeF(40, 40)), light);
  }
  p.restore();
}

GlassPage::GlassPage(QWidget* parent)
    : QWidget(parent),
      _host(new LiquidGlassHost(this)),
      _backdrop(new GlassBackdrop),
      _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
  _host->setChild(_backdrop);
  const auto pane = [this](const char* text, QWidget* parent) {
    auto* p = new LiquidGlass(parent);
    p->setChild(new Label(QString::fromLatin1(text), AppTextStyle::subheadline, &onSurface));
    return p;
  };
  _popupOnStripes = pane("popup", _backdrop);
  _rimPill = pane("rim", _backdrop);
  _lower = pane("", _backdrop);
  _upper = pane("over", _backdrop);
  _popupOnPhoto = pane("popup", _backdrop);
  // Two panes of one group: neither sees the other.
  _group = new QWidget(_backdrop);
  new LiquidGlassGroup(_group, _group);
  _groupA = pane("", _group);
  _groupB = pane("group", _group);
  _lens = pane("", _backdrop);
  _fade = new LiquidGlassFade(_backdrop);
  auto* faded = new QWidget;
  _fade->setChild(faded);
  _faded = pane("faded to half", faded);
  _fade->setOpacity(0.5);
  _watcher->refreshNow();
}

void GlassPage::refresh() {
  const ThemeDataPtr theme = Theme::dataOf(*_watcher);
  const ColorScheme& scheme = theme->colorScheme();
  const bool dark = scheme.brightness == Brightness::dark;
  _backdrop->setScheme(scheme);
  const LiquidGlassStyle popup = LiquidGlassStyle::popup(scheme);
  _popupOnStripes->setStyle(popup);
  _popupOnStripes->setBorderRadius(CornerRadii::circular(24));
  _popupOnPhoto->setStyle(popup);
  _popupOnPhoto->setBorderRadius(CornerRadii::circular(24));

  LiquidGlassStyle clear;
  clear.tint = scheme.surface.withOpacity(dark ? 0.18 : 0.22);
  clear.blur = 6;
  clear.tone = dark ? -0.4 : 0.4;
  clear.saturation = 1.8;
  clear.brightness = dark ? 0.9 : 1.05;
  _rimPill->setStyle(clear);
  _rimPill->setRim(LiquidGlassRim{0.3, 0.18, 0.08, dark ? 0.6 : 0.9});
  _rimPill->setShadows({BoxShadow{.color = Color(0xff000000).withOpacity(dark ? 0.5 : 0.22),
                                  .offset = QPointF(0, 6),
                                  .blurRadius = 12,
                                  .spreadRadius = 0}});
  LiquidGlassStyle tinted = clear;
  tinted.tint = scheme.primary.withOpacity(0.35);
  _lower->setStyle(tinted);
  _lower->setBorderRadius(CornerRadii::circular(20));
  _upper->setStyle(clear);
  _upper->setBorderRadius(CornerRadii::circular(20));
  _groupA->setStyle(tinted);
  _groupA->setBorderRadius(CornerRadii::circular(20));
  _groupB->setStyle(clear);
  _groupB->setBorderRadius(CornerRadii::circular(20));
  for (LiquidGlass* labelled : {_popupOnStripes, _rimPill, _upper, _popupOnPhoto, _groupB, _faded})
    labelled->setTextColor(scheme.onSurface);
  LiquidGlassStyle lens = LiquidGlassStyle::dockLens(scheme);
  lens.blur = 1.5;
  lens.tint = scheme.secondaryContainer.withOpacity(0.25);
  lens.highlight = 0.5;
  _lens->setStyle(lens);
  _faded->setStyle(popup);
  _faded->setBorderRadius(CornerRadii::circular(24));
  layoutPanes();
  _host->invalidateBackdrop();
}

void GlassPage::resizeEvent(QResizeEvent*) {
  _host->setGeometry(rect());
  layoutPanes();
}

void GlassPage::layoutPanes() {
  const int half = width() / 2;
  _popupOnStripes->setGeometry(kGlassMargin + 16, kGlassMargin, half - 2 * kGlassMargin - 32, 120);
  // The pill's pane leaves room inside it for its shadow.
  _rimPill->setGeometry(kGlassMargin, kGlassMargin + 140, half - 2 * kGlassMargin, 96);
  _lower->setGeometry(kGlassMargin + 24, kGlassMargin + 260, 150, 150);
  _upper->setGeometry(kGlassMargin + 110, kGlassMargin + 310, 190, 140);
  const int right = half + kGlassMargin;
  _popupOnPhoto->setGeometry(right + 16, kGlassMargin, half - 2 * kGlassMargin - 32, 120);
  _group->setGeometry(right, kGlassMargin + 150, half - 2 * kGlassMargin, 200);
  _groupA->setGeometry(0, 0, 160, 150);
  _groupB->setGeometry(90, 50, 200, 140);
  _lens->setGeometry(width() - kGlassMargin - 120, height() - kGlassMargin - 120, 110, 110);
  _fade->setGeometry(right + 16, height() - kGlassMargin / 2 - 48, half - 2 * kGlassMargin - 160, 48);
  _faded->setGeometry(_fade->rect());
}

}  // namespace brisel::gallery
