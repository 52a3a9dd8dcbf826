#pragma once

// The rules of a popup menu, apart from any widget: its entries and sections, the cards of
// the open submenu levels with their widths and per-frame looks, the compact scrolling list
// of long flat menus, the highlight that follows a press, the 400 ms dwell that opens (or
// folds) a submenu under a resting press, keep-open toggles, and the unfold and fold springs.
// Everything runs on the kit's frame clock and its timers, so a manual clock drives it in
// tests.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "brisel_ui/motion/change_notifier.h"
#include "platform/base/subscription.h"

namespace brisel {

struct Glyph;
class FrameClock;
class Spring;

struct PopupMenuSection {
  std::optional<QString> title;
};

// The kit's one menu item type.
struct PopupMenuItem {
  QString label;
  std::optional<QString> subtitle;
  const Glyph* icon = nullptr;
  // A row without an action is disabled.
  std::function<void()> onTap;
  bool destructive = false;
  // Absent: not a checkable row.
  std::optional<bool> checked;
  // Picking the row runs onTap and flips its check mark without closing the menu.
  bool keepOpen = false;
  // A new section starts at this entry.
  std::optional<PopupMenuSection> section;
  // Non-empty makes the row open a submenu.
  std::vector<PopupMenuItem> children;

  // No children, subtitle or section.
  bool isPlain() const { return children.empty() && !subtitle && !section; }
};

namespace detail {

// One unfolded submenu: the row of the level below that opened it, in menu coordinates.
struct MenuStep {
  int index = 0;
  double top = 0;
  double height = 0;
  double width = 160;
};

// One card, derived on every use.
struct MenuLevel {
  const std::vector<PopupMenuItem>* entries = nullptr;
  const PopupMenuItem* parent = nullptr;
  std::optional<MenuStep> step;
  double top = 0;
  double startWidth = 160;
  double minWidth = 160;
  double maxWidth = 280;
};

// What a row hands the menu when a pointer meets it. Index −1 is a submenu's header row.
struct MenuRow {
  int index = 0;
  std::function<void()> action;
  bool dwell = false;
};

// Where a row lies in the menu's own coordinates, when it was laid out.
struct RowBox {
  double top = 0;
  double height = 0;
  double width = 0;
};

// The per-frame look of card `level` of the open levels.
struct MenuCardLook {
  double depth = 0;
  double scale = 1;
  double opacity = 1;
  double elevation = 1;
  double veilOpacity = 0;
  double minWidth = 160;
  double maxWidth = 280;
  double progress = 1;
  // (height, top) of the row a top submenu card grows out of, relative to the card.
  std::optional<std::pair<double, double>> clipRows;
  // How much of its glass (style and rim) the card shows: a top submenu's grows in with the
  // first 35 % of its unfolding.
  double glassStrength = 1;
};

struct CompactListGeometry {
  double height = 0;
  double width = 0;
  double initialOffset = 0;
};

// The compact list of `entries` with rows `rowHeight` tall; `labelWidth` measures a label.
CompactListGeometry compactListGeometry(const std::vector<PopupMenuItem>& entries, double rowHeight,
                                        const std::function<double(const QString&)>& labelWidth);

class PopupMenuState final : public ChangeNotifier {
 public:
  static constexpr int kHeaderRow = -2;

  struct Hooks {
    // Pops the popup route (a picked action closes the menu first).
    std::function<void()> close;
    // Runs a picked action once the popup is gone; absent: the action runs at once.
    std::function<void(std::function<void()>)> runPicked;
    std::function<void()> selectionClick;
    // The laid-out box of a row of a level, for the step a submenu unfolds from.
    std::function<std::optional<RowBox>(int level, int index)> rowBox;
    // The route leaves platter mode when a submenu unfolds.
    std::function<void()> unfolding;
  };

  PopupMenuState(std::vector<PopupMenuItem> entries, std::optional<int> visibleItems, Hooks hooks,
                 FrameClock& clock);
  ~PopupMenuState() override;

  const std::vector<PopupMenuItem>& entries() const { return _entries; }
  // Another list of entries for the open menu: submenus fold away, the highlight and the keep-open
  // toggles are dropped. Not from inside one of the old entries' actions.
  void setEntries(std::vector<PopupMenuItem> entries);
  // The entries' texts (labels, subtitles, section titles, at every level) passed to `relabel`,
  // which changes a text in place and answers whether it did; the open levels stay as they are.
  bool relabel(const std::function<bool(QString&)>& relabel);
  std::vector<MenuLevel> levels() const;
  // The root shows as the compact list.
  bool isCompact() const;
  MenuCardLook cardLook(int level, bool platter) const;
  double unfold() const;
  // The header chevron's turns, 0 … 0.25.
  double arrowTurns() const;
  // The fade of a top submenu's rows.
  double itemsOpacity() const;
  bool folding() const { return _folding; }
  std::optional<int> highlighted() const { return _highlighted; }
  const std::vector<MenuStep>& steps() const { return _steps; }
  bool isShownChecked(const PopupMenuItem& entry) const;

  // The row object of entry `index` of level `level` (−1: the header row of that level).
  MenuRow row(int level, int index);

  void highlight(const std::optional<MenuRow>& row);
  bool startPress(const std::optional<MenuRow>& row);
  void slidePress(const std::optional<MenuRow>& row);
  void endPress(const std::optional<MenuRow>& row);
  void cancelPress();

  // Keyboard moves of the highlight over the top card's enabled rows (the header row first),
  // wrapping at the ends; none while the top card folds. No dwell runs for them.
  enum class Step { next, previous, first, last };
  void moveHighlight(Step step);
  // Runs the highlighted row like a click; a submenu it unfolds gets its first enabled row
  // highlighted. False when nothing is highlighted or the row is disabled.
  bool activateHighlighted();
  // Runs row `index` of the top card (−1: its header row) like a click, as above.
  bool activate(int index);
  // Unfolds the highlighted row's submenu; false when it has none.
  bool openHighlighted();
  // Folds the top submenu, its highlight going back to the row that opened it; false when
  // none is open or it already folds.
  bool foldTop();

  // A back request: folds the top submenu and answers true while one is open; false means
  // the popup itself may close.
  bool handleBack();
  void pop();
  void toggleTop();

 private:
  void unfoldAt(int level, int index);
  // The top card's rows that take the highlight, in order: kHeaderRow first, then entries.
  std::vector<int> highlightable();
  void runUnfold();
  void settled();
  void rebuild() { notifyListeners(); }

  std::vector<PopupMenuItem> _entries;
  std::optional<int> _visibleItems;
  Hooks _hooks;
  FrameClock& _clock;
  std::unique_ptr<Spring> _unfold;
  korvel::Subscription _unfoldListener;
  // Which run the spring is on: a completion counts only for the run that was started.
  enum class Run { none, unfolding, folding } _run = Run::none;
  std::vector<MenuStep> _steps;
  bool _folding = false;
  std::optional<int> _highlighted;
  korvel::Subscription _dwellTimer;
  bool _dwellOpened = false;
  std::set<const PopupMenuItem*> _toggled;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace detail
}  // namespace brisel
