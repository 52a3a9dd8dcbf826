#include "brisel_ui/routes/route_arrivals.h"

#include <QPointer>
#include <cstddef>
#include <utility>
#include <vector>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/routes/navigator.h"
#include "platform/base/subscription.h"

namespace brisel {

struct RouteArrivals::Private {
  // A page of a navigator, or a route of its own (then `navigator` is null).
  struct Entry {
    QPointer<QWidget> widget;
    QPointer<Navigator> navigator;
    ModalRoute* route = nullptr;
  };

  std::vector<Entry> routes;
  std::size_t next = 0;
  std::function<void()> arrived;
  korvel::Subscription waiting;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  void collect(QWidget* context);
  void waitForNext();
};

void RouteArrivals::Private::collect(QWidget* context) {
  for (QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* route = dynamic_cast<ModalRoute*>(w)) {
      routes.push_back({w, nullptr, route});
      return;
    }
    auto* navigator = dynamic_cast<Navigator*>(w->parentWidget());
    if (!navigator) continue;
    routes.push_back({w, navigator, nullptr});
    // Only the pages of a sheet wait for the routes around their navigator as well.
    if (!dynamic_cast<SheetPagesNavigator*>(navigator)) return;
    w = navigator;
  }
}

void RouteArrivals::Private::waitForNext() {
  waiting = {};
  for (; next < routes.size(); ++next) {
    const Entry& entry = routes[next];
    if (!entry.widget) continue;
    if (entry.route) {
      // Still at 0 it has not begun to come in; moving, it has not finished.
      AnimationController& animation = entry.route->routeAnimation();
      if (animation.status() == AnimationStatus::completed) continue;
      waiting = animation.addStatusListener([this](AnimationStatus) { waitForNext(); });
      return;
    }
    Navigator* navigator = entry.navigator;
    if (navigator && navigator->isMoving() && navigator->currentPage() == entry.widget) {
      navigator->whenSettled([this, alive = std::weak_ptr<bool>(alive)] {
        if (alive.lock()) waitForNext();
      });
      return;
    }
  }
  if (auto done = std::exchange(arrived, nullptr)) done();
}

RouteArrivals::RouteArrivals(QWidget* context, std::function<void()> arrived) : d(std::make_unique<Private>()) {
  d->arrived = std::move(arrived);
  d->collect(context);
  d->waitForNext();
}

RouteArrivals::~RouteArrivals() = default;

}  // namespace brisel
