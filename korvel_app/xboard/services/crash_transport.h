#pragma once

// The way events leave the process: a POST of the event's JSON to the collector named by the
// DSN ("scheme://key@host[:port][/path]/project", https only).

#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "korvel_app/xboard/services/crash_report_client.h"

namespace korvel::xboard {

struct CrashDsn {
  // Where events are posted: "<scheme>://<host>[:port][/path]/api/<project>/events".
  QUrl endpoint;
  std::string publicKey;
  std::string projectId;
};

// The DSN read, or nothing when it is not of the form above. Plain http is accepted only
// for a loopback host and only when `allowLoopbackHttp` (a test's collector).
std::optional<CrashDsn> parseCrashDsn(std::string_view text, bool allowLoopbackHttp = false);

// Sends each event on the event loop and forgets it; a failed or refused send is dropped, and
// while too many sends are under way further events are dropped too.
std::unique_ptr<CrashTransport> makeHttpCrashTransport(CrashDsn dsn);

}  // namespace korvel::xboard
