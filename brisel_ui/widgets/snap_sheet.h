#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace brisel {

class FrameClock;
namespace detail {
class SheetModel;
}

// The bottom sheet of compact windows over the area it covers: rests on its detents
// (fractions of the area's height), follows a drag, stretches above its top detent, settles
// with a spring, steps detents with the wheel, and is dismissed by a release or fling below
// its lowest detent or a press on the veil above it.
class SnapSheet : public QWidget {
 public:
  struct Options {
    std::vector<double> detents{0.5625, 0.9};
    bool fitsContent = false;
    std::function<void()> dismissed;
  };

  SnapSheet(QWidget* content, Options options, QWidget* parent = nullptr, FrameClock* clock = nullptr);
  ~SnapSheet() override;

  void open();
  void dismiss(double velocity = 0);
  detail::SheetModel& model();
  // The sheet's card in this widget's coordinates.
  QRectF cardRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> _d;
};

}  // namespace brisel
