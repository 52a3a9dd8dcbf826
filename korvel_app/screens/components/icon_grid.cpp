#include "korvel_app/screens/components/icon_grid.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/controls/small_controls.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/lists/icon_grid_scroll_view.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/common_target_icon.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"

namespace korvel::screens {

QString iconDisplayLabel(const models::IconSetIcon& icon) {
  if (icon.name.empty()) return l10n::currentAppLocalizations().localImage();
  return QString::fromStdString(models::iconLabelOf(icon));
}

IconGridTile iconGridTileOf(const models::IconSetIcon& icon) {
  return {.source = QString::fromStdString(icon.url), .label = iconDisplayLabel(icon)};
}

const std::string& IconLabelCache::labelOf(const models::IconSetIcon& icon) {
  std::string key = icon.url + '\n' + icon.name;
  auto found = _labels.find(key);
  if (found == _labels.end()) found = _labels.emplace(std::move(key), models::iconLabelOf(icon)).first;
  return found->second;
}

IconGridLayout IconGridLayout::of(double width) {
  const double step = kIconGrid.maxTileWidth + kIconGrid.spacing;
  const int columns = std::max(1, int(std::ceil((width + kIconGrid.spacing) / step)));
  return {.columns = columns, .tileWidth = std::max(0.0, (width - kIconGrid.spacing * (columns - 1)) / columns)};
}

std::size_t IconGridLayout::rowsFor(std::size_t tiles) const {
  const auto perRow = std::size_t(std::max(1, columns));
  return (tiles + perRow - 1) / perRow;
}

namespace {

double iconGridLineHeightOf(brisel::ScopeWatcher& watcher) {
  const brisel::ThemeData& theme = brisel::Theme::of(watcher);
  if (const brisel::Measure* measure = measureIn(watcher))
    return measure->lineHeight(brisel::AppTextStyle::footnote, theme);
  return brisel::appTextStyleMetrics(brisel::AppTextStyle::footnote).lineHeight;
}

}  // namespace

double iconGridRowExtentOf(brisel::ScopeWatcher& watcher) {
  return std::ceil(iconGridLineHeightOf(watcher) + kIconGrid.extraHeight);
}

// ---- a tile ----

namespace detail {

IconTile::IconTile(QWidget* parent)
    : QWidget(parent),
      _square(new brisel::Card(this)),
      _image(nullptr),
      _badge(new brisel::SelectionBadge(kIconGrid.badgeSize, this)),
      _label(new EmojiText({}, std::nullopt, 1, TextOverflow::ellipsis, this)),
      _tooltip(brisel::Tooltip::attach(this, QString())) {
  _square->setRadius(kIconGrid.squareRadius);
  const double inset = (kIconGrid.squareSide - kIconGrid.imageSide) / 2;
  _square->setCardPadding(QMarginsF(inset, inset, inset, inset));
  // The image takes its side from the icon theme nearest to it.
  auto* holder = new QWidget;
  new brisel::IconTheme(holder, brisel::IconThemeData{.size = kIconGrid.imageSide});
  _image = new CommonTargetIcon({}, nullptr, holder);
  _image->setGeometry(0, 0, int(kIconGrid.imageSide), int(kIconGrid.imageSide));
  _square->setChild(holder);
  _square->setOnTap([this] { tapped(); });
  _square->installEventFilter(this);
  _badge->setGlyph(brisel::glyphs::check());
  _badge->hide();
  _label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _label->setStyle(mutedFootnoteStyleOf(brisel::Theme::of(*_watcher)));
    // The label takes two lines where the cell has room for them.
    const double line = iconGridLineHeightOf(*_watcher);
    _label->setMaxLines(height() - kIconGrid.extraHeight >= 2 * line ? 2 : 1);
  });
  _watcher->refreshNow();
}

IconTile::~IconTile() = default;

void IconTile::setTile(const IconGridTile& tile, bool selected, std::function<void()> onSelect,
                       std::function<void()> onDelete) {
  if (tile != _tile) {
    _tile = tile;
    _image->setSource(tile.source);
    _label->setText(tile.label);
    _tooltip->setMessage(tile.label);
    _square->setAccessibleName(tile.label);
  }
  _selected = selected;
  _badge->setVisible(selected);
  _badge->raise();
  _square->setSelected(selected);
  // Without a select action the square shows in its normal colours but takes no tap.
  _square->setInert(!onSelect);
  _onSelect = std::move(onSelect);
  _onDelete = std::move(onDelete);
  _longPressTimer = {};
  _pressAt.reset();
}

void IconTile::resizeEvent(QResizeEvent*) {
  const double side = kIconGrid.squareSide;
  const QRectF square((width() - side) / 2, kIconGrid.badgeOutset, side, side);
  _square->setGeometry(square.toRect());
  const double badge = kIconGrid.badgeSize;
  _badge->setGeometry(
      QRectF(square.right() + kIconGrid.badgeOutset - badge, square.top() - kIconGrid.badgeOutset, badge, badge)
          .toRect());
  const double top = kIconGrid.extraHeight;
  _label->setGeometry(QRectF(0, top, width(), std::max(0.0, height() - top)).toRect());
  _watcher->refreshNow();
}

void IconTile::pressed(QPoint global) {
  _pressAt = global;
  _longPressDone = false;
  QPointer<IconTile> self(this);
  _longPressTimer = brisel::FrameClock::instance().clock().startTimer(kIconGrid.longPress, [self] {
    if (self) self->longPressed();
  });
}

void IconTile::moved(QPoint global) {
  if (!_pressAt) return;
  const QPoint moved = global - *_pressAt;
  if (std::hypot(moved.x(), moved.y()) <= brisel::kTapSlop) return;
  released();
}

void IconTile::released() {
  _pressAt.reset();
  _longPressTimer = {};
}

void IconTile::longPressed() {
  _longPressTimer = {};
  _pressAt.reset();
  _longPressDone = true;
  _tooltip->show();
  if (_onDelete) {
    // The callback may rebuild the grid around this tile: nothing of it is touched after.
    const std::function<void()> remove = _onDelete;
    remove();
  }
}

void IconTile::tapped() {
  if (std::exchange(_longPressDone, false)) return;
  if (!_onSelect) return;
  const std::function<void()> select = _onSelect;
  select();
}

void IconTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
  pressed(event->globalPosition().toPoint());
}

void IconTile::mouseMoveEvent(QMouseEvent* event) { moved(event->globalPosition().toPoint()); }

void IconTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const bool tap = _pressAt.has_value() && rect().contains(event->position().toPoint());
  released();
  if (tap)
    tapped();
  else
    _longPressDone = false;
}

void IconTile::contextMenuEvent(QContextMenuEvent* event) {
  if (!_onDelete) return event->ignore();
  event->accept();
  const std::function<void()> remove = _onDelete;
  remove();
}

void IconTile::hideEvent(QHideEvent*) { released(); }

bool IconTile::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _square) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        pressed(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      break;
    case QEvent::MouseMove:
      moved(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      break;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) released();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace detail

// ---- a row of tiles ----

IconGridRow::IconGridRow(QWidget* parent) : QWidget(parent) {
  _watcher = new brisel::ScopeWatcher(this, [this] {
    const double extent = iconGridRowExtentOf(*_watcher);
    if (extent == _extent) return;
    _extent = extent;
    updateGeometry();
    layoutTiles();
  });
  _watcher->refreshNow();
}

void IconGridRow::bind(std::shared_ptr<const IconGridContent> content, std::size_t first, IconGridLayout layout) {
  _content = std::move(content);
  _layout = layout;
  const std::vector<IconGridTile>& tiles = _content->tiles;
  const std::size_t count =
      std::min<std::size_t>(std::size_t(std::max(1, layout.columns)), tiles.size() - std::min(first, tiles.size()));
  while (_tiles.size() < count) _tiles.push_back(new detail::IconTile(this));
  for (std::size_t i = 0; i < _tiles.size(); ++i) {
    _tiles[i]->setVisible(i < count);
    if (i >= count) continue;
    const IconGridTile& tile = tiles[first + i];
    const bool selected = _content->currentUrl && *_content->currentUrl == tile.source;
    std::function<void()> onSelect;
    std::function<void()> onDelete;
    // The callbacks hold the content they were bound with: its tile stays what was shown.
    if (_content->onSelect)
      onSelect = [content = _content, index = first + i] { content->onSelect(content->tiles[index]); };
    if (_content->onDelete)
      onDelete = [content = _content, index = first + i] { content->onDelete(content->tiles[index]); };
    _tiles[i]->setTile(tile, selected, std::move(onSelect), std::move(onDelete));
  }
  layoutTiles();
}

void IconGridRow::setBottomGap(double gap) {
  if (gap == _bottomGap) return;
  _bottomGap = gap;
  updateGeometry();
}

std::vector<detail::IconTile*> IconGridRow::shownTiles() const {
  std::vector<detail::IconTile*> shown;
  for (detail::IconTile* tile : _tiles)
    if (!tile->isHidden()) shown.push_back(tile);
  return shown;
}

QSize IconGridRow::sizeHint() const { return QSize(0, int(std::ceil(_extent + _bottomGap))); }

int IconGridRow::heightForWidth(int) const { return sizeHint().height(); }

void IconGridRow::resizeEvent(QResizeEvent*) { layoutTiles(); }

void IconGridRow::layoutTiles() {
  for (std::size_t i = 0; i < _tiles.size(); ++i) {
    const double x = double(i) * (_layout.tileWidth + kIconGrid.spacing);
    _tiles[i]->setGeometry(QRectF(x, 0, _layout.tileWidth, _extent).toRect());
  }
}

// ---- SliverIconGrid ----

SliverIconGrid::SliverIconGrid(QWidget* parent)
    : QWidget(parent), _content(std::make_shared<IconGridContent>()), _view(new brisel::IconGridScrollView(this)) {
  _view->setSpacing(kIconGrid.spacing);
  _view->setRowFactory([](QWidget* parent) { return new IconGridRow(parent); });
  _view->setRowBinder([this](QWidget* row, std::size_t index) {
    static_cast<IconGridRow*>(row)->bind(_content, index * std::size_t(_layout.columns), _layout);
  });
  _watcher = new brisel::ScopeWatcher(this, [this] { _view->setItemExtent(iconGridRowExtentOf(*_watcher)); });
  _watcher->refreshNow();
}

void SliverIconGrid::setPadding(const QMarginsF& padding) {
  if (padding == _view->padding()) return;
  _view->setPadding(padding);
  relayout();
}

void SliverIconGrid::change(const std::function<void(IconGridContent&)>& edit) {
  auto next = std::make_shared<IconGridContent>(*_content);
  edit(*next);
  _content = std::move(next);
  relayout();
}

void SliverIconGrid::setTiles(std::vector<IconGridTile> tiles) {
  if (tiles == _content->tiles) return;
  change([&](IconGridContent& content) { content.tiles = std::move(tiles); });
}

void SliverIconGrid::setCurrentUrl(std::optional<QString> url) {
  if (url == _content->currentUrl) return;
  change([&](IconGridContent& content) { content.currentUrl = std::move(url); });
}

void SliverIconGrid::setOnSelect(std::function<void(const IconGridTile&)> onSelect) {
  change([&](IconGridContent& content) { content.onSelect = std::move(onSelect); });
}

void SliverIconGrid::setOnDelete(std::function<void(const IconGridTile&)> onDelete) {
  change([&](IconGridContent& content) { content.onDelete = std::move(onDelete); });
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
  _layout = IconGridLayout::of(_contentWidth());
  const std::size_t rows = _layout.rowsFor(_content->tiles.size());
  if (_view->itemCount() != rows)
    _view->setItemCount(rows);
  else
    _view->itemsChanged();
}

}  // namespace korvel::screens
