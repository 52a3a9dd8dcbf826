#pragma once

// The addresses under which an invitation can be shared, as the panel publishes and switches them.

#include <string>

#include "platform/records/any_value.h"

namespace korvel::panelkit {

struct ShareLinkModel {
  bool enabled = false;
  std::string primaryUrl;
  std::string backupUrl;

  // What a panel that publishes nothing gives: switched off, no addresses.
  static ShareLinkModel none() { return {}; }
  // Throws records::DecodeError for a value of the wrong kind ("enabled" must be a JSON boolean).
  static ShareLinkModel fromJson(const Json& json);
  friend bool operator==(const ShareLinkModel&, const ShareLinkModel&) = default;
};

}  // namespace korvel::panelkit
