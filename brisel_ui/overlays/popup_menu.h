#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/overlays/popup_menu_model.h"
#include "brisel_ui/colour/color.h"

namespace brisel {

class AnchoredPopup;
class ElasticPress;
class PopupMenuCard;
class FrameClock;
enum class PopupPlacement;

namespace detail {
class AccessiblePopupMenu;
class AccessibleMenuRow;
}  // namespace detail

// A popup menu: one card of rows per open level, a submenu growing out of its row over the
// dimmed, shrunken card below. Rows are picked by a press (or press and slide) inside the
// menu; resting 400 ms on a submenu row opens it. Long flat menus with `visibleItems` show as
// a compact list scrolled to the checked entry. The keyboard moves the highlight (arrows,
// Home, End, Tab), picks with Return or Space, unfolds with Right and folds with Left.
// Assistive technology sees the top card's rows and section titles as the menu's children.
class PopupMenu : public QWidget {
 public:
  struct Options {
    std::optional<int> visibleItems;
    // Pops the popup that shows the menu; a picked action (not a keep-open one) closes it.
    std::function<void()> close;
    std::function<void(std::function<void()>)> runPicked;
    // A submenu starts to unfold.
    std::function<void()> unfolding;
  };

  // The margins around the cards, where their shadows fall.
  static constexpr int kShadowRoom = 40;

  PopupMenu(std::vector<PopupMenuItem> entries, Options options, QWidget* parent = nullptr,
            FrameClock* clock = nullptr);
  ~PopupMenu() override;

  detail::PopupMenuState& state();
  // Shows another list of entries in place (see PopupMenuState::setEntries).
  void setEntries(std::vector<PopupMenuItem> entries);
  // See PopupMenuState::relabel.
  void relabel(const std::function<bool(QString&)>& relabel);
  // A back request: folds an open submenu first; false when the menu itself may close.
  bool handleBack();
  // Opens the submenu of root entry `index` at once (for pictures and keyboard use).
  void openSubmenu(int index);
  // While the popup grows out of its anchor the menu is one shape that the popup draws: the
  // cards then draw no glass, and cards below the top one are not shown.
  void setPlatter(bool platter);
  bool platter() const;
  // The visible rectangle of the top card while a submenu is open, in the menu's coordinates.
  std::optional<QRectF> topCardRect() const;

  // The press that opened the popup, carried on from its anchor (global positions).
  void slideCarried(QPointF global);
  void releaseCarried(QPointF global);
  void cancelCarried();
  // The stretch of the menu toward a press outside it.
  ElasticPress& elasticPress();

  QSize sizeHint() const override;
  // The rows area position of entry `index` of `level` (−1: the header), for tests.
  std::optional<QRectF> rowRect(int level, int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  friend class detail::AccessiblePopupMenu;
  friend class detail::AccessibleMenuRow;
  friend class PopupMenuCard;
  struct Private;
  std::unique_ptr<Private> _d;
};

// The width of `label` laid out unwrapped in `font` (bold when the platform asks for bold
// text), as menus size their rows. Measured once per label and font across all menus.
double measureMenuLabelWidth(const QString& label, const QFont& font, bool boldText = false);

// Shows `entries` as a popup menu growing out of the anchor that `sourceRect` gives (global
// coordinates); Escape folds an open submenu before it closes the menu.
struct PopupMenuLook {
  std::optional<int> visibleItems;
  bool bareSource = false;
  // The anchor's fill; absent: the popup's own level colour.
  std::optional<Color> sourceColor;
  // Global coordinates the popup keeps clear of.
  std::optional<QRectF> avoid;
  // The anchor hands the popup its snapshot (`AnchoredPopup::setSourceImage`).
  bool morphing = false;
  // Off: the popup leaves the keyboard where it is (`AnchoredPopup::Options::modal`).
  bool modal = true;
  // The popup has closed back into its anchor.
  std::function<void()> dismissed;
  // `AnchoredPopup::Options::barrierLabel`.
  QString barrierLabel;
};
AnchoredPopup* showPopupMenu(QWidget* host, std::function<std::optional<QRect>()> sourceRect,
                             std::vector<PopupMenuItem> entries, PopupPlacement placement, PopupMenuLook look = {},
                             FrameClock* clock = nullptr);

}  // namespace brisel
