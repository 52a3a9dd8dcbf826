#include "korvel_app/screens/records/dns/dns_query_list.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::screens {
namespace {

using models::DnsQuery;
using models::DnsQueryInitiator;

DnsRecord record(std::string domain) { return std::make_shared<const DnsQuery>(DnsQuery{.domain = std::move(domain)}); }

std::vector<std::string> domainsOf(const List<DnsRecord>& records) {
  std::vector<std::string> out;
  for (const DnsRecord& r : records) out.push_back(r->domain);
  return out;
}

TEST(DnsQueryResult, ErrorFirstThenAnswersAndFailureByResponseCode) {
  struct Case {
    const char* name;
    DnsQuery query;
    std::string resultText;
    bool failed;
    bool error;
  };
  const Case cases[] = {
      {"error beats answers", {.answers = List<std::string>{"1.1.1.1"}, .rcode = "SERVFAIL", .error = "timeout"},
       "timeout", true, true},
      {"answers joined", {.answers = List<std::string>{"1.1.1.1", "", "::1"}, .rcode = "NOERROR"}, "1.1.1.1, , ::1",
       false, false},
      {"no rcode is no failure", {}, "", false, false},
      {"failed without error", {.rcode = "NXDOMAIN"}, "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.query.resultText(), c.resultText);
    EXPECT_EQ(c.query.isFailed(), c.failed);
    EXPECT_EQ(c.query.isError(), c.error);
  }
}

TEST(DnsQuerySearchTexts, CoverFacetsAndAnswersInOrder) {
  const DnsQuery query{.domain = "example.test", .type = "A", .initiator = DnsQueryInitiator::rule,
                       .upstream = "udp://1.1.1.1", .cached = true, .answers = List<std::string>{"1.2.3.4"},
                       .rcode = "REFUSED", .error = "e"};
  const std::vector<std::optional<std::string>> expected{"example.test", "A", "Rule", "Cache", "REFUSED", "REFUSED",
                                                         "udp://1.1.1.1", "e", "1.2.3.4"};
  EXPECT_EQ(dnsQuerySearchTexts(query), expected);
}

TEST(DnsQueryRecords, KeepTheirIdentityWhileTheyStayInTheBuffer) {
  container::FixedList<DnsQuery> buffer(3);
  DnsQueryRecords records;
  EXPECT_TRUE(records.update(buffer)->empty());
  buffer = buffer.copyWithAdded({.domain = "a"});
  buffer = buffer.copyWithAdded({.domain = "a"});  // equal, yet another query
  const auto first = records.update(buffer);
  ASSERT_EQ(first->size(), 2u);
  EXPECT_NE((*first)[0], (*first)[1]);

  buffer = buffer.copyWithAdded({.domain = "b"});
  buffer = buffer.copyWithAdded({.domain = "c"});  // the ring drops the first "a"
  const auto second = records.update(buffer);
  ASSERT_EQ(second->size(), 3u);
  EXPECT_EQ((*second)[0], (*first)[1]);
  EXPECT_EQ((*second)[1]->domain, "b");
  EXPECT_EQ((*second)[2]->domain, "c");

  // Many more than the ring holds between two looks: all of them are new.
  for (const char* d : {"d", "e", "f", "g"}) buffer = buffer.copyWithAdded({.domain = d});
  const auto third = records.update(buffer);
  EXPECT_EQ(domainsOf(List<DnsRecord>(*third)), (std::vector<std::string>{"e", "f", "g"}));

  // A fresh buffer (the state was reset) shares nothing with the old one, even at a higher
  // version than the old one had.
  container::FixedList<DnsQuery> fresh(3);
  for (int i = 0; i < 9; ++i) fresh = fresh.copyWithAdded({.domain = "n" + std::to_string(i)});
  const auto fourth = records.update(fresh);
  EXPECT_EQ(domainsOf(List<DnsRecord>(*fourth)), (std::vector<std::string>{"n6", "n7", "n8"}));
  for (const DnsRecord& r : *fourth)
    for (const DnsRecord& old : *third) EXPECT_NE(r, old);
}

TEST(DnsQueryListController, FollowsTheEndOrKeepsWhatLeftTheBuffer) {
  DnsQueryListController controller;
  EXPECT_EQ(controller.value(), DnsQueriesState{});
  EXPECT_TRUE(controller.value().autoScrollToEnd);

  const DnsRecord a = record("a"), b = record("b"), c = record("c"), d = record("d");
  const DnsRecord otherC = record("c");  // equal to c, but another query
  controller.apply({a, b, c});
  controller.leaveEnd();
  controller.setQuery("x");
  controller.apply({c, d});
  EXPECT_EQ(domainsOf(controller.value().queries), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(controller.value().query, "x");
  EXPECT_FALSE(controller.value().autoScrollToEnd);

  // Matching is by identity: an equal record is not the one on the page.
  controller.apply({otherC});
  EXPECT_EQ(domainsOf(controller.value().queries), (std::vector<std::string>{"a", "b", "c", "d", "c"}));
  controller.apply({});
  EXPECT_TRUE(controller.value().queries.empty());

  controller.apply({a});
  controller.followEnd({b, c});
  EXPECT_EQ(domainsOf(controller.value().queries), (std::vector<std::string>{"b", "c"}));
  EXPECT_TRUE(controller.value().autoScrollToEnd);
  controller.apply({d});
  EXPECT_EQ(domainsOf(controller.value().queries), (std::vector<std::string>{"d"}));
}

TEST(DnsQueryListController, AMergeLongerThanTheLimitKeepsTheNewest) {
  std::vector<DnsRecord> old, latest;
  for (std::size_t i = 0; i < kDnsQueriesShownLimit; ++i) old.push_back(record("o" + std::to_string(i)));
  // The buffer moved on by 10: its first entry is old[10], and 10 new ones arrived.
  latest.assign(old.begin() + 10, old.end());
  for (int i = 0; i < 10; ++i) latest.push_back(record("n" + std::to_string(i)));

  DnsQueryListController controller;
  controller.apply(old);
  controller.leaveEnd();
  controller.apply(latest);
  const auto& shown = controller.value().queries;
  ASSERT_EQ(shown.size(), kDnsQueriesShownLimit);
  EXPECT_EQ(shown.front(), old[10]);
  EXPECT_EQ(shown.back()->domain, "n9");

  // Short of the limit, what left the buffer stays in front.
  controller.followEnd(std::vector<DnsRecord>(old.begin(), old.begin() + 100));
  controller.leaveEnd();
  controller.apply(std::vector<DnsRecord>(old.begin() + 40, old.begin() + 120));
  EXPECT_EQ(controller.value().queries.size(), 120u);
  EXPECT_EQ(controller.value().queries.front(), old[0]);
}

}  // namespace
}  // namespace korvel::screens
