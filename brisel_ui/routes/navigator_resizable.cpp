#include "brisel_ui/routes/navigator_resizable.h"

#include <QEvent>
#include <QResizeEvent>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/routes/route_sizes.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

namespace {

// Heights the box reports while it knows none: as tall as it may be.
constexpr int kUnbounded = QWIDGETSIZE_MAX;

}  // namespace

struct NavigatorResizable::Private {
  NavigatorResizable* q;
  Navigator* navigator;
  WidgetTickerProvider* tickers;
  // Each route's motion as the navigator reports it, frame by frame.
  std::map<const QWidget*, std::unique_ptr<AnimationController>> motions;
  std::set<const QWidget*> popping;
  RouteSizes sizes;
  korvel::Subscription changes;
  double lastHeight = -1;

  Private(NavigatorResizable* owner, Navigator* nav)
      : q(owner), navigator(nav), tickers(new WidgetTickerProvider(owner)), sizes([this] { return current(); }) {}

  // The navigator's current page: the top one that is not leaving.
  RouteSizes::RouteId current() const {
    for (int i = navigator->depth() - 1; i >= 0; --i)
      if (const QWidget* page = navigator->pageAt(i); page && !popping.count(page)) return page;
    return nullptr;
  }

  double measure(const QWidget* page) const {
    const int width = q->width();
    const int h = page->hasHeightForWidth() ? page->heightForWidth(width) : page->sizeHint().height();
    return h < 0 ? std::numeric_limits<double>::infinity() : h;
  }

  void reportAll() {
    for (const auto& [page, motion] : motions) sizes.report(page, QSizeF(q->width(), measure(page)));
  }

  void added(QWidget* page, QWidget* below) {
    auto motion = std::make_unique<AnimationController>(*tickers, std::chrono::milliseconds(300));
    AnimationController& m = *motion;
    motions[page] = std::move(motion);
    sizes.registerRoute(page, m);
    sizes.previousChanged(page, below);
    if (below) sizes.nextChanged(below, page);
    sizes.report(page, QSizeF(q->width(), measure(page)));
    if (!below) {
      m.setValue(1, true);
      sizes.settle(page);
    } else {
      sizes.pushed(page);
    }
  }

  void frame(QWidget* page, double value, bool reversing) {
    if (auto it = motions.find(page); it != motions.end()) it->second->setValue(value, !reversing);
  }

  void removed(QWidget* page) {
    popping.erase(page);
    sizes.forget(page);
    motions.erase(page);
    // The motion is over: the size follows the page now shown.
    sizes.settle(current());
  }

  void layoutNavigator() {
    double tallest = q->height();
    for (const auto& [page, motion] : motions)
      if (const double h = measure(page); std::isfinite(h)) tallest = std::max(tallest, h);
    navigator->setGeometry(0, 0, q->width(), int(std::ceil(tallest)));
  }

  void sizeChanged() {
    layoutNavigator();
    const double height = q->preferredSize().height();
    if (height == lastHeight) return;
    lastHeight = height;
    // Everything up to the sheet hears of it, so that the sheet lays its card out again.
    for (QWidget* w = q; w && !w->isWindow(); w = w->parentWidget()) w->updateGeometry();
  }
};

NavigatorResizable::NavigatorResizable(Navigator* navigator, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>(this, navigator)) {
  navigator->setParent(this);
  navigator->installEventFilter(this);
  d->changes = d->sizes.addListener([this] { d->sizeChanged(); });
  navigator->setRouteHooks(RouteHooks{
      .added = [this](QWidget* page, QWidget* below) { d->added(page, below); },
      .frame = [this](QWidget* page, double value, bool reversing) { d->frame(page, value, reversing); },
      .popping =
          [this](QWidget* page, QWidget* revealed) {
            d->popping.insert(page);
            if (revealed) d->sizes.nextPopped(revealed, page);
          },
      .removed = [this](QWidget* page) { d->removed(page); },
      .dragStarted = [this](QWidget* page) { d->sizes.dragStarted(page); },
      .dragEnded = [this](QWidget* page) { d->sizes.dragEnded(page); },
  });
  d->layoutNavigator();
}

NavigatorResizable::~NavigatorResizable() {
  d->navigator->setRouteHooks({});
  d->navigator->removeEventFilter(this);
  d->changes = {};
}

Navigator* NavigatorResizable::navigator() const { return d->navigator; }

QSizeF NavigatorResizable::preferredSize() const { return d->sizes.size(); }

QSize NavigatorResizable::sizeHint() const {
  const QSizeF s = preferredSize();
  return {width(), std::isfinite(s.height()) ? int(std::ceil(s.height())) : kUnbounded};
}

int NavigatorResizable::heightForWidth(int) const { return sizeHint().height(); }

void NavigatorResizable::resizeEvent(QResizeEvent* event) {
  if (event->oldSize().width() != width()) d->reportAll();
  d->layoutNavigator();
}

bool NavigatorResizable::eventFilter(QObject* watched, QEvent* event) {
  // A page's natural size changed (it asked for a new layout): it reports again.
  if (watched == d->navigator && event->type() == QEvent::LayoutRequest) d->reportAll();
  return QWidget::eventFilter(watched, event);
}

}  // namespace brisel
