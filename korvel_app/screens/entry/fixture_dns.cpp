// The DNS queries page's entry pages: made-up queries of every kind (answered, cached,
// failed with and without an error text, without initiator) as the table and as the narrow
// list of cards.

#include <array>
#include <string>

#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/records/dns/dns_queries_view.h"
#include "korvel_app/screens/records/dns/dns_query_views.h"

namespace korvel::screens::entry {

namespace {

constexpr std::array kDnsFixtureDomains{"api.example.com",  "cdn.example.net",     "mail.example.org",
                                        "time.example.org", "updates.example.net", "a-rather-long-subdomain.static.example.com",
                                        "chat.example.org", "maps.example.com"};
constexpr std::array kDnsFixtureUpstreams{"udp://192.0.2.53:53", "https://doh.example.net/dns-query", "system", ""};

}  // namespace

void seedDnsQueries(ScreensFixture& fixture) {
  auto buffer = fixture.container().read(providers::dnsQueriesProvider.notifier());
  const DateTime start = DateTime::fromSecondsSinceEpoch(1'766'000'000, true);
  for (std::size_t i = 0; i < 40; ++i) {
    models::DnsQuery query{.domain = kDnsFixtureDomains[(i * 5) % kDnsFixtureDomains.size()],
                           .type = i % 3 == 0 ? "AAAA" : "A",
                           .upstream = kDnsFixtureUpstreams[i % kDnsFixtureUpstreams.size()],
                           .cached = i % 4 == 1,
                           .rcode = "NOERROR",
                           .delay = std::int64_t((i * 37) % 180),
                           .time = start.add(std::chrono::seconds(std::int64_t(i) * 2))};
    if (i % 5 != 4) query.initiator = models::DnsQueryInitiator(i % 5);
    if (i % 7 == 3) {
      query.rcode = "SERVFAIL";
      query.error = "upstream did not answer in time";
    } else if (i % 9 == 5) {
      query.rcode = "NXDOMAIN";
    } else {
      const std::string n = std::to_string(10 + i);
      query.answers = query.type == "A" ? List<std::string>{"203.0.113." + n, "198.51.100." + n}
                                        : List<std::string>{"2001:db8::" + n};
    }
    buffer->add(std::move(query));
  }
}

QWidget* makeDnsQueriesPage(container::ProviderContainer& container) { return new DnsQueriesView(container); }

QWidget* makeDnsQueryDetailPage() {
  const models::DnsQuery query{.domain = "a-rather-long-subdomain.static.example.com",
                               .type = "AAAA",
                               .initiator = models::DnsQueryInitiator::rule,
                               .upstream = "https://doh.example.net/dns-query",
                               .answers = List<std::string>{"2001:db8::10", "2001:db8::11"},
                               .rcode = "SERVFAIL",
                               .error = "read udp 192.0.2.10:53124->192.0.2.53:53: i/o timeout, and the fallback "
                                        "resolver https://doh.example.net/dns-query did not answer in time",
                               .delay = 1500,
                               .time = DateTime::fromSecondsSinceEpoch(1'766'000'000, true)};
  return new BaseScaffold(l10n::currentAppLocalizations().details(QStringLiteral("DNS")), makeDnsQueryDetailView(query));
}

}  // namespace korvel::screens::entry
