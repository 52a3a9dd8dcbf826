#pragma once

// How often a session ended because the panel expired the login; the panel shell tells the user
// each time it grows.

#include <cstdint>

#include "platform/container/notifier.h"
#include "platform/container/providers.h"

namespace korvel::xboard {

class AuthExpiryNotice final : public container::Notifier<std::int64_t> {
 public:
  std::int64_t build() override { return 0; }
  void raise() { setState(state() + 1); }
};

extern const container::NotifierProvider<AuthExpiryNotice> authExpiryNoticeProvider;

}  // namespace korvel::xboard
