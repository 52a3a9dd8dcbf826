#pragma once

// The dashboard's proxy groups: on the desktop grid a card of group tiles (icon, name and the
// selected proxy; a tile opens the proxies view on its group), and a summary card with the
// number of groups beside a row of overlapping group icons. Both headers count the groups
// whose last delay test timed out. The cards only read state; the proxies view they open is
// the standalone page in a side sheet.

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"

namespace brisel {
class ScopeWatcher;
}
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {

class CommonTargetIcon;
class DashboardCard;
class DashboardCardHeader;
class DashboardChip;
class DashboardFadeOut;
class DashboardIconButton;
class EmojiText;
class GroupMonogram;

struct ProxyGroupsCardStyle {
  double compactTileHeight = 52;
  double standardTileHeight = 60;
  double compactTileGap = 6;
  double standardTileGap = 8;
  double compactSummaryIcon = 34;
  double standardSummaryIcon = 40;
  // Two columns of tiles from twice this (× scale) plus a gap.
  double tileMinWidth = 172;
  double tileRadius = 20;
  double tileIconRadius = 10;
  // The icon is this much smaller than the tile: the tile's padding above and below.
  double tileIconShrink = 20;
  double tileRowGap = 12;
  // The header's row height the grid's top gap is measured against.
  double compactHeaderRow = 32;
  double standardHeaderRow = 36;
  double headerGapExtra = 12;
  double headerGapBase = 24;
  double chevronShift = 8;
  double iconInset = 0.15;
  double iconContent = 0.7;
  double ring = 3;
  int stackShown = 4;
  double stackOverlap = 8;
  double stackRadius = 14;
  double figureFraction = 0.5;
  double figureGap = 8;
  double countLetterSpacing = -0.02;
  double mobileFigureGap = 12;
  double emptyBadge = 64;
  double emptyGlyph = 26;
  double emptyGap = 6;
  double emptyMaxWidth = 260;
};
inline constexpr ProxyGroupsCardStyle kProxyGroupsCardStyle{};

// Columns of the tile grid in `width`: 2 from 172 × scale × 2 + gap, else 1.
int proxyGroupTileColumns(double width, double scale, double gap);
// How wide a stack of `circles` icons of `size` is (the "+n" marker counts as one), each
// overlapping the one before by 8.
double proxyGroupIconStackWidth(int circles, double size);

// Opens the proxies view (standalone) in a side sheet, first making `groupName`, when given,
// the current group. The proxies search is emptied while the sheet is open and put back when
// it closes; the task ends then.
QCoro::Task<> openProxiesSheet(QWidget* context, container::ProviderContainer& container,
                               std::optional<std::string> groupName = std::nullopt);

namespace detail {

// A group's icon (or its monogram) on the inset surface in a rounded superellipse; `ringed`, a
// ring of the card's surface colour drawn outside the edge, the widget reaching that far past
// the icon on every side.
class GroupIcon final : public QWidget {
 public:
  GroupIcon(const models::Group& group, double size, double radius, bool ringed, QWidget* parent = nullptr);
  // The icon's own square in the widget.
  QRectF iconRect() const;
  double margin() const { return _ringed ? kProxyGroupsCardStyle.ring : 0; }
  CommonTargetIcon* icon() const { return _icon; }
  GroupMonogram* monogram() const { return _monogram; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();

  double _size;
  double _radius;
  bool _ringed;
  std::optional<QColor> _ring;
  CommonTargetIcon* _icon;
  GroupMonogram* _monogram;
  brisel::ScopeWatcher* _watcher;
  QColor _fill;
};

// The first four groups' icons, each 8 over the one before and later ones on top, and a
// "+n" marker for the rest. Nothing is cut: the widget reaches past the stack by the ring.
class IconStack final : public QWidget {
 public:
  IconStack(const std::vector<models::Group>& groups, double size, QWidget* parent = nullptr);
  int shownIcons() const { return int(_icons.size()); }
  // "+1"; empty without a marker.
  QString markerText() const { return _marker; }
  // The stack's own width: n × size − (n − 1) × 8, n counting the marker.
  double stackWidth() const;
  const std::vector<GroupIcon*>& icons() const { return _icons; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  double _size;
  std::vector<GroupIcon*> _icons;
  QString _marker;
};

// The groups whose watched delay is present and negative, as a warning chip; hidden at none.
class TimeoutChip final : public QWidget {
 public:
  TimeoutChip(container::ProviderContainer& container, std::vector<models::Group> groups, QWidget* parent = nullptr);
  int timedOut() const { return _count; }
  DashboardChip* chip() const { return _chip; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();

  std::vector<models::Group> _groups;
  int _count = 0;
  DashboardChip* _chip;
  container::WidgetWatcher* _state;
};

// The card's header line: glyph and "Proxy group", the count chip (when asked and there are
// groups) and the timeout chip; on the desktop a chevron button that opens the proxies view.
class GroupsHeader final : public QWidget {
 public:
  GroupsHeader(container::ProviderContainer& container, const std::vector<models::Group>& groups, bool showCount,
               bool mobile, QWidget* parent = nullptr);
  DashboardCardHeader* header() const { return _header; }
  DashboardChip* countChip() const { return _countChip; }
  TimeoutChip* timeoutChip() const { return _timeouts; }
  DashboardIconButton* openButton() const { return _open; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool _mobile;
  DashboardChip* _countChip = nullptr;
  TimeoutChip* _timeouts;
  DashboardIconButton* _open = nullptr;
  DashboardCardHeader* _header;
};

// The selected proxy of a group in the secondary caption style; "—" when there is none.
class SelectedName;

// One tile: the group's icon, then its name above the selected proxy; a tap opens the view.
class GroupTile final : public QWidget {
 public:
  GroupTile(container::ProviderContainer& container, const models::Group& group, double iconSize, QWidget* parent = nullptr);
  const std::string& groupName() const { return _name; }
  QString selectedText() const;
  QWidget* block() const { return _block; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::string _name;
  QWidget* _block;
  SelectedName* _selected;
};

// The scrolling grid of tiles, faded at the bottom while it holds more than it shows.
class GroupTiles final : public QWidget {
 public:
  GroupTiles(container::ProviderContainer& container, const std::vector<models::Group>& groups, QWidget* parent = nullptr);
  void setMetrics(int columns, double tileHeight, double gap, double bottomPadding);
  int columns() const { return _columns; }
  // rows × tile height + (rows − 1) × gap + bottom padding.
  double fullHeight() const;
  bool isFaded() const;
  DashboardFadeOut* fade() const { return _fade; }
  const std::vector<GroupTile*>& tiles() const { return _tiles; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _place();

  container::ProviderContainer& _container;
  std::vector<models::Group> _groups;
  std::vector<GroupTile*> _tiles;
  QWidget* _content;
  DashboardFadeOut* _fade;
  int _columns = 1;
  double _tileHeight = 60;
  double _gap = 8;
  double _bottomPadding = 0;
  double _iconSize = 0;
};

// What stands in place of the groups: with the core connected "No Proxy group yet", else
// "Core is not running" over "Groups show up here once the core starts"; below a badge of the
// groups glyph, at most 260 wide, centred and (with `fit`) scaled down to the space it has.
class GroupsEmpty final : public QWidget {
 public:
  // Without `badge`: the summary's two lines, start-aligned, each cut to one line.
  GroupsEmpty(container::ProviderContainer& container, bool fit, bool badge = true, QWidget* parent = nullptr);
  QString title() const { return _title; }
  QString subtitle() const { return _subtitle; }
  // The scale it is drawn at (1 unless fitted smaller).
  double shownScale() const;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _refresh();
  struct Metrics;
  // `wrapTitle`: a summary title too long for its line takes a second one.
  Metrics _metrics(double width, bool wrapTitle = true) const;

  bool _fit;
  bool _badge;
  QString _title;
  QString _subtitle;
  container::WidgetWatcher* _state;
  brisel::ScopeWatcher* _watcher;
  QFont _titleFont;
  QFont _subtitleFont;
  QColor _text;
  QColor _muted;
  brisel::Color _glyphColor;
  QColor _badgeFill;
};

// The count in large figures and "groups", beside the icon stack at the end.
class GroupsFigure final : public QWidget {
 public:
  GroupsFigure(const std::vector<models::Group>& groups, double iconSize, brisel::AppTextStyle countStyle,
               QWidget* parent = nullptr);
  QString countText() const;
  IconStack* stack() const { return _stack; }
  // The stack's width in a row `width` wide: at most half of it past the gap, more where the
  // count leaves it free, never more than the stack needs.
  static double stackRoom(double width, double countWidth, double stackWidth);
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _count;
  IconStack* _stack;
};

class GroupsCardBody;
class GroupsSummaryBody;

}  // namespace detail

class ProxyGroupsSummaryCard;

// The `proxyGroups` card: the tile grid; in the mobile density the summary card.
class ProxyGroupsCard final : public QWidget {
 public:
  explicit ProxyGroupsCard(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~ProxyGroupsCard() override;

  // The tile card; none in the mobile density, where `summary` stands instead.
  DashboardCard* card() const { return _card; }
  ProxyGroupsSummaryCard* summary() const { return _summary; }
  detail::GroupsHeader* header() const;
  detail::GroupTiles* tiles() const;
  detail::GroupsEmpty* empty() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();

  container::ProviderContainer& _container;
  std::vector<models::Group> _groups;
  std::optional<std::pair<DashboardDensity, double>> _built;
  DashboardCard* _card = nullptr;
  detail::GroupsCardBody* _body = nullptr;
  ProxyGroupsSummaryCard* _summary = nullptr;
  brisel::ScopeWatcher* _watcher;
  container::WidgetWatcher* _state = nullptr;
};

// The count with the icon stack: in the desktop statistics row (its header button opens the
// proxies view) and as the mobile card (a tap on it opens the view while there are groups).
class ProxyGroupsSummaryCard final : public QWidget {
 public:
  explicit ProxyGroupsSummaryCard(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~ProxyGroupsSummaryCard() override;

  DashboardCard* card() const { return _card; }
  detail::GroupsHeader* header() const;
  detail::GroupsFigure* figure() const;
  // The empty view: the badge view on mobile, the two lines on the desktop.
  detail::GroupsEmpty* empty() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _rebuild();

  container::ProviderContainer& _container;
  std::vector<models::Group> _groups;
  std::optional<DashboardDensity> _density;
  DashboardCard* _card = nullptr;
  detail::GroupsSummaryBody* _body = nullptr;
  brisel::ScopeWatcher* _watcher;
  container::WidgetWatcher* _state;
};

}  // namespace korvel::screens
