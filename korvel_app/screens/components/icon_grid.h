#pragma once

// The grid of icon tiles of the icon sets page and the icon picker: each tile a 56 × 56 square
// holding the icon's image over its label, tiles at most 88 wide and 8 apart, as many to a row
// as fit, each row a footnote line + 62 tall. The tile whose address is the current one carries
// a selection badge. With a select callback a tap (on the square or the label) selects; with a
// delete callback a long press or a secondary click asks to delete; a long press also shows
// the label in a tooltip. SliverIconGrid scrolls its rows in an icon grid scroll view of its
// own, so only those in view exist; IconGridRow is one such row for a scroll view that holds
// other rows as well.

#include <QMarginsF>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvel_app/models/resources.h"
#include "platform/base/subscription.h"

namespace brisel {
class Card;
class IconGridScrollView;
class ScopeWatcher;
class SelectionBadge;
class Tooltip;
}  // namespace brisel

namespace korvel::screens {

class CommonTargetIcon;
class EmojiText;

struct IconGridTile {
  // The image's source: the icon's address (remote, or an inline data: source).
  QString source;
  QString label;
  friend bool operator==(const IconGridTile&, const IconGridTile&) = default;
};

// The label an icon shows: its label, or "Local image" for an icon without a name.
QString iconDisplayLabel(const models::IconSetIcon& icon);
// The tile of an icon: its address and its shown label.
IconGridTile iconGridTileOf(const models::IconSetIcon& icon);

// The labels of icons (iconLabelOf), made once per icon.
class IconLabelCache {
 public:
  const std::string& labelOf(const models::IconSetIcon& icon);

 private:
  std::unordered_map<std::string, std::string> _labels;
};

struct IconGridStyle {
  double maxTileWidth = 88;
  double spacing = 8;
  double squareSide = 56;
  double squareRadius = 14;
  double imageSide = 40;
  double badgeSize = 22;
  // How far the badge stands out of the square's top right corner; the square sits this far
  // down in its cell, so the badge is never cut.
  double badgeOutset = 4;
  // The cell's height beyond one footnote line: the square, the outset and the gap above the label.
  double extraHeight = 62;
  std::chrono::milliseconds longPress{500};
};
inline constexpr IconGridStyle kIconGrid;

// What a grid shows and does; the callbacks are optional.
struct IconGridContent {
  std::vector<IconGridTile> tiles;
  // The marked tile's source.
  std::optional<QString> currentUrl;
  std::function<void(const IconGridTile&)> onSelect;
  std::function<void(const IconGridTile&)> onDelete;
};

// How a grid of a given width is laid out: how many tiles a row holds and how wide each is.
struct IconGridLayout {
  int columns = 1;
  double tileWidth = 0;
  static IconGridLayout of(double width);
  std::size_t rowsFor(std::size_t tiles) const;
  friend bool operator==(const IconGridLayout&, const IconGridLayout&) = default;
};

// The height of a row of tiles: the footnote style's line height + 62. Followed.
double iconGridRowExtentOf(brisel::ScopeWatcher& watcher);

namespace detail {

// One cell: the pressable square with the image, the badge when selected, the label below.
class IconTile : public QWidget {
 public:
  explicit IconTile(QWidget* parent = nullptr);
  ~IconTile() override;

  void setTile(const IconGridTile& tile, bool selected, std::function<void()> onSelect, std::function<void()> onDelete);
  const IconGridTile& tile() const { return _tile; }
  bool isSelected() const { return _selected; }
  brisel::Card* square() const { return _square; }
  CommonTargetIcon* image() const { return _image; }
  EmojiText* label() const { return _label; }
  brisel::SelectionBadge* badge() const { return _badge; }
  brisel::Tooltip* tooltip() const { return _tooltip; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The pointer of a press on the square or the label, in global coordinates.
  void pressed(QPoint global);
  void moved(QPoint global);
  void released();
  void longPressed();
  void tapped();

  IconGridTile _tile;
  bool _selected = false;
  std::function<void()> _onSelect;
  std::function<void()> _onDelete;
  brisel::Card* _square;
  CommonTargetIcon* _image;
  brisel::SelectionBadge* _badge;
  EmojiText* _label;
  brisel::Tooltip* _tooltip;
  brisel::ScopeWatcher* _watcher;
  std::optional<QPoint> _pressAt;
  // A long press ran: the release that ends it is no tap.
  bool _longPressDone = false;
  Subscription _longPressTimer;
};

}  // namespace detail

// One row of a grid: the tiles of `content` from `first` on, as many as the layout's columns.
class IconGridRow : public QWidget {
 public:
  explicit IconGridRow(QWidget* parent = nullptr);

  void bind(std::shared_ptr<const IconGridContent> content, std::size_t first, IconGridLayout layout);
  // Room below the tiles, part of the row's height.
  void setBottomGap(double gap);
  std::vector<detail::IconTile*> shownTiles() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutTiles();

  std::shared_ptr<const IconGridContent> _content;
  IconGridLayout _layout;
  double _bottomGap = 0;
  double _extent = 0;
  std::vector<detail::IconTile*> _tiles;
  brisel::ScopeWatcher* _watcher;
};

class SliverIconGrid : public QWidget {
 public:
  explicit SliverIconGrid(QWidget* parent = nullptr);

  void setTiles(std::vector<IconGridTile> tiles);
  const std::vector<IconGridTile>& tiles() const { return _content->tiles; }
  void setCurrentUrl(std::optional<QString> url);
  void setOnSelect(std::function<void(const IconGridTile&)> onSelect);
  void setOnDelete(std::function<void(const IconGridTile&)> onDelete);

  brisel::IconGridScrollView* view() const { return _view; }
  // The padding of the view; the columns follow it.
  void setPadding(const QMarginsF& padding);
  int columns() const { return _layout.columns; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Every change makes a new content: rows hold the one they were bound with.
  void change(const std::function<void(IconGridContent&)>& edit);
  void relayout();
  double _contentWidth() const;

  std::shared_ptr<const IconGridContent> _content;
  brisel::IconGridScrollView* _view;
  IconGridLayout _layout;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::screens
