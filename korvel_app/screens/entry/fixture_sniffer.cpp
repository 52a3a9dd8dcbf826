// A custom profile's sniffer page with options and two protocols added, and the protocol page
// of TLS with its ports and the override destination switched on.

#include "korvel_app/models/profile.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/sniffer/sniffer_view.h"

namespace korvel::screens::entry {

namespace {
constexpr std::int64_t kSnifferEntryProfileId = 43;
}  // namespace

bool isSnifferPage(EntryPage page) { return page == EntryPage::sniffer || page == EntryPage::snifferProtocol; }

void seedSniffer(ScreensFixture& fixture, EntryPage page) {
  if (!isSnifferPage(page)) return;
  models::Profile profile = models::Profile::create(std::string("Travel"), std::string());
  profile.id = kSnifferEntryProfileId;
  profile.type = models::ProfileType::custom;
  models::Sniffer& sniffer = profile.overrides.sniffer;
  sniffer.enable = true;
  sniffer.forceDomain = List<std::string>{"+.example.com"};
  sniffer.skipDstAddress = List<std::string>{"geoip:private", "10.0.0.0/8"};
  sniffer.sniff = {{"HTTP", models::SnifferConfig{.ports = {"80", "8080-8880"}}},
                   {"TLS", models::SnifferConfig{.ports = {"443", "8443"}, .overrideDest = true}}};
  using models::SnifferOverrideKey;
  profile.overrides.snifferOverrideKeys =
      Set<SnifferOverrideKey>{SnifferOverrideKey::enable, SnifferOverrideKey::forceDnsMapping,
                              SnifferOverrideKey::forceDomain, SnifferOverrideKey::skipDstAddress,
                              SnifferOverrideKey::sniffHttp, SnifferOverrideKey::sniffTls};
  fixture.setProfiles({profile}, profile.id);
}

QWidget* makeSnifferPage(container::ProviderContainer& container, EntryPage page) {
  if (page == EntryPage::snifferProtocol) {
    const auto spec = detail::snifferOverrideSpec(kSnifferEntryProfileId);
    return new detail::SniffView(container, spec->valueSource(models::SnifferOverrideKey::sniffTls),
                                 models::SnifferOverrideKey::sniffTls);
  }
  return new SnifferView(container, kSnifferEntryProfileId);
}

}  // namespace korvel::screens::entry
