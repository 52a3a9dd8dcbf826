// The DNS override pages: for all profiles with a few entries, for one custom profile with
// entries in each of the four sections (a nameserver that names a proxy the profile lacks, so
// its issue shows over them, and a policy of two patterns), and that profile's quick edit.

#include <QApplication>
#include <chrono>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "codeloom/code_area.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/form/custom_issues_banner.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/dns/dns_view.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kDnsEntryProfileId = 43;

using models::DnsOverrideKey;

}  // namespace

bool isDnsSettingsPage(EntryPage page) {
  return page == EntryPage::dnsSettings || page == EntryPage::dnsProfile || page == EntryPage::dnsQuickEdit;
}

void seedDnsSettings(ScreensFixture& fixture, EntryPage page) {
  if (!isDnsSettingsPage(page)) return;
  if (page == EntryPage::dnsSettings) {
    auto notifier = fixture.container().read(providers::patchClashConfigProvider.notifier());
    notifier->updateState([](models::PatchClashConfig patch) {
      patch.dnsOverrideKeys = Set<DnsOverrideKey>{DnsOverrideKey::listen, DnsOverrideKey::enhancedMode,
                                                  DnsOverrideKey::fakeIpFilterMode, DnsOverrideKey::nameserver,
                                                  DnsOverrideKey::fallback};
      patch.dns.listen = "0.0.0.0:1053";
      patch.dns.enhancedMode = models::DnsMode::fakeIp;
      patch.dns.nameserver = {"https://dns.example.com/dns-query", "tls://192.0.2.53"};
      patch.dns.fallback = {"tls://198.51.100.53"};
      return patch;
    });
    return;
  }
  models::Profile profile = models::Profile::create(std::string("Home lab"), std::string());
  profile.id = kDnsEntryProfileId;
  profile.type = models::ProfileType::custom;
  models::Dns& dns = profile.overrides.dns;
  dns.enable = true;
  dns.cacheMaxSize = 8192;
  dns.enhancedMode = models::DnsMode::fakeIp;
  dns.fakeIpRange = "198.18.0.1/16";
  dns.fakeIpFilterMode = models::FakeIpFilterMode::whitelist;
  dns.nameserver = {"https://dns.example.com/dns-query#Tokyo", "tls://192.0.2.53"};
  dns.nameserverPolicy = Map<std::string, std::string>{{"+.example.com", "tls://192.0.2.53, tls://198.51.100.53"},
                                                       {"geosite:private", "system"}};
  dns.fallbackFilter.geoip = false;
  dns.fallbackFilter.ipcidr = {"240.0.0.0/4"};
  profile.overrides.dnsOverrideKeys = Set<DnsOverrideKey>{
      DnsOverrideKey::enable,           DnsOverrideKey::respectRules,        DnsOverrideKey::cacheMaxSize,
      DnsOverrideKey::enhancedMode,     DnsOverrideKey::fakeIpRange,         DnsOverrideKey::fakeIpFilterMode,
      DnsOverrideKey::nameserver,       DnsOverrideKey::nameserverPolicy,    DnsOverrideKey::fallbackFilterGeoip,
      DnsOverrideKey::fallbackFilterIpcidr};
  fixture.setProfiles({profile}, profile.id);
}

QWidget* makeDnsSettingsPage(container::ProviderContainer& container, EntryPage page) {
  if (page == EntryPage::dnsSettings) return new DnsView(container);
  // The quick edit's document lives in the native library.
  if (page == EntryPage::dnsQuickEdit) tarn::testing::initTarnLib();
  return new DnsView(container, kDnsEntryProfileId);
}

void openDnsSettingsOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page == EntryPage::dnsProfile) {
    // The profile's check runs on a worker: on a busy machine its issue came after the entry's
    // settling time, and the picture showed the page without its banner.
    korvel::testing::processEventsUntil([&root] { return brisel::childOfType<form::CustomIssuesBanner>(&root) != nullptr; },
                                        std::chrono::seconds(20));
    return;
  }
  if (page != EntryPage::dnsQuickEdit) return;
  auto* view = brisel::childOfType<DnsView>(&root);
  if (!view) return;
  async::detach(view->openQuickEdit());
  korvel::testing::processEventsUntil(
      [&root] {
        auto* editor = brisel::childOfType<EditorPage>(&root);
        return editor && editor->controller() && editor->editorView()->codeLoom();
      },
      std::chrono::seconds(5));
}

}  // namespace korvel::screens::entry
