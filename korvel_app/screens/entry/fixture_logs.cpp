// The logs page's entry: a buffer of made-up core and application lines of every shape the
// page reads (routing with and without a rule, an IPv6 source, the core's own connection, a
// failed dial, tagged and plain lines) at every level.

#include <array>
#include <string>

#include "korvel_app/providers/app.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

struct FixtureLogLine {
  models::LogLevel level;
  const char* payload;
};

constexpr std::array kFixtureLogLines{
    FixtureLogLine{models::LogLevel::info, "[TCP] 10.0.0.2:51234(Safari) --> 192.0.2.10:443 match IPCIDR(192.0.2.0/24) using Proxy-A"},
    FixtureLogLine{models::LogLevel::info, "[UDP] [fe80::1]:5353 --> 224.0.0.251:5353 doesn't match any rule using DIRECT"},
    FixtureLogLine{models::LogLevel::warning, "[DNS] resolve api.example.com timed out after 5s, trying the fallback"},
    FixtureLogLine{models::LogLevel::debug, "[Sniffer] sniffed TLS host cdn.example.net from 10.0.0.3:50112"},
    FixtureLogLine{models::LogLevel::info, "[TCP] mihomo --> 198.51.100.7:443 match DomainSuffix(example.org) using Tokyo 01"},
    FixtureLogLine{models::LogLevel::info, "Start initial configuration in progress"},
    FixtureLogLine{models::LogLevel::info, "[TCP] 10.0.0.4:61000(Mail) --> mail.example.org:993 match Match using Singapore"},
    FixtureLogLine{models::LogLevel::warning, "[Provider] hk-nodes: update failed, keeping the cached list"},
    FixtureLogLine{models::LogLevel::debug, "[TCP] 10.0.0.2:51890(curl) --> updates.example.net:80 using DIRECT"},
    FixtureLogLine{models::LogLevel::error,
                   "[TCP] dial HK-01 (match GeoIP(cn)) 10.0.0.2:6000 --> 192.0.2.20:443 error: connect failed: connection refused"},
};

}  // namespace

void seedLogs(ScreensFixture& fixture) {
  auto logs = fixture.container().read(providers::logsProvider.notifier());
  for (std::size_t i = 0; i < kFixtureLogLines.size(); ++i) {
    const int second = int(i) * 7;
    std::string time = "2026-01-02 10:" + std::string(second / 60 < 10 ? "0" : "") + std::to_string(second / 60) + ":" +
                       std::string(second % 60 < 10 ? "0" : "") + std::to_string(second % 60);
    logs->add({.logLevel = kFixtureLogLines[i].level, .payload = kFixtureLogLines[i].payload, .dateTime = std::move(time)});
  }
}

}  // namespace korvel::screens::entry
