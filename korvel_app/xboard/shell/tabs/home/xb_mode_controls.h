#pragma once

// The home tab's routing mode segment ("智能" and "全局") and its takeover switches ("系统代理",
// "虚拟网卡 (TUN)"). They show the application's settings as they are and write them through
// the mode and takeover adapters.

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "korvel_app/models/enums.h"

namespace brisel {
class ScopeWatcher;
}
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::xboard {

// Where the raised indicator covers the half of `mode` on a track `innerWidth` wide: halves
// (W − 5) / 2 wide with a gap of 5.
QRectF xbModeIndicatorRect(models::XbMode mode, double innerWidth, double height);

class XbModeSegment : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kSlide{240};

  XbModeSegment(container::ProviderContainer& container, bool showHeader, std::function<void()> onHelp,
                QWidget* parent = nullptr);
  ~XbModeSegment() override;

  std::optional<models::XbMode> mode() const { return _mode; }
  // The half of a pill, in widget coordinates.
  QRectF pillRect(models::XbMode mode) const;
  QRectF helpRect() const;
  // None in direct mode. Slides to a new mode over 240 ms (jumps under reduced motion).
  std::optional<QRectF> indicatorRect() const;
  bool isSliding() const;
  // The colour of a pill's icon and label: the primary colour when selected, else the muted
  // text colour. Moves with the indicator over 240 ms after a change (at once under reduced
  // motion).
  QColor labelColor(models::XbMode mode) const;
  bool labelsChanging() const;
  // The track's opacity: 0.5 for a guest, who may still switch.
  double contentOpacity() const { return _guest ? 0.5 : 1.0; }
  bool showsDirectWarning() const { return !_mode.has_value(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void _refresh();
  QRectF _track() const;
  double _warningHeight() const;
  double _headerHeight() const;

  container::ProviderContainer* _container;
  bool _showHeader;
  std::function<void()> _onHelp;
  container::WidgetWatcher* _providers;
  brisel::ScopeWatcher* _theme;
  void _syncTicking();

  std::optional<models::XbMode> _mode;
  bool _guest = true;
  double _labelEmphasis(models::XbMode mode) const;

  // Where the indicator slides from (0 smart, 1 global) and since when.
  double _slideFrom = 0;
  std::optional<std::chrono::steady_clock::time_point> _slideStart;
  // How far each label stood towards the selected colour (smart, global) when the mode last
  // changed, and since when it moves on; nothing moves before the first mode is known.
  double _labelFrom[2] = {0, 0};
  std::optional<std::chrono::steady_clock::time_point> _labelStart;
  bool _placed = false;
  bool _ticking = false;
};

// The system proxy and TUN switches. Without the rights TUN needs, its switch only turns off
// and its row says so; a switch that is on says that it takes effect once connected while
// nothing is.
class XbTakeoverOptions : public QWidget {
 public:
  enum class Row { systemProxy, tun };

  XbTakeoverOptions(container::ProviderContainer& container, bool tunAvailable, QWidget* parent = nullptr);

  bool value(Row row) const { return row == Row::systemProxy ? _systemProxy : _tun; }
  bool actionable(Row row) const { return row == Row::systemProxy || _tunAvailable || _tun; }
  QString subtitle(Row row) const;
  QRectF switchRect(Row row) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRectF _rowRect(Row row) const;

  container::ProviderContainer* _container;
  bool _tunAvailable;
  container::WidgetWatcher* _providers;
  brisel::ScopeWatcher* _theme;
  bool _systemProxy = false;
  bool _tun = false;
  bool _connected = false;
};

}  // namespace korvel::xboard
