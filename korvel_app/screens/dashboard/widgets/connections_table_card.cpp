#include "korvel_app/screens/dashboard/widgets/connections_table_card.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QCoreApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <iterator>
#include <limits>
#include <cctype>
#include <cmath>
#include <utility>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/table_layout.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/traffic_show.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/polling/active_polling.h"
#include "korvel_app/screens/components/polling/connections_polling.h"
#include "korvel_app/screens/components/polling/route_motion_hold_mixin.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_columns.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_fade.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_segments.h"
#include "platform/container/container.h"
#include "platform/async/clock.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

using models::DashboardFeed;
using models::DnsQuery;
using models::TrackerInfo;
using namespace std::chrono_literals;

const ConnectionsTableCardStyle& tableCardStyle() { return kConnectionsTableCardStyle; }

constexpr DashboardFeed kTableFeeds[] = {DashboardFeed::connections, DashboardFeed::requests, DashboardFeed::dns};

QString tableCardQs(const std::string& text) { return QString::fromStdString(text); }

std::string tableCardLower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

RecordSortKey tableCardLowerKey(const std::string& text) { return RecordSortKey(tableCardLower(text)); }

QString tableCardTraffic(std::int64_t bytes) {
  return common::trafficShowText(common::toTrafficShow(double(bytes)), true);
}

// Cells of the feeds, one line each in the footnote style.
QWidget* tableNumberCell(const QString& text, bool muted) {
  return new brisel::TableCellText(text, brisel::AppTextStyle::footnote, muted);
}
QWidget* tableMutedCell(const QString& text) {
  return new brisel::TableCellText(text.isEmpty() ? QStringLiteral("—") : text, brisel::AppTextStyle::footnote, true);
}

brisel::TextStyle tableCardFont(brisel::ScopeWatcher& watcher, brisel::AppTextStyle style, bool emphasized) {
  brisel::TextStyle text = brisel::resolveAppTextStyle(style, brisel::Theme::of(watcher), emphasized);
  text.fontSize *= brisel::MeasureScope::textScaleOf(watcher);
  return text;
}

// The process: its first letter on a small badge, then its name.
class TableSourceCell final : public QWidget {
 public:
  explicit TableSourceCell(const std::string& process)
      : _name(tableCardQs(process)), _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _watcher->refreshNow();
  }
  QSize sizeHint() const override {
    const ConnectionsTableCardStyle& s = tableCardStyle();
    const QFontMetricsF name(_nameFont);
    return {int(std::ceil(s.sourceBadge + s.sourceGap + name.horizontalAdvance(_shownName()))),
            int(std::ceil(std::max(s.sourceBadge, name.height())))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ConnectionsTableCardStyle& s = tableCardStyle();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double badgeX = rtl ? width() - s.sourceBadge : 0;
    const QRectF badge(badgeX, (height() - s.sourceBadge) / 2, s.sourceBadge, s.sourceBadge);
    painter.fillPath(brisel::roundedSuperellipsePath(badge, s.sourceBadgeRadius), _inset);
    painter.setFont(_initialFont);
    painter.setPen(_muted);
    painter.drawText(badge, Qt::AlignCenter, _initial());
    const double nameWidth = std::max(0.0, width() - s.sourceBadge - s.sourceGap);
    const QRectF name(rtl ? 0 : s.sourceBadge + s.sourceGap, 0, nameWidth, height());
    painter.setFont(_nameFont);
    painter.setPen(_text);
    const QString shown = QFontMetricsF(_nameFont).elidedText(_shownName(), Qt::ElideRight, nameWidth);
    painter.drawText(name, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
  }

 private:
  QString _shownName() const { return _name.isEmpty() ? QStringLiteral("—") : _name; }
  // The first character as a reader sees it: a surrogate pair or a letter with its marks.
  QString _initial() const {
    if (_name.isEmpty()) return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, _name);
    const qsizetype end = finder.toNextBoundary();
    return _name.left(end > 0 ? end : 1);
  }
  void _refresh() {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    _inset = brisel::DashboardColors::of(*_watcher).inset.toQColor();
    _muted = scheme.onSurfaceVariant.toQColor();
    _text = scheme.onSurface.toQColor();
    _initialFont = tableCardFont(*_watcher, brisel::AppTextStyle::caption2, true).toFont();
    _nameFont = tableCardFont(*_watcher, brisel::AppTextStyle::footnote, true).toFont();
    updateGeometry();
    update();
  }

  QString _name;
  brisel::ScopeWatcher* _watcher;
  QColor _inset;
  QColor _muted;
  QColor _text;
  QFont _initialFont;
  QFont _nameFont;
};

bool tableExitIsPlain(const std::string& exit) {
  return exit == "DIRECT" || exit == "REJECT" || exit == "REJECT-DROP" || exit == "PASS";
}

// The outbound that carries the connection, emoji (flags) drawn; the built-in ones muted.
class TableExitCell final : public EmojiText {
 public:
  explicit TableExitCell(const TrackerInfo& info)
      : EmojiText(info.chains.empty() ? QStringLiteral("—") : tableCardQs(info.chains.front()), std::nullopt, 1,
                  TextOverflow::ellipsis),
        _muted(info.chains.empty() || tableExitIsPlain(info.chains.front())),
        _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _watcher->refreshNow();
  }
  bool muted() const { return _muted; }

 private:
  void _refresh() {
    brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, brisel::Theme::of(*_watcher));
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    style.color = _muted ? scheme.onSurfaceVariant : scheme.onSurface;
    setStyle(style);
  }

  bool _muted;
  brisel::ScopeWatcher* _watcher;
};

// A query's result: its error, else a failed response code, else the cache pill and the first
// answer.
class TableDnsResultCell final : public QWidget {
 public:
  explicit TableDnsResultCell(const DnsQuery& query)
      : _query(query), _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _watcher->refreshNow();
  }
  QString shownText() const { return _text; }
  bool showsCache() const { return _cache; }

  QSize sizeHint() const override {
    const QFontMetricsF metrics(_font);
    return {int(std::ceil(_pillWidth() + metrics.horizontalAdvance(_text))), int(std::ceil(metrics.height()))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ConnectionsTableCardStyle& s = tableCardStyle();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = 0;
    if (_cache) {
      const double pill = _pillWidth() - s.resultGap;
      const QRectF box(rtl ? width() - pill : 0, (height() - s.cachePillHeight) / 2, pill, s.cachePillHeight);
      painter.fillPath(brisel::roundedSuperellipsePath(box, s.cachePillHeight / 2), _block);
      painter.setFont(_pillFont);
      painter.setPen(_muted);
      painter.drawText(box, Qt::AlignCenter, _cacheLabel);
      x = _pillWidth();
    }
    const double textWidth = std::max(0.0, width() - x);
    painter.setFont(_font);
    painter.setPen(_color);
    const QString shown = QFontMetricsF(_font).elidedText(_text, Qt::ElideRight, textWidth);
    painter.drawText(QRectF(rtl ? 0 : x, 0, textWidth, height()), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                     shown);
  }

 private:
  double _pillWidth() const {
    if (!_cache) return 0;
    const ConnectionsTableCardStyle& s = tableCardStyle();
    return QFontMetricsF(_pillFont).horizontalAdvance(_cacheLabel) + 2 * s.cachePillPadding + s.resultGap;
  }
  void _refresh() {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    const brisel::DashboardColors colors = brisel::DashboardColors::of(*_watcher);
    _block = colors.block.toQColor();
    _muted = scheme.onSurfaceVariant.toQColor();
    _pillFont = tableCardFont(*_watcher, brisel::AppTextStyle::caption2, true).toFont();
    _cacheLabel = l10n::currentAppLocalizations().cache();
    _cache = false;
    if (!_query.error.empty()) {
      _text = tableCardQs(_query.error);
      _color = scheme.error.toQColor();
      _font = tableCardFont(*_watcher, brisel::AppTextStyle::footnote, false).toFont();
    } else if (_query.isFailed()) {
      _text = tableCardQs(_query.rcode);
      _color = colors.warning.toQColor();
      _font = tableCardFont(*_watcher, brisel::AppTextStyle::footnote, true).toFont();
    } else {
      _cache = _query.cached;
      _text = _query.answers.empty() ? QStringLiteral("—") : tableCardQs(_query.answers.front());
      _color = scheme.onSurface.toQColor();
      _font = tableCardFont(*_watcher, brisel::AppTextStyle::footnote, false).toFont();
    }
    updateGeometry();
    update();
  }

  DnsQuery _query;
  brisel::ScopeWatcher* _watcher;
  QString _text;
  QString _cacheLabel;
  bool _cache = false;
  QColor _color;
  QColor _block;
  QColor _muted;
  QFont _font;
  QFont _pillFont;
};

// A rounded block in the block surface colour behind a row (striped rows, the header).
class TableBlock : public QWidget {
 public:
  explicit TableBlock(bool filled, QWidget* parent = nullptr)
      : QWidget(parent), _filled(filled), _watcher(new brisel::ScopeWatcher(this, [this] {
          _fill = brisel::DashboardColors::of(*_watcher).block.toQColor();
          update();
        })) {
    _watcher->refreshNow();
  }
  bool filled() const { return _filled; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_filled) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(brisel::roundedSuperellipsePath(QRectF(rect()), tableCardStyle().blockRadius), _fill);
  }

 private:
  bool _filled;
  brisel::ScopeWatcher* _watcher;
  QColor _fill;
};

// One row of a feed table: its cells at the table's widths.
class FeedTableRow final : public TableBlock {
 public:
  FeedTableRow(const std::vector<TableColumn>& columns, const std::vector<double>& widths, double height,
               std::vector<QWidget*> cells, bool striped)
      : TableBlock(striped), _height(height), _cells(new brisel::TableCells(columns, std::move(cells), this)) {
    _cells->setWidths(widths);
    _cells->setRowHeight(height);
    _cells->setCellPadding(tableCardStyle().cellInset);
  }
  QSize sizeHint() const override { return {0, int(std::ceil(_height))}; }

 protected:
  void resizeEvent(QResizeEvent*) override { _cells->setGeometry(rect()); }

 private:
  double _height;
  brisel::TableCells* _cells;
};

// The header block: the header cells over the column resizer.
class FeedTableHeader final : public TableBlock {
 public:
  explicit FeedTableHeader(QWidget* parent) : TableBlock(true, parent) {}
  void setContent(QWidget* content) {
    delete _content;
    _content = content;
    if (_content) {
      _content->setParent(this);
      _content->setGeometry(rect());
      _content->show();
    }
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_content) _content->setGeometry(rect());
  }

 private:
  QWidget* _content = nullptr;
};

RecordColumn<TrackerInfo> trackerSourceColumn(double width) {
  const auto& texts = l10n::currentAppLocalizations();
  return {.column = {.id = "source", .label = texts.source(), .width = width, .flex = 0},
          .cellOf = [](const TrackerInfo& info) -> QWidget* { return new TableSourceCell(info.metadata.process); },
          .sortKeyOf = [](const TrackerInfo& info) { return tableCardLowerKey(info.metadata.process); }};
}

RecordColumn<TrackerInfo> trackerTargetColumn(double flex) {
  const auto& texts = l10n::currentAppLocalizations();
  return {.column = {.id = "target", .label = texts.target(), .flex = flex},
          .cellOf = [](const TrackerInfo& info) -> QWidget* { return new TrackerTargetText(info); },
          .sortKeyOf = [](const TrackerInfo& info) { return tableCardLowerKey(trackerDestinationHost(info)); }};
}

RecordColumn<TrackerInfo> trackerRuleColumn() {
  const auto& texts = l10n::currentAppLocalizations();
  return {.column = {.id = "rule", .label = texts.rule(), .flex = 1},
          .cellOf = [](const TrackerInfo& info) { return trackerRuleText(info); },
          .sortKeyOf = [](const TrackerInfo& info) { return RecordSortKey(dashboardRuleKey(info)); }};
}

RecordColumn<TrackerInfo> trackerExitColumn(double width) {
  const auto& texts = l10n::currentAppLocalizations();
  return {.column = {.id = "exit", .label = texts.outboundExit(), .width = width, .flex = 0},
          .cellOf = [](const TrackerInfo& info) -> QWidget* { return new TableExitCell(info); },
          .sortKeyOf = [](const TrackerInfo& info) { return RecordSortKey(dashboardExitKey(info)); }};
}

RecordColumn<TrackerInfo> trackerBytesColumn(const QString& id, const QString& label, double width,
                                             std::int64_t (*bytesOf)(const TrackerInfo&)) {
  return {.column = {.id = id, .label = label, .width = width, .flex = 0, .alignEnd = true},
          .cellOf = [bytesOf](const TrackerInfo& info) { return tableNumberCell(tableCardTraffic(bytesOf(info)), false); },
          .sortKeyOf = [bytesOf](const TrackerInfo& info) { return RecordSortKey(bytesOf(info)); },
          .descendingFirst = true};
}

template <class T>
std::shared_ptr<const std::vector<T>> newestFirst(const std::shared_ptr<const std::vector<T>>& oldestFirst) {
  if (!oldestFirst) return std::make_shared<const std::vector<T>>();
  return std::make_shared<const std::vector<T>>(oldestFirst->rbegin(), oldestFirst->rend());
}

// How much the segments' texts are scaled down so that the row of segments fits its width,
// shared by every text of the row; told when a text or a segment's room changes.
struct SegmentFitState {
  double value = 1;
  std::function<void()> changed;
  void tell() const {
    if (changed) changed();
  }
};
using SegmentFit = std::shared_ptr<SegmentFitState>;

// One text of a segment, in the segment's colour, drawn at the row's fit of its size.
class SegmentText final : public QWidget {
 public:
  SegmentText(QString text, brisel::AppTextStyle style, brisel::Color color, SegmentFit fit)
      : _text(std::move(text)), _style(style), _color(color.toQColor()), _fit(std::move(fit)),
        _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _watcher->refreshNow();
    _fit->tell();
  }
  void setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    updateGeometry();
    update();
    _fit->tell();
  }
  const QString& text() const { return _text; }
  // The width at full size.
  double naturalWidth() const { return QFontMetricsF(_font).horizontalAdvance(_text); }
  // The row's fit changed.
  void refit() {
    updateGeometry();
    update();
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(_shownFont());
    return {int(std::ceil(metrics.horizontalAdvance(_text))), int(std::ceil(metrics.height()))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(_shownFont());
    painter.setPen(_color);
    const QString shown = QFontMetricsF(_shownFont()).elidedText(_text, Qt::ElideRight, width());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, shown);
  }

 private:
  QFont _shownFont() const {
    QFont font = _font;
    const double fit = _fit->value;
    if (fit >= 1) return font;
    // Rounded down: a size rounded up would overrun the room the fit was made for.
    if (font.pixelSize() > 0) font.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * fit))));
    else font.setPointSizeF(std::max(1.0, font.pointSizeF() * fit));
    return font;
  }
  void _refresh() {
    const brisel::TextStyle style = tableCardFont(*_watcher, _style, true);
    _font = style.toFont();
    updateGeometry();
    update();
  }

  QString _text;
  brisel::AppTextStyle _style;
  QColor _color;
  SegmentFit _fit;
  brisel::ScopeWatcher* _watcher;
  QFont _font;
};

// The count of a segment: grouped digits, then the compact form.
SegmentText* tabCountText(std::int64_t count, brisel::Color color, SegmentFit fit) {
  return new SegmentText(formatDashboardCount(count), brisel::AppTextStyle::subheadline, color, std::move(fit));
}

// The connections segment's count, following the polled figure.
class ConnectionCountText final : public QWidget {
 public:
  ConnectionCountText(brisel::ValueNotifier<std::int64_t>& count, brisel::Color color, SegmentFit fit)
      : _text(tabCountText(count.value(), color, std::move(fit))) {
    _text->setParent(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _listening = count.addListener([this, &count] {
      _text->setText(formatDashboardCount(count.value()));
      updateGeometry();
    });
  }
  QSize sizeHint() const override { return _text->sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent*) override { _text->setGeometry(rect()); }

 private:
  SegmentText* _text;
  Subscription _listening;
};

// A segment's content: the count, then the feed's label, in the segment's colour.
class FeedSegmentContent final : public QWidget {
 public:
  FeedSegmentContent(const QString& label, QWidget* count, double height, brisel::Color color, SegmentFit fit)
      : _height(height), _fit(fit), _label(new SegmentText(label, brisel::AppTextStyle::footnote, color, std::move(fit))) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(tableCardStyle().segmentSpacing));
    row->addStretch();
    row->addWidget(count, 0, Qt::AlignVCenter);
    row->addWidget(_label, 0, Qt::AlignVCenter);
    row->addStretch();
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QSize sizeHint() const override { return {QWidget::sizeHint().width(), int(std::ceil(_height))}; }
  // The width of the count and the label at full size.
  double naturalWidth() const {
    double width = tableCardStyle().segmentSpacing;
    for (const SegmentText* text : brisel::childrenOfType<SegmentText>(this)) width += text->naturalWidth();
    return width;
  }
  void refit() {
    for (SegmentText* text : brisel::childrenOfType<SegmentText>(this)) text->refit();
    updateGeometry();
  }

 private:
  double _height;
  SegmentFit _fit;
  SegmentText* _label;
};

// The TCP and UDP chips; nothing at all while they are not shown.
class TableChips final : public QWidget {
 public:
  TableChips() : _tcp(new DashboardChip({.text = "TCP 0"}, this)), _udp(new DashboardChip({.text = "UDP 0"}, this)) {}
  void setCounts(std::int64_t tcp, std::int64_t udp) {
    _tcp->setProps({.text = QStringLiteral("TCP ") + QString::number(tcp)});
    _udp->setProps({.text = QStringLiteral("UDP ") + QString::number(udp)});
    updateGeometry();
  }
  void setShown(bool shown) {
    if (shown == _shown) return;
    _shown = shown;
    setVisible(shown);
    updateGeometry();
  }
  bool shown() const { return _shown; }
  std::vector<DashboardChip*> chips() const { return {_tcp, _udp}; }
  QSize sizeHint() const override {
    if (!_shown) return {0, 0};
    const QSize a = _tcp->sizeHint();
    const QSize b = _udp->sizeHint();
    return {a.width() + int(tableCardStyle().chipSpacing) + b.width(), std::max(a.height(), b.height())};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int gap = int(tableCardStyle().chipSpacing);
    const int second = std::min(_udp->sizeHint().width(), std::max(0, width() / 2));
    const int first = std::max(0, width() - gap - second);
    const int h = _tcp->sizeHint().height();
    const int y = (height() - h) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _tcp->setGeometry(rtl ? width() - first : 0, y, first, h);
    _udp->setGeometry(rtl ? 0 : width() - second, y, second, h);
  }

 private:
  DashboardChip* _tcp;
  DashboardChip* _udp;
  bool _shown = true;
};

// The widths as resolved, scaled down to fit when the fixed columns leave the flexible ones
// less than their least width: a narrow card shows every column narrower, none cut off.
std::vector<double> fitTableWidths(const std::vector<TableColumn>& columns, const ColumnWidths& saved, double available) {
  std::vector<double> widths = resolveColumnWidths(columns, saved, available);
  double total = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const bool fixed = columns[i].width || saved.contains(columns[i].id);
    if (!fixed) widths[i] = std::max(widths[i], kMinColumnWidth);
    total += widths[i];
  }
  if (total <= available || total <= 0) return widths;
  for (double& width : widths) width *= available / total;
  return widths;
}

template <class P>
Subscription followCount(container::ProviderContainer& container, const P& provider, std::int64_t& initial,
                         std::function<void(std::int64_t)> onChange) {
  initial = container.read(provider);
  return container.listen(provider, [onChange = std::move(onChange)](std::int64_t next) { onChange(next); });
}

}  // namespace

QString dashboardFeedLabel(models::DashboardFeed feed) {
  const auto& texts = l10n::currentAppLocalizations();
  switch (feed) {
    case DashboardFeed::connections: return texts.liveConnections();
    case DashboardFeed::requests: return texts.recentRequests();
    case DashboardFeed::dns: return texts.dnsQueries();
  }
  return {};
}

QString dashboardFeedStorageKey(models::DashboardFeed feed) {
  switch (feed) {
    case DashboardFeed::connections: return QStringLiteral("dashboard.connections");
    case DashboardFeed::requests: return QStringLiteral("dashboard.requests");
    case DashboardFeed::dns: return QStringLiteral("dashboard.dns");
  }
  return {};
}

std::string dashboardRuleKey(const models::TrackerInfo& info) {
  return tableCardLower(info.rule + " " + info.rulePayload);
}

std::string dashboardExitKey(const models::TrackerInfo& info) {
  return info.chains.empty() ? std::string() : tableCardLower(info.chains.front());
}

std::vector<RecordColumn<models::TrackerInfo>> dashboardConnectionColumns(double width) {
  const auto& texts = l10n::currentAppLocalizations();
  const bool wide = width >= kDashboardTableWide;
  const bool wider = width >= kDashboardTableWider;
  std::vector<RecordColumn<TrackerInfo>> columns;
  columns.push_back(trackerSourceColumn(wider ? 160 : 140));
  columns.push_back(trackerTargetColumn(wider ? 1.3 : 1));
  if (wide)
    columns.push_back(
        {.column = {.id = "protocol", .label = texts.protocol(), .width = wider ? 52.0 : 46.0, .flex = 0},
         .cellOf = [](const TrackerInfo& info) {
           return tableMutedCell(tableCardQs(info.metadata.network).toUpper());
         },
         .sortKeyOf = [](const TrackerInfo& info) { return tableCardLowerKey(info.metadata.network); }});
  if (wider) columns.push_back(trackerRuleColumn());
  columns.push_back(trackerExitColumn(wider ? 120 : 100));
  columns.push_back(trackerBytesColumn("download", texts.download(), wider ? 80 : 70,
                                       [](const TrackerInfo& info) { return info.download; }));
  columns.push_back(trackerBytesColumn("upload", texts.upload(), wider ? 80 : 70,
                                       [](const TrackerInfo& info) { return info.upload; }));
  if (wide)
    columns.push_back(
        {.column = {.id = "duration", .label = texts.duration(), .width = wider ? 72.0 : 64.0, .flex = 0, .alignEnd = true},
         .cellOf = [](const TrackerInfo& info) {
           return tableNumberCell(trackerDurationText(info.start, DateTime::now()), true);
         },
         // Descending first shows the oldest connection first.
         .sortKeyOf = [](const TrackerInfo& info) { return RecordSortKey(-info.start.microsecondsSinceEpoch()); },
         .descendingFirst = true});
  return columns;
}

std::vector<RecordColumn<models::TrackerInfo>> dashboardRequestColumns() {
  const auto& texts = l10n::currentAppLocalizations();
  std::vector<RecordColumn<TrackerInfo>> columns;
  columns.push_back({.column = {.id = "time", .label = texts.time(), .width = 76, .flex = 0},
                     .cellOf = [](const TrackerInfo& info) { return tableNumberCell(trackerStartTimeText(info.start), true); },
                     .sortKeyOf = [](const TrackerInfo& info) { return RecordSortKey(info.start.microsecondsSinceEpoch()); },
                     .descendingFirst = true});
  columns.push_back(trackerSourceColumn(140));
  columns.push_back(trackerTargetColumn(1.2));
  columns.push_back(trackerRuleColumn());
  columns.push_back(trackerExitColumn(100));
  columns.push_back(trackerBytesColumn("traffic", texts.traffic(), 64,
                                       [](const TrackerInfo& info) { return info.upload + info.download; }));
  return columns;
}

std::vector<RecordColumn<models::DnsQuery>> dashboardDnsColumns(double initiatorWidth) {
  const auto& texts = l10n::currentAppLocalizations();
  const auto initiatorOf = [](const DnsQuery& query) {
    return query.initiator ? tableCardQs(models::dnsQueryInitiatorLabel(*query.initiator)) : QString();
  };
  std::vector<RecordColumn<DnsQuery>> columns;
  columns.push_back({.column = {.id = "time", .label = texts.time(), .width = 76, .flex = 0},
                     .cellOf = [](const DnsQuery& query) { return tableNumberCell(trackerStartTimeText(query.time), true); },
                     .sortKeyOf = [](const DnsQuery& query) { return RecordSortKey(query.time.microsecondsSinceEpoch()); },
                     .descendingFirst = true});
  columns.push_back({.column = {.id = "domain", .label = texts.domain(), .flex = 1.3},
                     .cellOf = [](const DnsQuery& query) -> QWidget* {
                       auto* text = new brisel::StyledText(tableCardQs(query.domain));
                       text->setAppStyle(brisel::AppTextStyle::footnote, true);
                       text->setMaxLines(1);
                       return text;
                     },
                     .sortKeyOf = [](const DnsQuery& query) { return tableCardLowerKey(query.domain); }});
  columns.push_back({.column = {.id = "type", .label = texts.ipType(), .width = 60, .flex = 0},
                     .cellOf = [](const DnsQuery& query) { return tableMutedCell(tableCardQs(query.type)); },
                     .sortKeyOf = [](const DnsQuery& query) { return RecordSortKey(query.type); }});
  columns.push_back({.column = {.id = "initiator", .label = texts.initiatorShort(), .width = std::max(52.0, initiatorWidth), .flex = 0},
                     .cellOf = [initiatorOf](const DnsQuery& query) { return tableMutedCell(initiatorOf(query)); },
                     .sortKeyOf = [initiatorOf](const DnsQuery& query) {
                       return RecordSortKey(initiatorOf(query).toStdString());
                     }});
  columns.push_back({.column = {.id = "result", .label = texts.result(), .flex = 1},
                     .cellOf = [](const DnsQuery& query) -> QWidget* { return new TableDnsResultCell(query); },
                     .sortKeyOf = [](const DnsQuery& query) { return tableCardLowerKey(query.resultText()); }});
  columns.push_back({.column = {.id = "elapsed", .label = texts.elapsed(), .width = 72, .flex = 0, .alignEnd = true},
                     .cellOf = [](const DnsQuery& query) {
                       return tableNumberCell(QString::number(query.delay) + QStringLiteral(" ms"), true);
                     },
                     .sortKeyOf = [](const DnsQuery& query) { return RecordSortKey(query.delay); },
                     .descendingFirst = true});
  return columns;
}

Map<std::string, Map<std::string, double>> withTableColumnWidths(const Map<std::string, Map<std::string, double>>& all,
                                                                  const std::string& key, const ColumnWidths& widths) {
  std::vector<std::pair<std::string, double>> own;
  for (const auto& [column, width] : widths) own.emplace_back(column.toStdString(), width);
  std::vector<std::pair<std::string, Map<std::string, double>>> tables;
  bool placed = false;
  for (const auto& [table, columns] : all) {
    if (table == key) {
      placed = true;
      if (!own.empty()) tables.emplace_back(table, Map<std::string, double>(own));
    } else if (!columns.empty()) {
      tables.emplace_back(table, columns);
    }
  }
  if (!placed && !own.empty()) tables.emplace_back(key, Map<std::string, double>(own));
  return Map<std::string, Map<std::string, double>>(std::move(tables));
}

// ---- throttled count ----

ThrottledCount::ThrottledCount(container::ProviderContainer& container, models::DashboardFeed feed, Builder builder,
                               QWidget* parent)
    : QWidget(parent), _clock(container.clock()), _builder(std::move(builder)) {
  const auto onChange = [this](std::int64_t value) { _receive(value); };
  _listening = feed == DashboardFeed::dns ? followCount(container, providers::dnsQueryCountProvider, _count, onChange)
                                          : followCount(container, providers::requestCountProvider, _count, onChange);
  _latest = _count;
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _build();
}

ThrottledCount::~ThrottledCount() {
  _timer.cancel();
  _listening.cancel();
}

QSize ThrottledCount::sizeHint() const { return _content ? _content->sizeHint() : QSize(); }
QSize ThrottledCount::minimumSizeHint() const { return _content ? _content->minimumSizeHint() : QSize(); }

bool ThrottledCount::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) {
    if (parentWidget()) _activate();
    else _deactivate();
  }
  return QWidget::event(event);
}

void ThrottledCount::resizeEvent(QResizeEvent*) {
  if (_content) _content->setGeometry(rect());
}

void ThrottledCount::_receive(std::int64_t value) {
  _latest = value;
  if (_active && !_timer.active()) _timer = _clock.startTimer(kDashboardFeedThrottle, [this] { _showLatest(); });
}

void ThrottledCount::_showLatest() {
  _timer = {};
  if (_count == _latest) return;
  _count = _latest;
  _shownAt = _clock.now();
  _build();
}

void ThrottledCount::_build() {
  QWidget* next = _builder ? _builder(_count) : nullptr;
  delete _content;
  _content = next;
  if (_content) {
    _content->setParent(this);
    _content->setGeometry(rect());
    _content->show();
  }
  updateGeometry();
}

void ThrottledCount::_activate() {
  if (_active) return;
  _active = true;
  if (_count == _latest) return;
  // Back in the tree the newest shows at once, unless the last change is too recent: then it
  // shows when the 300 ms since that change are over, so the count never changes faster.
  const auto since = _shownAt ? std::chrono::duration_cast<async::Clock::Duration>(_clock.now() - *_shownAt)
                              : async::Clock::Duration::max();
  if (since < kDashboardFeedThrottle) {
    _timer = _clock.startTimer(kDashboardFeedThrottle - since, [this] { _showLatest(); });
    return;
  }
  _count = _latest;
  _shownAt = _clock.now();
  _build();
}

void ThrottledCount::_deactivate() {
  _active = false;
  _timer.cancel();
}

// ---- table ----

namespace detail {

DashboardTableBase::DashboardTableBase(container::ProviderContainer& container, QString storageKey, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _storageKey(std::move(storageKey)),
      _header(new FeedTableHeader(this)),
      _list(new brisel::BriselListView),
      _fade(new DashboardFadeOut(_list, this)),
      _noData(new brisel::StyledText(l10n::currentAppLocalizations().noData(), this)),
      _watcher(new brisel::ScopeWatcher(this, [this] { _refreshScopes(); })) {
  const models::AppSettingProps& settings = container.read(providers::appSettingProvider);
  if (const auto* saved = settings.tableColumnWidths.find(_storageKey.toStdString()))
    for (const auto& [column, width] : *saved) _columnWidths[QString::fromStdString(column)] = width;
  _list->setRowFactory([](QWidget* parent) -> QWidget* { return new ChildHost(parent); });
  _list->setRowBinder([this](QWidget* row, std::size_t index) {
    auto* host = dynamic_cast<ChildHost*>(row);
    if (!host || index >= shownCount()) return;
    host->setChild(new FeedTableRow(_tableColumns, _widths, _rowHeight, cellsAt(index), index % 2 == 1));
  });
  _noData->setAppStyle(brisel::AppTextStyle::caption1);
  _noData->setAlignment(Qt::AlignCenter);
  _noData->setMaxLines(1);
  _noData->hide();
  _watcher->refreshNow();
}

DashboardTableBase::~DashboardTableBase() = default;

std::vector<QString> DashboardTableBase::columnIds() const {
  std::vector<QString> ids;
  for (const TableColumn& column : _tableColumns) ids.push_back(column.id);
  return ids;
}

bool DashboardTableBase::showsNoData() const { return !_noData->isHidden(); }

bool DashboardTableBase::fades() const { return _fade->mask()->isEnabled(); }

void DashboardTableBase::_refreshScopes() {
  const DashboardDensity density = DashboardDensityScope::densityOf(*_watcher);
  const double scale = DashboardDensityScope::scaleOf(*_watcher);
  const ConnectionsTableCardStyle& s = tableCardStyle();
  _rowHeight = (density == DashboardDensity::compact ? s.compactRowHeight : s.rowHeight) * scale;
  _headerHeight = s.tableHeaderHeight * scale;
  _noData->setColor(brisel::Theme::colorSchemeOf(*_watcher).onSurfaceVariant);
  _list->setItemExtent(_rowHeight);
  // Header cells are made for the height, and fixed columns for their labels: new ones.
  _headerIds.clear();
  if (_width < 0) return;
  buildColumns(_width);
  _rebuild();
}

void DashboardTableBase::resizeEvent(QResizeEvent* event) {
  const double width = event->size().width();
  if (width != _width) {
    _width = width;
    buildColumns(width);
    _rebuild();
  }
  _place();
}

void DashboardTableBase::setColumns(std::vector<TableColumn> columns, std::vector<bool> descendingFirst) {
  // A fixed column is never narrower than its label, which would otherwise be cut.
  const QFontMetricsF label(tableCardFont(*_watcher, brisel::AppTextStyle::caption1, true).toFont());
  for (TableColumn& column : columns)
    if (column.width)
      column.width = std::max(*column.width, std::ceil(label.horizontalAdvance(column.label)) + 2 * tableCardStyle().cellInset);
  _tableColumns = std::move(columns);
  _descendingFirst = std::move(descendingFirst);
  _widths = fitTableWidths(_tableColumns, _columnWidths, std::max(0.0, _width));
}

void DashboardTableBase::rowsChanged() {
  if (_width < 0) return;
  _rebuild();
}

void DashboardTableBase::_rebuild() {
  sortRows();
  _rebuildHeader();
  _list->setItemCount(shownCount());
  _list->itemsChanged();
  _place();
}

void DashboardTableBase::_rebuildHeader() {
  const std::vector<QString> ids = columnIds();
  if (_resizer && ids == _headerIds && _sort == _headerSort) {
    _resizer->setWidths(_widths);
    _headerRow->setWidths(_widths);
    return;
  }
  _headerIds = ids;
  _headerSort = _sort;
  _headerCells.clear();
  std::vector<QWidget*> cells;
  for (std::size_t i = 0; i < _tableColumns.size(); ++i) {
    const TableColumn& column = _tableColumns[i];
    std::optional<bool> descending;
    if (_sort && _sort->id == column.id) descending = _sort->descending;
    auto* cell = new RecordHeaderCell(column.label, column.alignEnd, descending, [this, i] { tapHeader(i); });
    _headerCells.push_back(cell);
    cells.push_back(cell);
  }
  _headerRow = new brisel::TableCells(_tableColumns, std::move(cells));
  _headerRow->setCellPadding(0);
  _headerRow->setRowHeight(_headerHeight);
  _headerRow->setWidths(_widths);
  _resizer = new brisel::TableColumnResizer(
      _headerRow, {.onResize = [this](int column, double delta) { resizeColumn(std::size_t(column), delta); },
            .onResizeEnd = [this] { saveColumnWidths(); },
            .onReset = [this] { resetColumnWidths(); }});
  _resizer->setWidths(_widths);
  static_cast<FeedTableHeader*>(_header)->setContent(_resizer);
}

void DashboardTableBase::_place() {
  const double header = _headerHeight;
  _header->setGeometry(QRectF(0, 0, width(), header).toRect());
  const QRectF body(0, header, width(), std::max(0.0, height() - header));
  _fade->setGeometry(body.toRect());
  _noData->setGeometry(body.toRect());
  const bool empty = shownCount() == 0;
  _fade->setVisible(!empty);
  _noData->setVisible(empty);
  // Rows that do not all fit fade out at the bottom instead of ending at a hard edge.
  _fade->mask()->setEnabled(double(shownCount()) * _rowHeight + 2 > body.height());
}

void DashboardTableBase::tapHeader(std::size_t column) {
  if (column >= _tableColumns.size()) return;
  _sort = nextRecordSort(_sort, _tableColumns[column].id, _descendingFirst[column]);
  _rebuild();
}

void DashboardTableBase::resizeColumn(std::size_t column, double delta) {
  if (column >= _tableColumns.size() || !_tableColumns[column].resizable) return;
  const std::vector<double> before = _widths;
  _columnWidths = changedColumnWidths(_columnWidths, _tableColumns, before, resizeColumnWidths(before, column, delta));
  _widths = fitTableWidths(_tableColumns, _columnWidths, std::max(0.0, _width));
  _rebuildHeader();
  _list->itemsChanged();
}

void DashboardTableBase::saveColumnWidths() {
  const std::string key = _storageKey.toStdString();
  const ColumnWidths widths = _columnWidths;
  _container.read(providers::appSettingProvider.notifier())->updateState([&](models::AppSettingProps settings) {
    settings.tableColumnWidths = withTableColumnWidths(settings.tableColumnWidths, key, widths);
    return settings;
  });
}

void DashboardTableBase::resetColumnWidths() {
  _columnWidths.clear();
  _widths = fitTableWidths(_tableColumns, _columnWidths, std::max(0.0, _width));
  _rebuildHeader();
  _list->itemsChanged();
  saveColumnWidths();
}

// ---- card body ----

// The segments over the table; owns the polling of the card.
class ConnectionsTableBody final : public QWidget {
 public:
  explicit ConnectionsTableBody(container::ProviderContainer& container)
      : _container(container),
        _hold(std::make_unique<RouteMotionHoldMixin>(this)),
        _connections(std::make_unique<ConnectionsPolling>(container, ConnectionsPolling::Receive{}, _hold.get())),
        _chips(new TableChips),
        _scopes(new brisel::ScopeWatcher(this, [this] { _refreshScopes(); })),
        _state(new container::WidgetWatcher(this, container, [] {})) {
    _polling = std::make_unique<ActivePollingMixin>(
        this,
        ActivePollingMixin::Options{.hostName = "ConnectionsTableCard",
                                    .interval = _intervalOf(_feed),
                                    .clock = &container.clock()},
        [this](ActivePollingMixin::IsCurrent isCurrent) {
          return _connections->pollTable(std::move(isCurrent), _feed == DashboardFeed::connections);
        });
    std::vector<DashboardConnectedButton*> segments;
    for (const DashboardFeed feed : kTableFeeds) {
      auto* segment = new DashboardConnectedButton(
          {.selected = feed == _feed,
           .first = feed == DashboardFeed::connections,
           .last = feed == DashboardFeed::dns,
           .onPressed = [this, feed] { selectFeed(feed); },
           .semanticLabel = dashboardFeedLabel(feed),
           .content = [this, feed](brisel::Color foreground) { return _segmentContent(feed, foreground); }});
      _segments.push_back(segment);
      segments.push_back(segment);
    }
    _group = new DashboardConnectedGroup(std::move(segments));
    _header = new DashboardCappedRow(_group, _chips, tableCardStyle().headerTrailingFraction, tableCardStyle().headerGap,
                                     this);
    _rowsListening = _connections->rows().addListener([this] { _showConnections(); });
    _fit->changed = [this] { _fitSegments(); };
    for (DashboardConnectedButton* segment : _segments) segment->installEventFilter(this);
    _state->listen(providers::requestsProvider, [this](const auto&) { _bufferChanged(DashboardFeed::requests); });
    _state->listen(providers::dnsQueriesProvider, [this](const auto&) { _bufferChanged(DashboardFeed::dns); });
    _takeSnapshot();
    _scopes->refreshNow();
    _makeTable();
  }

  ~ConnectionsTableBody() override {
    _fit->changed = nullptr;
    _snapshotTimer.cancel();
    // The polling first, then the rows it feeds, then the hold they pass through.
    _polling.reset();
    _rowsListening.cancel();
    _connections.reset();
    _hold.reset();
  }

  DashboardFeed feed() const { return _feed; }
  DashboardConnectedButton* segment(DashboardFeed feed) const {
    for (std::size_t i = 0; i < std::size(kTableFeeds); ++i)
      if (kTableFeeds[i] == feed) return _segments[i];
    return nullptr;
  }
  ConnectionsPolling& connections() const { return *_connections; }
  TableChips* chips() const { return _chips; }
  DashboardTableBase* table() const { return _table; }
  ActivePollingMixin& polling() const { return *_polling; }

  void selectFeed(DashboardFeed feed) {
    if (feed == _feed) return;
    _feed = feed;
    for (std::size_t i = 0; i < std::size(kTableFeeds); ++i) _segments[i]->setSelected(kTableFeeds[i] == feed);
    _polling->setInterval(_intervalOf(feed));
    // Back on the connections, the table waits for a fresh list rather than showing an old one.
    if (feed != DashboardFeed::connections) _connections->rows().setValue({});
    _takeSnapshot();
    _makeTable();
    _refreshChips();
    if (feed == DashboardFeed::connections) {
      _polling->stopPolling();
      _polling->startPolling();
    }
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) _fitSegments();
    return QWidget::eventFilter(watched, event);
  }

 private:
  static ActivePollingMixin::Duration _intervalOf(DashboardFeed feed) {
    return feed == DashboardFeed::connections ? ActivePollingMixin::Duration(1s) : ActivePollingMixin::Duration(2s);
  }

  QWidget* _segmentContent(DashboardFeed feed, brisel::Color foreground) {
    QWidget* count = nullptr;
    if (feed == DashboardFeed::connections) {
      count = new ConnectionCountText(_connections->count(), foreground, _fit);
    } else {
      count = new ThrottledCount(_container, feed, [foreground, fit = _fit](std::int64_t value) -> QWidget* {
        return tabCountText(value, foreground, fit);
      });
    }
    return new FeedSegmentContent(dashboardFeedLabel(feed), count, _segmentHeight, foreground, _fit);
  }

  void _refreshScopes() {
    const DashboardDensity density = DashboardDensityScope::densityOf(*_scopes);
    const ConnectionsTableCardStyle& s = tableCardStyle();
    _segmentHeight = (density == DashboardDensity::compact ? s.compactSegmentHeight : s.segmentHeight) *
                     DashboardDensityScope::scaleOf(*_scopes);
    for (DashboardConnectedButton* segment : _segments) segment->setRadii(_segmentHeight / 2, s.segmentInnerRadius);
    _place();
  }

  // A fresh table state per feed: its sort starts unsorted.
  void _makeTable() {
    delete _table;
    switch (_feed) {
      case DashboardFeed::connections: {
        auto* table = new DashboardTable<TrackerInfo>(_container, dashboardFeedStorageKey(_feed), &dashboardConnectionColumns, this);
        table->setRows(std::make_shared<const std::vector<TrackerInfo>>(_connections->rows().value().connections.toVector()));
        _table = table;
        break;
      }
      case DashboardFeed::requests: {
        auto* table = new DashboardTable<TrackerInfo>(_container, dashboardFeedStorageKey(_feed),
                                                      [](double) { return dashboardRequestColumns(); }, this);
        table->setRows(_requestRows);
        _table = table;
        break;
      }
      case DashboardFeed::dns: {
        // The initiator column takes the longest of its labels.
        const QFontMetricsF cell(tableCardFont(*_scopes, brisel::AppTextStyle::footnote, false).toFont());
        double initiator = 0;
        for (const models::DnsQueryInitiator value : records::enumValues<models::DnsQueryInitiator>())
          initiator = std::max(initiator, cell.horizontalAdvance(tableCardQs(models::dnsQueryInitiatorLabel(value))));
        initiator = std::ceil(initiator) + 2 * tableCardStyle().cellInset;
        auto* table = new DashboardTable<DnsQuery>(
            _container, dashboardFeedStorageKey(_feed), [initiator](double) { return dashboardDnsColumns(initiator); }, this);
        table->setRows(_dnsRows);
        _table = table;
        break;
      }
    }
    _place();
    _table->show();
  }

  void _takeSnapshot() {
    if (_feed == DashboardFeed::requests) _requestRows = newestFirst(_container.read(providers::requestsProvider).list());
    if (_feed == DashboardFeed::dns) _dnsRows = newestFirst(_container.read(providers::dnsQueriesProvider).list());
  }

  void _bufferChanged(DashboardFeed feed) {
    if (feed != _feed || _snapshotTimer.active()) return;
    _snapshotTimer = _container.clock().startTimer(kDashboardFeedThrottle, [this] {
      _snapshotTimer = {};
      _hold->runOrHold([self = QPointer<ConnectionsTableBody>(this)] {
        if (!self) return;
        self->_takeSnapshot();
        self->_showSnapshot();
      });
    });
  }

  void _showSnapshot() {
    if (_feed == DashboardFeed::requests)
      if (auto* table = dynamic_cast<DashboardTable<TrackerInfo>*>(_table)) table->setRows(_requestRows);
    if (_feed == DashboardFeed::dns)
      if (auto* table = dynamic_cast<DashboardTable<DnsQuery>*>(_table)) table->setRows(_dnsRows);
  }

  void _showConnections() {
    if (_feed == DashboardFeed::connections)
      if (auto* table = dynamic_cast<DashboardTable<TrackerInfo>*>(_table))
        table->setRows(std::make_shared<const std::vector<TrackerInfo>>(_connections->rows().value().connections.toVector()));
    _refreshChips();
  }

  void _refreshChips() {
    const ConnectionsPolling::Rows& rows = _connections->rows().value();
    _chips->setCounts(rows.tcp, rows.udp);
    _chips->setShown(_feed == DashboardFeed::connections && !rows.connections.empty() && width() >= kDashboardTableWide);
    _place();
  }

  void _place() {
    const double header = _segmentHeight;
    const bool chips = _feed == DashboardFeed::connections && !_connections->rows().value().connections.empty() &&
                       width() >= kDashboardTableWide;
    if (chips != _chips->shown()) _chips->setShown(chips);
    _header->setGeometry(QRectF(0, 0, width(), header).toRect());
    _fitSegments();
    // The capped row lays out again for a trailing part that came or went.
    QResizeEvent relayout(_header->size(), _header->size());
    QCoreApplication::sendEvent(_header, &relayout);
    if (_table) {
      const double top = header + tableCardStyle().bodyGap;
      _table->setGeometry(QRectF(0, top, width(), std::max(0.0, height() - top)).toRect());
    }
  }

  // The segments share the width the chips leave; when the widest content does not fit its
  // share, every text of the row is scaled down alike.
  void _fitSegments() {
    if (!_group) return;
    const auto contents = brisel::childrenOfType<FeedSegmentContent>(_group);
    if (contents.empty()) return;
    // A segment holds its content at the content's own size: the room is the segment's, clear of
    // its rounded ends.
    double room = std::numeric_limits<double>::max();
    for (const DashboardConnectedButton* segment : _segments)
      room = std::min<double>(room, segment->width() - 2 * tableCardStyle().cellInset);
    double widest = 0;
    for (const FeedSegmentContent* content : contents) widest = std::max(widest, content->naturalWidth());
    // The gap between count and label keeps its size; a pixel to spare against rounding.
    const double gap = tableCardStyle().segmentSpacing + 2;
    // Not laid out yet: nothing to fit to.
    if (room <= gap) return;
    const double fit = widest > gap ? std::clamp((room - gap) / (widest - gap), 0.5, 1.0) : 1.0;
    if (std::abs(fit - _fit->value) < 0.005) return;
    _fit->value = fit;
    for (FeedSegmentContent* content : contents) content->refit();
  }

  container::ProviderContainer& _container;
  DashboardFeed _feed = DashboardFeed::connections;
  std::unique_ptr<RouteMotionHoldMixin> _hold;
  std::unique_ptr<ConnectionsPolling> _connections;
  std::unique_ptr<ActivePollingMixin> _polling;
  Subscription _rowsListening;
  Subscription _snapshotTimer;
  std::shared_ptr<const std::vector<TrackerInfo>> _requestRows = std::make_shared<const std::vector<TrackerInfo>>();
  std::shared_ptr<const std::vector<DnsQuery>> _dnsRows = std::make_shared<const std::vector<DnsQuery>>();
  std::vector<DashboardConnectedButton*> _segments;
  DashboardConnectedGroup* _group = nullptr;
  TableChips* _chips;
  DashboardCappedRow* _header = nullptr;
  DashboardTableBase* _table = nullptr;
  brisel::ScopeWatcher* _scopes;
  container::WidgetWatcher* _state;
  double _segmentHeight = 36;
  SegmentFit _fit = std::make_shared<SegmentFitState>();
};

}  // namespace detail

// ---- card ----

ConnectionsTableCard::ConnectionsTableCard(container::ProviderContainer& container, QWidget* parent)
    : DashboardCard(new detail::ConnectionsTableBody(container),
                    {.semanticLabel = l10n::currentAppLocalizations().liveConnections()}, parent),
      _body(static_cast<detail::ConnectionsTableBody*>(child())) {}

ConnectionsTableCard::~ConnectionsTableCard() = default;

models::DashboardFeed ConnectionsTableCard::feed() const { return _body->feed(); }
void ConnectionsTableCard::selectFeed(models::DashboardFeed feed) { _body->selectFeed(feed); }
DashboardConnectedButton* ConnectionsTableCard::segment(models::DashboardFeed feed) const { return _body->segment(feed); }
std::int64_t ConnectionsTableCard::connectionCount() const { return _body->connections().count().value(); }
const List<models::TrackerInfo>& ConnectionsTableCard::connections() const {
  return _body->connections().rows().value().connections;
}
std::int64_t ConnectionsTableCard::tcpCount() const { return _body->connections().rows().value().tcp; }
std::int64_t ConnectionsTableCard::udpCount() const { return _body->connections().rows().value().udp; }
std::vector<DashboardChip*> ConnectionsTableCard::chips() const { return _body->chips()->chips(); }
bool ConnectionsTableCard::chipsShown() const { return _body->chips()->shown(); }
detail::DashboardTableBase* ConnectionsTableCard::table() const { return _body->table(); }
ActivePollingMixin& ConnectionsTableCard::polling() const { return _body->polling(); }

}  // namespace korvel::screens
