#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/routes/route_arrivals.h"

namespace brisel {

class FrameClock;
class ScrollController;
namespace detail {
class SheetModel;
}

// The bottom sheet of compact windows over the area it covers: rests on its detents
// (fractions of the area's height), follows a drag, stretches above its top detent, settles
// with a spring, steps detents with the wheel, and is dismissed by a release or fling below
// its lowest detent or a tap on the barrier above it (the page's dismiss handler runs instead
// when it set one, and the sheet springs back unless the handler closes it). With `fitsContent` the detents shrink to short content (its height for
// the width, or its size hint). The page inside gets SheetProvider (bottomSheet),
// SheetOverhangScope, SheetDismissScope and SheetScrollScope (see sheet_scroll.h).
// A sheet opened over another one covers it: the one below shrinks and rises a little as the
// upper one opens and grows, and the upper barrier is lighter. Keyboard focus stays inside the
// sheet while it is open and goes back where it was once it has closed.
class SnapSheetRoute : public QWidget, public ModalRoute {
 public:
  struct Options {
    std::vector<double> detents{0.5625, 0.9};
    bool fitsContent = false;
    // The initial offset of scroll views bound to the sheet.
    double initialScrollOffset = 0;
    // None: the scheme's barrier colour.
    std::optional<Color> barrierColor;
    std::function<void()> dismissed;
  };

  SnapSheetRoute(QWidget* content, Options options, QWidget* parent = nullptr, FrameClock* clock = nullptr);
  ~SnapSheetRoute() override;

  // Opening and closing run on springs; `velocity` in route values per second.
  void open();
  void dismiss(double velocity = 0);
  bool isClosing() const;
  // A tap on the barrier: the page's dismiss handler, else dismiss().
  void dismissByBarrier();
  detail::SheetModel& model();
  AnimationController& routeAnimation() const override;
  QWidget* content() const;
  // The sheet's card in this widget's coordinates.
  QRectF cardRect() const;
  // The barrier's colour now.
  Color barrierColorNow() const;

  // The sheet directly below, which this one covers while shown (null: none).
  void setCoveredSheet(SnapSheetRoute* below);
  SnapSheetRoute* coveredSheet() const;
  // How far a sheet above has opened (its route value) and grown (its progress).
  double coverProgress() const;
  void setCover(double routeValue, double progress);

  // A scroll controller bound to this sheet, as SheetScrollScope hands it out.
  std::unique_ptr<ScrollController> createScrollController(double initialScrollOffset = 0);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // Escape closes the sheet.
  void keyPressEvent(QKeyEvent* event) override;
  // Tab and Shift+Tab stay inside the sheet while it is open.
  bool focusNextPrevChild(bool next) override;

 private:
  struct Private;
  std::unique_ptr<Private> _d;
};

// Shows `content` in a snap sheet over the whole window of `from`, above any snap sheet
// already there (which it covers). The sheet deletes itself once dismissed, then `onClosed`.
SnapSheetRoute* showSnapSheet(QWidget* from, QWidget* content, SnapSheetRoute::Options options,
                         std::function<void()> onClosed = {});

}  // namespace brisel
