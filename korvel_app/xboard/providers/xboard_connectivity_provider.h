#pragma once

// What the panel knows of the machine's network interfaces.

#include "platform/container/notifier.h"
#include "platform/container/providers.h"

namespace korvel::xboard {

// True while the connectivity monitor reports the single kind "none": the machine has no
// network interface at all. Written by the network observer only.
class InterfaceUnavailable : public container::Notifier<bool> {
 public:
  bool build() override { return false; }
  void set(bool unavailable) { setState(unavailable); }
};

extern const container::NotifierProvider<InterfaceUnavailable> interfaceUnavailableProvider;

}  // namespace korvel::xboard
