#pragma once

#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

#include "brisel_ui/colour/color.h"
#include "platform/base/subscription.h"

class QPainter;

namespace brisel {

class AnimationController;
class PressRegion;
class ScopeWatcher;
class WidgetTickerProvider;

// The round check mark at progress t (0 unchecked … 1 checked) in a square of side `side`:
// the ring fades out as the disc fills in and the mark draws itself along its length.
void paintCheck(QPainter& painter, double side, double t, Color fill, Color ring, Color check);

// The kit's round checkbox: a 48 × 48 box centring a 40 × 40 circular press region with an
// 18 × 18 check that animates over 150 ms. Every activation reports the negated value.
class Checkbox final : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kDuration{150};

  explicit Checkbox(QWidget* parent = nullptr);
  ~Checkbox() override;

  void setValue(bool value);
  bool value() const { return _value; }
  void setOnChanged(std::function<void(bool)> onChanged);
  double progress() const;
  PressRegion* region() const { return _region; }

  QSize sizeHint() const override { return {48, 48}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Mark;

  bool _value = false;
  std::function<void(bool)> _onChanged;
  WidgetTickerProvider* _tickers;
  PressRegion* _region;
  Mark* _mark;
  std::unique_ptr<AnimationController> _progress;
  korvel::Subscription _repaint;
};

}  // namespace brisel
