#pragma once

// The panel shell's first tab: the connect control in the middle, with the plan and sync
// notices, the line in use, the routing mode, the exit address, the takeover switches and the
// live speeds and latency around it. One scrolling column below 840 wide, a centred two-column
// dashboard from 840. It decides whether a connect may start and measures the current line's
// latency while connected, shown and not covered by a page or sheet.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "korvel_app/models/enums.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

class QScrollArea;

namespace korvel::xboard {

class XbConnectOrb;
class XbLineCard;
class XbModeSegment;
class XbTakeoverOptions;
class XbIpCard;
class XbSpeedCard;
class XbRouteAwareness;
namespace detail {
class SpeedTilesDesktop;
}

inline constexpr double kHomeWideFrom = 840;
// The wide layout from 840 on; 839.9 is still narrow.
inline bool xbHomeIsWide(double width) { return width >= kHomeWideFrom; }
// The wide layout's content width limit for an available width.
double xbHomeContentLimit(double width);

class HomeTab : public QWidget {
 public:
  struct Props {
    // Shows that group and line on the nodes tab (both may be none).
    std::function<void(std::optional<std::string> group, std::optional<std::string> line)> onTapToNodes;
    std::function<void()> onLogin;
    // The shell's open-shop (renewal) and the nodes tab's reset-traffic actions.
    std::function<void()> onRenew;
    std::function<void()> onResetTraffic;
    // Whether the TUN switch can act here.
    std::optional<bool> tunAvailable;
  };

  HomeTab(container::ProviderContainer& container, Props props, QWidget* parent = nullptr);
  ~HomeTab() override;

  bool isWide() const { return _wide; }
  bool noLinesHint() const { return _noLinesHint; }
  std::int64_t measurementGeneration() const { return _generation; }
  bool measurementScheduled() const { return _scheduled; }
  // The content's width in the wide layout; the available width in the narrow one.
  int contentWidth() const;

  XbConnectOrb* orb() const { return _orb; }
  XbLineCard* lineCard() const { return _lineCard; }
  XbModeSegment* modeSegment() const { return _mode; }
  XbTakeoverOptions* takeover() const { return _takeover; }
  XbIpCard* ipCard() const { return _ip; }
  XbSpeedCard* speedCard() const { return _speedCard; }
  detail::SpeedTilesDesktop* speedTiles() const { return _tiles; }
  // The hero card holding the orb (wide layout), or null.
  QWidget* heroCard() const { return _hero; }
  QScrollArea* scrollArea() const { return _scroll; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Shape {
    bool wide = false;
    bool guest = true;
    bool bootstrapReady = false;
    bool offline = false;
    bool tilesInHero = true;
    bool operator==(const Shape&) const = default;
  };

  void _refresh();
  void _build(const Shape& shape);
  void _buildNarrow(const Shape& shape, QWidget* column);
  void _buildWide(const Shape& shape, QWidget* body);
  void _scheduleMeasurement();
  std::optional<models::XbConnectBlock> _checkConnectBlock();
  void _openModeSheet();
  void _openTakeoverSheet();
  QWidget* _guestBanner(bool compact);

  container::ProviderContainer* _container;
  Props _props;
  container::WidgetWatcher* _providers;
  XbRouteAwareness* _awareness = nullptr;
  std::optional<Shape> _shape;
  bool _wide = false;
  bool _firstFrameDone = false;
  bool _noLinesHint = false;
  std::int64_t _generation = 0;
  bool _scheduled = false;
  std::optional<std::int64_t> _latency;
  Subscription _measurement;
  Subscription _firstFrame;

  QWidget* _content = nullptr;
  QScrollArea* _scroll = nullptr;
  XbConnectOrb* _orb = nullptr;
  XbLineCard* _lineCard = nullptr;
  XbModeSegment* _mode = nullptr;
  XbTakeoverOptions* _takeover = nullptr;
  XbIpCard* _ip = nullptr;
  XbSpeedCard* _speedCard = nullptr;
  detail::SpeedTilesDesktop* _tiles = nullptr;
  QWidget* _hero = nullptr;
};

}  // namespace korvel::xboard
