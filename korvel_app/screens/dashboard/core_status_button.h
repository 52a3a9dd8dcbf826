#pragma once

// The dashboard's core status button, among the page bar's actions: whether the core process
// is connected, with a restart of the core behind a confirmation. Once the core goes to
// connecting, "Connecting…" stays for at least 600 ms, even when connected comes sooner;
// disconnected shows at once.

#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <chrono>
#include <memory>

#include <qcoro/qcorotask.h>

#include "brisel_ui/controls/common_button.h"
#include "korvel_app/models/enums.h"
#include "platform/base/subscription.h"

class QPainter;

namespace korvel::container {
class ProviderContainer;
}

namespace brisel {
class PageTransitionSwitcher;
class ScopeWatcher;
class Ticker;
class WidgetTickerProvider;
}  // namespace brisel

namespace korvel::screens {

namespace detail {

// A page-bar button's view comes in faded and grown from 0.4 at the right edge of the box,
// where the button sits (a PageTransitionSwitcher's painter).
void paintFadeScaleAtRight(QPainter& painter, const QPixmap& picture, const QRectF& area, double primary,
                           double secondary);

// Holds one button at its natural size at the right edge.
class RightAligned final : public QWidget {
 public:
  explicit RightAligned(brisel::StyledButton* button);
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QPointer<brisel::StyledButton> _button;
};

}  // namespace detail

class CoreStatusButton : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kConnectingHold{600};
  static constexpr std::chrono::milliseconds kSwitchDuration{300};

  explicit CoreStatusButton(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~CoreStatusButton() override;

  // Connecting while the hold lasts, else the status last heard.
  models::CoreStatus shownStatus() const;
  bool isHolding() const { return _hold.active(); }
  // The icon-only form of the mobile view.
  bool isCompact() const { return _compact; }
  // The button on screen now.
  brisel::StyledButton* button() const { return _button; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _onStatus(models::CoreStatus status);
  void _refresh();
  QCoro::Task<> _handleConnection();

  container::ProviderContainer& _container;
  models::CoreStatus _status;
  Subscription _hold;
  Subscription _statusListener;
  brisel::ScopeWatcher* _watcher;
  brisel::PageTransitionSwitcher* _switcher;
  QPointer<brisel::StyledButton> _button;
  brisel::WidgetTickerProvider* _tickers;
  // Repaints the activity arc of "Connecting…" every frame while it shows.
  std::unique_ptr<brisel::Ticker> _spin;
  bool _compact = false;
  // What the current button was made for: a change of any makes a new one.
  QString _madeFor;
};

}  // namespace korvel::screens
