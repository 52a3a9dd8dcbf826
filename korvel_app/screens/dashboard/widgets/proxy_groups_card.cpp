#include "korvel_app/screens/dashboard/widgets/proxy_groups_card.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/lists/scroll_area.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/shapes/material_shapes.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/common_target_icon.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/group_monogram.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_fade.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "korvel_app/screens/proxies/proxies_view.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/base/subscription.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

const ProxyGroupsCardStyle& groupsStyle() { return kProxyGroupsCardStyle; }

brisel::TextStyle groupsCardText(brisel::ScopeWatcher& watcher, brisel::AppTextStyle style, bool emphasized) {
  brisel::TextStyle text = brisel::resolveAppTextStyle(style, brisel::Theme::of(watcher), emphasized);
  text.fontSize *= brisel::MeasureScope::textScaleOf(watcher);
  return text;
}

std::vector<models::Group> groupsCardGroups(container::WidgetWatcher& state) {
  return state.watch(providers::visibleGroupsStateProvider).value.items();
}

// What the cards are built from: names, icons and test URLs; a changed selection or delay is
// followed by the pieces that show it.
bool sameGroupsCardShapes(const std::vector<models::Group>& a, const std::vector<models::Group>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const models::Group& x, const models::Group& y) {
    return x.name == y.name && x.icon == y.icon && x.testUrl == y.testUrl;
  });
}

double groupsCardTileHeight(DashboardDensity density, double scale) {
  return (density == DashboardDensity::compact ? groupsStyle().compactTileHeight : groupsStyle().standardTileHeight) *
         scale;
}
double groupsCardTileGap(DashboardDensity density) {
  return density == DashboardDensity::compact ? groupsStyle().compactTileGap : groupsStyle().standardTileGap;
}
double groupsCardSummaryIcon(DashboardDensity density) {
  return density == DashboardDensity::compact ? groupsStyle().compactSummaryIcon : groupsStyle().standardSummaryIcon;
}
brisel::AppTextStyle groupsCardCountStyle(DashboardDensity density) {
  return density == DashboardDensity::compact ? brisel::AppTextStyle::largeTitle : brisel::AppTextStyle::display;
}

// The padding of the tile card: the density's, without the bottom.
QMarginsF groupsCardPadding(DashboardDensity density) {
  QMarginsF padding = dashboardCardPadding(density);
  padding.setBottom(0);
  return padding;
}

// Places a header line with its trailing button standing 8 past the text's end.
void placeGroupsHeader(QWidget* header, const QWidget& in, bool shifted) {
  const int head = header->sizeHint().height();
  const int shift = shifted ? int(groupsStyle().chevronShift) : 0;
  header->setGeometry(in.layoutDirection() == Qt::RightToLeft ? -shift : 0, 0, in.width() + shift, head);
}

// A rounded superellipse filled with `fill`; a ring, when given, drawn outside its edge.
void paintGroupsCardTile(QPainter& painter, const QRectF& box, double radius, const std::optional<QColor>& ring,
                         const QColor& fill) {
  if (ring) {
    const double half = groupsStyle().ring / 2;
    painter.setPen(QPen(*ring, groupsStyle().ring));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(brisel::roundedSuperellipsePath(box.adjusted(-half, -half, half, half), radius + half));
  }
  painter.fillPath(brisel::roundedSuperellipsePath(box, radius), fill);
}

}  // namespace

int proxyGroupTileColumns(double width, double scale, double gap) {
  return width >= groupsStyle().tileMinWidth * scale * 2 + gap ? 2 : 1;
}

double proxyGroupIconStackWidth(int circles, double size) {
  if (circles <= 0) return 0;
  return circles * size - (circles - 1) * groupsStyle().stackOverlap;
}

QCoro::Task<> openProxiesSheet(QWidget* context, container::ProviderContainer& container,
                               std::optional<std::string> groupName) {
  if (!context) co_return;
  if (groupName) container.read(providers::proxiesActionProvider.notifier())->setCurrentGroupName(*groupName);
  const auto query = providers::queryProvider(models::QueryTag::proxies);
  // Held while the sheet is open, so that the kept text has a notifier to go back to.
  const Subscription holdQuery = container.listen(query, [](const std::string&) {});
  const std::string kept = container.read(query);
  container.read(query.notifier())->setValue(std::string());
  async::Completer<void> closed;
  QWidget* sheet = brisel::showSideSheet(context, new brisel::NestedPagedSheet(new ProxiesView(container, true)),
                                         [closed]() mutable { closed.complete(); });
  // Nowhere to show it: the search is back at once rather than lost.
  if (sheet) co_await closed;
  container.read(query.notifier())->setValue(kept);
}

namespace detail {

// ---- icon ----

GroupIcon::GroupIcon(const models::Group& group, double size, double radius, bool ringed, QWidget* parent)
    : QWidget(parent),
      _size(size),
      _radius(radius),
      _ringed(ringed),
      _icon(new CommonTargetIcon({}, nullptr, this)),
      _monogram(new GroupMonogram(QString::fromStdString(group.name))),
      _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _monogram->setIconSize(size * groupsStyle().iconContent);
  _icon->setFallback(_monogram);
  _icon->setSource(QString::fromStdString(group.icon));
  _watcher->refreshNow();
}

QRectF GroupIcon::iconRect() const { return QRectF(margin(), margin(), _size, _size); }

QSize GroupIcon::sizeHint() const {
  const int side = int(std::ceil(_size + 2 * margin()));
  return {side, side};
}

void GroupIcon::_refresh() {
  const brisel::DashboardColors colors = brisel::DashboardColors::of(*_watcher);
  _fill = colors.inset.toQColor();
  // The card's own surface: the ring cuts each icon out of the one below it.
  if (_ringed) _ring = colors.card.toQColor();
  _monogram->setColor(brisel::Theme::colorSchemeOf(*_watcher).onSurfaceVariant);
  update();
}

void GroupIcon::resizeEvent(QResizeEvent*) {
  const double inset = _size * groupsStyle().iconInset;
  _icon->setGeometry(iconRect().adjusted(inset, inset, -inset, -inset).toAlignedRect());
}

void GroupIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintGroupsCardTile(painter, iconRect(), _radius, _ring, _fill);
}

// ---- icon stack ----

namespace {

// "+n" on the block surface inside the same outer ring as the icons, above the last of them.
class StackMarker final : public QWidget {
 public:
  StackMarker(QString text, double size, QWidget* parent)
      : QWidget(parent), _text(std::move(text)), _size(size),
        _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ProxyGroupsCardStyle& s = groupsStyle();
    const QRectF box(s.ring, s.ring, _size, _size);
    paintGroupsCardTile(painter, box, s.stackRadius, _ring, _fill);
    painter.setPen(_color);
    painter.setFont(_font);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, _text);
  }

 private:
  void _refresh() {
    const brisel::DashboardColors colors = brisel::DashboardColors::of(*_watcher);
    _fill = colors.block.toQColor();
    _ring = colors.card.toQColor();
    _color = brisel::Theme::colorSchemeOf(*_watcher).onSurfaceVariant.toQColor();
    _font = groupsCardText(*_watcher, brisel::AppTextStyle::caption1, true).toFont();
    update();
  }

  QString _text;
  double _size;
  brisel::ScopeWatcher* _watcher;
  QColor _ring;
  QColor _fill;
  QColor _color;
  QFont _font;
};

}  // namespace

IconStack::IconStack(const std::vector<models::Group>& groups, double size, QWidget* parent)
    : QWidget(parent), _size(size) {
  const ProxyGroupsCardStyle& s = groupsStyle();
  const std::size_t shown = std::min<std::size_t>(groups.size(), std::size_t(s.stackShown));
  // Made in order: each later icon lies above the one before.
  for (std::size_t i = 0; i < shown; ++i) {
    auto* icon = new GroupIcon(groups[i], size, s.stackRadius, true, this);
    icon->setGeometry(QRectF(i * (size - s.stackOverlap), 0, icon->sizeHint().width(), icon->sizeHint().height())
                          .toAlignedRect());
    _icons.push_back(icon);
  }
  if (groups.size() > shown) {
    _marker = QStringLiteral("+") + QString::number(groups.size() - shown);
    const double side = size + 2 * s.ring;
    (new StackMarker(_marker, size, this))
        ->setGeometry(QRectF(shown * (size - s.stackOverlap), 0, side, side).toAlignedRect());
  }
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

double IconStack::stackWidth() const { return proxyGroupIconStackWidth(shownIcons() + (_marker.isEmpty() ? 0 : 1), _size); }

QSize IconStack::sizeHint() const {
  const double ring = groupsStyle().ring;
  return {int(std::ceil(stackWidth() + 2 * ring)), int(std::ceil(_size + 2 * ring))};
}

// ---- timeout chip ----

TimeoutChip::TimeoutChip(container::ProviderContainer& container, std::vector<models::Group> groups, QWidget* parent)
    : QWidget(parent),
      _groups(std::move(groups)),
      _chip(new DashboardChip({.tone = DashboardChipTone::warn}, this)),
      _state(new container::WidgetWatcher(this, container, [this] { _refresh(); })) {
  _state->refreshNow();
}

QSize TimeoutChip::sizeHint() const { return _chip->sizeHint(); }

void TimeoutChip::resizeEvent(QResizeEvent*) { _chip->setGeometry(rect()); }

void TimeoutChip::_refresh() {
  int count = 0;
  for (const models::Group& group : _groups) {
    const auto delay = _state->watch(providers::delayProvider({.proxyName = group.name, .testUrl = group.testUrl}));
    if (delay && *delay < 0) ++count;
  }
  _count = count;
  _chip->setProps({.text = l10n::currentAppLocalizations().groupTimeoutCount(count), .tone = DashboardChipTone::warn});
  setVisible(count > 0);
  updateGeometry();
}

// ---- header ----

GroupsHeader::GroupsHeader(container::ProviderContainer& container, const std::vector<models::Group>& groups,
                           bool showCount, bool mobile, QWidget* parent)
    : QWidget(parent), _mobile(mobile), _timeouts(new TimeoutChip(container, groups)) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  std::vector<QWidget*> extras;
  if (showCount && !groups.empty()) {
    const auto count = std::int64_t(groups.size());
    _countChip = new DashboardChip({.text = formatDashboardCount(count), .tone = DashboardChipTone::idle});
    brisel::Tooltip::attach(_countChip, texts.groupCount(double(count)));
    extras.push_back(_countChip);
  }
  extras.push_back(_timeouts);
  std::vector<QWidget*> trailing;
  if (!mobile) {
    std::function<void()> open;
    if (!groups.empty()) open = [this, &container] { async::detach(openProxiesSheet(this, container)); };
    _open = new DashboardIconButton(brisel::glyphs::chevron(), texts.proxyGroup(), std::move(open));
    trailing.push_back(_open);
  }
  _header = new DashboardCardHeader({.glyph = glyphs::layers(),
                                     .title = texts.proxyGroup(),
                                     .extras = std::move(extras),
                                     .trailing = std::move(trailing),
                                     .chevron = mobile && !groups.empty()},
                                    this);
}

QSize GroupsHeader::sizeHint() const { return _header->sizeHint(); }

void GroupsHeader::resizeEvent(QResizeEvent*) { _header->setGeometry(rect()); }

// ---- tiles ----

class SelectedName final : public EmojiText {
 public:
  SelectedName(container::ProviderContainer& container, std::string group, QWidget* parent)
      : EmojiText({}, std::nullopt, 1, TextOverflow::ellipsis, parent),
        _group(std::move(group)),
        _state(new container::WidgetWatcher(this, container, [this] { _refresh(); })),
        _watcher(new brisel::ScopeWatcher(this, [this] { _restyle(); })) {
    _restyle();
    _state->refreshNow();
  }

 private:
  void _refresh() {
    const auto name = _state->watch(providers::selectedProxyNameProvider(_group));
    setText(name && !name->empty() ? QString::fromStdString(*name) : QStringLiteral("—"));
  }
  void _restyle() {
    brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::caption1, brisel::Theme::of(*_watcher));
    style.color = brisel::Theme::colorSchemeOf(*_watcher).onSurfaceVariant;
    setStyle(style);
  }

  std::string _group;
  container::WidgetWatcher* _state;
  brisel::ScopeWatcher* _watcher;
};

namespace {

// The icon, then the name over the selected proxy, centred in the height.
class GroupTileRow final : public QWidget {
 public:
  GroupTileRow(GroupIcon* icon, EmojiText* name, SelectedName* selected) : _icon(icon), _name(name), _selected(selected) {
    for (QWidget* w : std::initializer_list<QWidget*>{icon, name, selected}) w->setParent(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize icon = _icon->sizeHint();
    _icon->setGeometry(QRect(QPoint(0, (height() - icon.height()) / 2), icon));
    const double x = icon.width() + groupsStyle().tileRowGap;
    const double w = std::max(0.0, width() - x);
    const int nameH = _name->sizeHint().height();
    const int selectedH = _selected->sizeHint().height();
    const double top = (height() - nameH - selectedH) / 2.0;
    _name->setGeometry(QRectF(x, top, w, nameH).toAlignedRect());
    _selected->setGeometry(QRectF(x, top + nameH, w, selectedH).toAlignedRect());
  }

 private:
  GroupIcon* _icon;
  EmojiText* _name;
  SelectedName* _selected;
};

// The name in the subheadline style, emphasized, its emoji in colour.
class GroupTileName final : public EmojiText {
 public:
  explicit GroupTileName(const QString& name)
      : EmojiText(name, std::nullopt, 1, TextOverflow::ellipsis),
        _watcher(new brisel::ScopeWatcher(this, [this] {
          setStyle(brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, brisel::Theme::of(*_watcher), true));
        })) {
    _watcher->refreshNow();
  }

 private:
  brisel::ScopeWatcher* _watcher;
};

}  // namespace

GroupTile::GroupTile(container::ProviderContainer& container, const models::Group& group, double iconSize, QWidget* parent)
    : QWidget(parent), _name(group.name), _selected(new SelectedName(container, group.name, nullptr)) {
  const ProxyGroupsCardStyle& s = groupsStyle();
  auto* row = new GroupTileRow(new GroupIcon(group, iconSize, s.tileIconRadius, false),
                               new GroupTileName(QString::fromStdString(group.name)), _selected);
  const double pad = s.tileIconShrink / 2;
  _block = new DashboardBlock(row,
                              {.radius = s.tileRadius,
                               .padding = QMarginsF(pad, pad, s.tileRowGap, pad),
                               .onTap = [this, &container] { async::detach(openProxiesSheet(this, container, _name)); },
                               .semanticLabel = QString::fromStdString(group.name)},
                              this);
}

QString GroupTile::selectedText() const { return _selected->text(); }

void GroupTile::resizeEvent(QResizeEvent*) { _block->setGeometry(rect()); }

GroupTiles::GroupTiles(container::ProviderContainer& container, const std::vector<models::Group>& groups, QWidget* parent)
    : QWidget(parent), _container(container), _groups(groups), _content(new QWidget) {
  auto* scroll = new brisel::ScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(_content);
  scroll->viewport()->setAutoFillBackground(false);
  _content->setAutoFillBackground(false);
  _fade = new DashboardFadeOut(scroll, this);
}

void GroupTiles::setMetrics(int columns, double tileHeight, double gap, double bottomPadding) {
  const double iconSize = tileHeight - groupsStyle().tileIconShrink;
  if (iconSize != _iconSize) {
    // The icons are drawn at their size: new tiles for a new one.
    for (GroupTile* tile : _tiles) delete tile;
    _tiles.clear();
    _iconSize = iconSize;
    for (const models::Group& group : _groups) _tiles.push_back(new GroupTile(_container, group, iconSize, _content));
  }
  _columns = std::max(1, columns);
  _tileHeight = tileHeight;
  _gap = gap;
  _bottomPadding = bottomPadding;
  _place();
}

double GroupTiles::fullHeight() const {
  const auto rows = double((_tiles.size() + std::size_t(_columns) - 1) / std::size_t(_columns));
  if (rows == 0) return _bottomPadding;
  return rows * _tileHeight + (rows - 1) * _gap + _bottomPadding;
}

bool GroupTiles::isFaded() const { return _fade->mask()->isEnabled(); }

void GroupTiles::resizeEvent(QResizeEvent*) { _place(); }

void GroupTiles::_place() {
  _fade->setGeometry(rect());
  const double full = fullHeight();
  _fade->mask()->setEnabled(full > height());
  const double w = width();
  const double tileWidth = std::max(0.0, (w - (_columns - 1) * _gap) / _columns);
  _content->resize(int(w), int(std::ceil(full)));
  for (std::size_t i = 0; i < _tiles.size(); ++i) {
    const auto row = double(i / std::size_t(_columns));
    const auto column = double(i % std::size_t(_columns));
    double x = column * (tileWidth + _gap);
    if (layoutDirection() == Qt::RightToLeft) x = w - x - tileWidth;
    _tiles[i]->setGeometry(QRectF(x, row * (_tileHeight + _gap), tileWidth, _tileHeight).toAlignedRect());
    _tiles[i]->show();
  }
}

// ---- empty ----

struct GroupsEmpty::Metrics {
  double scale = 1;
  double width = 0;
  QRectF badge;
  QRectF title;
  QRectF subtitle;
  double height = 0;
};

GroupsEmpty::GroupsEmpty(container::ProviderContainer& container, bool fit, bool badge, QWidget* parent)
    : QWidget(parent),
      _fit(fit),
      _badge(badge),
      _state(new container::WidgetWatcher(this, container, [this] { _refresh(); })),
      _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _state->refreshNow();
}

void GroupsEmpty::_refresh() {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  const bool connected = _state->watch(providers::coreStatusProvider) == models::CoreStatus::connected;
  _title = connected ? texts.noProxyGroupsYet() : texts.memoryCoreNotRunning();
  _subtitle = connected ? QString() : texts.proxyGroupsAfterStart();
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  _titleFont = groupsCardText(*_watcher, brisel::AppTextStyle::subheadline, true).toFont();
  _subtitleFont =
      groupsCardText(*_watcher, _badge ? brisel::AppTextStyle::footnote : brisel::AppTextStyle::caption1, false).toFont();
  _text = scheme.onSurface.toQColor();
  _muted = scheme.onSurfaceVariant.toQColor();
  _glyphColor = scheme.onSurfaceVariant;
  _badgeFill = brisel::DashboardColors::of(*_watcher).block.toQColor();
  updateGeometry();
  update();
}

GroupsEmpty::Metrics GroupsEmpty::_metrics(double width, bool wrapTitle) const {
  const ProxyGroupsCardStyle& s = groupsStyle();
  Metrics m;
  const QFontMetricsF title(_titleFont);
  const QFontMetricsF subtitle(_subtitleFont);
  if (!_badge) {
    // The summary's lines, start-aligned, one line each; a title too long for its line takes a
    // second one rather than being cut ("Aucun élément (Groupe de proxys) pour le moment").
    m.width = width;
    double titleH = title.height();
    if (wrapTitle && title.horizontalAdvance(_title) > width) {
      const double twoLines = title.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, _title).height();
      if (twoLines <= 2 * title.lineSpacing() + 1) titleH = twoLines;
    }
    m.title = QRectF(0, 0, width, titleH);
    m.height = titleH;
    if (!_subtitle.isEmpty()) {
      m.subtitle = QRectF(0, m.height, width, subtitle.height());
      m.height += subtitle.height();
    }
    return m;
  }
  m.width = std::min(s.emptyMaxWidth, width);
  const auto wrapped = [&](const QFontMetricsF& metrics, const QString& text) {
    return metrics.boundingRect(QRectF(0, 0, m.width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text).height();
  };
  m.badge = QRectF((m.width - s.emptyBadge) / 2, 0, s.emptyBadge, s.emptyBadge);
  double y = s.emptyBadge + s.emptyGap;
  const double titleH = wrapped(title, _title);
  m.title = QRectF(0, y, m.width, titleH);
  y += titleH;
  if (!_subtitle.isEmpty()) {
    y += s.emptyGap;
    const double subtitleH = wrapped(subtitle, _subtitle);
    m.subtitle = QRectF(0, y, m.width, subtitleH);
    y += subtitleH;
  }
  m.height = y;
  return m;
}

QSize GroupsEmpty::sizeHint() const {
  const Metrics m = _metrics(_badge ? groupsStyle().emptyMaxWidth : 200, false);
  return {int(std::ceil(m.width)), int(std::ceil(m.height))};
}

int GroupsEmpty::heightForWidth(int width) const { return int(std::ceil(_metrics(width).height)); }

double GroupsEmpty::shownScale() const {
  if (!_fit) return 1;
  const Metrics m = _metrics(width());
  if (m.height <= 0) return 1;
  // Down only, never up.
  return std::min(1.0, height() / m.height);
}

void GroupsEmpty::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Metrics m = _metrics(width());
  if (!_badge) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int align = int(rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine;
    const double top = (height() - m.height) / 2;
    painter.setFont(_titleFont);
    painter.setPen(_text);
    const QFontMetricsF titleMetrics(_titleFont);
    if (m.title.height() > titleMetrics.height()) {
      const int start = int(rtl ? Qt::AlignRight : Qt::AlignLeft);
      painter.drawText(m.title.translated(0, top), start | Qt::AlignTop | Qt::TextWordWrap, _title);
    } else {
      painter.drawText(m.title.translated(0, top), align, titleMetrics.elidedText(_title, Qt::ElideRight, m.title.width()));
    }
    if (!_subtitle.isEmpty()) {
      painter.setFont(_subtitleFont);
      painter.setPen(_muted);
      painter.drawText(m.subtitle.translated(0, top), align,
                       QFontMetricsF(_subtitleFont).elidedText(_subtitle, Qt::ElideRight, m.subtitle.width()));
    }
    return;
  }
  const double scale = shownScale();
  painter.translate((width() - m.width * scale) / 2, (height() - m.height * scale) / 2);
  painter.scale(scale, scale);
  const ProxyGroupsCardStyle& s = groupsStyle();
  painter.save();
  painter.translate(m.badge.topLeft());
  painter.scale(s.emptyBadge, s.emptyBadge);
  painter.fillPath(ShapeBadge::pathOf(brisel::MaterialShapes::cookie9Sided()), _badgeFill);
  painter.restore();
  brisel::paintGlyphAt(painter, *glyphs::layers(), m.badge.center(), _glyphColor, s.emptyGlyph, 0);
  painter.setFont(_titleFont);
  painter.setPen(_text);
  painter.drawText(m.title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _title);
  if (!_subtitle.isEmpty()) {
    painter.setFont(_subtitleFont);
    painter.setPen(_muted);
    painter.drawText(m.subtitle, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _subtitle);
  }
}

// ---- figure ----

namespace {

// "12 groups": the count in large figures, the unit after it on its baseline.
class GroupsCountFigure final : public DashboardFigure {
 public:
  GroupsCountFigure(std::size_t count, brisel::AppTextStyle style)
      : DashboardFigure(formatDashboardCount(std::int64_t(count)), l10n::currentAppLocalizations().groupCountUnit(), nullptr),
        _style(style),
        _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
    _watcher->refreshNow();
  }

 private:
  void _refresh() {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    // The kit's families draw figures of one width already.
    brisel::TextStyle count = groupsCardText(*_watcher, _style, true);
    QFont countFont = count.toFont();
    countFont.setLetterSpacing(QFont::AbsoluteSpacing, groupsStyle().countLetterSpacing * count.fontSize);
    setLook(countFont, groupsCardText(*_watcher, brisel::AppTextStyle::subheadline, true).toFont(),
            scheme.onSurface.toQColor(), scheme.onSurfaceVariant.toQColor());
    updateGeometry();
  }

  brisel::AppTextStyle _style;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace

GroupsFigure::GroupsFigure(const std::vector<models::Group>& groups, double iconSize, brisel::AppTextStyle countStyle,
                           QWidget* parent)
    : QWidget(parent), _count(new GroupsCountFigure(groups.size(), countStyle)), _stack(new IconStack(groups, iconSize)) {
  _count->setParent(this);
  _stack->setParent(this);
}

QString GroupsFigure::countText() const {
  auto* figure = static_cast<DashboardFigure*>(_count);
  return figure->valueText() + QLatin1Char(' ') + figure->unitText();
}

QSize GroupsFigure::sizeHint() const {
  const QSize count = _count->sizeHint();
  const QSize stack = _stack->sizeHint();
  return {count.width() + int(groupsStyle().figureGap) + stack.width(), std::max(count.height(), stack.height())};
}

double GroupsFigure::stackRoom(double width, double countWidth, double stackWidth) {
  const ProxyGroupsCardStyle& s = groupsStyle();
  // The capped row's share, or more where the count leaves it free: the stack is never cut
  // while the row has room for both.
  const double cap = DashboardCappedRow::trailingCap(width, s.figureFraction, s.figureGap);
  const double free = std::max(0.0, width - s.figureGap - countWidth);
  return std::min(stackWidth, std::max(cap, free));
}

void GroupsFigure::resizeEvent(QResizeEvent*) {
  const double stackWidth = stackRoom(width(), _count->sizeHint().width(), _stack->sizeHint().width());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int stackHeight = _stack->sizeHint().height();
  const double countWidth = std::max(0.0, width() - stackWidth - groupsStyle().figureGap);
  _stack->setGeometry(QRectF(rtl ? 0 : width() - stackWidth, (height() - stackHeight) / 2.0, stackWidth, stackHeight)
                          .toAlignedRect());
  _count->setGeometry(QRectF(rtl ? width() - countWidth : 0, 0, countWidth, height()).toAlignedRect());
}

// ---- card bodies ----

// The tile card's content: the header, then the tiles or the empty view filling the rest.
class GroupsCardBody final : public QWidget {
 public:
  GroupsCardBody(container::ProviderContainer& container, const std::vector<models::Group>& groups,
                 DashboardDensity density, double scale)
      : _density(density),
        _scale(scale),
        _header(new GroupsHeader(container, groups, true, false, this)) {
    if (groups.empty()) {
      _empty = new GroupsEmpty(container, true, true, this);
    } else {
      _tiles = new GroupTiles(container, groups, this);
    }
  }

  GroupsHeader* header() const { return _header; }
  GroupTiles* tiles() const { return _tiles; }
  GroupsEmpty* empty() const { return _empty; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const ProxyGroupsCardStyle& s = groupsStyle();
    placeGroupsHeader(_header, *this, true);
    const double head = _header->sizeHint().height();
    if (_empty) {
      _empty->setGeometry(QRectF(0, head, width(), std::max(0.0, height() - head)).toAlignedRect());
      return;
    }
    const QMarginsF padding = dashboardCardPadding(_density);
    const double rowHeight = _density == DashboardDensity::compact ? s.compactHeaderRow : s.standardHeaderRow;
    const double radius = dashboardCardRadius(_density);
    // The tiles start where a header row of the card's own rhythm would end.
    const double gap = std::max(0.0, (radius - rowHeight / 2) + rowHeight * _scale + s.headerGapExtra - padding.top() -
                                         s.headerGapBase * _scale);
    const double tileGap = groupsCardTileGap(_density);
    _tiles->setMetrics(proxyGroupTileColumns(width(), _scale, tileGap), groupsCardTileHeight(_density, _scale), tileGap,
                       padding.bottom());
    const double top = head + gap;
    _tiles->setGeometry(QRectF(0, top, width(), std::max(0.0, height() - top)).toAlignedRect());
  }

 private:
  DashboardDensity _density;
  double _scale;
  GroupsHeader* _header;
  GroupTiles* _tiles = nullptr;
  GroupsEmpty* _empty = nullptr;
};

// The summary's content: the header, then the figure or the empty view.
class GroupsSummaryBody final : public QWidget {
 public:
  GroupsSummaryBody(container::ProviderContainer& container, const std::vector<models::Group>& groups,
                    DashboardDensity density)
      : _mobile(density == DashboardDensity::mobile),
        _header(new GroupsHeader(container, groups, false, _mobile, this)) {
    if (groups.empty()) {
      _empty = new GroupsEmpty(container, false, _mobile, this);
    } else {
      _figure = new GroupsFigure(groups, groupsCardSummaryIcon(density), groupsCardCountStyle(density), this);
    }
  }

  GroupsHeader* header() const { return _header; }
  GroupsFigure* figure() const { return _figure; }
  GroupsEmpty* empty() const { return _empty; }

  int heightForWidth(int width) const override {
    const int below = _figure ? _figure->sizeHint().height() : _empty->heightForWidth(width);
    return _header->sizeHint().height() + int(groupsStyle().mobileFigureGap) + below;
  }
  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override { return {200, heightForWidth(200)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    placeGroupsHeader(_header, *this, !_mobile);
    const int head = _header->sizeHint().height();
    QWidget* below = _figure ? static_cast<QWidget*>(_figure) : _empty;
    const int belowH = _figure ? _figure->sizeHint().height() : _empty->heightForWidth(width());
    if (_mobile) {
      below->setGeometry(0, head + int(groupsStyle().mobileFigureGap), width(), belowH);
      return;
    }
    // Between two flexible spaces of the rest.
    const int rest = std::max(0, height() - head);
    below->setGeometry(0, head + std::max(0, (rest - belowH) / 2), width(), std::min(rest, belowH));
  }

 private:
  bool _mobile;
  GroupsHeader* _header;
  GroupsFigure* _figure = nullptr;
  GroupsEmpty* _empty = nullptr;
};

}  // namespace detail

// ---- ProxyGroupsCard ----

ProxyGroupsCard::ProxyGroupsCard(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  _state = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _state->refreshNow();
}

ProxyGroupsCard::~ProxyGroupsCard() = default;

detail::GroupsHeader* ProxyGroupsCard::header() const {
  if (_summary) return _summary->header();
  return _body ? _body->header() : nullptr;
}
detail::GroupTiles* ProxyGroupsCard::tiles() const { return _body ? _body->tiles() : nullptr; }
detail::GroupsEmpty* ProxyGroupsCard::empty() const {
  if (_summary) return _summary->empty();
  return _body ? _body->empty() : nullptr;
}

QSize ProxyGroupsCard::sizeHint() const { return _summary ? _summary->sizeHint() : QSize(360, 240); }
bool ProxyGroupsCard::hasHeightForWidth() const { return _summary != nullptr; }
int ProxyGroupsCard::heightForWidth(int width) const {
  return _summary ? _summary->heightForWidth(width) : QWidget::heightForWidth(width);
}

void ProxyGroupsCard::resizeEvent(QResizeEvent*) {
  if (_card) _card->setGeometry(rect());
  if (_summary) _summary->setGeometry(rect());
}

void ProxyGroupsCard::_refresh() {
  const DashboardDensity density = DashboardDensityScope::densityOf(*_watcher);
  const double scale = DashboardDensityScope::scaleOf(*_watcher);
  if (density == DashboardDensity::mobile) {
    if (_card) std::exchange(_card, nullptr)->deleteLater();
    _body = nullptr;
    if (!_summary) {
      _summary = new ProxyGroupsSummaryCard(_container, this);
      _summary->setGeometry(rect());
      _summary->show();
      updateGeometry();
    }
    return;
  }
  if (_summary) {
    std::exchange(_summary, nullptr)->deleteLater();
    updateGeometry();
  }
  std::vector<models::Group> groups = groupsCardGroups(*_state);
  if (_card && _built == std::make_pair(density, scale) && sameGroupsCardShapes(groups, _groups)) return;
  _groups = std::move(groups);
  _built = std::make_pair(density, scale);
  if (_card) {
    _card->hide();
    _card->deleteLater();
  }
  _body = new detail::GroupsCardBody(_container, _groups, density, scale);
  _card = new DashboardCard(_body, {.padding = groupsCardPadding(density),
                                    .semanticLabel = l10n::currentAppLocalizations().proxyGroup()},
                            this);
  _card->setGeometry(rect());
  _card->show();
}

// ---- ProxyGroupsSummaryCard ----

ProxyGroupsSummaryCard::ProxyGroupsSummaryCard(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _watcher(new brisel::ScopeWatcher(this, [this] { _rebuild(); })) {
  _state = new container::WidgetWatcher(this, container, [this] { _rebuild(); });
  _state->refreshNow();
}

ProxyGroupsSummaryCard::~ProxyGroupsSummaryCard() = default;

detail::GroupsHeader* ProxyGroupsSummaryCard::header() const { return _body ? _body->header() : nullptr; }
detail::GroupsFigure* ProxyGroupsSummaryCard::figure() const { return _body ? _body->figure() : nullptr; }
detail::GroupsEmpty* ProxyGroupsSummaryCard::empty() const { return _body ? _body->empty() : nullptr; }

QSize ProxyGroupsSummaryCard::sizeHint() const { return {320, heightForWidth(320)}; }
bool ProxyGroupsSummaryCard::hasHeightForWidth() const { return true; }
int ProxyGroupsSummaryCard::heightForWidth(int width) const {
  if (!_card || !_body) return 0;
  const QMarginsF padding = _card->padding();
  const int inner = std::max(0, width - int(padding.left() + padding.right()));
  return _body->heightForWidth(inner) + int(std::ceil(padding.top() + padding.bottom()));
}

void ProxyGroupsSummaryCard::resizeEvent(QResizeEvent*) {
  if (_card) _card->setGeometry(rect());
}

void ProxyGroupsSummaryCard::_rebuild() {
  const DashboardDensity density = DashboardDensityScope::densityOf(*_watcher);
  std::vector<models::Group> groups = groupsCardGroups(*_state);
  if (_card && _density == density && sameGroupsCardShapes(groups, _groups)) return;
  _groups = std::move(groups);
  _density = density;
  if (_card) {
    _card->hide();
    _card->deleteLater();
  }
  const bool mobile = density == DashboardDensity::mobile;
  _body = new detail::GroupsSummaryBody(_container, _groups, density);
  std::function<void()> onTap;
  if (mobile && !_groups.empty()) onTap = [this] { async::detach(openProxiesSheet(this, _container)); };
  _card = new DashboardCard(_body, {.onTap = std::move(onTap), .semanticLabel = l10n::currentAppLocalizations().proxyGroup()},
                            this);
  _card->setGeometry(rect());
  _card->show();
  updateGeometry();
}

}  // namespace korvel::screens
