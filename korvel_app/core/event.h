#pragma once

// The core's pushed events: how the arguments of a "message" call become events, and the one
// dispatcher that hands each event, decoded for its type, to the listeners.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvel_app/models/core.h"
#include "korvel_app/models/enums.h"

namespace korvel::models {
struct Delay;
struct DnsQuery;
struct Log;
struct TrackerInfo;
}  // namespace korvel::models

namespace korvel::core {

using models::CoreEvent;
using models::CoreEventType;

// Connection id to its traffic (download, upload) in bytes.
using RequestTraffic = std::map<std::string, std::pair<std::int64_t, std::int64_t>>;

// Receives decoded core events; a listener overrides the callbacks it needs.
class CoreEventListener {
 public:
  virtual ~CoreEventListener() = default;

  virtual void onLog(const models::Log& log);
  virtual void onDelay(const models::Delay& delay);
  virtual void onRequest(const models::TrackerInfo& connection);
  virtual void onRequestTraffic(const RequestTraffic& traffic);
  virtual void onDns(const models::DnsQuery& query);
  virtual void onLoaded(const std::string& text);
  virtual void onCrash(const std::string& text);
  virtual void onGeoUpdate(const std::string& type, bool updating, bool skipped, const std::optional<std::string>& error);
  virtual void onRouteChanged(const models::RouteSnapshot& snapshot);
  virtual void onDialerLoop(const std::string& text);
};

// The events carried by the arguments of a "message" call: an array of event objects or a
// single one. Elements that are not objects are skipped; an object that is no valid event is
// logged ("Unable to parse Core event: ...") and skipped. The events' data is moved out of
// `arguments`.
std::vector<CoreEvent> parseCoreEvents(Json arguments);

// The one dispatcher. Sent events are delivered later on the event loop, one at a time, in
// order; each listener gets the data decoded anew for its callback, and a failure to decode or
// a failing callback is logged ("Unable to dispatch Core event <type>: ...") without keeping
// the other listeners from the event. Listeners added while an event is delivered get the next
// one; a listener removed meanwhile is not called again (its owner may be gone). With no
// listener, events are dropped undecoded. Event-loop thread only.
class CoreEventManager {
 public:
  CoreEventManager();
  ~CoreEventManager();
  CoreEventManager(const CoreEventManager&) = delete;
  CoreEventManager& operator=(const CoreEventManager&) = delete;

  // The process-wide manager, made on first use.
  static CoreEventManager& instance();

  void sendEvent(CoreEvent event);
  // The same listener may be added twice; each removal takes one registration away. A
  // listener must be removed before it is destroyed.
  void addListener(CoreEventListener* listener);
  void removeListener(CoreEventListener* listener);

 private:
  struct State;
  static void _deliverNext(const std::shared_ptr<State>& state);
  static void dispatch(State& state, const CoreEvent& event);

  std::shared_ptr<State> _state;
};

// The same object as CoreEventManager::instance().
CoreEventManager& coreEventManager();

}  // namespace korvel::core
