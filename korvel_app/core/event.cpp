#include "korvel_app/core/event.h"

#include <algorithm>
#include <deque>

#include "korvel_app/common/print.h"
#include "korvel_app/models/common.h"
#include "korvel_app/models/connection.h"
#include "platform/async/microtask.h"
#include "platform/records/json.h"

namespace korvel::core {

namespace {

using common::commonPrint;
using common::LogLevel;
using records::decodeValue;
using records::DecodeError;

// The member `key` of an object, strictly typed; `fallback` when absent or null, or a
// decoding error when there is no fallback.
template <class T>
T member(const Json& object, const char* key, std::optional<T> fallback = std::nullopt) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    if (fallback) return *fallback;
    throw DecodeError(std::string("missing required key \"") + key + "\"", key);
  }
  try {
    return decodeValue<T>(*it);
  } catch (const DecodeError& e) {
    throw e.within(key);
  }
}

const Json& requireObject(const Json& data) {
  if (!data.is_object()) records::detail::throwTypeError("Map", data);
  return data;
}

std::string text(const Json& data) { return decodeValue<std::string>(data); }

RequestTraffic requestTraffic(const Json& data) {
  if (!data.is_array()) records::detail::throwTypeError("List", data);
  RequestTraffic traffic;
  for (std::size_t i = 0; i < data.size(); ++i) {
    try {
      const Json& entry = requireObject(data[i]);
      // A later entry for the same connection replaces an earlier one.
      traffic[member<std::string>(entry, "id")] = {member<std::int64_t>(entry, "download"),
                                                   member<std::int64_t>(entry, "upload")};
    } catch (const DecodeError& e) {
      throw e.within("[" + std::to_string(i) + "]");
    }
  }
  return traffic;
}

void deliver(CoreEventListener& listener, const CoreEvent& event) {
  const Json& data = event.data.json();
  switch (event.type) {
    case CoreEventType::log:
      return listener.onLog(models::Log::fromJson(data));
    case CoreEventType::delay:
      return listener.onDelay(models::Delay::fromJson(data));
    case CoreEventType::request:
      return listener.onRequest(models::TrackerInfo::fromJson(data));
    case CoreEventType::requestTraffic:
      return listener.onRequestTraffic(requestTraffic(data));
    case CoreEventType::dns:
      return listener.onDns(models::DnsQuery::fromJson(data));
    case CoreEventType::loaded:
      return listener.onLoaded(text(data));
    case CoreEventType::crash:
      return listener.onCrash(text(data));
    case CoreEventType::geoUpdate: {
      requireObject(data);
      return listener.onGeoUpdate(member<std::string>(data, "type"), member<bool>(data, "updating"),
                                  member<bool>(data, "skipped", false), decodeValue<std::optional<std::string>>(
                                                                            data.contains("error") ? data["error"] : Json()));
    }
    case CoreEventType::routeChanged:
      return listener.onRouteChanged(models::RouteSnapshot::fromJson(data));
    case CoreEventType::dialerLoop:
      return listener.onDialerLoop(text(data));
  }
}

}  // namespace

// ---- listener defaults: nothing ----

void CoreEventListener::onLog(const models::Log&) {}
void CoreEventListener::onDelay(const models::Delay&) {}
void CoreEventListener::onRequest(const models::TrackerInfo&) {}
void CoreEventListener::onRequestTraffic(const RequestTraffic&) {}
void CoreEventListener::onDns(const models::DnsQuery&) {}
void CoreEventListener::onLoaded(const std::string&) {}
void CoreEventListener::onCrash(const std::string&) {}
void CoreEventListener::onGeoUpdate(const std::string&, bool, bool, const std::optional<std::string>&) {}
void CoreEventListener::onRouteChanged(const models::RouteSnapshot&) {}
void CoreEventListener::onDialerLoop(const std::string&) {}

// ---- parsing ----

std::vector<CoreEvent> parseCoreEvents(Json arguments) {
  std::vector<CoreEvent> events;
  // Each event takes its data out of the arguments rather than a copy.
  const auto take = [&events](Json& element) {
    if (!element.is_object()) return;
    try {
      Json data;
      const auto it = element.find("data");
      const bool hasData = it != element.end();
      if (hasData) {
        data = std::move(*it);
        element.erase(it);
      }
      CoreEvent event = CoreEvent::fromJson(element);
      if (hasData) event.data = AnyValue(std::move(data));
      events.push_back(std::move(event));
    } catch (const std::exception& e) {
      commonPrint().log("Unable to parse Core event: " + describeError(e), LogLevel::error);
    }
  };
  if (arguments.is_array()) {
    events.reserve(arguments.size());
    for (Json& element : arguments) take(element);
  } else {
    take(arguments);
  }
  return events;
}

// ---- the manager ----

// The listeners are walked by index rather than copied for each event. While an event is
// delivered, nothing is erased: a removed registration is marked with the removal's number,
// and added ones go to the end, past what the delivery walks; the marked ones are erased
// when the last delivery ends.
struct CoreEventManager::State {
  struct Registration {
    CoreEventListener* listener = nullptr;
    std::uint64_t removedBy = 0;  // 0 while registered
  };
  std::deque<CoreEvent> pending;
  bool scheduled = false;
  std::vector<Registration> listeners;
  int delivering = 0;
  std::uint64_t removals = 0;

  // Registrations of `listener` that are still there.
  std::ptrdiff_t registered(CoreEventListener* listener) const {
    return std::count_if(listeners.begin(), listeners.end(),
                         [listener](const Registration& r) { return r.listener == listener && r.removedBy == 0; });
  }
};

CoreEventManager::CoreEventManager() : _state(std::make_shared<State>()) {}
CoreEventManager::~CoreEventManager() = default;

CoreEventManager& CoreEventManager::instance() {
  // Kept for the life of the process: events may be sent until the end.
  static auto* manager = new CoreEventManager();
  return *manager;
}

CoreEventManager& coreEventManager() { return CoreEventManager::instance(); }

void CoreEventManager::sendEvent(CoreEvent event) {
  _state->pending.push_back(std::move(event));
  if (std::exchange(_state->scheduled, true)) return;
  std::weak_ptr<State> weak = _state;
  async::scheduleMicrotask([weak] {
    if (auto state = weak.lock()) _deliverNext(state);
  });
}

void CoreEventManager::_deliverNext(const std::shared_ptr<State>& state) {
  if (state->pending.empty()) {
    state->scheduled = false;
    return;
  }
  const CoreEvent event = std::move(state->pending.front());
  state->pending.pop_front();
  // One event per turn of the queue, so that work scheduled by a callback runs before the
  // next event.
  std::weak_ptr<State> weak = state;
  async::scheduleMicrotask([weak] {
    if (auto next = weak.lock()) _deliverNext(next);
  });
  dispatch(*state, event);
}

void CoreEventManager::dispatch(State& state, const CoreEvent& event) {
  if (state.listeners.empty()) return;
  // The registrations as they were when the event came: those past `count` were added since,
  // and those removed since are still in their places, marked.
  const std::size_t count = state.listeners.size();
  const std::uint64_t removalsBefore = state.removals;
  const auto wasThere = [&state, removalsBefore](std::size_t j) {
    const auto& r = state.listeners[j];
    return r.removedBy == 0 || r.removedBy > removalsBefore;
  };
  ++state.delivering;
  for (std::size_t i = 0; i < count; ++i) {
    if (!wasThere(i)) continue;
    CoreEventListener* listener = state.listeners[i].listener;
    if (state.removals != removalsBefore) {
      // Skipped once removed: only registrations that are still there are called.
      std::ptrdiff_t calledBefore = 0;
      for (std::size_t j = 0; j < i; ++j) calledBefore += wasThere(j) && state.listeners[j].listener == listener;
      if (calledBefore >= state.registered(listener)) continue;
    }
    try {
      deliver(*listener, event);
    } catch (const std::exception& e) {
      commonPrint().log("Unable to dispatch Core event " + std::string(records::enumWireName(event.type)) + ": " +
                            describeError(e),
                        LogLevel::error);
    } catch (...) {
      commonPrint().log("Unable to dispatch Core event " + std::string(records::enumWireName(event.type)) +
                            ": unknown error",
                        LogLevel::error);
    }
  }
  if (--state.delivering == 0 && state.removals != removalsBefore) {
    std::erase_if(state.listeners, [](const State::Registration& r) { return r.removedBy != 0; });
  }
}

void CoreEventManager::addListener(CoreEventListener* listener) { _state->listeners.push_back({listener}); }

void CoreEventManager::removeListener(CoreEventListener* listener) {
  auto& listeners = _state->listeners;
  auto it = std::find_if(listeners.begin(), listeners.end(), [listener](const State::Registration& r) {
    return r.listener == listener && r.removedBy == 0;
  });
  if (it == listeners.end()) return;
  if (_state->delivering > 0) {
    it->removedBy = ++_state->removals;
  } else {
    listeners.erase(it);
  }
}

}  // namespace korvel::core
