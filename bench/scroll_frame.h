#pragma once

// One scroll frame of a page: a wheel step (37 pixels) of its list, back and forth over a
// stretch, the events that the step posts, and the whole window drawn.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <utility>

namespace korvel::bench {

class ScrollFrames {
 public:
  // Steps between `start` and `start + stretch`; `pixels` reads the list's offset and
  // `scrollTo` moves it.
  ScrollFrames(std::function<double()> pixels, std::function<void(double)> scrollTo, double start, double stretch)
      : _pixels(std::move(pixels)), _scrollTo(std::move(scrollTo)), _start(start), _stretch(stretch) {
    _scrollTo(start);
  }

  void frame(QWidget& window, QImage& target) {
    double next = _pixels() + _direction * kStep;
    if (next > _start + _stretch || next < _start) {
      _direction = -_direction;
      next = _pixels() + _direction * kStep;
    }
    _scrollTo(next);
    QCoreApplication::sendPostedEvents();
    QPainter painter(&target);
    window.render(&painter);
    painter.end();
    ::benchmark::DoNotOptimize(target.constBits());
  }

 private:
  static constexpr double kStep = 37;
  std::function<double()> _pixels;
  std::function<void(double)> _scrollTo;
  double _start;
  double _stretch;
  double _direction = 1;
};

}  // namespace korvel::bench
