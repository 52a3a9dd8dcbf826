#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/colour/color.h"

namespace brisel {

class LiquidGlass;

// The kit's on/off toggle: a stadium track whose round thumb slides with a slight overshoot,
// stretches while it travels and swells while pressed (under glass it turns clear instead of
// whitening). Taps, horizontal drags, Space/Enter and assistive technology ask the owner
// through `onChanged`; the switch never changes its value itself and animates to whatever
// value the owner passes back. Without `onChanged` it is disabled and takes no focus.
class Switch : public QWidget {
 public:
  // The thumb's travel: track width 52 less the track height 32.
  static constexpr double kTravel = 20;

  explicit Switch(QWidget* parent = nullptr);
  ~Switch() override;

  bool value() const;
  // The owner's value: animates to it, with a short press pulse when it did not come from a
  // drag across the middle.
  void setValue(bool value);
  void setOnChanged(std::function<void(bool)> onChanged);
  bool isEnabledSwitch() const;
  // The accessible name.
  void setLabel(const QString& label);
  // An outline around the track while disabled, for a switch on a surface from which the
  // disabled track's faint fill does not stand out; none by default.
  void setDisabledTrackOutline(std::optional<Color> colour);

  // The on position 0 … 1, as the thumb's travel shows it without curves; the curved position
  // (may overshoot); the press 0 … 1.
  double toggleValue() const;
  double positionValue() const;
  double pressValue() const;
  bool isDragging() const;
  bool focusRingShown() const;
  // Where the track and the thumb are painted now.
  QRectF trackRect() const;
  QRectF thumbRect() const;
  // The glass pane of the pressed thumb while glass is on, else null.
  LiquidGlass* lens() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend class AccessibleSwitch;
  struct Private;
  std::unique_ptr<Private> d;
};

}  // namespace brisel
