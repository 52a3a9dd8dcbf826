#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/overlay/popup_menu_model.h"
#include "brisel_ui/theme/color.h"

namespace brisel {

class AnchoredPopup;
class FrameClock;
enum class PopupPlacement;

// A popup menu: one card of rows per open level, a submenu growing out of its row over the
// dimmed, shrunken card below. Rows are picked by a press (or press and slide) inside the
// menu; resting 400 ms on a submenu row opens it. Long flat menus with `visibleItems` show as
// a compact list scrolled to the checked entry.
class PopupMenu : public QWidget {
 public:
  struct Options {
    std::optional<int> visibleItems;
    // Pops the popup that shows the menu; a picked action (not a keep-open one) closes it.
    std::function<void()> close;
    std::function<void(std::function<void()>)> runPicked;
  };

  // The margins around the cards, where their shadows fall.
  static constexpr int kShadowRoom = 40;

  PopupMenu(std::vector<PopupMenuItem> entries, Options options, QWidget* parent = nullptr,
            FrameClock* clock = nullptr);
  ~PopupMenu() override;

  detail::PopupMenuState& state();
  // A back request: folds an open submenu first; false when the menu itself may close.
  bool handleBack();
  // Opens the submenu of root entry `index` at once (for pictures and keyboard use).
  void openSubmenu(int index);

  // The press that opened the popup, carried on from its anchor (global positions).
  void slideCarried(QPointF global);
  void releaseCarried(QPointF global);
  void cancelCarried();

  QSize sizeHint() const override;
  // The rows area position of entry `index` of `level` (−1: the header), for tests.
  std::optional<QRectF> rowRect(int level, int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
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
};
AnchoredPopup* showPopupMenu(QWidget* host, std::function<std::optional<QRect>()> sourceRect,
                             std::vector<PopupMenuItem> entries, PopupPlacement placement, PopupMenuLook look = {},
                             FrameClock* clock = nullptr);

}  // namespace brisel
