#pragma once

// The read-only grid of icon tiles: each tile the icon's image over its label, tiles at most
// 88 wide and 8 apart, as many to a row as fit. Rows are rows of an icon grid scroll view,
// so only those in view exist.

#include <QMarginsF>
#include <QString>
#include <QWidget>
#include <vector>

namespace brisel {
class IconGridScrollView;
class ScopeWatcher;
}  // namespace brisel

namespace korvel::screens {

class CommonTargetIcon;
class EmojiText;

struct IconGridTile {
  // The image's source (a remote address or an inline data: source).
  QString source;
  QString label;
  friend bool operator==(const IconGridTile&, const IconGridTile&) = default;
};

struct IconGridStyle {
  double maxTileWidth = 88;
  double spacing = 8;
  double imageSide = 40;
  double imageTop = 8;
  double labelGap = 6;
  double labelHeight = 32;
  double tileBottom = 4;
};
inline constexpr IconGridStyle kIconGrid;

// One tile: the image centred at the top, two lines of label under it.
class IconGridTileView : public QWidget {
 public:
  explicit IconGridTileView(QWidget* parent = nullptr);
  void setTile(const IconGridTile& tile);
  const IconGridTile& tile() const { return _tile; }
  CommonTargetIcon* image() const { return _image; }
  EmojiText* label() const { return _label; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  IconGridTile _tile;
  CommonTargetIcon* _image;
  EmojiText* _label;
  brisel::ScopeWatcher* _watcher = nullptr;
};

class SliverIconGrid : public QWidget {
 public:
  explicit SliverIconGrid(QWidget* parent = nullptr);

  void setTiles(std::vector<IconGridTile> tiles);
  const std::vector<IconGridTile>& tiles() const { return _tiles; }
  // How many tiles a row of `width` holds, and how wide each is.
  static int columnsFor(double width);
  static double tileWidthFor(double width, int columns);

  brisel::IconGridScrollView* view() const { return _view; }
  // The padding of the view; the columns follow it.
  void setPadding(const QMarginsF& padding);
  int columns() const { return _columns; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Row;
  void relayout();
  double _contentWidth() const;

  std::vector<IconGridTile> _tiles;
  brisel::IconGridScrollView* _view;
  int _columns = 1;
};

}  // namespace korvel::screens
