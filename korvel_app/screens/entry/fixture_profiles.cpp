#include <QDate>
#include <QDateTime>
#include <QTime>
#include <chrono>

#include "korvel_app/models/profile.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kGiB = std::int64_t(1) << 30;

// Midnight of a day, in seconds since the epoch: expiry dates that read the same every day.
std::int64_t dayOf(int year, int month, int day) {
  return QDateTime(QDate(year, month, day), QTime(0, 0)).toSecsSinceEpoch();
}

models::Profile subscription(std::string label, std::string url, std::chrono::minutes updatedAgo,
                             std::optional<models::SubscriptionInfo> info) {
  models::Profile profile = models::Profile::create(std::move(label), std::move(url));
  profile.lastUpdateDate = DateTime::now().add(-std::chrono::duration_cast<std::chrono::microseconds>(updatedAgo));
  profile.subscriptionInfo = info;
  return profile;
}

models::Profile local(std::string label, std::chrono::minutes updatedAgo) {
  models::Profile profile = models::Profile::create(std::move(label));
  profile.lastUpdateDate = DateTime::now().add(-std::chrono::duration_cast<std::chrono::microseconds>(updatedAgo));
  profile.autoUpdate = false;
  return profile;
}

}  // namespace

void seedProfiles(ScreensFixture& fixture, bool full) {
  if (!full) {
    fixture.setProfiles({});
    return;
  }
  // Relative update times (always "5m ago"), absolute expiry dates (one long past).
  models::Profile work = subscription("Work VPN", "https://sub.example.com/api/v1/client?token=demo", 5min,
                                      models::SubscriptionInfo{.upload = kGiB / 2,
                                                               .download = kGiB,
                                                               .total = 100 * kGiB,
                                                               .expire = dayOf(2027, 9, 30)});
  models::Profile premium = subscription("香港 Premium 🚀", "https://hk.example.net/s/premium", 42min,
                                         models::SubscriptionInfo{.upload = 3 * kGiB,
                                                                  .download = 33 * kGiB,
                                                                  .total = 200 * kGiB,
                                                                  .expire = dayOf(2027, 3, 31)});
  models::Profile trial = subscription("Trial", "https://trial.example.org/link/abc", 26h,
                                       models::SubscriptionInfo{.upload = kGiB, .download = 9 * kGiB,
                                                                .total = 10 * kGiB, .expire = dayOf(2026, 11, 30)});
  models::Profile backup = subscription("", "https://backup.example.io/clash.yaml", 2h, std::nullopt);
  models::Profile office = local("Office rules.yaml", 72h);
  models::Profile links = local("trojan-hk and others (3 proxies)", 9 * 24h);
  models::Profile custom = models::Profile::create(std::string("My custom profile"));
  custom.type = models::ProfileType::custom;
  custom.autoUpdate = false;
  custom.lastUpdateDate = DateTime::now();
  fixture.setProfiles({work, premium, office, backup, custom, trial, links}, premium.id);
}

}  // namespace korvel::screens::entry
