#pragma once

// What the core reports about the connections it tracks: one connection (`TrackerInfo`) with
// its facts (`Metadata`), traffic samples, and the speed a connection list derives from two
// successive reports. The JSON keys are the core's own, so a record reads back unchanged from
// what it writes.

#include <cstdint>
#include <optional>
#include <string>

#include "korvel_app/models/enums.h"
#include "platform/records/record.h"

namespace korvel::models {

// The facts of one connection. Ports travel as texts. Every member may be missing.
struct Metadata {
  std::int64_t uid = 0;
  std::string network;  // "tcp", "udp"
  std::string sourceIP;
  std::string sourcePort;
  std::string destinationIP;
  std::string destinationPort;
  std::string host;
  std::optional<DnsMode> dnsMode;
  std::string process;
  std::string processPath;
  std::string remoteDestination;
  List<std::string> sourceGeoIP;
  List<std::string> destinationGeoIP;
  std::string destinationIPASN;
  std::string sourceIPASN;
  std::string specialRules;
  std::string specialProxy;
  bool mitm = false;         // decrypted for inspection
  bool mitmRefused = false;  // inspection was refused for it
  KORVEL_JSON_RECORD(Metadata, uid, network, sourceIP, sourcePort, destinationIP, destinationPort, host, dnsMode,
                     process, processPath, remoteDestination, sourceGeoIP, destinationGeoIP, destinationIPASN,
                     sourceIPASN, specialRules, specialProxy, mitm, mitmRefused)
};

// What identifies a connection's row content: everything but the counters and speeds.
struct TrackerIdentity {
  DateTime start;
  Metadata metadata;
  List<std::string> chains;
  std::string rule;
  std::string rulePayload;
  KORVEL_RECORD(TrackerIdentity, start, metadata, chains, rule, rulePayload)
};

// One connection or request. The byte counters are totals so far.
struct TrackerInfo {
  std::string id;
  std::int64_t upload = 0;
  std::int64_t download = 0;
  DateTime start;
  Metadata metadata;
  List<std::string> chains;
  std::string rule;         // the rule type that matched
  std::string rulePayload;  // the matched rule's payload
  std::optional<std::int64_t> downloadSpeed;
  std::optional<std::int64_t> uploadSpeed;
  KORVEL_JSON_RECORD(TrackerInfo, id, upload, download, start, metadata, chains, rule, rulePayload, downloadSpeed,
                     uploadSpeed)
  KORVEL_REQUIRED(id, start, metadata, chains, rule, rulePayload)

  TrackerIdentity identityProps() const { return {start, metadata, chains, rule, rulePayload}; }
};

// The connections of a connection-list answer: the objects of its "connections" array, in
// order. A value without such an array gives none; elements that are not objects are
// skipped; a connection that does not decode rejects the whole answer (DecodeError).
List<TrackerInfo> trackerInfosOf(const Json& snapshot);

// One traffic sample, as received (not truncated to integers).
struct Traffic {
  Real up = 0;
  Real down = 0;
  KORVEL_JSON_RECORD(Traffic, up, down)
};

// A byte amount prepared for display: "12.3" and "MB".
struct TrafficShow {
  std::string value;
  std::string unit;
  KORVEL_RECORD(TrafficShow, value, unit)
};

// The connection or request list as a view shows it.
struct TrackerInfosState {
  List<TrackerInfo> trackerInfos;
  std::string query;
  bool autoScrollToEnd = true;
  KORVEL_RECORD(TrackerInfosState, trackerInfos, query, autoScrollToEnd)
};

// The last counters of one connection and the rates derived from them (bytes per second).
struct SpeedSample {
  std::int64_t upload = 0;
  std::int64_t download = 0;
  DateTime time;
  std::int64_t uploadRate = 0;
  std::int64_t downloadRate = 0;
  double smoothedRate = 0;  // moves half-way towards each new total rate
};

// The sample after a new report of the counters at `now`. Reports less than half a second
// after the previous sample keep it; a counter that shrank counts as no growth.
SpeedSample nextSpeedSample(const std::optional<SpeedSample>& previous, std::int64_t upload, std::int64_t download,
                            DateTime now);

}  // namespace korvel::models
