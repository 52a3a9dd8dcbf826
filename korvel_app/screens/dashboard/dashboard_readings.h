#pragma once

// How the dashboard's cards turn live state into text: the run time of the current outbound,
// the copy text of the intranet address, the figures of one traffic direction.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/models/connection.h"

namespace korvel::screens {

enum class TrafficDirection { upload, download };

// "HH:MM:SS" with at least two hour digits; none is "00:00:00", beyond 999 hours
// "999:59:59".
QString runTimeText(std::optional<std::int64_t> milliseconds);

// What the intranet card's copy button copies: the address with ":" and the mixed port while
// LAN is allowed, the address alone otherwise; none while there is no address.
std::optional<QString> intranetCopyText(const std::optional<std::string>& address, bool allowLan, int mixedPort);

// One direction of the traffic buffer (oldest first): the newest sample's speed (0 for an
// empty buffer) and the peak over the buffer (never below 0).
struct SpeedReadings {
  models::TrafficShow current;
  models::TrafficShow peak;
  // "<value> <unit>/s", as the card's header shows the peak.
  QString peakText() const;
};
SpeedReadings speedReadingsOf(const std::vector<models::Traffic>& samples, TrafficDirection direction);

}  // namespace korvel::screens
