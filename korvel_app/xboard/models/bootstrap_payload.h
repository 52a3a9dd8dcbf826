#pragma once

// What a bootstrap document holds once opened: the panel's API and subscription endpoints and
// the mirrors to fetch the next document from.

#include <string>
#include <string_view>

#include "korvel_app/models/enums.h"
#include "platform/records/any_value.h"
#include "platform/records/collections.h"
#include "platform/records/record.h"

namespace korvel::xboard {

using models::BootstrapRegion;

struct BootstrapEndpoint {
  std::string url;
  BootstrapRegion region = BootstrapRegion::unknown;

  Json toJson() const;
  // Text is an endpoint of region unknown; an object is read strictly ("url" text, "region"
  // text in any case or absent); any other value is the endpoint with an empty URL, which
  // normalising drops. A text beyond the panel's bound of its field throws records::DecodeError.
  static BootstrapEndpoint fromDynamic(const Json& value);

  KORVEL_RECORD(BootstrapEndpoint, url, region)
};

struct BootstrapPayload {
  List<BootstrapEndpoint> apiEndpoints;
  List<BootstrapEndpoint> subscriptionEndpoints;
  List<std::string> nextBootstrapUrls;

  Json toJson() const;
  // Throws records::DecodeError when "next_bootstrap_urls" or an endpoint's "url" has the
  // wrong type or a text beyond its bound; endpoint lists that are not lists read as empty.
  static BootstrapPayload fromJson(const Json& json);
  // Every URL normalised, empty entries dropped, order kept.
  BootstrapPayload normalized() const;
  // At least one API and one subscription endpoint with a URL.
  bool hasValidEndpoints() const;

  KORVEL_RECORD(BootstrapPayload, apiEndpoints, subscriptionEndpoints, nextBootstrapUrls)
};

// Trimmed, and trailing slashes removed, but never into the scheme's "://".
std::string normalizeEndpointUrl(std::string_view url);

}  // namespace korvel::xboard
