#pragma once

// The kit's modal sheets for wide windows. Each fills the area it is given (the overlay),
// dims it with a barrier and shows its content on a panel: the side sheet slides in from the
// right edge, the form sheet is a centred card. A tap on the barrier dismisses the sheet: the
// page's dismiss handler (through SheetDismissScope) runs when it set one, else the sheet
// closes. Both publish a SheetProvider of their type to the content.

#include <QMarginsF>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/routes/route_arrivals.h"

namespace brisel {

class AnimationController;
class Navigator;
class Surface;

// The 28 × 4 drag handle of a sheet, centred 6 below its top edge.
class SheetDragHandle final : public QWidget {
 public:
  explicit SheetDragHandle(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class ScopeWatcher* _watcher;
};

// What the modal sheets share: their motion in and out, closing, the barrier tap, which runs
// the page's dismiss handler (through SheetDismissScope) when it set one, else closes, and
// keyboard focus, which stays inside the sheet while it is open and goes back where it was
// once it has closed.
class ModalSheet : public QWidget, public ModalRoute {
 public:
  ~ModalSheet() override;
  AnimationController& routeAnimation() const override { return controller(); }

  // Told when the sheet has closed (after its exit motion).
  void setOnClosed(std::function<void()> onClosed);
  void open();
  void close();
  void dismiss();
  // The route value 0 … 1, and holding it (gallery frames).
  double value() const;
  void holdAt(double value);

 protected:
  ModalSheet(QWidget* parent, std::chrono::milliseconds forward, std::chrono::milliseconds reverse);
  AnimationController& controller() const;
  const std::shared_ptr<SheetDismissNotifier>& dismissSlot() const;
  // Lays the sheet out for the current value and size.
  virtual void place() = 0;
  // The panel or card: taps there are not the barrier's.
  virtual QRectF sheetRect() const = 0;

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Tab and Shift+Tab stay inside the sheet while it is open.
  bool focusNextPrevChild(bool next) override;

 private:
  struct Motion;
  std::unique_ptr<Motion> _motion;
};

// Slides in from the right edge over 200 ms and out over 300 ms. The panel can be dragged back
// out towards the reading direction's end: it follows the finger and, on release, closes or
// springs back by how far and how fast it went.
class SideSheet final : public ModalSheet {
 public:
  explicit SideSheet(QWidget* parent = nullptr);
  ~SideSheet() override;

  // The panel's content; the sheet takes ownership.
  void setContent(QWidget* content);
  // None: the page-level surface colour of the scheme.
  void setPanelColor(std::optional<Color> color);
  std::optional<Color> panelColor() const;
  // None: the scheme's barrier colour. A fully transparent one leaves a plain barrier.
  void setBarrierColor(std::optional<Color> color);

  // The panel's rectangle now, its width for the current area, and what it covers.
  QRectF panelRect() const;
  double panelWidth() const;
  QMarginsF occupiedInsets() const;
  Surface* panel() const;
  // A drag-back moves the panel (until its release motion ends).
  bool gestureActive() const;

 protected:
  void place() override;
  QRectF sheetRect() const override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

// Moves its one child up by the sheet's overhang (the nearest SheetOverhangScope's notifier),
// so a bar pinned to the sheet's bottom edge stays in view; the child follows for input too.
// Outside a sheet it does not move. The child fills the lift's area, less the lift.
class SheetOverhangLift final : public QWidget {
 public:
  explicit SheetOverhangLift(QWidget* parent = nullptr);
  ~SheetOverhangLift() override;
  // The lift takes ownership.
  void setChild(QWidget* child);
  double lift() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

// A sheet's content under its drag handle: the handle (or a 10 px gap without it), the content,
// and a 10 px gap below. With the handle the whole column, gaps included, takes the pointer.
class SheetHandleBody final : public QWidget {
 public:
  explicit SheetHandleBody(QWidget* content, bool handle = true, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  bool hasHandle() const { return _handle != nullptr; }
  QRect contentRect() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QWidget* _content;
  SheetDragHandle* _handle = nullptr;
};

// The centred card of wide windows for short forms: at most 440 × 720, 40 from every edge (and
// from the keyboard), over a veil. It scales in and fades as an alert does.
class FormSheetRoute final : public ModalSheet {
 public:
  explicit FormSheetRoute(QWidget* parent = nullptr);
  ~FormSheetRoute() override;

  // The card's content; the sheet takes ownership. The card takes its height for the width
  // (or its size hint), within the bounds.
  void setContent(QWidget* content);
  // None: the page level of the scheme.
  void setSurfaceLevel(std::optional<SurfaceLevel> level);
  void setBackgroundColor(std::optional<Color> color);
  std::optional<Color> backgroundColor() const;
  // The keyboard's height over the bottom of the area.
  void setBottomInset(double inset);

  QRectF cardRect() const;
  Surface* card() const;
  // The card's scale now: from 1.2 to 1 while it comes in, kept while it closes.
  double cardScale() const;

 protected:
  void place() override;
  QRectF sheetRect() const override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

// Pages pushed inside a sheet, on the sheet's own navigator, on the sheet's page-level surface
// (rounded at the top, under a drag handle, in a bottom sheet). Back walks back through the
// inner pages first, then closes the sheet (`onClose`, else the sheet around it). A barrier tap
// of the sheet runs the dismiss hook with whether the inner navigator can go back, or closes the
// sheet without one. Needs a sheet around it.
class NestedPagedSheet final : public QWidget {
 public:
  using DismissHook = std::function<QCoro::Task<>(bool canGoBack)>;

  explicit NestedPagedSheet(QWidget* firstPage, QWidget* parent = nullptr);
  ~NestedPagedSheet() override;

  Navigator* navigator() const;
  void setOnClose(std::function<void()> onClose);
  void setDismissHook(DismissHook hook);

  // The back step: an inner page back, else closing.
  void handleBack();

  // As tall as the page it shows.
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

// How a sheet opened by showSheet looks: its colour (none: the page level of the scheme) and,
// as a snap sheet, its detents.
struct SheetProps {
  std::optional<Color> backgroundColor;
  std::vector<double> detents{0.5625, 0.9};
  friend bool operator==(const SheetProps&, const SheetProps&) = default;
};

// Holds the page of a sheet opened in one layout mode (`isMobile`): once the view's mobile
// flag (ViewScope) differs, `onModeChange` runs once after the frame, so the opener can show
// the page again in the other presentation. `onDispose` runs when the home goes.
class SnapSheetHome final : public QWidget {
 public:
  SnapSheetHome(bool isMobile, std::function<void()> onModeChange, std::function<void()> onDispose, QWidget* child,
                QWidget* parent = nullptr);
  ~SnapSheetHome() override;

  bool isMobile() const { return _isMobile; }
  QWidget* child() const { return _child; }
  // Hands the page over (to the next home); the home is left empty.
  QWidget* takeChild();
  void setOnModeChange(std::function<void()> onModeChange);

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // A page whose height changes reaches the sheet that fits it.
  bool event(QEvent* event) override;

 private:
  void refresh();

  bool _isMobile;
  std::function<void()> _onModeChange;
  std::function<void()> _onDispose;
  QPointer<QWidget> _child;
  class ScopeWatcher* _watcher;
  bool _pending = false;
};

// Opens `content` over the whole window of `from`, on top of everything in it. On a mobile
// view (ViewScope) both open a snap sheet that fits its content; otherwise `showSideSheet` opens
// a side sheet and `showSheet` a form sheet. When the view changes between the two layouts
// while the sheet is shown, the page moves to a sheet of the other kind. Escape closes the
// wide sheets; once closed the sheet is deleted and `onClosed` runs. Returns the sheet shown.
// `props` give the snap sheet its stops and the side or form sheet its surface colour.
QWidget* showSideSheet(QWidget* from, QWidget* content, std::function<void()> onClosed = {}, SheetProps props = {});
QWidget* showSheet(QWidget* from, QWidget* content, std::function<void()> onClosed = {}, SheetProps props = {});

}  // namespace brisel
