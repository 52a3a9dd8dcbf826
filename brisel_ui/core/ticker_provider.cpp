#include "brisel_ui/core/ticker_provider.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

#include "platform/base/soft_assert.h"

namespace brisel {

WidgetTickerProvider::WidgetTickerProvider(QWidget* widget, Kind kind, FrameClock& clock)
    : QObject(widget), _widget(widget), _kind(kind), _clock(&clock), _enabled(widget->isVisible()) {
  widget->installEventFilter(this);
}

WidgetTickerProvider::~WidgetTickerProvider() {
  for (Ticker* ticker : _tickers) {
    // An owner that outlives the provider keeps a ticker that can no longer be muted.
    KORVEL_SOFT_ASSERT(!ticker->isActive());
    forgetProvider(*ticker);
  }
}

std::unique_ptr<Ticker> WidgetTickerProvider::createTicker(TickerCallback onTick) {
  KORVEL_SOFT_ASSERT(_kind == Kind::multiple || _made == 0);
  ++_made;
  auto ticker = std::make_unique<Ticker>(*_clock, std::move(onTick), this);
  ticker->setMuted(!_enabled);
  _tickers.push_back(ticker.get());
  return ticker;
}

void WidgetTickerProvider::tickerDisposed(Ticker* ticker) { std::erase(_tickers, ticker); }

void WidgetTickerProvider::setTickerMode(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  for (Ticker* ticker : _tickers) ticker->setMuted(!enabled);
}

bool WidgetTickerProvider::eventFilter(QObject* watched, QEvent* event) {
  // Qt tells every visible descendant when an ancestor is shown or hidden.
  // A minimised window's widgets get the same events, spontaneous ones.
  if (watched == _widget && event->type() == QEvent::Show) setTickerMode(true);
  else if (watched == _widget && event->type() == QEvent::Hide) setTickerMode(false);
  return QObject::eventFilter(watched, event);
}

}  // namespace brisel
