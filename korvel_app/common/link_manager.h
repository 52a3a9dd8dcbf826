#pragma once

// Incoming links. The platform hands them in (the first start's argument, a later start's
// hand-over); only links of ours get through, and one handler at a time takes them.

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/stream.h"
#include "platform/base/subscription.h"

namespace korvel::common {

// A link of ours asks to add a profile: "korvel://install-config?url=" and the subscription
// URL (http or https, with a host), percent-encoded.
inline constexpr std::string_view kLinkScheme = "korvel";
inline constexpr std::size_t kMaxLinkLength = 8192;

// The profile URL of a link of ours; none for any other text.
std::optional<std::string> profileUrlFromLink(std::string_view link);

class LinkManager {
 public:
  // How many links wait at most for the first handler; older ones are dropped.
  static constexpr std::size_t kMaxWaiting = 4;

  // The stream of incoming link URIs, all of them ours.
  async::Stream<std::string> uriLinkStream() const { return _links.stream(); }

  // A link from the platform. One that is not ours is logged (without its query) and dropped;
  // one that comes while nobody listens waits for `listen`.
  void deliver(std::string uri);
  // Ends any earlier subscription; from now on `handler` gets the profile URL of every
  // incoming link, those that waited first.
  void listen(std::function<void(std::string profileUrl)> handler);
  // Ends the subscription, if any.
  void destroy();

 private:
  async::StreamController<std::string> _links;
  Subscription _subscription;
  std::deque<std::string> _waiting;
};

// The process's instance.
LinkManager& linkManager();

}  // namespace korvel::common
