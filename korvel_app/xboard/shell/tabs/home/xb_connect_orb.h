#pragma once

// The home tab's round connect control: one of five connection states, a tap that starts the
// proxy while it is off and stops it while it runs. Painted: the track, the state ring (an arc
// that turns once a second while work is under way, a closed circle once connected), sonar
// rings while connecting, the disc with its icon and, in the narrow form, its texts.

#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "korvel_app/models/enums.h"
#include "platform/base/subscription.h"

namespace brisel {
class ScopeWatcher;
}
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::xboard {

// The control's title and caption of a state (the wide form below it, the narrow one inside
// the disc, where a guest who is disconnected reads "点击登录").
struct XbOrbTexts {
  QString title;
  QString caption;
  bool operator==(const XbOrbTexts&) const = default;
};
XbOrbTexts xbOrbTexts(models::XbConnState state, bool guest, bool wide);
// What a screen reader says for the control in `state`.
QString xbOrbAccessibleLabel(models::XbConnState state);
// The shown state: a core connecting on its own (no start asked for, the proxy not running)
// reads as booting.
models::XbConnState xbShownConnState(models::XbConnState adapterState, bool startRequested, bool running);
// The pop's disc scale at `t` (0 … 1 of its 560 ms): 0.9 to 1.08 over the first 45 %, back to
// 1.0 over the rest, eased out.
double xbOrbPopScale(double t);

class XbConnectOrb : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kTapGuard{800};
  static constexpr std::chrono::milliseconds kPop{560};
  static constexpr std::chrono::milliseconds kSpinTurn{1000};
  static constexpr std::chrono::milliseconds kSonar{1800};
  static constexpr std::chrono::milliseconds kPress{150};

  struct Props {
    double size = 177;
    bool lockBadge = false;
    bool guest = false;
    // Asked before a start (never before a stop): a block stops the start, its toast shown.
    std::function<std::optional<models::XbConnectBlock>()> blockCheck;
    bool wide = false;
  };

  XbConnectOrb(container::ProviderContainer& container, Props props, QWidget* parent = nullptr);
  ~XbConnectOrb() override;

  void setProps(Props props);
  const Props& props() const { return _props; }

  models::XbConnState shownState() const { return _shown; }
  bool startRequested() const { return _startRequested; }
  bool isPressed() const { return _pressed; }
  // The scale the whole control is drawn at: towards 0.96 while pressed, back to 1.0 after,
  // over 150 ms.
  double pressScale() const;
  double popScale() const;
  bool isPopping() const;
  // The ring turns (booting or connecting) and the control is on screen.
  bool isAnimating() const;
  // The square of the control within the widget.
  QRectF orbRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void _refresh();
  void _setPressed(bool pressed);
  void _handleTap();
  void _syncTicking();
  bool _pressMoving() const;
  double _phase(std::chrono::microseconds period) const;

  container::ProviderContainer* _container;
  Props _props;
  container::WidgetWatcher* _providers;
  brisel::ScopeWatcher* _theme;
  models::XbConnState _shown = models::XbConnState::booting;
  std::optional<models::XbConnState> _lastShown;
  bool _pressed = false;
  bool _startRequested = false;
  int _actionSequence = 0;
  Subscription _tapGuard;
  std::optional<std::chrono::steady_clock::time_point> _popStart;
  // The press scale's animation: from `_pressFrom` at `_pressStart` to the pressed state's.
  double _pressFrom = 1.0;
  std::optional<std::chrono::steady_clock::time_point> _pressStart;
  std::chrono::steady_clock::time_point _start;
  bool _ticking = false;
};

}  // namespace korvel::xboard
