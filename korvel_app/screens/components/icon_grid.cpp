#include "korvel_app/screens/components/icon_grid.h"

#include <algorithm>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/lists/icon_grid_scroll_view.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/common_target_icon.h"
#include "korvel_app/screens/components/emoji_text.h"

namespace korvel::screens {

namespace {

double iconGridRowHeight() {
  return kIconGrid.imageTop + kIconGrid.imageSide + kIconGrid.labelGap + kIconGrid.labelHeight + kIconGrid.tileBottom;
}

}  // namespace

// ---- IconGridTileView ----

IconGridTileView::IconGridTileView(QWidget* parent)
    : QWidget(parent), _image(new CommonTargetIcon({}, nullptr, this)), _label(nullptr) {
  // The image takes its side from the icon theme.
  new brisel::IconTheme(this, brisel::IconThemeData{.size = kIconGrid.imageSide});
  _label = new EmojiText({}, std::nullopt, 2, TextOverflow::ellipsis, this);
  _label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _label->setStyle(brisel::resolveAppTextStyle(brisel::AppTextStyle::caption1, brisel::Theme::of(*_watcher)));
  });
  _watcher->refreshNow();
}

void IconGridTileView::setTile(const IconGridTile& tile) {
  if (tile == _tile) return;
  _tile = tile;
  _image->setSource(tile.source);
  _label->setText(tile.label);
  _label->setToolTip(tile.label);
}

void IconGridTileView::resizeEvent(QResizeEvent*) {
  const double side = kIconGrid.imageSide;
  _image->setGeometry(QRectF((width() - side) / 2, kIconGrid.imageTop, side, side).toRect());
  const double top = kIconGrid.imageTop + side + kIconGrid.labelGap;
  _label->setGeometry(QRectF(0, top, width(), kIconGrid.labelHeight).toRect());
}

// ---- a row of tiles ----

class SliverIconGrid::Row final : public QWidget {
 public:
  explicit Row(QWidget* parent) : QWidget(parent) {}

  void bind(const std::vector<IconGridTile>& tiles, std::size_t first, int columns, double tileWidth) {
    _tileWidth = tileWidth;
    const std::size_t count = std::min<std::size_t>(columns, tiles.size() - std::min(first, tiles.size()));
    while (_tiles.size() < count) _tiles.push_back(new IconGridTileView(this));
    for (std::size_t i = 0; i < _tiles.size(); ++i) {
      _tiles[i]->setVisible(i < count);
      if (i < count) _tiles[i]->setTile(tiles[first + i]);
    }
    layoutTiles();
  }

  QSize sizeHint() const override { return QSize(0, int(std::ceil(iconGridRowHeight()))); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return sizeHint().height(); }

 protected:
  void resizeEvent(QResizeEvent*) override { layoutTiles(); }

 private:
  void layoutTiles() {
    for (std::size_t i = 0; i < _tiles.size(); ++i) {
      const double x = double(i) * (_tileWidth + kIconGrid.spacing);
      _tiles[i]->setGeometry(QRectF(x, 0, _tileWidth, height()).toRect());
    }
  }

  std::vector<IconGridTileView*> _tiles;
  double _tileWidth = kIconGrid.maxTileWidth;
};

// ---- SliverIconGrid ----

SliverIconGrid::SliverIconGrid(QWidget* parent) : QWidget(parent), _view(new brisel::IconGridScrollView(this)) {
  _view->setItemExtent(iconGridRowHeight());
  _view->setSpacing(kIconGrid.spacing);
  _view->setRowFactory([](QWidget* parent) { return new Row(parent); });
  _view->setRowBinder([this](QWidget* row, std::size_t index) {
    static_cast<Row*>(row)->bind(_tiles, index * std::size_t(_columns), _columns, tileWidthFor(_contentWidth(), _columns));
  });
}

int SliverIconGrid::columnsFor(double width) {
  return std::max(1, int(std::ceil((width + kIconGrid.spacing) / (kIconGrid.maxTileWidth + kIconGrid.spacing))));
}

double SliverIconGrid::tileWidthFor(double width, int columns) {
  return std::max(0.0, (width - kIconGrid.spacing * (columns - 1)) / columns);
}

void SliverIconGrid::setPadding(const QMarginsF& padding) {
  if (padding == _view->padding()) return;
  _view->setPadding(padding);
  relayout();
}

void SliverIconGrid::setTiles(std::vector<IconGridTile> tiles) {
  if (tiles == _tiles) return;
  _tiles = std::move(tiles);
  relayout();
}

void SliverIconGrid::resizeEvent(QResizeEvent*) {
  _view->setGeometry(rect());
  relayout();
}

double SliverIconGrid::_contentWidth() const {
  // The grid's own width: the view's viewport follows it only once the view is shown.
  const QMarginsF padding = _view->padding();
  return std::max(0.0, width() - padding.left() - padding.right());
}

void SliverIconGrid::relayout() {
  _columns = columnsFor(_contentWidth());
  const std::size_t rows = (_tiles.size() + std::size_t(_columns) - 1) / std::size_t(_columns);
  if (_view->itemCount() != rows) _view->setItemCount(rows);
  else _view->itemsChanged();
}

}  // namespace korvel::screens
