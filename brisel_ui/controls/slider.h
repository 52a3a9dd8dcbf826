#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/colour/color.h"

class QPainter;

namespace brisel {

struct ColorScheme;

// A look of the slider's track and thumb. `activation` is 0 at rest and 1 while touched;
// `fraction` is where the value lies, 0 … 1, before mirroring for right-to-left text.
class SliderShape {
 public:
  virtual ~SliderShape() = default;
  virtual void paint(QPainter& painter, QSizeF size, std::optional<int> divisions, bool enabled,
                     Qt::LayoutDirection direction, double activation, double fraction) const = 0;
};

// The default look: two rounded track segments with a gap around a thin vertical thumb, and
// dots at the division points away from the gap.
std::unique_ptr<SliderShape> makeGappedSliderShape(const ColorScheme& scheme);

// A colour-picking look: a fully rounded bar 20 high filled with a gradient of `colors` (laid
// from 14 in from each end), outlined in `outline` at 60 %, and the colour thumb of radius 14
// (16 while touched) in `thumb`. Divisions and the enabled state do not change it.
std::unique_ptr<SliderShape> makeGradientSliderShape(std::vector<Color> colors, Color outline, Color thumb);

// The thumb of the colour pickers: a soft shadow 1 below (black at 28 %, blurred by a sigma of
// 2.5), a white disc of `radius`, and a disc of `color` 3 inside it.
void paintColorThumb(QPainter& painter, QPointF centre, double radius, Color color);

// The kit's horizontal slider. It reports values through `onChanged` (during a touch and on
// keyboard steps) and `onChangeEnd`, and never keeps a value of its own: the owner passes the
// value back. With divisions, values snap to them and a label bubble shows above the thumb
// while touched. Arrow keys step by a division, or a tenth of the range without divisions.
// Without `onChanged` it is disabled and takes no focus.
class Slider : public QWidget {
 public:
  explicit Slider(QWidget* parent = nullptr);
  ~Slider() override;

  double value() const;
  void setValue(double value);
  void setOnChanged(std::function<void(double)> onChanged);
  void setOnChangeEnd(std::function<void(double)> onChangeEnd);
  void setRange(double min, double max);
  void setDivisions(std::optional<int> divisions);
  // The bubble's text; shown only with divisions. Also the accessible name.
  void setLabel(std::optional<QString> label);
  // Null restores the gapped look.
  void setShape(std::shared_ptr<const SliderShape> shape);
  bool isEnabledSlider() const;

  // Where the value lies, 0 … 1 (0 when the range is empty).
  double fraction() const;
  // 0 at rest, 1 while touched.
  double activation() const;
  // The bubble while it shows, in the slider's coordinates (it lies above the slider).
  std::optional<QRectF> bubbleRect() const;
  // The value a keyboard step in `direction` (+1 or −1) moves to.
  double steppedValue(int direction) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend class AccessibleSlider;
  struct Private;
  std::unique_ptr<Private> d;
};

}  // namespace brisel
