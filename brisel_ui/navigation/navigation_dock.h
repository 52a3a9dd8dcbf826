#pragma once

// The floating navigation dock of narrow windows: a pill of destinations (a glyph over a short
// label) with a lens resting on the selected one, on liquid glass lit by the pointer where the
// glass scope asks for it (a raised glass lens then refracts the row and the magnified content
// shows under a clear lens). A press raises the lens and sends it to the
// pressed slot, a drag pulls it along with springs (stretching like jelly), a release or a
// fling of at most one slot chooses. The dock never changes its own selection: it reports the
// choice and moves the lens when its owner gives it a new index.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/icons/glyph.h"

namespace brisel {

struct DockMetrics;
struct LiquidGlassGlow;
class LiquidGlassPane;

struct NavigationDockDestination {
  GlyphPtr glyph;
  QString label;
};

class FloatingNavigationBar : public QWidget {
 public:
  // Room around the pill, so that the raised lens and the swell draw beyond it.
  static constexpr int kOverflow = 32;

  explicit FloatingNavigationBar(QWidget* parent = nullptr);
  ~FloatingNavigationBar() override;

  void setDestinations(std::vector<NavigationDockDestination> destinations);
  const std::vector<NavigationDockDestination>& destinations() const;
  // Any integer; clamped where used.
  void setSelectedIndex(int index);
  int selectedIndex() const;
  void setOnSelected(std::function<void(int)> onSelected);
  // Played once per change of the slot a press would choose.
  void setOnSelectionClick(std::function<void()> onClick);

  // Places the pill itself; the widget reaches kOverflow beyond it on every side.
  void setPillGeometry(const QRect& pill);
  QSizeF pillSize() const;

  // Pointer input in the pill's coordinates; times in milliseconds. Mouse events arrive here,
  // and so do touches the placement's hit slop retargets.
  void pointerDown(QPointF position, double timeMs);
  void pointerMove(QPointF position, double timeMs);
  void pointerEnd(QPointF position, double timeMs, bool released);
  void hover(QPointF position);
  void exit();

  // What is shown now, for tests and pictures.
  double lensPosition() const;
  double lensTarget() const;
  double lift() const;
  double swell() const;
  double stretch() const;
  double jelly() const;
  // The pointer's glow on the glass surface.
  LiquidGlassGlow glow() const;
  // Whether the presence around the dock lets its content show.
  bool showsContent() const;
  // Whether the magnified content draws over a raised glass lens in a layer of its own.
  bool drawsLensContent() const;
  const LiquidGlassPane& surfacePane() const;
  double hoverShow() const;
  double hoverPosition() const;
  double lean(int index) const;
  std::optional<int> dragIndex() const;
  bool isLifted() const;
  // In the pill's coordinates, before the press transform.
  QRectF lensRect() const;
  DockMetrics metrics() const;
  double labelScale() const;
  bool showsTooltip(int index) const;
  // Puts the lens at `position` raised to `lift` without motion (pictures).
  void showLensAt(double position, double lift);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct State;
  std::unique_ptr<State> _s;
};

// Where the application puts the dock: a box across the bottom, 21 from the sides, 8 above and
// the bottom inset below the dock's row, which is at most 86 wide per destination plus 16 for
// fewer than five destinations and centred. Touches within 8 of the pill reach it.
class NavigationDock : public QWidget {
 public:
  explicit NavigationDock(QWidget* parent = nullptr);

  FloatingNavigationBar* bar() const { return _bar; }
  void setBottomPadding(double padding);
  // The row's height at the current text scale, and the room kept under it.
  double barHeight() const;
  double bottomInset() const;
  // What the shell reserves under its pages while the dock floats over them.
  double reservedHeight() const { return barHeight() + bottomInset(); }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void relayout();
  QPointF pillPoint(QPointF p) const;

  FloatingNavigationBar* _bar;
  double _bottomPadding = 0;
  bool _forwarding = false;
};

}  // namespace brisel
