#include "korvel_app/screens/dashboard/widgets/memory_card.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include <unistd.h>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/icon_button_data.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/fade_boxes.h"
#include "brisel_ui/motion/fade_through.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/traffic_show.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/polling/active_polling.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "platform/async/delay.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"
#include "platform/container/container.h"

namespace korvel::screens {

namespace {

using models::MemorySnapshot;

const MemoryCardStyle& memoryStyle() { return kMemoryCardStyle; }

QString memoryTrafficText(std::int64_t bytes, bool spaced) {
  return common::trafficShowText(common::toTrafficShow(double(bytes)), spaced);
}

brisel::TextStyle memoryFont(brisel::ScopeWatcher& watcher, brisel::AppTextStyle style, bool emphasized) {
  brisel::TextStyle text = brisel::resolveAppTextStyle(style, brisel::Theme::of(watcher), emphasized);
  text.fontSize *= brisel::MeasureScope::textScaleOf(watcher);
  return text;
}

// A chip with two pins on each side.
const brisel::GlyphPtr& memoryChipGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {brisel::GlyphShape(brisel::GlyphRole::body, false, brisel::GlyphBox{6, 6, 18, 18, 2.5}),
       brisel::glyphLine({{9.5, 2.5}, {9.5, 6}}), brisel::glyphLine({{14.5, 2.5}, {14.5, 6}}),
       brisel::glyphLine({{9.5, 18}, {9.5, 21.5}}), brisel::glyphLine({{14.5, 18}, {14.5, 21.5}}),
       brisel::glyphLine({{2.5, 9.5}, {6, 9.5}}), brisel::glyphLine({{2.5, 14.5}, {6, 14.5}}),
       brisel::glyphLine({{18, 9.5}, {21.5, 9.5}}), brisel::glyphLine({{18, 14.5}, {21.5, 14.5}})});
  return glyph;
}

// Text in a style and the muted colour of the theme in force.
class MemoryMutedText final : public brisel::StyledText {
 public:
  MemoryMutedText(const QString& text, brisel::AppTextStyle style, bool emphasized = false, int maxLines = 1)
      : StyledText(text), _watcher(new brisel::ScopeWatcher(this, [this] {
          setColor(brisel::Theme::colorSchemeOf(*_watcher).onSurfaceVariant);
        })) {
    setAppStyle(style, emphasized);
    setMaxLines(maxLines);
    _watcher->refreshNow();
  }

 private:
  brisel::ScopeWatcher* _watcher;
};

// The two entries under the card's bar, app then core: a dot of the segment's colour, the
// label, the amount; the second moves to the next line when both do not fit.
class MemoryLegend final : public QWidget {
 public:
  MemoryLegend() : _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _watcher->refreshNow();
  }
  void setEntries(std::int64_t app, std::int64_t core) {
    _amounts = {memoryTrafficText(app, true), memoryTrafficText(core, true)};
    updateGeometry();
    update();
  }
  void setColors(brisel::Color app, brisel::Color core) {
    _colors = {app.toQColor(), core.toQColor()};
    update();
  }
  const std::vector<QString>& amounts() const { return _amounts; }

  QSize sizeHint() const override {
    const double line = QFontMetricsF(_labelFont).height();
    return {int(std::ceil(_entryWidth(0) + memoryStyle().legendSpacing + _entryWidth(1))), int(std::ceil(line))};
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const double line = QFontMetricsF(_labelFont).height();
    return int(std::ceil(_wraps(width) ? 2 * line + memoryStyle().legendRunSpacing : line));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const MemoryCardStyle& s = memoryStyle();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(_labelFont);
    const double line = metrics.height();
    const bool wraps = _wraps(width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = 0;
    double y = 0;
    for (std::size_t i = 0; i < 2; ++i) {
      if (i == 1) {
        if (wraps) {
          x = 0;
          y += line + s.legendRunSpacing;
        } else {
          x += _entryWidth(0) + s.legendSpacing;
        }
      }
      const double w = _entryWidth(i);
      const double left = rtl ? width() - x - w : x;
      const double dotX = rtl ? left + w - s.legendDot : left;
      painter.setPen(Qt::NoPen);
      painter.setBrush(_colors[i]);
      painter.drawEllipse(QRectF(dotX, y + (line - s.legendDot) / 2, s.legendDot, s.legendDot));
      const double labelWidth = metrics.horizontalAdvance(_labels[i]);
      const double textStart = s.legendDot + s.legendDotGap;
      const double labelX = rtl ? left + w - textStart - labelWidth : left + textStart;
      const double baseline = y + (line - metrics.height()) / 2 + metrics.ascent();
      painter.setFont(_labelFont);
      painter.setPen(_muted);
      painter.drawText(QPointF(labelX, baseline), _labels[i]);
      const double amountWidth = QFontMetricsF(_amountFont).horizontalAdvance(_amounts[i]);
      const double amountX = rtl ? labelX - s.legendDotGap - amountWidth : labelX + labelWidth + s.legendDotGap;
      painter.setFont(_amountFont);
      painter.setPen(_text);
      painter.drawText(QPointF(amountX, baseline), _amounts[i]);
    }
  }

 private:
  double _entryWidth(std::size_t i) const {
    const MemoryCardStyle& s = memoryStyle();
    return s.legendDot + s.legendDotGap + QFontMetricsF(_labelFont).horizontalAdvance(_labels[i]) + s.legendDotGap +
           QFontMetricsF(_amountFont).horizontalAdvance(_amounts[i]);
  }
  bool _wraps(double width) const { return _entryWidth(0) + memoryStyle().legendSpacing + _entryWidth(1) > width; }
  void _refresh() {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    const auto& texts = l10n::currentAppLocalizations();
    _labels = {texts.app(), texts.core()};
    _labelFont = memoryFont(*_watcher, brisel::AppTextStyle::caption1, false).toFont();
    _amountFont = _labelFont;
    _muted = scheme.onSurfaceVariant.toQColor();
    _text = scheme.onSurface.toQColor();
    updateGeometry();
    update();
  }

  brisel::ScopeWatcher* _watcher;
  std::vector<QString> _labels{QString(), QString()};
  std::vector<QString> _amounts{QStringLiteral("0 B"), QStringLiteral("0 B")};
  std::vector<QColor> _colors{QColor(), QColor()};
  QFont _labelFont;
  QFont _amountFont;
  QColor _muted;
  QColor _text;
};

std::vector<detail::MemoryBar::Segment> memorySegmentsOf(const MemorySnapshot& snapshot, brisel::ScopeWatcher& watcher) {
  return {{snapshot.appRss, brisel::Theme::colorSchemeOf(watcher).primary},
          {snapshot.coreRss, brisel::DashboardColors::of(watcher).primaryTint}};
}

// Reads /proc/self/statm (pages), else the "VmRSS:" line of /proc/self/status (kB).
std::int64_t linuxResidentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (statm.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    bool ok = false;
    const qlonglong pages = fields.size() > 1 ? fields[1].toLongLong(&ok) : 0;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (ok && pages >= 0 && pageSize > 0) return std::int64_t(pages) * pageSize;
  }
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (!line.startsWith("VmRSS:")) continue;
      const QList<QByteArray> parts = line.mid(6).simplified().split(' ');
      bool ok = false;
      const qlonglong kilobytes = parts.value(0).toLongLong(&ok);
      if (ok && kilobytes >= 0) return std::int64_t(kilobytes) * 1024;
    }
  }
  throw std::runtime_error("cannot read the resident size of the process");
}

}  // namespace

std::int64_t processResidentBytes() { return linuxResidentBytes(); }

QCoro::Task<std::optional<models::MemorySnapshot>> readMemorySnapshot(container::ProviderContainer* container) {
  try {
    const std::int64_t resident = processResidentBytes();
    std::optional<models::CoreMemoryStats> stats;
    if (container->read(providers::coreStatusProvider) == models::CoreStatus::connected) {
      const std::shared_ptr<core::CoreHandlerInterface> handler = container->read(providers::coreHandlerProvider);
      if (!handler) throw std::runtime_error("no core handler");
      QCoro::Task<models::CoreMemoryStats> asking = handler->getCoreMemory();
      stats = co_await std::move(asking);
    }
    co_return MemorySnapshot::fromStats(resident, stats);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    common::commonPrint().log("updateMemory error: " + describeError(error), core::coreFailureLogLevel(error));
  }
  co_return std::nullopt;
}

MemoryBarLayout memoryBarLayout(const std::vector<std::int64_t>& bytes) {
  MemoryBarLayout layout;
  std::int64_t total = 0;
  for (const std::int64_t b : bytes)
    if (b > 0) total += b;
  layout.shares.assign(bytes.size(), 0);
  layout.gaps.assign(bytes.size(), false);
  if (total == 0) return layout;
  layout.empty = false;
  bool earlier = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const bool has = bytes[i] > 0;
    layout.shares[i] = int(std::lround(double(std::max<std::int64_t>(bytes[i], 0)) * 100.0 / double(total)));
    layout.gaps[i] = i > 0 && has && earlier;
    earlier = earlier || has;
  }
  return layout;
}

QString memoryShareText(std::int64_t bytes, std::int64_t total) {
  if (total <= 0) return QStringLiteral("0%");
  const double share = std::round(double(bytes) * 1000.0 / double(total)) / 10.0;
  QString text = QString::number(share, 'f', 1);
  if (text.endsWith(QStringLiteral(".0"))) text.chop(2);
  return text + QLatin1Char('%');
}

std::int64_t memoryFreedBytes(const models::MemorySnapshot& before, const models::MemorySnapshot& after) {
  return std::max<std::int64_t>(0, (before.appRss + before.coreRss) - (after.appRss + after.coreRss));
}

QString memoryReleasedText(std::int64_t freed) {
  const auto& texts = l10n::currentAppLocalizations();
  return freed > 0 ? texts.memoryReleasedSize(memoryTrafficText(freed, false)) : texts.memoryReleased();
}

namespace detail {

// ---- bar ----

MemoryBar::MemoryBar(QWidget* parent)
    : QWidget(parent),
      _tickers(new brisel::WidgetTickerProvider(this, brisel::WidgetTickerProvider::Kind::single)),
      _t(std::make_unique<brisel::AnimationController>(*_tickers, std::chrono::milliseconds(memoryStyle().barMs), 1.0)),
      _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  _tListener = _t->addListener([this] { update(); });
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher->refreshNow();
}

MemoryBar::~MemoryBar() {
  _tListener.cancel();
  _t.reset();
}

void MemoryBar::setSegments(std::vector<Segment> segments) {
  std::vector<std::int64_t> bytes;
  for (const Segment& segment : segments) bytes.push_back(segment.bytes);
  MemoryBarLayout layout = memoryBarLayout(bytes);
  const bool moved = !(layout == _layout);
  // Continue from where the bar is drawn now.
  const double t = _t->value();
  _fromShares.resize(segments.size(), 0);
  _fromGaps.resize(segments.size(), 0);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const double toShare = i < _layout.shares.size() ? _layout.shares[i] : 0;
    const double toGap = i < _layout.gaps.size() && _layout.gaps[i] ? memoryStyle().barGap : 0;
    _fromShares[i] = _fromShares[i] + (toShare - _fromShares[i]) * t;
    _fromGaps[i] = _fromGaps[i] + (toGap - _fromGaps[i]) * t;
  }
  _segments = std::move(segments);
  _layout = std::move(layout);
  if (moved) {
    _t->setValue(0);
    _t->animateTo(1, brisel::motionDurationOf(std::chrono::milliseconds(memoryStyle().barMs)), brisel::curves::kLegacy);
  }
  update();
}

bool MemoryBar::isAnimating() const { return _t->isAnimating(); }

std::vector<QRectF> MemoryBar::segmentRects() const {
  std::vector<QRectF> rects;
  const double t = _t->value();
  std::vector<double> shares;
  std::vector<double> gaps;
  double flex = 0;
  double gapTotal = 0;
  for (std::size_t i = 0; i < _segments.size(); ++i) {
    const double share = _fromShares[i] + (_layout.shares[i] - _fromShares[i]) * t;
    const double gap = _fromGaps[i] + ((_layout.gaps[i] ? memoryStyle().barGap : 0) - _fromGaps[i]) * t;
    // The flex weight of a segment: its animated share × 100, whole.
    shares.push_back(std::round(share * 100));
    gaps.push_back(gap);
    flex += shares.back();
    gapTotal += gap;
  }
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double room = std::max(0.0, width() - gapTotal);
  double x = 0;
  for (std::size_t i = 0; i < _segments.size(); ++i) {
    x += gaps[i];
    const double w = flex > 0 ? room * shares[i] / flex : 0;
    rects.push_back(QRectF(rtl ? width() - x - w : x, 0, w, height()));
    x += w;
  }
  return rects;
}

QSize MemoryBar::sizeHint() const { return {0, int(memoryStyle().barHeight)}; }

void MemoryBar::_refresh() {
  _track = brisel::DashboardColors::of(*_watcher).inset.toQColor();
  update();
}

void MemoryBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = height() / 2.0;
  QPainterPath track;
  track.addRoundedRect(QRectF(rect()), radius, radius);
  if (_layout.empty) {
    painter.fillPath(track, _track);
    return;
  }
  painter.setClipPath(track);
  const std::vector<QRectF> rects = segmentRects();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (rects[i].width() <= 0) continue;
    QPainterPath segment;
    segment.addRoundedRect(rects[i], radius, radius);
    painter.fillPath(segment, _segments[i].color.toQColor());
  }
}

// ---- figure ----

MemoryFigure::MemoryFigure(brisel::AppTextStyle valueStyle, brisel::AppTextStyle unitStyle, bool unitEmphasized,
                           QWidget* parent)
    : DashboardFigure(QStringLiteral("0"), QStringLiteral("B"), parent),
      _valueStyle(valueStyle),
      _unitStyle(unitStyle),
      _unitEmphasized(unitEmphasized),
      _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  _watcher->refreshNow();
}

void MemoryFigure::setBytes(std::int64_t bytes) {
  const models::TrafficShow show = common::toTrafficShow(double(bytes));
  if (setTexts(QString::fromStdString(show.value), QString::fromStdString(show.unit))) updateGeometry();
}

void MemoryFigure::setValueStyle(brisel::AppTextStyle style) {
  if (style == _valueStyle) return;
  _valueStyle = style;
  _refresh();
}

void MemoryFigure::_refresh() {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  setLook(memoryFont(*_watcher, _valueStyle, true).toFont(), memoryFont(*_watcher, _unitStyle, _unitEmphasized).toFont(),
          scheme.onSurface.toQColor(), scheme.onSurfaceVariant.toQColor());
}

// ---- card ----

// The total, then (pushed to the bottom outside the mobile list) the bar and the legend.
class MemorySummary final : public QWidget {
 public:
  MemorySummary()
      : _figure(new MemoryFigure(brisel::AppTextStyle::title2, brisel::AppTextStyle::footnote, true, this)),
        _bar(new MemoryBar(this)),
        _legend(new MemoryLegend),
        _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
    _legend->setParent(this);
    _watcher->refreshNow();
  }
  void setSnapshot(const MemorySnapshot& snapshot) {
    _snapshot = snapshot;
    _figure->setBytes(snapshot.appRss + snapshot.coreRss);
    _bar->setSegments(memorySegmentsOf(snapshot, *_watcher));
    _legend->setEntries(snapshot.appRss, snapshot.coreRss);
    updateGeometry();
  }
  MemoryFigure* figure() const { return _figure; }
  MemoryBar* bar() const { return _bar; }
  MemoryLegend* legend() const { return _legend; }
  bool mobile() const { return _mobile; }

  QSize sizeHint() const override {
    const int width = std::max(_figure->sizeHint().width(), _legend->sizeHint().width());
    return {width, heightForWidth(width)};
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const double gap = _mobile ? memoryStyle().mobileSummaryGap : memoryStyle().legendTop;
    return int(std::ceil(_figure->sizeHint().height() + gap + _bar->sizeHint().height() + memoryStyle().legendTop +
                         _legend->heightForWidth(width)));
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }

 private:
  void _refresh() {
    _mobile = DashboardDensityScope::densityOf(*_watcher) == DashboardDensity::mobile;
    _figure->setValueStyle(_mobile ? brisel::AppTextStyle::title1 : brisel::AppTextStyle::title2);
    const auto segments = memorySegmentsOf(_snapshot, *_watcher);
    _bar->setSegments(segments);
    _legend->setColors(segments[0].color, segments[1].color);
    updateGeometry();
    _place();
  }
  void _place() {
    const MemoryCardStyle& s = memoryStyle();
    const int figure = _figure->sizeHint().height();
    _figure->setGeometry(0, 0, width(), figure);
    const int legend = _legend->heightForWidth(width());
    const double bar = s.barHeight;
    // Outside the mobile list the bar and the legend sit at the bottom of the card.
    const double barTop = _mobile ? figure + s.mobileSummaryGap : std::max<double>(figure + s.legendTop, height() - legend - s.legendTop - bar);
    _bar->setGeometry(QRectF(0, barTop, width(), bar).toRect());
    _legend->setGeometry(QRectF(0, barTop + bar + s.legendTop, width(), legend).toRect());
  }

  MemoryFigure* _figure;
  MemoryBar* _bar;
  MemoryLegend* _legend;
  brisel::ScopeWatcher* _watcher;
  MemorySnapshot _snapshot;
  bool _mobile = true;
};

class MemoryCardBody final : public QWidget {
 public:
  explicit MemoryCardBody(container::ProviderContainer& container)
      : _container(container),
        _detailButton(new DashboardIconButton(brisel::glyphs::chevron(),
                                              l10n::currentAppLocalizations().details(l10n::currentAppLocalizations().memoryInfo()),
                                              [this] { showDetail(); })),
        _summary(new MemorySummary),
        _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
    const QString title = l10n::currentAppLocalizations().memoryInfo();
    _mobileHeader = new DashboardCardHeader({.glyph = memoryChipGlyph(), .title = title, .chevron = true}, this);
    _header = new DashboardCardHeader({.glyph = memoryChipGlyph(), .title = title, .trailing = {_detailButton}}, this);
    _summary->setParent(this);
    _polling = std::make_unique<ActivePollingMixin>(
        this,
        ActivePollingMixin::Options{.hostName = "MemoryInfo",
                                    .interval = std::chrono::duration_cast<ActivePollingMixin::Duration>(kMemoryPollInterval),
                                    .clock = &container.clock(),
                                    .hostAllows = [this] { return !_detailOpen; }},
        [this](ActivePollingMixin::IsCurrent isCurrent) { return _poll(std::move(isCurrent)); });
    _summary->setSnapshot(_snapshot);
    _watcher->refreshNow();
  }
  ~MemoryCardBody() override {
    *_alive = false;
    _polling.reset();
  }

  const MemorySnapshot& snapshot() const { return _snapshot; }
  void showSnapshot(MemorySnapshot snapshot) {
    _snapshot = std::move(snapshot);
    _summary->setSnapshot(_snapshot);
  }
  bool detailOpen() const { return _detailOpen; }
  ActivePollingMixin& polling() const { return *_polling; }
  MemorySummary* summary() const { return _summary; }
  DashboardIconButton* detailButton() const { return _detailButton; }
  bool mobile() const { return _mobile; }
  // Told the layout now and whenever it changes: the whole card is a tap target on the list.
  void setOnLayout(std::function<void(bool mobile)> onLayout) {
    _onLayout = std::move(onLayout);
    if (_onLayout) _onLayout(_mobile);
  }

  void showDetail() {
    if (_detailOpen) return;
    _detailOpen = true;
    _polling->stopPolling();
    std::shared_ptr<bool> alive = _alive;
    auto* sheet = new MemoryDetailSheet(_container, _snapshot);
    brisel::showSideSheet(this, sheet, [this, alive] {
      if (!*alive) return;
      _detailOpen = false;
      // A new generation: the card polls again at once.
      _polling->stopPolling();
      _polling->syncPolling();
    });
  }

  QSize sizeHint() const override {
    const QSize head = (_mobile ? _mobileHeader : _header)->sizeHint();
    const QSize summary = _summary->sizeHint();
    return {std::max(head.width(), summary.width()), head.height() + int(kDashboardCardStyle.headerSpacing) + summary.height()};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }

 private:
  QCoro::Task<> _poll(ActivePollingMixin::IsCurrent isCurrent) {
    const std::shared_ptr<bool> alive = _alive;
    QCoro::Task<std::optional<MemorySnapshot>> reading = readMemorySnapshot(&_container);
    const std::optional<MemorySnapshot> snapshot = co_await std::move(reading);
    if (!*alive || !snapshot || !isCurrent()) co_return;
    showSnapshot(*snapshot);
  }

  void _refresh() {
    _mobile = DashboardDensityScope::densityOf(*_watcher) == DashboardDensity::mobile;
    _mobileHeader->setVisible(_mobile);
    _header->setVisible(!_mobile);
    if (_onLayout) _onLayout(_mobile);
    updateGeometry();
    _place();
  }

  void _place() {
    DashboardCardHeader* header = _mobile ? _mobileHeader : _header;
    int head = header->sizeHint().height();
    // The trailing button stands 8 past the end of the text.
    const int shift = _mobile ? 0 : int(memoryStyle().chevronShift);
    // On the desktop a title too long for its line takes a second one from the summary's free
    // space, when there is that much of it.
    const int tall = _mobile ? head : header->heightAt(width() + shift);
    if (tall > head && height() - tall - int(kDashboardCardStyle.headerSpacing) >= _summary->heightForWidth(width()))
      head = tall;
    header->setGeometry(layoutDirection() == Qt::RightToLeft ? -shift : 0, 0, width() + shift, head);
    const int top = head + int(kDashboardCardStyle.headerSpacing);
    const int rest = std::max(0, height() - top);
    _summary->setGeometry(0, top, width(), _mobile ? std::min(rest, _summary->heightForWidth(width())) : rest);
  }

  container::ProviderContainer& _container;
  MemorySnapshot _snapshot;
  bool _detailOpen = false;
  std::function<void(bool)> _onLayout;
  bool _mobile = true;
  DashboardIconButton* _detailButton;
  DashboardCardHeader* _mobileHeader = nullptr;
  DashboardCardHeader* _header = nullptr;
  MemorySummary* _summary;
  brisel::ScopeWatcher* _watcher;
  std::unique_ptr<ActivePollingMixin> _polling;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// ---- sheet ----

// A section: its title with the section's total at the end, then its rows.
ListSection* memorySection(const QString& title, std::int64_t total, std::vector<std::pair<QString, std::int64_t>> rows,
                       std::optional<QString> note = std::nullopt) {
  std::vector<QWidget*> items;
  for (const auto& [label, bytes] : rows)
    items.push_back(new ListItem(label, {.trailing = new MemoryMutedText(memoryShareText(bytes, total),
                                                                          brisel::AppTextStyle::subheadline)}));
  if (note) items.push_back(new ListItem(*note));
  ListSection* section = buildListSection(std::move(items), {.title = title});
  if (brisel::ListHeader* header = section->header())
    header->setTrailing(new MemoryMutedText(memoryTrafficText(total, false), brisel::AppTextStyle::footnote));
  return section;
}

// The total over its bar and note.
class MemoryOverview final : public QWidget {
 public:
  MemoryOverview()
      : _label(new MemoryMutedText(l10n::currentAppLocalizations().total(), brisel::AppTextStyle::headline)),
        _figure(new MemoryFigure(brisel::AppTextStyle::title1, brisel::AppTextStyle::headline, false, this)),
        _bar(new MemoryBar(this)),
        _note(new MemoryMutedText(l10n::currentAppLocalizations().memoryEstimateDesc(), brisel::AppTextStyle::footnote,
                                  false, 4)),
        _watcher(new brisel::ScopeWatcher(this, [this] { setSnapshot(_snapshot); })) {
    _label->setParent(this);
    _note->setParent(this);
    _watcher->refreshNow();
  }
  void setSnapshot(const MemorySnapshot& snapshot) {
    _snapshot = snapshot;
    _figure->setBytes(snapshot.appRss + snapshot.coreRss);
    _bar->setSegments(memorySegmentsOf(snapshot, *_watcher));
    updateGeometry();
  }
  MemoryBar* bar() const { return _bar; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const double gap = memoryStyle().overviewGap;
    return int(std::ceil(_label->heightForWidth(width) + _figure->sizeHint().height() + gap + _bar->sizeHint().height() +
                         gap + _note->heightForWidth(width)));
  }
  QSize sizeHint() const override { return {0, heightForWidth(320)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const double gap = memoryStyle().overviewGap;
    double y = 0;
    const int label = _label->heightForWidth(width());
    _label->setGeometry(0, 0, width(), label);
    y += label;
    const int figure = _figure->sizeHint().height();
    _figure->setGeometry(QRectF(0, y, width(), figure).toRect());
    y += figure + gap;
    _bar->setGeometry(QRectF(0, y, width(), memoryStyle().barHeight).toRect());
    y += memoryStyle().barHeight + gap;
    _note->setGeometry(QRectF(0, y, width(), _note->heightForWidth(width())).toRect());
  }

 private:
  brisel::StyledText* _label;
  MemoryFigure* _figure;
  MemoryBar* _bar;
  brisel::StyledText* _note;
  brisel::ScopeWatcher* _watcher;
  MemorySnapshot _snapshot;
};

// The core's section: it fades through to the other form when the core comes or goes, and
// its height moves to the new form's over 300 ms, the content anchored at the top.
class MemoryCoreSection final : public QWidget {
 public:
  MemoryCoreSection()
      : _switcher(brisel::makeFadeThroughBox(nullptr, this)),
        _tickers(new brisel::WidgetTickerProvider(this, brisel::WidgetTickerProvider::Kind::single)),
        _t(std::make_unique<brisel::AnimationController>(*_tickers, std::chrono::milliseconds(memoryStyle().barMs), 1.0)) {
    _tListener = _t->addListener([this] {
      updateGeometry();
      _place();
    });
  }
  ~MemoryCoreSection() override {
    _tListener.cancel();
    _t.reset();
  }
  void setSection(ListSection* section, bool withStats) {
    const QString key = withStats ? QStringLiteral("stats") : QStringLiteral("none");
    if (!_key.isEmpty() && key != _key) {
      _fromHeight = heightForWidth(width());
      _t->setValue(0);
      _t->animateTo(1, brisel::motionDurationOf(std::chrono::milliseconds(memoryStyle().barMs)), brisel::curves::kLegacy);
    }
    _key = key;
    _section = section;
    _switcher->setChild(section, key);
    updateGeometry();
    _place();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const double target = _targetHeight(width);
    const double t = _t->value();
    return int(std::ceil(_fromHeight + (target - _fromHeight) * t));
  }
  QSize sizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 320)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }

 private:
  double _targetHeight(int width) const { return _section ? _section->heightForWidth(width) : 0; }
  void _place() { _switcher->setGeometry(0, 0, width(), int(std::ceil(std::max<double>(height(), _targetHeight(width()))))); }

  brisel::PageTransitionSwitcher* _switcher;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _t;
  Subscription _tListener;
  QPointer<ListSection> _section;
  QString _key;
  double _fromHeight = 0;
};

std::vector<std::pair<QString, std::int64_t>> memoryCoreRowsOf(const MemorySnapshot& snapshot) {
  const auto& texts = l10n::currentAppLocalizations();
  if (!snapshot.coreStats) return {};
  const models::CoreMemoryStats& stats = *snapshot.coreStats;
  std::vector<std::pair<QString, std::int64_t>> rows = {{texts.memoryCoreHeapInuse(), stats.heapInuse},
                                                        {texts.memoryCoreHeapIdle(), stats.heapIdle},
                                                        {texts.memoryCoreStack(), stats.stackInuse},
                                                        {texts.memoryCoreRuntime(), stats.runtimeOther}};
  const std::int64_t other =
      snapshot.coreRss - stats.heapInuse - stats.heapIdle - stats.stackInuse - stats.runtimeOther;
  if (other > 0) rows.push_back({texts.other(), other});
  return rows;
}

// The sheet's scrolled column: the overview, the application's section, the core's.
class MemoryDetailBody final : public QScrollArea {
 public:
  MemoryDetailBody()
      : _column(new QWidget),
        _layout(new QVBoxLayout(_column)),
        _overview(new MemoryOverview),
        _app(new ListSectionRow),
        _core(new MemoryCoreSection),
        _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
    makeBareScrollArea(*this);
    setWidgetResizable(true);
    _layout->setSpacing(int(memoryStyle().sectionTop));
    _layout->addWidget(_overview);
    _layout->addWidget(_app);
    _layout->addWidget(_core);
    _layout->addStretch(1);
    // The sheet's surface shows through.
    setBareScrollContent(*this, _column);
    _watcher->refreshNow();
  }
  void setSnapshot(const MemorySnapshot& snapshot) {
    const auto& texts = l10n::currentAppLocalizations();
    _overview->setSnapshot(snapshot);
    _coreRows = memoryCoreRowsOf(snapshot);
    // Rows are immutable: the sections are made again for new figures.
    _app->setSection(memorySection(texts.app(), snapshot.appRss, {{texts.memoryAppResident(), snapshot.appRss}}));
    _core->setSection(snapshot.coreStats ? memorySection(texts.core(), snapshot.coreRss, _coreRows)
                                         : memorySection(texts.core(), snapshot.coreRss, {}, texts.memoryCoreNotRunning()),
                      snapshot.coreStats.has_value());
  }
  MemoryOverview* overview() const { return _overview; }
  const std::vector<std::pair<QString, std::int64_t>>& coreRows() const { return _coreRows; }

 private:
  void _refresh() {
    const double top = topInsetOf(*_watcher) + memoryStyle().sheetTop;
    _layout->setContentsMargins(int(memoryStyle().sheetSide), int(top), int(memoryStyle().sheetSide),
                                int(bottomInsetOf(*_watcher)));
  }

  QWidget* _column;
  QVBoxLayout* _layout;
  MemoryOverview* _overview;
  ListSectionRow* _app;
  MemoryCoreSection* _core;
  std::vector<std::pair<QString, std::int64_t>> _coreRows;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace detail

// ---- detail sheet ----

MemoryDetailSheet::MemoryDetailSheet(container::ProviderContainer& container, models::MemorySnapshot snapshot,
                                     QWidget* parent)
    : QWidget(parent), _container(container), _snapshot(std::move(snapshot)), _body(new detail::MemoryDetailBody) {
  _scaffold = new Scaffold(_body, {.title = l10n::currentAppLocalizations().memoryInfo()}, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_scaffold);
  _body->setSnapshot(_snapshot);
  _refreshFrame();
  std::shared_ptr<bool> alive = _alive;
  _polling = std::make_unique<ActivePollingMixin>(
      this,
      ActivePollingMixin::Options{.hostName = "MemoryDetailSheet",
                                  .interval = std::chrono::duration_cast<ActivePollingMixin::Duration>(kMemoryPollInterval),
                                  .clock = &container.clock()},
      [this, alive](ActivePollingMixin::IsCurrent isCurrent) -> QCoro::Task<> {
        QCoro::Task<std::optional<MemorySnapshot>> reading = readMemorySnapshot(&_container);
        const std::optional<MemorySnapshot> snapshot = co_await std::move(reading);
        if (!*alive || !snapshot || !isCurrent()) co_return;
        _setSnapshot(*snapshot);
      });
}

MemoryDetailSheet::~MemoryDetailSheet() {
  *_alive = false;
  _polling.reset();
}

detail::MemoryBar* MemoryDetailSheet::bar() const { return _body->overview()->bar(); }

std::vector<std::pair<QString, QString>> MemoryDetailSheet::coreRows() const {
  std::vector<std::pair<QString, QString>> rows;
  for (const auto& [label, bytes] : _body->coreRows()) rows.emplace_back(label, memoryShareText(bytes, _snapshot.coreRss));
  return rows;
}

void MemoryDetailSheet::_setSnapshot(models::MemorySnapshot snapshot) {
  _snapshot = std::move(snapshot);
  _body->setSnapshot(_snapshot);
}

void MemoryDetailSheet::_refreshFrame() {
  ScaffoldOptions options = _scaffold->options();
  auto release = std::make_shared<const std::function<void()>>([this] { async::detach(handleRelease()); });
  options.actions = {brisel::IconButtonData{.glyph = glyphs::brush(),
                                            .onPressed = _releasing ? nullptr : release,
                                            .tooltip = l10n::currentAppLocalizations().releaseMemory(),
                                            .isLoading = _releasing}};
  _scaffold->setOptions(std::move(options));
}

QCoro::Task<> MemoryDetailSheet::handleRelease() {
  if (_releasing) co_return;
  _releasing = true;
  _refreshFrame();
  const std::shared_ptr<bool> alive = _alive;
  container::ProviderContainer* container = &_container;
  async::Clock* clock = &container->clock();
  const MemorySnapshot before = _snapshot;
  std::optional<std::int64_t> freed;
  std::exception_ptr failure;
  // The release and the wait run together; the banner comes once both have ended.
  QCoro::Task<> holding = async::delay(kMemoryReleaseHold, *clock);
  try {
    const std::shared_ptr<core::CoreHandlerInterface> handler = container->read(providers::coreHandlerProvider);
    if (!handler) throw std::runtime_error("no core handler");
    QCoro::Task<> collecting = handler->invokeVoid(core::CoreMethod::coreGc);
    co_await std::move(collecting);
    freed = 0;
    if (*alive) {
      QCoro::Task<std::optional<MemorySnapshot>> reading = readMemorySnapshot(container);
      const std::optional<MemorySnapshot> after = co_await std::move(reading);
      if (after && *alive) {
        _setSnapshot(*after);
        freed = memoryFreedBytes(before, *after);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  co_await std::move(holding);
  if (failure)
    common::commonPrint().log("releaseMemory error: " + describeError(failure), core::coreFailureLogLevel(failure));
  if (!*alive) co_return;
  _releasing = false;
  _refreshFrame();
  const auto& texts = l10n::currentAppLocalizations();
  if (failure) brisel::showBanner(texts.releaseMemoryFailed(), brisel::BannerLevel::error);
  else brisel::showBanner(memoryReleasedText(freed.value_or(0)), brisel::BannerLevel::success);
}

// ---- card ----

MemoryInfo::MemoryInfo(container::ProviderContainer& container, QWidget* parent)
    : DashboardCard(new detail::MemoryCardBody(container),
                    {.onTap = [this] { _body->showDetail(); }, .semanticLabel = l10n::currentAppLocalizations().memoryInfo()},
                    parent),
      _body(static_cast<detail::MemoryCardBody*>(child())) {
  // Outside the list the card itself takes no tap; its chevron button opens the detail.
  _body->setOnLayout([this](bool mobile) {
    if (brisel::PressSurface* press = pressSurface()) press->setInert(!mobile);
  });
}

MemoryInfo::~MemoryInfo() = default;

const models::MemorySnapshot& MemoryInfo::snapshot() const { return _body->snapshot(); }
void MemoryInfo::showSnapshot(models::MemorySnapshot snapshot) { _body->showSnapshot(std::move(snapshot)); }
bool MemoryInfo::detailOpen() const { return _body->detailOpen(); }
void MemoryInfo::showDetail() { _body->showDetail(); }
ActivePollingMixin& MemoryInfo::polling() const { return _body->polling(); }
detail::MemoryBar* MemoryInfo::bar() const { return _body->summary()->bar(); }
detail::MemoryFigure* MemoryInfo::total() const { return _body->summary()->figure(); }
std::vector<QString> MemoryInfo::legendAmounts() const { return _body->summary()->legend()->amounts(); }
DashboardIconButton* MemoryInfo::detailButton() const { return _body->detailButton(); }

}  // namespace korvel::screens
