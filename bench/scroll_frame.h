#pragma once

// One scroll frame of a page: a wheel step (37 pixels) of its list, back and forth over a
// stretch, the events that the step posts, and the whole window drawn. A scroll bench steps
// across the whole of each list, so that rows keep coming into view and are built as they
// come, and times a frame of its long list and one of its short list in turn.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#include "bench/ratio_reporter.h"
#include "brisel_ui/lists/brisel_list.h"

namespace korvel::bench {

class ScrollFrames {
 public:
  static constexpr double kStep = 37;

  // Steps between `start` and `start + stretch`; `pixels` reads the list's offset and
  // `scrollTo` moves it.
  ScrollFrames(std::function<double()> pixels, std::function<void(double)> scrollTo, double start, double stretch)
      : _pixels(std::move(pixels)), _scrollTo(std::move(scrollTo)), _start(start), _stretch(stretch) {
    _scrollTo(start);
  }

  void frame(QWidget& window, QImage& target) {
    const double from = _pixels();
    double next = from + _direction * kStep;
    if (next > _start + _stretch || next < _start) {
      _direction = -_direction;
      next = from + _direction * kStep;
    }
    _scrollTo(next);
    QCoreApplication::sendPostedEvents();
    _travelled += std::abs(_pixels() - from);
    QPainter painter(&target);
    window.render(&painter);
    painter.end();
    ::benchmark::DoNotOptimize(target.constBits());
  }

  // How far the list has moved in all.
  double travelled() const { return _travelled; }

 private:
  std::function<double()> _pixels;
  std::function<void(double)> _scrollTo;
  double _start;
  double _stretch;
  double _direction = 1;
  double _travelled = 0;
};

// A page in a window of its own, made once and kept across repetitions (each scrolls on from
// where the last stopped), whose list steps across its whole length from the top.
class ScrollStage {
 public:
  const char* error() const { return _error; }
  void frame() { _frames->frame(*_window, _target); }
  double travelled() const { return _frames ? _frames->travelled() : 0; }

 protected:
  // Shows `window` off screen at `size`.
  void show(QWidget& window, QSize size) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(size);
    window.show();
    _window = &window;
    _target = QImage(size, QImage::Format_ARGB32_Premultiplied);
  }
  // The list of the shown window: `pixels` reads its offset, `scrollTo` moves it, and it
  // scrolls `extent` pixels, at least `least`.
  void scrollAcross(std::function<double()> pixels, std::function<void(double)> scrollTo, double extent,
                    double least) {
    if (extent < least) fail("the list does not scroll far enough");
    _frames.emplace(std::move(pixels), std::move(scrollTo), 0, extent);
  }
  void fail(const char* error) { _error = error; }

 private:
  QWidget* _window = nullptr;
  QImage _target;
  std::optional<ScrollFrames> _frames;
  const char* _error = nullptr;
};

// The rows a list holds built now.
inline double liveRowCount(const brisel::BriselListView* list) {
  const auto live = list ? list->liveItems() : std::nullopt;
  return live ? double(live->second - live->first + 1) : 0;
}

// Each iteration draws one frame of `longer` and one of `shorter`, in turn, so that the load
// of the machine weighs on both alike; reports each one's milliseconds a frame and their ratio.
inline void scrollFramesInTurn(benchmark::State& state, ScrollStage& longer, ScrollStage& shorter) {
  for (const ScrollStage* stage : {&longer, &shorter}) {
    if (stage->error()) {
      state.SkipWithError(stage->error());
      return;
    }
  }
  const auto [longerSeconds, shorterSeconds] = timeInTurn(state, [&] { longer.frame(); }, [&] { shorter.frame(); });
  // A list that does not move draws the same frame again and again.
  if (longer.travelled() == 0 || shorter.travelled() == 0) state.SkipWithError("a list did not scroll");
  const double n = double(state.iterations());
  state.counters["long ms"] = longerSeconds * 1000 / n;
  state.counters["short ms"] = shorterSeconds * 1000 / n;
  state.counters[kRatioCounter] = longerSeconds / shorterSeconds;
}

}  // namespace korvel::bench
