#pragma once

// The service status card: up to four services in a grid of cells, each with its badge and
// status, a summary chip, a button that checks them all and a way into the service sheet.
// While it can be seen on the shown page it holds its services, so they are probed.

#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/colour/color_scheme.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/service_status.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"

namespace korvel::container {
class ProviderContainer;
}
namespace brisel {
class PressSurface;
class ScopeWatcher;
class Tooltip;
}  // namespace brisel

namespace korvel::screens {

// What one service shows: the phase as displayed (a failure during the start hold counts as
// still probing) and the result, which is kept only while the displayed phase is the entry's.
struct ServiceView {
  models::ServiceTarget service = models::ServiceTarget::google;
  models::ProbePhase phase = models::ProbePhase::empty;
  std::optional<providers::ServiceCheck> result;
  friend bool operator==(const ServiceView&, const ServiceView&) = default;
};

// Without the core (`coreGone`) no answer can come, so a check on its way shows as not made.
ServiceView serviceViewOf(models::ServiceTarget service, const providers::ProbeEntry<providers::ServiceCheck>& entry,
                          bool holding, bool coreGone = false);

// The colour class of a status text or badge dot.
enum class ServiceTone { muted, success, warning, error };

QString serviceStatusText(const ServiceView& view);
ServiceTone serviceTextTone(const ServiceView& view);
// None: the badge has no dot.
std::optional<ServiceTone> serviceDotTone(const ServiceView& view);
brisel::Color serviceToneColor(ServiceTone tone, const brisel::ColorScheme& scheme);
QString serviceLabelText(models::ServiceTarget service);
// The two letters a badge shows for a service: the label's capitals ("GH", "D+", "PV") when it
// has two, else its first two letters ("Go", "Ne").
QString serviceMarkOf(models::ServiceTarget service);

// The summary chip over the shown views: the issues in the warn tone, "All available" once
// something was measured without one, else none.
std::optional<DashboardChip::Props> serviceSummaryChip(const std::vector<ServiceView>& views);

// A country's flag from a two-letter upper-case code (each letter + 127397); any other text
// comes back unchanged.
QString regionFlagText(const QString& region);

// Where the grid puts its cells in a box `width` wide. One row of tall cells when asked for a
// single row and the columns hold every view; else rows of `columns`, a short last row having
// wider cells.
struct ServiceGridPlacement {
  std::vector<QRectF> cells;
  bool tall = false;
  double height = 0;
};
ServiceGridPlacement serviceGridPlacement(std::size_t count, int columns, bool singleRow, double cellHeight,
                                          double spacing, double width);

struct ServiceCardStyle {
  double mobileCellHeight = 44;
  double compactCellHeight = 40;
  double standardCellHeight = 46;
  double compactSpacing = 6;
  double spacing = 8;
  double mobileHeaderGap = 12;
  double cellRadius = 16;
  // Between the badge and the block's edge: the badge is the cell less twice this.
  double cellInset = 7;
  double cellGap = 8;
  double cellSkeleton = 44;
  double badgeRadius = 9;
  double busySide = 18;
  double actionsShift = 8;
};
inline constexpr ServiceCardStyle kServiceCardStyle{};

struct ServiceBadgeStyle {
  double iconShare = 0.56;
  double dotShare = 0.1;
  double minDot = 4;
  double ringShare = 1.0 / 16;
  double minRing = 2;
  double disabledIconAlpha = 0.38;
  // The mark's letters in the icon's box.
  double markShare = 0.7;
};
inline constexpr ServiceBadgeStyle kServiceBadgeStyle{};

// A service's tile: its mark on a rounded square, with the status dot notched into the lower
// right corner when there is a status colour.
class ServiceBadge final : public QWidget {
 public:
  struct Props {
    models::ServiceTarget service = models::ServiceTarget::google;
    double size = 40;
    double radius = 12;
    std::optional<brisel::Color> statusColor;
    bool enabled = true;
    // None: the surface level one step above the one it lies on.
    std::optional<brisel::Color> fill;
    // None: on-surface-variant (faded when not enabled).
    std::optional<brisel::Color> iconColor;
    friend bool operator==(const Props&, const Props&) = default;
  };

  explicit ServiceBadge(Props props, QWidget* parent = nullptr);
  void setProps(Props props);
  const Props& props() const { return _props; }
  double dotRadius() const;
  double ringWidth() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Props _props;
  brisel::ScopeWatcher* _watcher;
};

namespace detail {
class ServiceStatusContent;
class ServiceCell;
}  // namespace detail

class ServiceStatusCard final : public DashboardCard {
 public:
  // `columns` is 1 or 2.
  ServiceStatusCard(container::ProviderContainer& container, int columns, QWidget* parent = nullptr);

  int columns() const;
  void setColumns(int columns);
  // Shows the service sheet over the window.
  void openSheet();

  const std::vector<ServiceView>& views() const;
  // The services this card holds now.
  std::vector<models::ServiceTarget> held() const;
  // The chip's text, empty without a chip.
  QString chipText() const;
  // Null where the layout has none.
  QWidget* checkAllButton() const;
  bool checkAllBusy() const;
  QWidget* sheetButton() const;
  std::vector<detail::ServiceCell*> cells() const;

 private:
  detail::ServiceStatusContent* _content;
};

namespace detail {

// One cell of the grid: the badge and the status line in a rounded block.
class ServiceCell final : public QWidget {
 public:
  ServiceCell(ServiceView view, bool tall, double height, QWidget* parent = nullptr);
  void setView(ServiceView view, bool tall, double height);
  const ServiceView& view() const { return _view; }
  bool tall() const { return _tall; }
  QString statusText() const;
  ServiceBadge* badge() const { return _badge; }
  // The skeleton shown while probing without a result, else null.
  QWidget* skeleton() const { return _skeleton; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();
  void _place();

  ServiceView _view;
  bool _tall = false;
  double _height = 0;
  ServiceBadge* _badge;
  QWidget* _status;
  QWidget* _skeleton = nullptr;
  brisel::Tooltip* _tooltip = nullptr;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace detail
}  // namespace korvel::screens
