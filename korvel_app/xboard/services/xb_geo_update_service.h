#pragma once

// Keeps the core's four geo databases fresh in the panel build: some time after the proxy has
// started, the core updates each of them in turn, at most once a week (remembered across runs)
// and at most once every 30 min within one run of the application.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"

namespace korvel::core {
class CoreEventManager;
}
namespace korvel::prefs {
class PrefsStore;
}

namespace korvel::xboard {

inline constexpr const char* kGeoLastUpdateKey = "xb_geo_last_update_at_ms";
inline constexpr std::chrono::seconds kGeoScheduleDelay{45};
inline constexpr std::chrono::minutes kGeoRunSpacing{30};
inline constexpr std::chrono::hours kGeoUpdateInterval{7 * 24};
inline constexpr std::chrono::seconds kGeoKindLimit{180};
// In the order they are updated.
inline constexpr std::array<const char*, 4> kGeoKinds{"GEOIP", "GEOSITE", "MMDB", "ASN"};

inline constexpr const char* kGeoTimedOut = "GEO update timed out";
inline constexpr const char* kGeoCancelled = "GEO update cancelled";
inline constexpr const char* kGeoCoreStopped = "Core stopped during GEO update";

struct XbGeoUpdateSettings {
  async::Clock* clock = &async::Clock::system();
  // Milliseconds since the Unix epoch; empty: the system's.
  std::function<std::int64_t()> nowMs;
  // The preferences store, or null when it cannot be opened.
  std::function<prefs::PrefsStore*()> openPreferences;
  // The core method "geo.update" for one kind; ends when the core took the request.
  std::function<QCoro::Task<void>(std::string kind)> updateGeoData;
  core::CoreEventManager* events = nullptr;
  // Where the service's log lines go; empty: the application's log.
  std::function<void(const std::string& line)> print;
};

// One per process, held by the panel module. Event-loop thread only.
class XbGeoUpdateService {
 public:
  explicit XbGeoUpdateService(XbGeoUpdateSettings settings);
  ~XbGeoUpdateService();
  XbGeoUpdateService(const XbGeoUpdateService&) = delete;
  XbGeoUpdateService& operator=(const XbGeoUpdateService&) = delete;

  // Replaces a pending schedule by one 45 s from now; then, when `condition` still holds, a run
  // starts (unawaited).
  void schedule(std::function<bool()> condition);
  void cancelSchedule();
  bool scheduled() const;

  // One run when one is due: none in progress, none started in this run of the application
  // within 30 min, and no successful run stored within 7 days. A stored time ahead of now (a
  // clock once set ahead) counts as due.
  QCoro::Task<void> runIfDue();
  bool running() const;

  // The core stopped: the kind being updated ends with "Core stopped during GEO update".
  void coreStopped();

  struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace korvel::xboard
