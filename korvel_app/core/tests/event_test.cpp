#include "korvel_app/core/event.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/models/common.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/models/core.h"
#include "platform/async/microtask.h"

namespace korvel::core {
namespace {

using common::LogLevel;
using common::testing::LogCapture;

// Writes what each callback received as one line of text.
class RecordingListener : public CoreEventListener {
 public:
  std::vector<std::string> calls;
  std::function<void()> duringCall;

  void onLog(const models::Log& log) override {
    record("log " + std::string(records::enumName(log.logLevel)) + " [" + log.payload + "] stamped:" +
           std::to_string(log.dateTime.size()));
  }
  void onDelay(const models::Delay& delay) override {
    record("delay " + delay.name + " " + delay.url + " " + (delay.value ? std::to_string(*delay.value) : "null"));
  }
  void onRequest(const models::TrackerInfo& connection) override {
    std::string chains;
    for (const auto& chain : connection.chains) chains += (chains.empty() ? "" : ",") + chain;
    record("request " + connection.id + " " + std::to_string(connection.upload) + "/" +
           std::to_string(connection.download) + " " + connection.start.toIso8601() + " " +
           connection.metadata.host + " [" + chains + "] " + connection.rule + "(" + connection.rulePayload + ")");
  }
  void onRequestTraffic(const RequestTraffic& traffic) override {
    std::string line = "requestTraffic";
    for (const auto& [id, pair] : traffic) {
      line += " " + id + "=" + std::to_string(pair.first) + "/" + std::to_string(pair.second);
    }
    record(line);
  }
  void onDns(const models::DnsQuery& query) override {
    record("dns " + query.domain + " " + query.type + " answers:" + std::to_string(query.answers.size()) +
           " delay:" + std::to_string(query.delay) + " initiator:" + (query.initiator ? "set" : "none"));
  }
  void onLoaded(const std::string& text) override { record("loaded " + text); }
  void onCrash(const std::string& text) override { record("crash " + text); }
  void onGeoUpdate(const std::string& type, bool updating, bool skipped,
                   const std::optional<std::string>& error) override {
    record("geoUpdate " + type + " " + (updating ? "true" : "false") + " " + (skipped ? "true" : "false") + " " +
           error.value_or("null"));
  }
  void onRouteChanged(const models::RouteSnapshot& snapshot) override {
    record("routeChanged " + std::to_string(snapshot.coreEpoch) + "/" + std::to_string(snapshot.routeVersion));
  }
  void onDialerLoop(const std::string& text) override { record("dialerLoop " + text); }

 private:
  void record(std::string line) {
    calls.push_back(std::move(line));
    if (duringCall) duringCall();
  }
};

CoreEvent event(CoreEventType type, const char* data) { return CoreEvent{.type = type, .data = Json::parse(data)}; }

std::vector<std::string> errorLines(const LogCapture& capture) {
  std::vector<std::string> lines;
  for (const auto& line : capture.lines())
    if (line.level == LogLevel::error) lines.push_back(line.text);
  return lines;
}

TEST(ParseCoreEvents, TakesEventObjectsInOrderAndSkipsTheRest) {
  struct Case {
    const char* name;
    const char* arguments;
    std::vector<CoreEventType> expected;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"a single event object", R"({"type":"loaded","data":"p"})", {CoreEventType::loaded}, {}},
      {"two events, a number and a text",
       R"([{"type":"crash","data":"x"}, 5, "text", {"type":"dialerLoop","data":"y"}])",
       {CoreEventType::crash, CoreEventType::dialerLoop},
       {}},
      {"an unknown type is logged and the next event still goes through",
       R"([{"type":"weather","data":1}, {"type":"log","data":{}}])",
       {CoreEventType::log},
       {"[APP] Unable to parse Core event: type: `weather` is not one of the supported values: log, delay, request, "
        "requestTraffic, dns, loaded, crash, geoUpdate, routeChanged, dialerLoop"}},
      {"a missing type is logged",
       R"([{"data":1}])",
       {},
       {"[APP] Unable to parse Core event: type: A value must be provided. Supported values: log, delay, request, "
        "requestTraffic, dns, loaded, crash, geoUpdate, routeChanged, dialerLoop"}},
      {"no arguments at all", "null", {}, {}},
  };
  for (const auto& c : cases) {
    LogCapture capture;
    std::vector<CoreEventType> types;
    for (const auto& e : parseCoreEvents(Json::parse(c.arguments))) types.push_back(e.type);
    EXPECT_EQ(types, c.expected) << c.name;
    EXPECT_EQ(errorLines(capture), c.errors) << c.name;
  }
}

TEST(ParseCoreEvents, KeepsTheDataAsItIs) {
  const auto events = parseCoreEvents(Json::parse(R"({"type":"request","data":{"id":"1","chains":["a"]}})"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], event(CoreEventType::request, R"({"id":"1","chains":["a"]})"));
  EXPECT_EQ(events[0].toJson(), Json::parse(R"({"type":"request","data":{"id":"1","chains":["a"]}})"));
}

class CoreEventManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    manager.removeListener(&first);
    manager.removeListener(&second);
  }
  // Delivers everything sent so far.
  void deliver() { async::drainMicrotasks(); }

  CoreEventManager manager;
  RecordingListener first;
  RecordingListener second;
};

TEST_F(CoreEventManagerTest, DecodesEachTypeForItsCallback) {
  struct Case {
    CoreEventType type;
    const char* data;
    std::string expected;
  };
  const Case cases[] = {
      {CoreEventType::log, R"({"LogLevel":"warning","Payload":"dial failed","dateTime":"long ago"})",
       "log warning [dial failed] stamped:19"},
      {CoreEventType::log, R"({})", "log info [] stamped:19"},
      {CoreEventType::delay, R"({"name":"HK 01","url":"https://t.example","value":120.9})",
       "delay HK 01 https://t.example 120"},
      {CoreEventType::delay, R"({"name":"HK 01","url":"u","value":null})", "delay HK 01 u null"},
      {CoreEventType::request,
       R"({"id":"c1","upload":3.9,"start":"2024-05-06T07:08:09+02:00","metadata":{"host":"example.com"},
           "chains":["HK 01","Proxy"],"rule":"Match","rulePayload":""})",
       "request c1 3/0 2024-05-06T05:08:09.000Z example.com [HK 01,Proxy] Match()"},
      {CoreEventType::requestTraffic,
       R"([{"id":"a","upload":1,"download":2.9},{"id":"b","upload":3,"download":4},{"id":"a","upload":5,"download":6}])",
       "requestTraffic a=6/5 b=4/3"},
      {CoreEventType::requestTraffic, "[]", "requestTraffic"},
      {CoreEventType::dns, R"({"domain":"example.com","type":"A","time":"2024-05-06T07:08:09Z"})",
       "dns example.com A answers:0 delay:0 initiator:none"},
      {CoreEventType::loaded, R"("default.yaml")", "loaded default.yaml"},
      {CoreEventType::crash, R"("core exited")", "crash core exited"},
      {CoreEventType::geoUpdate, R"({"type":"GeoIP","updating":true})", "geoUpdate GeoIP true false null"},
      {CoreEventType::geoUpdate, R"({"type":"GeoSite","updating":false,"skipped":true,"error":"offline"})",
       "geoUpdate GeoSite false true offline"},
      {CoreEventType::routeChanged, R"({"core-epoch":3,"route-version":7.8})", "routeChanged 3/7"},
      {CoreEventType::routeChanged, R"({"route-version":null})", "routeChanged 0/0"},
      {CoreEventType::dialerLoop, R"("a -> b -> a")", "dialerLoop a -> b -> a"},
  };
  manager.addListener(&first);
  for (const auto& c : cases) {
    first.calls.clear();
    LogCapture capture;
    manager.sendEvent(event(c.type, c.data));
    deliver();
    EXPECT_EQ(first.calls, std::vector<std::string>{c.expected}) << c.data;
    EXPECT_TRUE(errorLines(capture).empty()) << c.data;
  }
}

TEST_F(CoreEventManagerTest, DataThatDoesNotFitIsLoggedOncePerListener) {
  struct Case {
    CoreEventType type;
    const char* data;
    std::string error;
  };
  const Case cases[] = {
      {CoreEventType::log, R"({"LogLevel":"trace"})",
       "[APP] Unable to dispatch Core event log: LogLevel: `trace` is not one of the supported values: debug, info, "
       "warning, error, silent"},
      {CoreEventType::requestTraffic, R"({"id":"a","upload":1,"download":2})",
       "[APP] Unable to dispatch Core event requestTraffic: type 'Map' is not a subtype of type 'List'"},
      {CoreEventType::geoUpdate, R"({"type":"GeoIP"})",
       "[APP] Unable to dispatch Core event geoUpdate: updating: missing required key \"updating\""},
      {CoreEventType::dns, R"({"domain":"example.com","type":"A"})",
       "[APP] Unable to dispatch Core event dns: time: missing required key \"time\""},
      {CoreEventType::loaded, "17", "[APP] Unable to dispatch Core event loaded: type 'int' is not a subtype of type 'String'"},
      {CoreEventType::request, R"({"id":"c1","upload":3,"metadata":{},"chains":[],"rule":"Match","rulePayload":""})",
       "[APP] Unable to dispatch Core event request: start: missing required key \"start\""},
      {CoreEventType::routeChanged, R"({"core-epoch":"3","route-version":7})",
       "[APP] Unable to dispatch Core event routeChanged: core-epoch: type 'String' is not a subtype of type 'int'"},
  };
  manager.addListener(&first);
  manager.addListener(&second);
  for (const auto& c : cases) {
    LogCapture capture;
    manager.sendEvent(event(c.type, c.data));
    deliver();
    EXPECT_TRUE(first.calls.empty()) << c.data;
    EXPECT_TRUE(second.calls.empty()) << c.data;
    EXPECT_EQ(errorLines(capture), (std::vector<std::string>{c.error, c.error})) << c.data;
  }
}

TEST_F(CoreEventManagerTest, DeliversLaterInOrderAndDropsEventsWithoutListeners) {
  LogCapture capture;
  manager.sendEvent(event(CoreEventType::log, R"({"LogLevel":"trace"})"));  // nobody listens: not even decoded
  deliver();
  EXPECT_TRUE(errorLines(capture).empty());

  manager.addListener(&first);
  manager.sendEvent(event(CoreEventType::loaded, R"("one")"));
  manager.sendEvent(event(CoreEventType::crash, R"("two")"));
  EXPECT_TRUE(first.calls.empty());  // never inside sendEvent
  deliver();
  EXPECT_EQ(first.calls, (std::vector<std::string>{"loaded one", "crash two"}));
}

TEST_F(CoreEventManagerTest, AFailingCallbackKeepsNoOtherListenerFromTheEvent) {
  LogCapture capture;
  first.duringCall = [] { throw std::runtime_error("listener broke"); };
  manager.addListener(&first);
  manager.addListener(&second);
  manager.sendEvent(event(CoreEventType::loaded, R"("p")"));
  deliver();
  EXPECT_EQ(second.calls, std::vector<std::string>{"loaded p"});
  EXPECT_EQ(errorLines(capture), std::vector<std::string>{"[APP] Unable to dispatch Core event loaded: listener broke"});
}

TEST_F(CoreEventManagerTest, ChangesToTheListenersDuringAnEventTakeEffectInTime) {
  RecordingListener late;
  // The first listener removes itself and adds another while the event is delivered.
  first.duringCall = [&] {
    manager.removeListener(&first);
    manager.addListener(&late);
  };
  manager.addListener(&first);
  manager.addListener(&second);
  manager.sendEvent(event(CoreEventType::loaded, R"("a")"));
  manager.sendEvent(event(CoreEventType::loaded, R"("b")"));
  deliver();
  EXPECT_EQ(first.calls, std::vector<std::string>{"loaded a"});
  EXPECT_EQ(second.calls, (std::vector<std::string>{"loaded a", "loaded b"}));
  EXPECT_EQ(late.calls, std::vector<std::string>{"loaded b"});

  // A listener removed by an earlier one of the same event is not called any more.
  second.duringCall = [&] { manager.removeListener(&late); };
  manager.addListener(&first);
  first.duringCall = {};
  manager.sendEvent(event(CoreEventType::loaded, R"("c")"));
  deliver();
  EXPECT_EQ(late.calls, std::vector<std::string>{"loaded b"});
  manager.removeListener(&late);
}

TEST(CoreEventManagerChanges, RegistrationsChangedDuringAnEventCountAsTheyStandAndKeepTheirOrder) {
  // Three listeners that write "<name> <text>" to one list; one of them changes the
  // registrations during its first call of the event "a", then event "b" follows.
  struct Named : CoreEventListener {
    std::string name;
    std::vector<std::string>* order = nullptr;
    std::function<void()> once;
    void onLoaded(const std::string& text) override {
      order->push_back(name + " " + text);
      if (auto change = std::exchange(once, {})) change();
    }
  };
  struct Case {
    const char* name;
    std::vector<int> registered;  // indexes of A, B, C
    int changer;
    std::vector<std::pair<bool, int>> changes;  // add (true) or remove, and whom
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a registration removed ahead of its turn takes the later one away",
       {0, 1, 0},
       1,
       {{false, 0}},
       {"A a", "B a", "B b", "A b"}},
      {"a listener registered twice removes itself twice", {0, 0, 1}, 0, {{false, 0}, {false, 0}}, {"A a", "B a", "B b"}},
      {"removed and added again, it is still called", {0, 1}, 0, {{false, 1}, {true, 1}}, {"A a", "B a", "A b", "B b"}},
      {"an added listener gets the next event", {0}, 0, {{true, 1}}, {"A a", "A b", "B b"}},
      {"a listener removed before its turn is not called", {0, 1, 2}, 0, {{false, 2}}, {"A a", "B a", "A b", "B b"}},
  };
  for (const auto& c : cases) {
    CoreEventManager manager;
    std::vector<std::string> order;
    Named listeners[3];
    for (int i = 0; i < 3; ++i) {
      listeners[i].name = std::string(1, char('A' + i));
      listeners[i].order = &order;
    }
    listeners[c.changer].once = [&] {
      for (const auto& [add, whom] : c.changes) {
        if (add) {
          manager.addListener(&listeners[whom]);
        } else {
          manager.removeListener(&listeners[whom]);
        }
      }
    };
    for (int i : c.registered) manager.addListener(&listeners[i]);
    manager.sendEvent(event(CoreEventType::loaded, R"("a")"));
    manager.sendEvent(event(CoreEventType::loaded, R"("b")"));
    async::drainMicrotasks();
    EXPECT_EQ(order, c.expected) << c.name;
  }
}

TEST_F(CoreEventManagerTest, EachRegistrationIsCalledAndRemovalTakesOneAway) {
  manager.addListener(&first);
  manager.addListener(&first);
  manager.sendEvent(event(CoreEventType::loaded, R"("x")"));
  deliver();
  EXPECT_EQ(first.calls.size(), 2u);
  manager.removeListener(&first);
  manager.sendEvent(event(CoreEventType::loaded, R"("y")"));
  deliver();
  EXPECT_EQ(first.calls.size(), 3u);
}

}  // namespace
}  // namespace korvel::core
