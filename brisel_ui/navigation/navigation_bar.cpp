#include "brisel_ui/navigation/navigation_bar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

namespace {

constexpr auto kIndicatorDuration = std::chrono::milliseconds(500);
constexpr QSizeF kIndicator{64, 32};

SurfaceLevel barLevel(const ColorScheme& scheme) {
  return scheme.brightness == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card;
}

}  // namespace

// One destination: the press region, and what it draws (indicator, icon, label).
class NavigationBar::Destination final : public QWidget {
 public:
  Destination(NavigationDestination destination, QWidget* parent)
      : QWidget(parent),
        _destination(std::move(destination)),
        _tickers(new WidgetTickerProvider(this)),
        _watcher(new ScopeWatcher(this, [this] { update(); })),
        _region(new PressRegion(this)),
        _indicator(std::make_unique<AnimationController>(*_tickers, kIndicatorDuration)) {
    _region->setFocusable(true);
    _region->setOverlay(std::nullopt);
    _region->setAccessibleName(_destination.label);
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    _region->setChild(content);
    _repaint = _indicator->addListener([this] { update(); });
    _watcher->refreshNow();
  }

  PressRegion* region() const { return _region; }
  double indicator() const { return _indicator->value(); }

  void setSelected(bool selected, bool animate) {
    if (selected == _selected && animate) return;
    _selected = selected;
    if (!animate) _indicator->setValue(selected ? 1 : 0);
    else _indicator->animateTo(selected ? 1 : 0, motionDurationOf(kIndicatorDuration), curves::kEaseInOutCubic);
    update();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _region->setGeometry(rect()); }

  void paintEvent(QPaintEvent*) override {
    const ThemeData& theme = Theme::of(*_watcher);
    const ColorScheme& scheme = theme.colorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = resolveAppTextStyle(AppTextStyle::caption1, theme, true).toFont();
    const QFontMetricsF metrics(font);
    const double labelHeight = std::min(metrics.lineSpacing() * 2, metrics.boundingRect(QRectF(0, 0, width(), 1000),
                                        Qt::TextWordWrap, _destination.label).height());
    const double top = (height() - kIndicator.height() - 4 - labelHeight) / 2;
    const QRectF box(QPointF((width() - kIndicator.width()) / 2, top), kIndicator);
    const double t = std::clamp(_indicator->value(), 0.0, 1.0);
    if (t > 0) {
      const SurfaceLevel level = nestedSurfaceLevel(barLevel(scheme));
      const QRectF pill(box.center().x() - box.width() * t / 2, box.top(), box.width() * t, box.height());
      p.setPen(Qt::NoPen);
      p.setBrush(scheme.surfaceForLevel(level).withOpacity(t).toQColor());
      p.drawPath(roundedSuperellipsePath(pill, CornerRadii::circular(1000)));
    }
    if (_destination.icon) {
      paintGlyphIcon(p, box, *_destination.icon, 24, _selected ? 1 : 0,
                     _selected ? scheme.primary : scheme.onSurfaceVariant, layoutDirection());
    }
    p.setFont(font);
    p.setPen((_selected ? scheme.onSurface : scheme.onSurfaceVariant).toQColor());
    const QRectF labelBox(2, box.bottom() + 4, width() - 4, labelHeight);
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               metrics.elidedText(_destination.label, Qt::ElideRight, labelBox.width() * 2));
  }

 private:
  NavigationDestination _destination;
  bool _selected = false;
  WidgetTickerProvider* _tickers;
  ScopeWatcher* _watcher;
  PressRegion* _region;
  std::unique_ptr<AnimationController> _indicator;
  korvel::Subscription _repaint;
};

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent), _watcher(new ScopeWatcher(this, [this] { update(); })) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _watcher->refreshNow();
}

NavigationBar::~NavigationBar() = default;

void NavigationBar::setDestinations(std::vector<NavigationDestination> destinations) {
  // Replaced from inside a tap callback too: the old views go once it has returned.
  for (Destination* d : _destinations) {
    d->hide();
    d->deleteLater();
  }
  _destinations.clear();
  for (std::size_t i = 0; i < destinations.size(); ++i) {
    auto* d = new Destination(std::move(destinations[i]), this);
    const int index = int(i);
    d->region()->setOnPressed([this, index] {
      if (_onSelected) _onSelected(index);
    });
    d->setSelected(index == _selected, false);
    d->show();
    _destinations.push_back(d);
  }
  relayout();
}

void NavigationBar::setSelectedIndex(int index) {
  _selected = index;
  for (int i = 0; i < count(); ++i) _destinations[i]->setSelected(i == index, isVisible());
}

void NavigationBar::setBottomPadding(double padding) {
  _bottomPadding = padding;
  updateGeometry();
  relayout();
}

PressRegion* NavigationBar::regionAt(int index) const { return _destinations.at(index)->region(); }
double NavigationBar::indicatorAt(int index) const { return _destinations.at(index)->indicator(); }

QSize NavigationBar::sizeHint() const { return {QWIDGETSIZE_MAX, int(std::ceil(kHeight + _bottomPadding))}; }

void NavigationBar::paintEvent(QPaintEvent*) {
  const ColorScheme& scheme = Theme::colorSchemeOf(*_watcher);
  QPainter(this).fillRect(rect(), scheme.surfaceForLevel(barLevel(scheme)).toQColor());
}

void NavigationBar::resizeEvent(QResizeEvent*) { relayout(); }

void NavigationBar::relayout() {
  if (_destinations.empty()) return;
  const double w = double(width()) / count();
  for (int i = 0; i < count(); ++i) {
    const int slot = layoutDirection() == Qt::RightToLeft ? count() - 1 - i : i;
    _destinations[i]->setGeometry(QRectF(slot * w, 0, w, kHeight).toAlignedRect().intersected(
        QRect(int(std::floor(slot * w)), 0, int(std::ceil(w)), int(kHeight))));
  }
}

}  // namespace brisel
