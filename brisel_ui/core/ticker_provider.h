#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "brisel_ui/motion/frame_clock.h"

class QWidget;

namespace brisel {

// Tickers for the animations of one kit widget, muted while the widget is not visible (a
// hidden page, a covered route): nothing it animates costs a frame meanwhile, and on showing
// again each ticker catches up with the time that passed. A `single` provider hands out at
// most one ticker.
//
// Owners release their controllers and springs before the provider goes: a widget makes the
// provider a child object (gone after the widget's own members) or declares it before them.
class WidgetTickerProvider final : public QObject, public TickerProvider {
 public:
  enum class Kind { single, multiple };

  explicit WidgetTickerProvider(QWidget* widget, Kind kind = Kind::multiple,
                                FrameClock& clock = FrameClock::instance());
  ~WidgetTickerProvider() override;

  std::unique_ptr<Ticker> createTicker(TickerCallback onTick) override;
  // Whether the widget's tickers may run now.
  bool tickerModeEnabled() const { return _enabled; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void tickerDisposed(Ticker* ticker) override;

 private:
  void setTickerMode(bool enabled);

  QWidget* _widget;
  Kind _kind;
  FrameClock* _clock;
  bool _enabled;
  std::vector<Ticker*> _tickers;
  int _made = 0;
};

}  // namespace brisel
