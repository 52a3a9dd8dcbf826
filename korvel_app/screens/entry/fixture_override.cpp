// A custom profile's override pages: NTP with entries (a dialer proxy the profile lacks, so its
// issue shows over them) and TUN before any entry (its empty state).

#include "korvel_app/models/profile.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/ntp/ntp_view.h"
#include "korvel_app/screens/settings/tun/tun_settings.h"

namespace korvel::screens::entry {

namespace {
constexpr std::int64_t kOverrideEntryProfileId = 41;
}  // namespace

void seedOverridePages(ScreensFixture& fixture, EntryPage page) {
  if (page != EntryPage::ntpProfile && page != EntryPage::tunProfile) return;
  models::Profile profile = models::Profile::create(std::string("Home lab"), std::string());
  profile.id = kOverrideEntryProfileId;
  profile.type = models::ProfileType::custom;
  models::Ntp& ntp = profile.overrides.ntp;
  ntp.enable = true;
  ntp.server = "time.example.com";
  ntp.interval = 60;
  ntp.dialerProxy = "Tokyo";
  profile.overrides.ntpOverrideKeys = Set<models::NtpOverrideKey>{
      models::NtpOverrideKey::enable, models::NtpOverrideKey::server, models::NtpOverrideKey::interval,
      models::NtpOverrideKey::dialerProxy, models::NtpOverrideKey::writeToSystem};
  fixture.setProfiles({profile}, profile.id);
}

QWidget* makeOverridePage(container::ProviderContainer& container, EntryPage page) {
  if (page == EntryPage::tunProfile) return new TunView(container, kOverrideEntryProfileId);
  return new NtpView(container, kOverrideEntryProfileId);
}

}  // namespace korvel::screens::entry
