// The structured reading of log lines, and the entries that keep it with each kept line.

#include <gtest/gtest.h>

#include "korvel_app/screens/records/logs/held_list.h"
#include "korvel_app/screens/records/logs/log_payload.h"

namespace korvel::screens {
namespace {

struct PayloadCase {
  const char* name;
  QString text;
  LogPayload expected;
};

void PrintTo(const PayloadCase& c, std::ostream* out) { *out << c.name; }

class LogPayloadParsing : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(LogPayloadParsing, ReadsTagMessageAndRoute) {
  const PayloadCase& c = GetParam();
  const LogPayload parsed = parseLogPayload(c.text);
  EXPECT_EQ(parsed.tag, c.expected.tag);
  EXPECT_EQ(parsed.message, c.expected.message);
  ASSERT_EQ(parsed.route.has_value(), c.expected.route.has_value());
  if (parsed.route) {
    EXPECT_EQ(parsed.route->source, c.expected.route->source);
    EXPECT_EQ(parsed.route->process, c.expected.route->process);
    EXPECT_EQ(parsed.route->destination, c.expected.route->destination);
    EXPECT_EQ(parsed.route->rule, c.expected.route->rule);
    EXPECT_EQ(parsed.route->proxy, c.expected.route->proxy);
    EXPECT_EQ(parsed.route->error, c.expected.route->error);
  }
}

LogRoute route(QString source, QString process, QString destination, QString rule, QString proxy, QString error = {}) {
  return {std::move(source), std::move(process), std::move(destination), std::move(rule), std::move(proxy), std::move(error)};
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LogPayloadParsing,
    ::testing::Values(
        PayloadCase{"TagOnly", "[DNS] cache hit for example.com", {"DNS", "cache hit for example.com", std::nullopt}},
        PayloadCase{"RouteWithProcess",
                    "[TCP] 10.0.0.2:51234(Safari) --> 192.0.2.10:443 match IPCIDR(192.0.2.0/24) using Proxy-A",
                    {"TCP", "10.0.0.2:51234(Safari) --> 192.0.2.10:443 match IPCIDR(192.0.2.0/24) using Proxy-A",
                     route("10.0.0.2:51234", "Safari", "192.0.2.10:443", "IPCIDR(192.0.2.0/24)", "Proxy-A")}},
        PayloadCase{"NoRuleMatchedFromIpv6",
                    "[UDP] [fe80::1]:5353 --> 224.0.0.251:5353 doesn't match any rule using DIRECT",
                    {"UDP", "[fe80::1]:5353 --> 224.0.0.251:5353 doesn't match any rule using DIRECT",
                     route("[fe80::1]:5353", "", "224.0.0.251:5353", "doesn't match any rule", "DIRECT")}},
        PayloadCase{"RouteWithoutRule", "[TCP] host.lan:80 --> example.com:80 using Chain 1",
                    {"TCP", "host.lan:80 --> example.com:80 using Chain 1",
                     route("host.lan:80", "", "example.com:80", "", "Chain 1")}},
        PayloadCase{"CoreOwnConnection", "[TCP] mihomo --> 198.51.100.7:443 match Match using DIRECT",
                    {"TCP", "mihomo --> 198.51.100.7:443 match Match using DIRECT",
                     route("mihomo", "", "198.51.100.7:443", "Match", "DIRECT")}},
        PayloadCase{"DialErrorWithRule",
                    "[TCP] dial HK-01 (match GeoIP(cn)) 10.0.0.2:6000 --> 192.0.2.20:443 error: connect failed",
                    {"TCP", "dial HK-01 (match GeoIP(cn)) 10.0.0.2:6000 --> 192.0.2.20:443 error: connect failed",
                     route("10.0.0.2:6000", "", "192.0.2.20:443", "GeoIP(cn)", "HK-01", "connect failed")}},
        PayloadCase{"DialErrorOverLines",
                    "[TCP] dial JP 10.0.0.3:7000(curl) --> a.example:443 error: refused\nretry later",
                    {"TCP", "dial JP 10.0.0.3:7000(curl) --> a.example:443 error: refused\nretry later",
                     route("10.0.0.3:7000", "curl", "a.example:443", "", "JP", "refused\nretry later")}},
        // The line feed belongs to the message; a routing reading needs the text to end on its line.
        PayloadCase{"RouteEndingInLineFeed", "[TCP] 10.0.0.2:1(Mail) --> 192.0.2.1:25 using DIRECT\n",
                    {"TCP", "10.0.0.2:1(Mail) --> 192.0.2.1:25 using DIRECT\n", std::nullopt}},
        PayloadCase{"UntaggedRoutingLine", "10.0.0.2:51234 --> 192.0.2.10:443 using DIRECT",
                    {"", "10.0.0.2:51234 --> 192.0.2.10:443 using DIRECT", std::nullopt}},
        PayloadCase{"TaggedButNoPattern", "[Sniffer] sniffed example.com from 10.0.0.2:1",
                    {"Sniffer", "sniffed example.com from 10.0.0.2:1", std::nullopt}},
        PayloadCase{"TagWithoutMessage", "[TCP]", {"", "[TCP]", std::nullopt}},
        PayloadCase{"Empty", "", {"", "", std::nullopt}}),
    [](const ::testing::TestParamInfo<PayloadCase>& info) { return std::string(info.param.name); });

models::Log logLine(std::string payload, models::LogLevel level = models::LogLevel::info) {
  return {.logLevel = level, .payload = std::move(payload), .dateTime = "12:00:00"};
}

TEST(LogEntryKeeper, KeepsTheEntriesOfLinesStillInTheBufferAndParsesEachOnce) {
  container::FixedList<models::Log> buffer(3);
  LogEntryKeeper keeper;
  buffer = buffer.copyWithAdded(logLine("[TCP] a:1 --> b:2 using X"));
  buffer = buffer.copyWithAdded(logLine("two"));
  const LogEntries first = keeper.apply(buffer);
  ASSERT_EQ(first->size(), 2u);
  const LogPayload* parsed = &logPayloadOf(*(*first)[0]);
  EXPECT_EQ(parsed->route->proxy, "X");

  // Two more lines: the oldest drops out, the others keep their entries.
  buffer = buffer.copyWithAdded(logLine("three"));
  buffer = buffer.copyWithAdded(logLine("two"));
  const LogEntries second = keeper.apply(buffer);
  ASSERT_EQ(second->size(), 3u);
  EXPECT_EQ((*second)[0], (*first)[1]);
  EXPECT_EQ((*second)[2]->log().payload, "two");
  EXPECT_NE((*second)[2]->key(), (*second)[0]->key());
  EXPECT_EQ(&logPayloadOf(*(*second)[0]), &logPayloadOf(*(*first)[1]));
  EXPECT_EQ(keeper.apply(buffer), second);

  // A buffer that does not continue the last one: nothing is carried over.
  container::FixedList<models::Log> other(3, {logLine("two"), logLine("three"), logLine("x")});
  const LogEntries third = keeper.apply(other);
  ASSERT_EQ(third->size(), 3u);
  for (const LogEntryPtr& entry : *third)
    for (const LogEntryPtr& before : *second) EXPECT_NE(entry, before);
}

TEST(HeldList, KeepsWhatLeftTheNewestValueInFrontOfIt) {
  struct Case {
    std::vector<int> held, next;
    std::size_t limit;
    std::vector<int> merged;
  };
  const auto key = [](int v) { return v; };
  for (const Case& c : {Case{{}, {1, 2}, 5, {1, 2}}, Case{{1, 2}, {}, 5, {}}, Case{{1, 2, 3}, {1, 2, 3, 4}, 5, {1, 2, 3, 4}},
                        // 1 and 2 dropped out of the buffer: they stay in front.
                        Case{{1, 2, 3}, {3, 4}, 5, {1, 2, 3, 4}},
                        // Nothing in common: the whole held list stays in front, cut to the limit.
                        Case{{1, 2, 3}, {7, 8, 9}, 5, {2, 3, 7, 8, 9}}})
    EXPECT_EQ(mergeHeldList(c.held, c.next, c.limit, key), c.merged);
}

}  // namespace
}  // namespace korvel::screens
