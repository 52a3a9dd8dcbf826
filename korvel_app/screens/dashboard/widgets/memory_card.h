#pragma once

// The dashboard's memory card: what the application and the core use together, split by a bar,
// and its detail sheet with the core's breakdown and a release of the core's memory. The card
// and the sheet read a snapshot every 2 s while they can be seen; the card not while its sheet
// is open.

#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/models/core.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "platform/base/subscription.h"

namespace brisel {
class AnimationController;
class ScopeWatcher;
class StyledText;
class WidgetTickerProvider;
}  // namespace brisel
namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

class ActivePollingMixin;
class DashboardIconButton;
class Scaffold;

struct MemoryCardStyle {
  double barHeight = 8;
  double barGap = 2;
  int barMs = 300;
  double mobileSummaryGap = 14;
  double legendSpacing = 16;
  double legendRunSpacing = 4;
  double legendDot = 8;
  double legendDotGap = 6;
  double legendTop = 10;
  double chevronShift = 8;
  double sheetSide = 16;
  double sheetTop = 20;
  double overviewGap = 8;
  double sectionTop = 8;
};
inline constexpr MemoryCardStyle kMemoryCardStyle{};

inline constexpr std::chrono::milliseconds kMemoryPollInterval{2000};
// A release shows for at least this long.
inline constexpr std::chrono::milliseconds kMemoryReleaseHold{500};

// The resident size of this process in bytes, as the kernel reports it; throws
// std::runtime_error when it cannot be read.
std::int64_t processResidentBytes();

// A snapshot: the process's resident size and, while the core is connected, its figures.
// Failures are logged ("updateMemory error: ", at debug for a time-out or a lost core) and
// give none.
QCoro::Task<std::optional<models::MemorySnapshot>> readMemorySnapshot(container::ProviderContainer* container);

// How the bar shares its width: per segment the rounded whole percentage of the positive
// total (0 for segments of no bytes) and whether a gap stands before it (it has bytes and an
// earlier one has). All zero when the total is 0.
struct MemoryBarLayout {
  std::vector<int> shares;
  std::vector<bool> gaps;
  bool empty = true;
  friend bool operator==(const MemoryBarLayout&, const MemoryBarLayout&) = default;
};
MemoryBarLayout memoryBarLayout(const std::vector<std::int64_t>& bytes);

// "75%", "12.5%": bytes of total with at most one decimal; "0%" for no total.
QString memoryShareText(std::int64_t bytes, std::int64_t total);
// What a release freed: the drop of app + core, never below 0.
std::int64_t memoryFreedBytes(const models::MemorySnapshot& before, const models::MemorySnapshot& after);
// The banner after a release that freed `freed` bytes.
QString memoryReleasedText(std::int64_t freed);

namespace detail {

// The 8-high bar of segments, fully rounded, with 2-wide gaps between segments that have
// bytes; shares and gaps move over 300 ms.
class MemoryBar final : public QWidget {
 public:
  struct Segment {
    std::int64_t bytes = 0;
    brisel::Color color;
  };

  explicit MemoryBar(QWidget* parent = nullptr);
  ~MemoryBar() override;
  void setSegments(std::vector<Segment> segments);
  const MemoryBarLayout& layout() const { return _layout; }
  // Where each segment is drawn now, in the bar's coordinates.
  std::vector<QRectF> segmentRects() const;
  bool isAnimating() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _refresh();

  std::vector<Segment> _segments;
  MemoryBarLayout _layout;
  std::vector<double> _fromShares;
  std::vector<double> _fromGaps;
  std::vector<double> _shownShares;
  std::vector<double> _shownGaps;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _t;
  Subscription _tListener;
  brisel::ScopeWatcher* _watcher;
  QColor _track;
};

// The value and its unit on one baseline: "400" "MB".
class MemoryFigure final : public DashboardFigure {
 public:
  MemoryFigure(brisel::AppTextStyle valueStyle, brisel::AppTextStyle unitStyle, bool unitEmphasized,
               QWidget* parent = nullptr);
  void setBytes(std::int64_t bytes);
  void setValueStyle(brisel::AppTextStyle style);

 private:
  void _refresh();

  brisel::AppTextStyle _valueStyle;
  brisel::AppTextStyle _unitStyle;
  bool _unitEmphasized;
  brisel::ScopeWatcher* _watcher;
};

class MemorySummary;
class MemoryCardBody;
class MemoryDetailBody;

}  // namespace detail

// The sheet: the total with its bar and note, the application's section and the core's
// breakdown, and the release in its bar.
class MemoryDetailSheet final : public QWidget {
 public:
  MemoryDetailSheet(container::ProviderContainer& container, models::MemorySnapshot snapshot, QWidget* parent = nullptr);
  ~MemoryDetailSheet() override;

  const models::MemorySnapshot& snapshot() const { return _snapshot; }
  bool releasing() const { return _releasing; }
  // The bar action's work; a second call while one runs does nothing.
  QCoro::Task<> handleRelease();
  Scaffold& scaffold() const { return *_scaffold; }
  ActivePollingMixin& polling() const { return *_polling; }
  detail::MemoryBar* bar() const;
  // The rows of a section, label and share: for tests and the entry pages.
  std::vector<std::pair<QString, QString>> coreRows() const;

 private:
  void _setSnapshot(models::MemorySnapshot snapshot);
  void _refreshFrame();

  container::ProviderContainer& _container;
  models::MemorySnapshot _snapshot;
  bool _releasing = false;
  Scaffold* _scaffold;
  detail::MemoryDetailBody* _body;
  std::unique_ptr<ActivePollingMixin> _polling;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The card: the total, the bar and the legend; its chevron (the whole card on the mobile
// list) opens the detail sheet.
class MemoryInfo final : public DashboardCard {
 public:
  explicit MemoryInfo(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~MemoryInfo() override;

  const models::MemorySnapshot& snapshot() const;
  // Shows `snapshot` until the next read (the entry pages' still figures).
  void showSnapshot(models::MemorySnapshot snapshot);
  bool detailOpen() const;
  void showDetail();
  ActivePollingMixin& polling() const;
  detail::MemoryBar* bar() const;
  detail::MemoryFigure* total() const;
  // The legend's amounts, app then core: "300 MB".
  std::vector<QString> legendAmounts() const;
  DashboardIconButton* detailButton() const;

 private:
  detail::MemoryCardBody* _body;
};

}  // namespace korvel::screens
