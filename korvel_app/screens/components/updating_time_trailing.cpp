#include "korvel_app/screens/components/updating_time_trailing.h"

#include "brisel_ui/motion/fade_boxes.h"
#include "brisel_ui/status/loading.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/components/subscription_views.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

struct UpdatingTimeTrailingStyle {
  double indicatorSize = 16;
};
constexpr UpdatingTimeTrailingStyle kUpdatingTimeTrailing;

}  // namespace

UpdatingTimeTrailing::UpdatingTimeTrailing(container::ProviderContainer& container, std::string updatingKey,
                                           std::optional<QDateTime> lastUpdate, QWidget* parent)
    : QWidget(parent),
      _key(std::move(updatingKey)),
      _lastUpdate(std::move(lastUpdate)),
      _fade(new brisel::FadeBox(nullptr, Qt::AlignRight | Qt::AlignVCenter, this)),
      _watcher(new container::WidgetWatcher(this, container, [this] { refresh(); })) {
  _watcher->refreshNow();
}

void UpdatingTimeTrailing::refresh() {
  const bool updating = _watcher->watch(providers::isUpdatingProvider(_key));
  if (_updating == updating) return;
  _updating = updating;
  if (updating) {
    _fade->setChild(new brisel::ActivityIndicator({.size = kUpdatingTimeTrailing.indicatorSize}), QStringLiteral("loading"));
  } else {
    _fade->setChild(new LastUpdateTimeText(_lastUpdate, {.style = brisel::AppTextStyle::footnote, .compact = true}),
                    QStringLiteral("time"));
  }
  updateGeometry();
}

QSize UpdatingTimeTrailing::sizeHint() const { return _fade->sizeHint(); }
void UpdatingTimeTrailing::resizeEvent(QResizeEvent*) { _fade->setGeometry(rect()); }

}  // namespace korvel::screens
