#pragma once

// The client's public share addresses, kept for five minutes per API endpoint.

#include <stdexcept>

#include "korvel_app/xboard/models/xb_panel_content.h"
#include "platform/container/providers.h"

namespace korvel::xboard {

// The panel connection is not ready yet: neither the bootstrap nor the library is there.
class ShareServicePreparing : public std::runtime_error {
 public:
  ShareServicePreparing() : std::runtime_error("share service is preparing") {}
};

// Disposed with the invitation page, never retried by the container; reloaded with the commission session.
extern const container::FutureProvider<XbShareLink> shareLinkProvider;

}  // namespace korvel::xboard
