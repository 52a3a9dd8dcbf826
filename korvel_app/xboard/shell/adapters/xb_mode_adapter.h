#pragma once

// The panel's routing mode and takeover switches over the application's settings. They only
// write settings; applying them is the application's work.

#include <optional>

#include "korvel_app/models/enums.h"
#include "korvel_app/providers/config.h"
#include "platform/container/container.h"

namespace korvel::xboard {

class XbModeAdapter {
 public:
  // Rule is smart, global is global; direct has no panel mode.
  static std::optional<models::XbMode> fromMode(models::Mode mode);

  template <class Ref>
  static std::optional<models::XbMode> mode(Ref& ref) {
    return fromMode(
        ref.watch(providers::patchClashConfigProvider.select([](const models::PatchClashConfig& p) { return p.mode; })));
  }
  static void setMode(container::ProviderContainer& container, models::XbMode mode);
  // A saved direct mode becomes rule, since the panel offers only smart and global; true when
  // it changed.
  static bool ensureNotDirect(container::ProviderContainer& container);
};

class XbTakeoverAdapter {
 public:
  template <class Ref>
  static bool systemProxyEnabled(Ref& ref) {
    return ref.watch(providers::networkSettingProvider.select([](const models::NetworkProps& n) { return n.systemProxy; }));
  }
  template <class Ref>
  static bool tunEnabled(Ref& ref) {
    return ref.watch(
        providers::patchClashConfigProvider.select([](const models::PatchClashConfig& p) { return p.tun.enable; }));
  }
  // Every other network setting kept.
  static void setSystemProxy(container::ProviderContainer& container, bool enabled);
  // The TUN device, stack, routes and every other field kept.
  static void setTun(container::ProviderContainer& container, bool enabled);
};

}  // namespace korvel::xboard
