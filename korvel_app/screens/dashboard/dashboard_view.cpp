#include "korvel_app/screens/dashboard/dashboard_view.h"

#include <QPainter>
#include <QVBoxLayout>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include <cmath>
#include "brisel_ui/navigation/page_scaffold.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/dashboard/core_status_button.h"
#include "korvel_app/screens/dashboard/start_toggle.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

// A plain card around the start toggle, which it feeds from the state: enabled while there
// are profiles, running while the proxy runs, suspended while running on an excluded network.
class StartToggleCard final : public QWidget {
 public:
  static constexpr double kRadius = 24;
  static constexpr int kPadding = 8;

  StartToggleCard(container::ProviderContainer& container, double toggleSize)
      : _toggle(new detail::StartToggle(container, toggleSize, {}, this)),
        _scopes(new brisel::ScopeWatcher(this, [this] { update(); })),
        _state(new container::WidgetWatcher(this, container, [this] { _follow(); })) {
    _scopes->refreshNow();
    _state->refreshNow();
  }

  detail::StartToggle* toggle() const { return _toggle; }

  QSize sizeHint() const override {
    return _toggle->sizeHint() + QSize(2 * kPadding, 2 * kPadding);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(brisel::roundedSuperellipsePath(QRectF(rect()), kRadius),
                     brisel::DashboardColors::of(*_scopes).card.toQColor());
  }
  void resizeEvent(QResizeEvent*) override {
    const QSize hint = _toggle->sizeHint();
    _toggle->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
  }

 private:
  void _follow() {
    const bool running = _state->watch(providers::isStartProvider);
    const bool suspended = running && _state->watch(providers::suspendProvider);
    _toggle->setProps({.enabled = !_state->watch(providers::profilesProvider).empty(),
                       .running = running,
                       .suspended = suspended});
  }

  detail::StartToggle* _toggle;
  brisel::ScopeWatcher* _scopes;
  container::WidgetWatcher* _state;
};

// The body: the card at the top left, 16 in from the side and below the floating bar.
class DashboardBody final : public QWidget {
 public:
  static constexpr int kInset = 16;
  static constexpr double kBelowBar = 12;

  explicit DashboardBody(StartToggleCard* card)
      : _card(card), _watcher(new brisel::ScopeWatcher(this, [this] { _place(); })) {
    card->setParent(this);
    _watcher->refreshNow();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }

 private:
  void _place() {
    const double top =
        brisel::TopInsetScope::of(*_watcher).value_or(brisel::FloatingBarScope::of(*_watcher) + kBelowBar);
    _card->setGeometry(QRect(QPoint(kInset, int(std::lround(top))), _card->sizeHint()));
  }

  StartToggleCard* _card;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace

DashboardView::DashboardView(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent) {
  _status = new CoreStatusButton(container);
  auto* card = new StartToggleCard(container, kToggleSize);
  _toggle = card->toggle();
  auto* scaffold = new Scaffold(new DashboardBody(card),
                                ScaffoldOptions{.title = l10n::currentAppLocalizations().dashboard(), .actionViews = {_status}}, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
}

DashboardView::~DashboardView() = default;

}  // namespace korvel::screens
