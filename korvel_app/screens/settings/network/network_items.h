#pragma once

// The rows of the network settings that the network page and the TUN sections share, each
// bound to one stored setting and writing it at once; and the page's whole-number row.

#include <cstdint>
#include <functional>

#include "korvel_app/screens/components/config_item.h"

namespace korvel::screens {

// The longest bypass-domain entry.
inline constexpr int kBypassDomainMaxLength = 512;

// "System proxy" of the network settings, which the desktop integration applies. Where this
// desktop has no proxy settings that can be changed the subtitle says so; the switch still
// stores the setting, which counts once a back end is there.
class SystemProxyItem : public detail::ConfigRowHost {
 public:
  explicit SystemProxyItem(container::ProviderContainer& container);
};

// "Bypass domains": the hosts the system proxy leaves alone, entries of at most 512
// characters that the desktop's settings programs can take.
class BypassDomainItem : public ConfigListEditItem {
 public:
  explicit BypassDomainItem(container::ProviderContainer& container);
};

// "TUN": the patch's TUN switch; the stack, the device and the routes stay as they are.
// Without the rights it cannot be turned on; one that is on can still be turned off.
class TUNItem : public detail::ConfigRowHost {
 public:
  explicit TUNItem(container::ProviderContainer& container, bool rightsAvailable = tunRightsAvailable());
};

class AutoSetSystemDnsItem : public ConfigToggleItem {
 public:
  explicit AutoSetSystemDnsItem(container::ProviderContainer& container);
};

class BypassPrivateRouteItem : public ConfigToggleItem {
 public:
  explicit BypassPrivateRouteItem(container::ProviderContainer& container);
};

namespace detail {

// One whole-number setting of the patch configuration, in seconds: the subtitle counts them,
// and a tap edits the number in the input dialog, offering the default configuration's value
// as its reset.
class NumberItem : public ConfigRowHost {
 public:
  struct Fields {
    ConfigTitle title;
    std::function<std::int64_t(const models::PatchClashConfig&)> select;
    std::function<models::PatchClashConfig(models::PatchClashConfig, std::int64_t)> update;
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;
  };
  static constexpr int kMaxLength = 20;

  NumberItem(container::ProviderContainer& container, Fields fields);
};

}  // namespace detail

}  // namespace korvel::screens
