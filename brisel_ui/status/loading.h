#pragma once

// The kit's waiting signs: the activity indicator (a spinning arc, or the relay of hopping
// shapes), the loading bar at the top of a page bar, the linear progress bar and the pulsing
// skeleton placeholders. Repeating motion takes its phase from the frame clock, so that
// indicators made at different times move in step; under reduced motion they breathe or
// stand still instead of moving.

#include <QWidget>
#include <memory>
#include <optional>

#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/colour/color.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme_data.h"
#include "platform/base/subscription.h"

namespace brisel {

class AnimationController;
class CurvedAnimation;
class ScopeWatcher;
class WidgetTickerProvider;

class ActivityIndicator final : public QWidget {
 public:
  struct Options {
    std::optional<double> size;  // the arc's side; 24 when absent
    std::optional<Color> color;  // the scheme's primary when absent
    bool relay = false;          // the relay form, sized like status art
  };

  explicit ActivityIndicator(Options options, QWidget* parent = nullptr);
  explicit ActivityIndicator(QWidget* parent = nullptr) : ActivityIndicator(Options{}, parent) {}
  ~ActivityIndicator() override;

  QSize sizeHint() const override;
  // The phase of the repeating motion now (0 … 1), the same for every indicator of a form.
  double progress() const;
  // How far it has scaled in since it was made (0 … 1); 1 under reduced motion.
  double rise() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  Options _options;
  FrameClock* _frames;
  FrameClock::TimePoint _createdAt;
  mutable bool _risen = false;
  ThemeDataPtr _theme;
  AnimationController* _presence = nullptr;
  korvel::Subscription _presenceListener;
  std::unique_ptr<Ticker> _ticker;
  ScopeWatcher* _watcher;
};

// A 3-px indeterminate bar that grows in (200 ms) while active and shrinks away (240 ms)
// when not; once gone it takes no space.
class LoadingBar final : public QWidget {
 public:
  explicit LoadingBar(bool active, QWidget* parent = nullptr);
  ~LoadingBar() override;

  bool isActive() const { return _active; }
  void setActive(bool active);
  // The curved presence: the bar is 3 × this tall.
  double heightFactor() const;
  // False once an inactive bar has shrunk away.
  bool isShowing() const;
  // The sweep's phase since the bar last became active (0 … 1, period 1800 ms).
  double loop() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _active;
  FrameClock* _frames;
  FrameClock::TimePoint _loopStart;
  bool _looping = false;
  Color _color;
  WidgetTickerProvider* _tickers;
  std::unique_ptr<AnimationController> _presence;
  std::unique_ptr<CurvedAnimation> _height;
  std::unique_ptr<Ticker> _loopTicker;
  korvel::Subscription _presenceListener;
  korvel::Subscription _presenceStatus;
  ScopeWatcher* _watcher;
};

// A pill bar: determinate with a value, else an endless sweep (1800 ms). At least 4 tall; it
// fills the width it is given. Its accessible value reads the percentage.
class LinearProgressIndicator final : public QWidget {
 public:
  explicit LinearProgressIndicator(std::optional<double> value = std::nullopt,
                                   std::optional<Color> trackColor = std::nullopt, QWidget* parent = nullptr);
  ~LinearProgressIndicator() override;

  std::optional<double> value() const { return _value; }
  void setValue(std::optional<double> value);
  // The scheme's secondary container when none.
  void setTrackColor(std::optional<Color> color);
  // True while the endless sweep moves: never with a value, nor under reduced motion.
  bool isSweeping() const;
  // "57%" for a value, empty while indeterminate.
  QString semanticsValue() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void syncSweep();

  std::optional<double> _value;
  std::optional<Color> _trackColor;
  FrameClock* _frames;
  ThemeDataPtr _theme;
  std::unique_ptr<Ticker> _ticker;
  ScopeWatcher* _watcher;
};

// A placeholder pill in the highest surface-container colour that pulses in step with every
// other pill on screen (1600 ms); still under reduced motion. Invisible to assistive
// technology.
class SkeletonPill final : public QWidget {
 public:
  SkeletonPill(double width, double height, QWidget* parent = nullptr);
  ~SkeletonPill() override;

  double opacity() const;
  bool isPulsing() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  double _width;
  double _height;
  FrameClock* _frames;
  Color _color;
  std::unique_ptr<Ticker> _ticker;
  ScopeWatcher* _watcher;
};

// One line of placeholder text: as tall as a line of `style`, with a pill as tall as its
// font size across `width`.
class SkeletonText final : public QWidget {
 public:
  SkeletonText(double width, AppTextStyle style = AppTextStyle::body, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  double _width;
  AppTextStyle _style;
  double _lineHeight = 0;
  double _fontSize = 14;
  SkeletonPill* _pill;
  ScopeWatcher* _watcher;
};

}  // namespace brisel
