#pragma once

#include <QPixmap>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/glass/liquid_glass_style.h"
#include "brisel_ui/overlays/popup_layout.h"
#include "brisel_ui/theme/box_shadow.h"
#include "brisel_ui/colour/color.h"

namespace brisel {

class FrameClock;
class LiquidGlassPane;

// The glass look of a popup while it morphs: it flows from the anchor's pane style into the
// popup style, with the popup's rim once the anchor is absorbed.
struct PopupMorphGlass {
  // Standard quality: coarser goo outlines.
  bool reduced = false;
  LiquidGlassStyle pane;
  LiquidGlassRim rim;
  LiquidGlassStyle popup;

  static PopupMorphGlass of(const ColorScheme& scheme, LiquidGlassQuality quality);
};

// One frame of a popup growing out of (or shrinking into) its anchor, drawn from one picture
// of the popup's content. `value` is the route's linear 0 … 1; while closing, `closing` holds
// the progress of the close and `closedFrom` the value the close began at. With `morphing` a
// snapshot of the anchor comes (nothing is drawn until it has): the popup swallows it while
// opening and closes as a droplet that turns back into it.
struct PopupMorphFrame {
  QRectF source;    // the anchor, in the frame's coordinates
  QRectF own;       // where the content stands when open
  const QPixmap* content = nullptr;
  // The part of the picture that is the popup (the rest is room for its shadows).
  QRectF contentSource;
  double value = 1;
  std::optional<double> closing;
  double closedFrom = 1;
  bool bareSource = false;
  Color sourceColor;
  Color fillColor;
  BoxShadows shadows;
  bool morphing = false;
  const QPixmap* snapshot = nullptr;
  // The content is one shape (the morph draws its surface); off once a submenu unfolded.
  bool platter = true;
  // The top card (an open submenu) when the close began, in the frame's coordinates.
  std::optional<QRectF> topCard;
  std::optional<PopupMorphGlass> glass;
  // Draws the glass; without one the glass look falls back to the plain fill.
  LiquidGlassPane* pane = nullptr;
};

void paintPopupMorphFrame(QPainter& painter, const PopupMorphFrame& frame);

// The shadows of a popup's rounded card, only outside the card, softened from a small picture
// so that a frame of a moving popup stays cheap.
// Outside `outline` when given, else outside the card.
void paintPopupShadows(QPainter& painter, const QRectF& rect, double radius, const BoxShadows& shadows,
                       const QPainterPath* outline = nullptr);
// How many softened shadow pictures the application's thread keeps for the next frames; the
// delayed memory release drops them. For tests.
std::size_t heldPopupShadowPictures();

// A popup as a real top-level surface of the window: placed beside its anchor by the popup
// placement rules within the screen's available area (so it stays on screen at the window's
// edges), growing out of the anchor and shrinking back into it. It closes on a press outside
// it, on Escape (after the content's own back handling, which folds a submenu first) and when
// the application loses focus; modal unless asked otherwise. The popup deletes itself once
// closed. Under glass it keeps a picture of the window under it as the backdrop its panes
// capture.
class AnchoredPopup : public QWidget {
 public:
  // Where the press that opened the popup goes on: the anchor hands it to the popup's content.
  struct CarriedPress {
    std::function<void(QPointF global)> slide;
    std::function<void(QPointF global)> release;
    std::function<void()> cancel;
  };

  struct Options {
    PopupPlacement placement = PopupPlacement::overAnchorEnd;
    std::optional<QRectF> avoid;  // global coordinates
    bool bareSource = false;
    // The anchor's own fill, which the popup's shape starts from; absent: the colour of the
    // popup's level.
    std::optional<Color> sourceColor;
    // A snapshot of the anchor comes with `setSourceImage` a frame after opening: the popup
    // then morphs out of it and back into it, taking 500 ms each way.
    bool morphing = false;
    // Modal: the popup takes the keyboard and every press until it closes. Not modal (a text
    // field's menu): it never takes the focus, so the field keeps its caret, selection and
    // typing; a press anywhere else, Escape or the window losing focus closes it.
    bool modal = true;
    // The content is drawn as one shape by the popup (true) or draws its own surfaces.
    std::function<void(bool platter)> platterChanged;
    // The top card of the content (an open submenu) in the content's coordinates, if any.
    std::function<std::optional<QRectF>()> topCard;
    // Answers true when it handled a back request itself.
    std::function<bool()> back;
    // The close has ended: the anchor may show itself again.
    std::function<void()> dismissed;
    std::function<void()> closed;
    CarriedPress carried;
    // The accessible name of what closes the popup when pressed outside its content (the
    // popup's window, which stands for its barrier); none when empty.
    QString barrierLabel;
  };

  // `sourceRect` gives the anchor in global coordinates, or nothing when it is not laid out.
  AnchoredPopup(QWidget* host, std::function<std::optional<QRect>()> sourceRect, QWidget* content, Options options,
                FrameClock* clock = nullptr);
  ~AnchoredPopup() override;

  void open();
  // The anchor's picture, which the popup grows out of and closes back into.
  void setSourceImage(QPixmap image);
  bool hasSourceImage() const;
  // A submenu unfolded: the content stops being one platter.
  void menuUnfolded();
  // Runs a picked action: once the popup has shrunk back into its anchor when it morphs, at
  // once otherwise.
  void runPicked(std::function<void()> action);
  // Shrinks back into the anchor, then closes; the close takes its full time however far the
  // popup had opened.
  void dismiss();
  bool isClosing() const;
  QWidget* content() const;
  // Places the popup again for the content's current size (its right edge stays pinned).
  void relayout();
  // The press that opened the popup goes on inside it: once it moves past the slop, moves
  // slide over the content and the release picks; a release without moving leaves it open.
  void carryPress(QPointF downGlobal);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> _d;
};

}  // namespace brisel
