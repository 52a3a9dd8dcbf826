// The IP-quality sheet of one address as a page: a residential address flagged as a Tor exit,
// an abuser, a VPN and a proxy, so that the level reads risky and the flags wrap; and a lookup
// in which no service answered, each for its own reason.

#include "korvel_app/providers/ip_quality.h"
#include "korvel_app/screens/dashboard/widgets/ip_quality_sheet.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

const QString kIpQualityEntryAddress = QStringLiteral("203.0.113.7");

}  // namespace

bool isIpQualityPage(EntryPage page) {
  return page == EntryPage::ipQualitySheet || page == EntryPage::ipQualitySheetFailed;
}

void seedIpQuality(ScreensFixture& fixture, EntryPage page) {
  if (!isIpQualityPage(page)) return;
  if (page == EntryPage::ipQualitySheetFailed) {
    fixture.setIpQualityLookup([](std::string, http::CancelToken) -> QCoro::Task<models::IpQuality> {
      using models::IpQualitySource;
      using models::IpQualitySourceStatus;
      throw providers::IpQualityLookupException({{IpQualitySource::identMe, IpQualitySourceStatus::ipMismatch},
                                                 {IpQualitySource::ipApiCom, IpQualitySourceStatus::rateLimited},
                                                 {IpQualitySource::ipQuery, IpQualitySourceStatus::timeout},
                                                 {IpQualitySource::ipLocate, IpQualitySourceStatus::noType},
                                                 {IpQualitySource::proxyCheck, IpQualitySourceStatus::failed},
                                                 {IpQualitySource::ipApiIs, IpQualitySourceStatus::timeout}});
      co_return models::IpQuality{};
    });
    return;
  }
  fixture.setIpQualityLookup([](std::string ip, http::CancelToken) -> QCoro::Task<models::IpQuality> {
    co_return models::IpQuality{.ip = std::move(ip),
                                .source = models::IpQualitySource::proxyCheck,
                                .type = models::IpType::residential,
                                .organization = "Example Residential Networks",
                                .asn = 64500,
                                .isProxy = true,
                                .isVpn = true,
                                .isTor = true,
                                .isAbuser = true};
  });
}

QWidget* makeIpQualityEntryPage(container::ProviderContainer& container) {
  return new detail::IpQualitySheet(container, kIpQualityEntryAddress);
}

bool ipQualityEntrySettled(EntryPage page, container::ProviderContainer& container) {
  return !isIpQualityPage(page) ||
         !container.read(providers::ipQualityProvider(kIpQualityEntryAddress.toStdString())).isLoading();
}

}  // namespace korvel::screens::entry
