#include "korvel_app/providers/override_target.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "korvel_app/providers/database.h"
#include "korvel_app/providers/state_notifier.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers {
namespace {

using models::Dns;
using models::DnsOverrideKey;
using models::PatchClashConfig;
using models::ProfileOverrides;
using DnsState = OverrideEntryState<DnsOverrideKey, Dns>;

std::shared_ptr<const OverrideTarget<DnsOverrideKey, Dns>> profileDns(std::int64_t profileId) {
  return std::make_shared<const ProfileOverrideTarget<DnsOverrideKey, Dns>>(
      profileId, [](const ProfileOverrides& o) { return DnsState{o.dnsOverrideKeys, o.dns}; },
      [](const ProfileOverrides& o, const DnsState& s) {
        return o.with(&ProfileOverrides::dns, s.model).with(&ProfileOverrides::dnsOverrideKeys, s.keys);
      });
}

std::shared_ptr<const OverrideTarget<DnsOverrideKey, Dns>> patchDns() {
  return std::make_shared<const PatchOverrideTarget<DnsOverrideKey, Dns>>(
      [](const PatchClashConfig& p) { return DnsState{p.dnsOverrideKeys, p.dns}; },
      [](const PatchClashConfig& p, const DnsState& s) {
        return p.with(&PatchClashConfig::dns, s.model).with(&PatchClashConfig::dnsOverrideKeys, s.keys);
      });
}

PatchClashConfig patchWithDnsListen(std::string listen) {
  const PatchClashConfig patch;
  return patch.with(&PatchClashConfig::dns, patch.dns.with(&Dns::listen, std::move(listen)));
}

models::Profile profileWithDnsListen(std::int64_t id, std::string listen) {
  ProfileOverrides overrides;
  overrides = overrides.with(&ProfileOverrides::dns, overrides.dns.with(&Dns::listen, std::move(listen)));
  return models::Profile{.id = id, .type = models::ProfileType::custom, .overrides = overrides};
}

class OverrideTargetSelection : public ::testing::Test {
 protected:
  container::ProviderContainer container{
      {seededWith(profilesProvider, List<models::Profile>{profileWithDnsListen(7, "127.0.0.1:1053")}),
       seededWith(patchClashConfigProvider, patchWithDnsListen("0.0.0.0:53"))}};
};

TEST_F(OverrideTargetSelection, AProfileTargetReadsThatProfilesOverridesOrTheDefaults) {
  const auto listen = [](const Dns& dns) { return dns.listen; };
  EXPECT_EQ(container.read(OverrideSpec(profileDns(7)).select(listen)), "127.0.0.1:1053");
  EXPECT_EQ(container.read(OverrideSpec(profileDns(8)).select(listen)), ProfileOverrides{}.dns.listen);
  EXPECT_EQ(container.read(profileDns(8)->select([](const Dns& dns) { return dns.nameserver; })),
            ProfileOverrides{}.dns.nameserver);
}

TEST_F(OverrideTargetSelection, APatchTargetFollowsThePatchConfigurationByItsProjection) {
  const OverrideSpec spec(patchDns());
  std::vector<std::string> heard;
  auto keep = container.listen(spec.select([](const Dns& dns) { return dns.listen; }),
                               [&](const std::string& listen) { heard.push_back(listen); }, true);
  const auto patch = container.read(patchClashConfigProvider.notifier());
  patch->setValue(patchWithDnsListen("0.0.0.0:1053"));
  // A change outside the section, and one inside it but outside the projection.
  patch->updateState([](const PatchClashConfig& p) { return p.with(&PatchClashConfig::mixedPort, 7891); });
  patch->updateState(
      [](const PatchClashConfig& p) { return p.with(&PatchClashConfig::dns, p.dns.with(&Dns::ipv6, true)); });
  async::drainMicrotasks();
  EXPECT_EQ(heard, (std::vector<std::string>{"0.0.0.0:53", "0.0.0.0:1053"}));
}

TEST_F(OverrideTargetSelection, AnUpdateChangesTheSectionWhereItsTargetStoresIt) {
  const auto addIpv6 = [](const DnsState& state) {
    return DnsState{Set<DnsOverrideKey>{DnsOverrideKey::ipv6}, state.model.with(&Dns::ipv6, true)};
  };
  updateOverrideTarget<DnsOverrideKey, Dns>(container, *patchDns(), addIpv6);
  const PatchClashConfig patch = container.read(patchClashConfigProvider);
  EXPECT_EQ(patch.dnsOverrideKeys, Set<DnsOverrideKey>{DnsOverrideKey::ipv6});
  EXPECT_TRUE(patch.dns.ipv6);
  EXPECT_EQ(patch.dns.listen, "0.0.0.0:53");

  updateOverrideTarget<DnsOverrideKey, Dns>(container, *profileDns(7), addIpv6);
  const models::Profile profile = container.read(profilesProvider)[0];
  EXPECT_EQ(profile.overrides.dnsOverrideKeys, Set<DnsOverrideKey>{DnsOverrideKey::ipv6});
  EXPECT_TRUE(profile.overrides.dns.ipv6);
  EXPECT_EQ(profile.overrides.dns.listen, "127.0.0.1:1053");
  // No profile of that id: nothing is written.
  updateOverrideTarget<DnsOverrideKey, Dns>(container, *profileDns(8), addIpv6);
  EXPECT_EQ(container.read(profilesProvider).size(), 1u);
  // The profile's write lands before the test ends: cut off, the work awaiting it would wait for ever.
  korvel::testing::runUntilComplete(
      container.read(profilesProvider.notifier())->enqueue([]() -> QCoro::Task<void> { co_return; }));
}

}  // namespace
}  // namespace korvel::providers
