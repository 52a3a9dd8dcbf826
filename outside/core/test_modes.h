#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace korvel::outside {

enum class BusyKind : int;

// Misbehaviours for tests, chosen by the environment variable KORVEL_CORE_TEST_MODE: a list of
// words separated by commas, some with a number after "=":
//   never-connect        stay up without connecting
//   exit-early[=code]    exit before connecting (code 3 by default)
//   ignore-sigterm       keep running on SIGTERM
//   drop-connection      close the connection when the first request arrives, and stay up
//   slow[=ms]            answer each request that much later (2000 ms by default)
//   never-answer         read requests and answer none
//   spill                write every answer to a spill file (once core.init named the home
//                        directory; answers before that go on the socket)
//   malformed-frames     send three broken frames before each answer
//   numeric-ids          answer with the request's id as a number
//   burst[=n]            send n events, alternately log and request, after answering core.init
//                        (10000 by default)
//   busy                 stream made-up connections, their traffic, DNS queries and log lines
//                        at KORVEL_CORE_BUSY_RATE events a second (200 by default), keeping
//                        KORVEL_CORE_BUSY_OPEN connections open (20 by default); only the
//                        kinds KORVEL_CORE_BUSY_KINDS names, when it is set ("request,log")
//   mitm-record          answer the inspection methods from the recording named by
//                        KORVEL_CORE_MITM_RECORD (outside/core/mitm_record.h)
struct TestModes {
  bool neverConnect = false;
  std::optional<int> exitEarly;
  bool ignoreSigterm = false;
  bool dropConnection = false;
  std::optional<std::chrono::milliseconds> slow;
  bool neverAnswer = false;
  bool spill = false;
  bool malformedFrames = false;
  bool numericIds = false;
  int burst = 0;
  std::optional<int> busy;  // events a second
  int busyOpen = 20;        // connections kept open
  QList<BusyKind> busyKinds;  // all when empty
  bool mitmRecord = false;

  // std::invalid_argument for a word it does not know, or a number that is not one.
  static TestModes parse(const QString& text);
};

}  // namespace korvel::outside
