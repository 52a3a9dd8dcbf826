#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/colour/color.h"

namespace brisel {

class FrameClock;
class ThemeData;
using ThemeDataPtr = std::shared_ptr<const ThemeData>;
class Curve;

// The alert curve: a critically damped 275 ms spring sampled over 0.404 s, ending exactly at 1.
const Curve& alertCurve();
// The dialog's scale at the curved value `value`: 1.2 shrinking to 1 while it comes in, or
// the scale frozen when closing began.
double alertScale(double value, std::optional<double> frozen);

// An alert shown over the nearest navigator (or the window): the page below is veiled, the
// dialog scales in from 1.2 times its size and fades in; closing keeps the scale it had and
// fades out. Keyboard focus stays inside the alert while it is shown and goes back where it
// was when it closes. The alert deletes itself once closed and reports the value it was
// closed with.
class AlertRoute : public QWidget {
 public:
  // `paintedArea`: the part of the content that paints anything, in its own coordinates (all of
  // it when none is given). The pictures the entrance and the close show are of that part alone.
  // `theme`: the theme the content is shown in, when not the one around the host.
  AlertRoute(QWidget* host, QWidget* content, bool dismissible, FrameClock* clock = nullptr,
             std::function<QRect()> paintedArea = {}, ThemeDataPtr theme = nullptr);
  ~AlertRoute() override;

  // Told once, with the value the alert was closed with (none: dismissed by the veil or Escape).
  void onClosed(std::function<void(std::optional<int>)> closed);
  void close(std::optional<int> result = std::nullopt);
  // Asked before a veil press or Escape closes a dismissible alert; false keeps it open.
  void setDismissGuard(std::function<bool()> mayDismiss);
  // The veil in `colour` in place of the scheme's scrim.
  void setVeil(Color colour);
  bool isClosing() const;
  // The curved value of the route now, 0 … 1.
  double value() const;
  double scale() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Tab and Shift+Tab stay inside the alert while it is shown.
  bool focusNextPrevChild(bool next) override;

 private:
  struct Private;
  std::unique_ptr<Private> _d;
};

// Shows `content` (normally an AlertDialog, which the alert takes) as an alert above the
// navigator nearest to `context`. With `dismissible`, a press on the veil or Escape closes it.
AlertRoute* showAlertDialog(QWidget* context, QWidget* content, bool dismissible = true, FrameClock* clock = nullptr,
                            std::function<QRect()> paintedArea = {}, ThemeDataPtr theme = nullptr);

}  // namespace brisel
