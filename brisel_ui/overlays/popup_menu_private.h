#pragma once

// What the popup menu keeps behind its widget, shared by its input handling, the layout and
// painting of its cards, and what it tells assistive technology.

#include <QAccessible>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

class QPainter;

namespace brisel {

namespace detail {

struct MenuStyle {
  double cardInset = 8;
  double rowPadding = 12;
  double trailingPaddingRight = 8;
  double iconSize = 20;
  double iconGap = 12;
  double trailingSize = 16;
  double trailingGap = 8;
  double rowRadius = 16;
  double cardRadius = 24;
  double dividerHeight = 17;
  double visibleRows = 7.5;
  double disabledOpacity = 0.3;
  double maxVeil = 0.4;
  Color highlightDark = Color(0x40CCCCCC);
  Color highlightLight = Color(0x66BCBCBC);
};
inline const MenuStyle kMenuStyle;

enum class Piece { row, header, divider, title };

struct RowGeom {
  Piece piece = Piece::row;
  int index = 0;
  QRectF rect;  // in the card's own coordinates
  QString title;
};

struct CardGeom {
  double width = 0;
  double height = 0;
  double contentHeight = 0;
  std::vector<RowGeom> rows;
};

// Gives assistive technology the menu with its painted rows as children.
QAccessibleInterface* popupMenuAccessibleFactory(const QString& className, QObject* object);

}  // namespace detail

namespace {

using detail::CardGeom;
using detail::kMenuStyle;
using detail::MenuCardLook;
using detail::MenuLevel;
using detail::MenuRow;
using detail::Piece;
using detail::PopupMenuState;
using detail::RowGeom;

}  // namespace

struct PopupMenu::Private {
  PopupMenu* q;
  Options options;
  std::unique_ptr<PopupMenuState> state;
  ScopeWatcher* watcher = nullptr;
  ThemeDataPtr theme;
  QFont label;
  QFont footnote;
  korvel::Subscription stateChanges;
  std::vector<double> scroll;  // per level
  // One per open level, over the whole menu: cards are widgets of their own so that the glass
  // of a submenu's card sees the card below it.
  std::vector<PopupMenuCard*> cardWidgets;
  bool pressing = false;
  // The row of the top card under a hovering pointer, with the number of cards open then.
  std::optional<std::pair<std::size_t, int>> hovered;
  bool platter = false;
  bool glass = false;
  // Stretches the menu toward a press outside it; off while the menu is one platter.
  ElasticPress* elastic = nullptr;
  korvel::Subscription elasticChanges;
  bool carrying = false;
  // Rows handed to assistive technology, by what they show; deleted with the menu.
  std::map<std::pair<Piece, const PopupMenuItem*>, QAccessible::Id> accessibleRows;
  // What assistive technology was last told: the open levels, the highlight and check marks.
  std::size_t announcedLevels = 1;
  std::optional<int> announcedHighlight;
  std::vector<bool> announcedChecks;

  const ColorScheme& scheme() const { return theme->colorScheme(); }
  double lineHeight(const QFont& font) const { return QFontMetricsF(font).height(); }
  double compactRowHeight() const { return 24 + lineHeight(label); }

  double rowNaturalWidth(const PopupMenuItem& entry, bool trailing) const;
  double rowHeight(const PopupMenuItem& entry) const;

  static bool hasTrailing(const PopupMenuItem& e) { return !e.children.empty() || e.checked.has_value(); }
  CardGeom layoutLevel(int index, const MenuLevel& level, const MenuCardLook& look) const;

  struct Frame {
    std::vector<MenuLevel> levels;
    std::vector<MenuCardLook> looks;
    std::vector<CardGeom> cards;
    double width = 0;
    double height = 0;
  };
  Frame frame() const;
  QRectF cardRect(const Frame& f, int i) const;
  // The part of card `i` that is drawn, in its own coordinates.
  static std::pair<QRectF, double> visible(const CardGeom& card, const MenuCardLook& look);

  QTransform pressMatrix() const { return elastic ? elastic->pressMatrix() : QTransform(); }
  std::optional<MenuRow> rowAt(QPointF at);

  // A row, header or section title of card `level`, in the menu's coordinates.
  std::optional<QRectF> pieceRect(const Frame& f, int level, Piece piece, int index) const;

  // Scrolls the top card so that its highlighted row shows whole.
  void revealHighlighted();

  // What assistive technology sees: the top card's header row, section titles and rows; the
  // cards below it are covered.
  struct AccessibleItem {
    Piece piece;
    const PopupMenuItem* entry;
    int index;
  };
  std::vector<AccessibleItem> accessibleItems() const;
  QAccessibleInterface* accessibleRow(const AccessibleItem& item);

  // Tells assistive technology what changed: a submenu opened or folded, the highlight moved
  // (as focus), a check mark flipped.
  void announce();

  void syncSize();
  // Each level's scroll within what its card can scroll now.
  void keepScrollInRange();
  // The row of the top card under the pointer, or none.
  void hover(std::optional<int> index);

  void paintRow(QPainter& p, const RowGeom& r, const PopupMenuItem& entry, bool header, double turns, int level,
                bool top);

  // From card `i`'s own coordinates to the menu's: its place, and its shrink about the row
  // that opened the level above it.
  QTransform cardTransform(const Frame& f, int i) const;

  struct CardGlass {
    QRectF rect;
    double radius = 0;
    LiquidGlassStyle style;
    LiquidGlassRim rim;
    LiquidGlassPaneOptions options;
  };
  // The glass pane of card `i`, in the menu's coordinates, where its capture is taken; none
  // without glass, while the popup draws the menu as one platter, or when the card is not shown.
  std::optional<CardGlass> cardGlass(const Frame& f, int i) const;

  // Tells the card panes what they will draw, so their captures are planned before they paint.
  void configureGlass();

  void paintCard(QPainter& p, const Frame& f, int i, LiquidGlassPane* pane);
};

// One card of a popup menu, possibly over the cards of the levels below it: its shadow or its
// glass, its fill, its rows clipped to its outline, and the veil over a card another covers.
// The menu computes every card's look per frame; the card draws level `level` of it. Pointer
// input passes to the menu, which finds the row under it.
class PopupMenuCard final : public QWidget {
 public:
  PopupMenuCard(PopupMenu::Private& menu, int level);
  LiquidGlassPane& pane() { return _pane; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PopupMenu::Private& _menu;
  int _level;
  LiquidGlassPane _pane;
};

}  // namespace brisel
