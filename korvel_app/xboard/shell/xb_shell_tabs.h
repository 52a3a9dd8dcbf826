#pragma once

// What the panel shell gives its four tab pages, and the factories that make them. Each page is
// made once and kept; it hears every change of what the shell hands it through `changed`.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "korvel_app/xboard/shell/xb_shell_intent.h"
#include "platform/base/subscription.h"
#include "platform/container/providers.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

// The panel's narrow layout: the view is at most 600 wide.
extern const container::Provider<bool> xbIsMobileViewProvider;

// Follows the shell's hand-overs for the life of the page that holds the subscription.
using XbShellChanges = std::function<Subscription(std::function<void()>)>;

struct XbNodesTarget {
  std::optional<QString> group;
  std::optional<QString> proxy;
  // Grows with every hand-over; a page applies a target whose serial it has not applied yet.
  int serial = 0;
  bool operator==(const XbNodesTarget&) const = default;
};

struct XbShopTabState {
  bool active = false;
  bool narrow = false;
  XbShopIntentPtr pendingIntent;
  bool operator==(const XbShopTabState&) const = default;
};

struct XbHomeTabArgs {
  std::function<void()> login;
  std::function<void(const QString& group, const QString& proxy)> showOnNodes;
};
struct XbNodesTabArgs {
  std::function<void()> login;
  std::function<XbNodesTarget()> target;
  XbShellChanges changed;
};
struct XbShopTabArgs {
  std::function<void()> login;
  std::function<XbShopTabState()> state;
  // Called once the shop acted on `intent`.
  std::function<void(const XbShopIntentPtr& intent)> consumeIntent;
  XbShellChanges changed;
};
struct XbMineTabArgs {
  std::function<void()> login;
  std::function<bool()> active;
  XbShellChanges changed;
};

struct XbShellTabPages {
  std::function<QWidget*(XbHomeTabArgs)> home;
  std::function<QWidget*(XbNodesTabArgs)> nodes;
  std::function<QWidget*(XbShopTabArgs)> shop;
  std::function<QWidget*(XbMineTabArgs)> mine;

  // Until the tabs themselves are built: a plain page naming each tab.
  static XbShellTabPages placeholders();
};

}  // namespace korvel::xboard
