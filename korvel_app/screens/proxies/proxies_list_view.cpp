#include "korvel_app/screens/proxies/proxies_list_view.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "brisel_ui/controls/surface.h"
#include "brisel_ui/lists/collapsible_header.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/proxy_selection.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/proxies/group_header.h"
#include "korvel_app/screens/proxies/proxies_geometry.h"
#include "korvel_app/screens/proxies/proxy_card.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens::proxies {

using std::chrono::milliseconds;

double GroupOffsets::offsetOf(const std::string& name) const {
  for (std::size_t i = 0; i < groups.size() && i < offsets.size(); ++i)
    if (groups[i].name == name) return offsets[i];
  return 0;
}

namespace {

int rowsOf(const models::Group& group, int cardColumns) {
  const int members = int(group.all.size());
  return cardColumns > 0 ? (members + cardColumns - 1) / cardColumns : 0;
}

}  // namespace

GroupOffsets groupOffsetsOf(const List<models::Group>& groups, const Set<std::string>& unfoldSet, int groupColumns,
                            int cardColumns, double extent, double headerHeight, double gap) {
  GroupOffsets out{.groups = groups, .offsets = {}};
  const int columns = std::max(1, groupColumns);
  std::vector<double> running(std::size_t(columns), 0.0);
  out.offsets.reserve(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    double& column = running[i % std::size_t(columns)];
    out.offsets.push_back(column);
    column += headerHeight + gap;
    const int rows = rowsOf(groups[i], cardColumns);
    if (unfoldSet.contains(groups[i].name) && rows > 0) column += rows * extent + 2;
  }
  return out;
}

ListColumns listColumnsOf(models::ViewMode mode, models::ProxiesLayout layout, double width, double dampedTextScale) {
  ListColumns out;
  out.gap = viewModeGapOf(mode, dampedTextScale);
  const double c = std::max(width - 32, 0.0);
  out.groupColumns = mode == models::ViewMode::mobile
                         ? 1
                         : std::clamp(int(std::floor((c + out.gap) / (360 + out.gap))), 1, 3);
  const double inner = std::max((c - (out.groupColumns - 1) * out.gap) / out.groupColumns - 20, 0.0);
  out.cardColumns = cardColumnsOf(layout, inner);
  return out;
}

namespace {

constexpr double kSidePadding = 16;
constexpr double kRowInset = 10;
constexpr double kSlotGap = 8;
constexpr double kPinnedFade = 16;
constexpr double kBodyEnd = 2;
constexpr milliseconds kUnfoldDuration{240};
constexpr milliseconds kScrollDuration{300};

// The widget of `name` kept from the last layout, else one from the pool, else a new one.
template <class W, class Make>
W* takeWidget(const std::string& name, std::unordered_map<std::string, W*>& from, std::vector<W*>& pool, Make make) {
  if (auto found = from.find(name); found != from.end()) {
    W* widget = found->second;
    from.erase(found);
    return widget;
  }
  if (!pool.empty()) {
    W* widget = pool.back();
    pool.pop_back();
    return widget;
  }
  return make();
}

// The cards of one unfolded (or unfolding) group, on the group's rounded body.
class GroupBody : public QWidget {
 public:
  GroupBody(container::ProviderContainer& container, QWidget* parent) : QWidget(parent), _container(container) {}

  void setLook(brisel::Color color, double radius) {
    if (color == _color && radius == _radius) return;
    _color = color;
    _radius = radius;
    update();
  }
  // The cards of rows [firstRow, lastRow] (row 0 at `rowsTop`, each moved by `shift` of its
  // row) are built; the others go back to the pool.
  void place(const models::Group& group, models::ProxyCardType cardType, int cardColumns, int firstRow, int lastRow,
             double rowsTop, double extent, double cardHeight, const std::function<double(int row)>& shift) {
    const std::vector<models::Proxy>& members = group.all.items();
    const double slotWidth =
        std::max(0.0, (width() - 2 * kRowInset - (cardColumns - 1) * kSlotGap) / std::max(1, cardColumns));
    std::unordered_map<std::string, ProxyCard*> next;
    for (int row = firstRow; row <= lastRow; ++row) {
      for (int column = 0; column < cardColumns; ++column) {
        const std::size_t index = std::size_t(row * cardColumns + column);
        if (index >= members.size()) break;
        // Only the cards placed are told what they show.
        const ProxyCardData data{.groupName = group.name,
                                 .proxy = members[index],
                                 .groupType = group.type,
                                 .cardType = cardType,
                                 .testUrl = group.testUrl};
        ProxyCard* card = take(data.proxy.name);
        card->bind(data);
        const QRectF box(kRowInset + column * (slotWidth + kSlotGap), rowsTop + row * extent + (shift ? shift(row) : 0),
                         slotWidth, cardHeight);
        const QRect aligned = box.toAlignedRect();
        if (card->geometry() != aligned) card->setGeometry(aligned);
        if (!card->isVisible()) card->show();
        next.emplace(data.proxy.name, card);
      }
    }
    for (auto& [name, card] : _live) {
      card->hide();
      _pool.push_back(card);
    }
    _live = std::move(next);
    if (!shift) return;
    // Rows coming out from under the header slide out from under the rows above them.
    for (int row = lastRow; row >= firstRow; --row) {
      for (int column = 0; column < cardColumns; ++column) {
        const std::size_t index = std::size_t(row * cardColumns + column);
        if (index >= members.size()) break;
        if (ProxyCard* card = cardOf(members[index].name)) card->raise();
      }
    }
  }
  void releaseAll() {
    for (auto& [name, card] : _live) {
      card->hide();
      _pool.push_back(card);
    }
    _live.clear();
  }
  ProxyCard* cardOf(const std::string& name) const {
    auto found = _live.find(name);
    return found == _live.end() ? nullptr : found->second;
  }
  std::size_t liveCount() const { return _live.size(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(brisel::roundedSuperellipsePath(QRectF(rect()), brisel::CornerRadii{0, 0, _radius, _radius}),
                     _color.toQColor());
  }

 private:
  ProxyCard* take(const std::string& name) {
    return takeWidget(name, _live, _pool, [this] { return new ProxyCard(_container, this); });
  }

  container::ProviderContainer& _container;
  brisel::Color _color;
  double _radius = 0;
  std::unordered_map<std::string, ProxyCard*> _live;
  std::vector<ProxyCard*> _pool;
};

// The fold state of one group: its unfold animation, 0 folded … 1 unfolded.
struct Section {
  std::unique_ptr<brisel::AnimationController> controller;
  std::unique_ptr<brisel::CurvedAnimation> unfold;
  korvel::Subscription ticks;
  bool unfolded = false;
};

}  // namespace

// The scrolling area: the list's own layout over a viewport, with a pinned top inset.
class ProxiesListView::Area : public QAbstractScrollArea {
 public:
  Area(container::ProviderContainer& container, ProxiesListView* owner)
      : QAbstractScrollArea(nullptr),
        _container(container),
        _owner(owner),
        _tickers(new brisel::WidgetTickerProvider(this)),
        _scopes(new brisel::ScopeWatcher(this, [this] { refreshScopes(); })) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    _scroll = std::make_unique<brisel::AnimationController>(*_tickers, kScrollDuration);
    _scrollTicks = _scroll->addListener([this] {
      const double t = brisel::curves::kEaseOutCubic.transform(_scroll->value());
      setPixels(_scrollFrom + (_scrollTo - _scrollFrom) * t);
    });
    _scopes->refreshNow();
  }

  void setState(models::ProxiesListState state, models::ViewMode mode, models::ProxiesLayout layout,
                models::ProxiesIconStyle iconStyle) {
    _listState = std::move(state);
    _mode = mode;
    _layout = layout;
    _iconStyle = iconStyle;
    syncSections();
    relayout();
  }

  const models::ProxiesListState& listState() const { return _listState; }
  const ListColumns& columns() const { return _columns; }
  double pixels() const { return verticalScrollBar()->value(); }
  double maxScrollExtent() const { return verticalScrollBar()->maximum(); }
  double headerHeight() const { return groupHeaderHeight(_lines); }
  double cardExtent() const { return cardExtentOf(_lines, _listState.proxyCardType); }
  double topInset() const { return _topInset; }

  void setPixels(double pixels) {
    verticalScrollBar()->setValue(int(std::lround(std::clamp(pixels, 0.0, maxScrollExtent()))));
  }
  void jumpTo(double pixels) {
    _scroll->stop();
    setPixels(pixels);
  }
  void animateTo(double pixels) {
    _scrollFrom = this->pixels();
    _scrollTo = pixels;
    _scroll->setValue(0);
    _scroll->setDuration(brisel::motionDurationOf(kScrollDuration));
    _scroll->forward();
    if (_scroll->duration().count() == 0) setPixels(pixels);
  }

  GroupOffsets offsets() const {
    return groupOffsetsOf(_listState.groups, _listState.currentUnfoldSet, _columns.groupColumns,
                          _columns.cardColumns, cardExtentOf(_lines, _listState.proxyCardType), headerHeight(),
                          _columns.gap);
  }

  ListHeader* headerOf(const std::string& name) const {
    auto found = _headers.find(name);
    return found == _headers.end() ? nullptr : found->second;
  }
  GroupBody* bodyOf(const std::string& name) const {
    auto found = _bodies.find(name);
    return found == _bodies.end() ? nullptr : found->second;
  }
  std::size_t liveCardCount() const {
    std::size_t count = 0;
    for (const auto& [name, body] : _bodies) count += body->liveCount();
    return count;
  }
  std::size_t liveHeaderCount() const { return _headers.size(); }
  bool isAnimating(const std::string& name) const {
    auto found = _sections.find(name);
    return found != _sections.end() && found->second.controller->isAnimating();
  }

  void relayout();

 protected:
  void scrollContentsBy(int, int) override { relayout(); }
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
  }
  bool viewportEvent(QEvent* event) override {
    // Presses on the viewport itself (between the cards) end a running scroll animation.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel) _scroll->stop();
    return QAbstractScrollArea::viewportEvent(event);
  }

 private:
  void refreshScopes() {
    const brisel::ThemeData& theme = brisel::Theme::of(*_scopes);
    _lines = lineHeightsOf(*_scopes);
    _damped = dampedTextScaleOf(*_scopes);
    _topInset = brisel::TopInsetScope::of(*_scopes).value_or(84);
    _bottomInset = brisel::BottomInsetScope::of(*_scopes);
    const brisel::SurfaceLevel level = brisel::surfaceLevelOf(*_scopes);
    _backdrop = theme.colorScheme().surfaceForLevel(level);
    _rowsColor = theme.colorScheme().surfaceForLevel(brisel::nestedSurfaceLevel(level));
    relayout();
  }

  void syncSections() {
    std::map<std::string, Section> next;
    const auto duration = brisel::motionDurationOf(kUnfoldDuration);
    for (const models::Group& group : _listState.groups) {
      const bool unfolded = _listState.currentUnfoldSet.contains(group.name);
      auto found = _sections.find(group.name);
      if (found == _sections.end()) {
        Section section;
        section.controller = std::make_unique<brisel::AnimationController>(*_tickers, duration, unfolded ? 1 : 0);
        section.unfold = std::make_unique<brisel::CurvedAnimation>(*section.controller, brisel::curves::kEaseOutCubic,
                                                                  &brisel::curves::kEaseInCubic);
        section.ticks = section.controller->addListener([this] { relayout(); });
        section.unfolded = unfolded;
        next.emplace(group.name, std::move(section));
        continue;
      }
      Section section = std::move(found->second);
      _sections.erase(found);
      if (section.unfolded != unfolded) {
        section.unfolded = unfolded;
        section.controller->setDuration(duration);
        if (duration.count() == 0) section.controller->setValue(unfolded ? 1 : 0);
        else if (unfolded) section.controller->forward();
        else section.controller->reverse();
      }
      next.emplace(group.name, std::move(section));
    }
    _sections = std::move(next);
  }

  ListHeader* takeHeader(const std::string& name, std::unordered_map<std::string, ListHeader*>& from) {
    return takeWidget(name, from, _headerPool, [this] {
      auto* header = new ListHeader(_container, viewport());
      header->setActions([this](const std::string& n) { _owner->toggleGroup(n); },
                         [this](const std::string& n) { _owner->scrollToGroupSelected(n); },
                         [this](const std::string& n) { _owner->testGroupDelay(n); });
      return header;
    });
  }

  GroupBody* takeBody(const std::string& name, std::unordered_map<std::string, GroupBody*>& from) {
    return takeWidget(name, from, _bodyPool, [this] { return new GroupBody(_container, viewport()); });
  }

  container::ProviderContainer& _container;
  ProxiesListView* _owner;
  brisel::WidgetTickerProvider* _tickers;
  brisel::ScopeWatcher* _scopes;
  models::ProxiesListState _listState;
  models::ViewMode _mode = models::ViewMode::desktop;
  models::ProxiesLayout _layout = models::ProxiesLayout::standard;
  models::ProxiesIconStyle _iconStyle = models::ProxiesIconStyle::filled;
  LineHeights _lines;
  double _damped = 1;
  double _topInset = 84;
  double _bottomInset = 0;
  brisel::Color _backdrop;
  brisel::Color _rowsColor;
  ListColumns _columns;
  std::map<std::string, Section> _sections;
  std::unordered_map<std::string, ListHeader*> _headers;
  std::unordered_map<std::string, GroupBody*> _bodies;
  std::vector<ListHeader*> _headerPool;
  std::vector<GroupBody*> _bodyPool;
  std::unique_ptr<brisel::AnimationController> _scroll;
  korvel::Subscription _scrollTicks;
  double _scrollFrom = 0;
  double _scrollTo = 0;
  bool _layingOut = false;
};

void ProxiesListView::Area::relayout() {
  if (_layingOut) return;
  _layingOut = true;
  const double width = viewport()->width();
  const double viewHeight = viewport()->height();
  _columns = listColumnsOf(_mode, _layout, width, _damped);
  const int columns = _columns.groupColumns;
  const double gap = _columns.gap;
  const double areaWidth = std::max(width - 2 * kSidePadding, 0.0);
  const double columnWidth = std::max(0.0, (areaWidth - (columns - 1) * gap) / columns);
  const double extent = cardExtentOf(_lines, _listState.proxyCardType);
  const double cardHeight = cardHeightOf(_lines, _listState.proxyCardType);
  const double header = headerHeight();
  const double radius = 24 * _damped;

  // Where every section lies now, the unfolding ones at their animated heights.
  struct Placed {
    const models::Group* group;
    double x, top, revealed, fullBody;
    int rows;
    bool unfolded, animating, dismissed;
  };
  std::vector<Placed> placed;
  placed.reserve(_listState.groups.size());
  std::vector<double> running(std::size_t(columns), _topInset);
  for (std::size_t i = 0; i < _listState.groups.size(); ++i) {
    const models::Group& group = _listState.groups[i];
    const std::size_t column = i % std::size_t(columns);
    const int rows = rowsOf(group, _columns.cardColumns);
    const auto found = _sections.find(group.name);
    const double value = found == _sections.end() ? 0 : found->second.unfold->value();
    const auto status = found == _sections.end() ? brisel::AnimationStatus::dismissed
                                                  : found->second.controller->status();
    const bool dismissed = status == brisel::AnimationStatus::dismissed;
    const double fullBody = rows > 0 ? rows * extent + kBodyEnd : 0;
    const double revealed = dismissed ? 0 : fullBody * value;
    Placed p{.group = &group,
             .x = kSidePadding + column * (columnWidth + gap),
             .top = running[column],
             .revealed = revealed,
             .fullBody = fullBody,
             .rows = rows,
             .unfolded = found != _sections.end() && found->second.unfolded,
             .animating = !dismissed && status != brisel::AnimationStatus::completed,
             .dismissed = dismissed};
    running[column] += header + revealed + gap;
    placed.push_back(p);
  }
  double contentHeight = _topInset;
  for (double end : running) contentHeight = std::max(contentHeight, end);
  contentHeight += _bottomInset + 16;
  const int maximum = std::max(0, int(std::ceil(contentHeight - viewHeight)));
  if (verticalScrollBar()->maximum() != maximum) verticalScrollBar()->setRange(0, maximum);
  verticalScrollBar()->setPageStep(int(viewHeight));
  verticalScrollBar()->setSingleStep(48);
  const double scroll = verticalScrollBar()->value();

  std::unordered_map<std::string, ListHeader*> oldHeaders = std::move(_headers);
  std::unordered_map<std::string, GroupBody*> oldBodies = std::move(_bodies);
  _headers.clear();
  _bodies.clear();
  std::vector<ListHeader*> shownHeaders;
  for (const Placed& p : placed) {
    const double bodyTop = p.top + header;
    const double sectionEnd = bodyTop + p.revealed;
    if (sectionEnd <= scroll || p.top >= scroll + viewHeight) continue;
    const models::Group& group = *p.group;

    // The body, when some of its rows show.
    const bool hasBody = !p.dismissed && p.rows > 0 && p.revealed > 0;
    if (hasBody && bodyTop < scroll + viewHeight && sectionEnd > scroll) {
      GroupBody* body = takeBody(group.name, oldBodies);
      // While folding or unfolding the body reaches up behind the header's rounded corners.
      const double reach = p.animating ? radius : 0;
      const QRect box = QRectF(p.x, bodyTop - reach - scroll, columnWidth, p.revealed + reach).toAlignedRect();
      if (body->geometry() != box) body->setGeometry(box);
      body->setLook(_rowsColor, radius);
      const double visibleTop = std::max(scroll, bodyTop) - bodyTop;
      const double visibleBottom = std::min(scroll + viewHeight, sectionEnd) - bodyTop;
      int firstRow = std::clamp(int(std::floor(visibleTop / extent)), 0, p.rows - 1);
      int lastRow = std::clamp(int(std::floor(std::max(visibleBottom - 0.5, 0.0) / extent)), 0, p.rows - 1);
      std::function<double(int)> shift;
      if (p.animating) {
        // Folding or unfolding: the first screenful of rows (and one more) comes out from
        // under the header, the middle of the span first.
        const double span = std::min<double>(p.rows, viewHeight / extent);
        const double unfold = _sections.at(group.name).unfold->value();
        firstRow = 0;
        lastRow = std::min(p.rows - 1, int(std::floor(span)));
        shift = [unfold, span, extent](int row) { return brisel::unfoldEntryAt(unfold, row, span).rowOffset * extent; };
      }
      body->place(group, _listState.proxyCardType, _columns.cardColumns, firstRow, lastRow, reach, extent, cardHeight, shift);
      if (!body->isVisible()) body->show();
      _bodies.emplace(group.name, body);
    }

    // The header: pinned below the top inset while the group is unfolded, pushed up by the
    // group's end.
    const double v = p.top - scroll;
    double headerY = v;
    if (p.unfolded) headerY = std::max(v, std::min(_topInset, sectionEnd - scroll - header));
    if (headerY + header <= 0 || headerY >= viewHeight) continue;
    GroupHeaderState state;
    state.unfolded = p.unfolded;
    state.fullyUnfolded = !p.dismissed && !p.animating && p.unfolded;
    state.unfold = _sections.count(group.name) ? _sections.at(group.name).unfold->value() : 0;
    if (p.unfolded) {
      const double s = std::max(0.0, _topInset - v);
      const double d = p.rows > 0 ? p.rows * extent + kBodyEnd : 0;
      state.floating = std::clamp(s / kPinnedFade, 0.0, 1.0);
      state.lift = std::clamp(std::min(s, d - s) / kPinnedFade, 0.0, 1.0);
      state.backdropHeight = std::clamp(_topInset - v, 0.0, _topInset);
    }
    state.backdropColor = _backdrop;
    ListHeader* headerWidget = takeHeader(group.name, oldHeaders);
    if (headerWidget->group() != group) headerWidget->setGroup(group, _iconStyle);
    headerWidget->setHeaderState(state, header);
    const QRect box = QRectF(p.x, headerY - state.backdropHeight, columnWidth, header + state.backdropHeight).toAlignedRect();
    if (headerWidget->geometry() != box) headerWidget->setGeometry(box);
    if (!headerWidget->isVisible()) headerWidget->show();
    _headers.emplace(group.name, headerWidget);
    shownHeaders.push_back(headerWidget);
  }
  for (auto& [name, body] : oldBodies) {
    body->releaseAll();
    body->hide();
    _bodyPool.push_back(body);
  }
  for (auto& [name, headerWidget] : oldHeaders) {
    headerWidget->hide();
    _headerPool.push_back(headerWidget);
  }
  // Headers lie over the cards that scroll under them.
  for (ListHeader* headerWidget : shownHeaders) headerWidget->raise();
  _layingOut = false;
}

// ---- ProxiesListView ----

ProxiesListView::ProxiesListView(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _area(new Area(container, this)), _switcher(nullptr), _state(nullptr) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  auto* empty = new brisel::NullStatus(brisel::NullStatus::Options{
      .title = texts.noProxiesYet(), .illustration = brisel::NullStatusIllustration::proxies});
  _switcher = new brisel::NullStatusSwitcher(
      brisel::NullStatusSwitcher::Options{.loading = false, .empty = true, .emptyView = empty, .content = _area}, this);
  _state = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _state->refreshNow();
}

ProxiesListView::~ProxiesListView() = default;

void ProxiesListView::refresh() {
  auto state = _state->watch(providers::proxiesListStateProvider);
  const auto mode = _state->watch(providers::viewModeProvider);
  const auto layout = _state->watch(providers::proxiesStyleSettingProvider.select(
      [](const models::ProxiesStyleProps& s) { return s.layout; }));
  const auto iconStyle = _state->watch(providers::proxiesStyleSettingProvider.select(
      [](const models::ProxiesStyleProps& s) { return s.iconStyle; }));
  const bool filtered = _state->watch(providers::queryProvider(models::QueryTag::proxies)
                                          .select([](const std::string& q) { return !q.empty(); }));
  _switcher->setEmpty(state.groups.empty());
  _switcher->setFiltered(filtered);
  _area->setState(std::move(state), mode, layout, iconStyle);
}

int ProxiesListView::cardColumns() const { return _area->columns().cardColumns; }
int ProxiesListView::groupColumns() const { return _area->columns().groupColumns; }
double ProxiesListView::gap() const { return _area->columns().gap; }
double ProxiesListView::pixels() const { return _area->pixels(); }
double ProxiesListView::maxScrollExtent() const { return _area->maxScrollExtent(); }
void ProxiesListView::jumpTo(double pixels) { _area->jumpTo(pixels); }
QWidget* ProxiesListView::viewport() const { return _area->viewport(); }
std::size_t ProxiesListView::liveCardCount() const { return _area->liveCardCount(); }
std::size_t ProxiesListView::liveHeaderCount() const { return _area->liveHeaderCount(); }
bool ProxiesListView::isAnimating(const std::string& name) const { return _area->isAnimating(name); }
ListHeader* ProxiesListView::headerOf(const std::string& name) const { return _area->headerOf(name); }

ProxyCard* ProxiesListView::cardOf(const std::string& groupName, const std::string& proxyName) const {
  auto* body = _area->bodyOf(groupName);
  return body ? body->cardOf(proxyName) : nullptr;
}

void ProxiesListView::resizeEvent(QResizeEvent*) { _switcher->setGeometry(rect()); }

void ProxiesListView::layoutNow() {
  if (_state->isRefreshScheduled()) _state->refreshNow();
  _area->relayout();
}

double ProxiesListView::groupOffsetOf(const std::string& name) const {
  if (_area->maxScrollExtent() == 0) return 0;
  return _area->offsets().offsetOf(name);
}

void ProxiesListView::toggleGroup(const std::string& name) {
  // Keep the header in view before the layout changes.
  const double p = pixels();
  const double v = std::max(_area->viewport()->height() - _area->topInset(), 0.0);
  const double t = groupOffsetOf(name);
  const double b = t + _area->headerHeight();
  std::optional<double> target;
  if (t >= p && b <= p + v) target = std::nullopt;
  else if (b <= p) target = t;
  else if (t >= p + v) target = b - v + 24;
  else target = std::abs(b - p) >= std::abs(p + v - t) ? b - v + 24 : t;
  if (target) _area->jumpTo(*target);

  std::vector<std::string> names;
  bool removed = false;
  for (const std::string& member : _container.read(providers::unfoldSetProvider)) {
    if (member == name) removed = true;
    else names.push_back(member);
  }
  if (!removed) names.push_back(name);
  _container.read(providers::proxiesActionProvider.notifier())->updateCurrentUnfoldSet(Set<std::string>(std::move(names)));
}

void ProxiesListView::scrollToGroupSelected(const std::string& name) {
  const models::GroupIndex index(_area->listState().groups);
  const models::Group* group = models::findGroupByName(index, name);
  if (!group) return;
  const auto selected = _container.read(providers::selectedProxyNameProvider(name));
  const auto row = rowOffsetOf(cardColumns(), group->all, selected, _area->cardExtent());
  if (!row) return;
  const double offset = groupOffsetOf(name) + *row;
  animateToClamped(ScrollTarget{.attached = [] { return true; },
                                .minExtent = [] { return 0.0; },
                                .maxExtent = [this] { return _area->maxScrollExtent(); },
                                .animateTo = [this](double to) { _area->animateTo(to); }},
                   offset);
}

void ProxiesListView::testGroupDelay(const std::string& name) {
  async::detach(_container.read(providers::proxiesActionProvider.notifier())->testGroupDelay(name));
}

}  // namespace korvel::screens::proxies
