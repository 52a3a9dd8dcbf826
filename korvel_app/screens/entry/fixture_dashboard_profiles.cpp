// The dashboard's profiles card at each density, once for a subscription with its usage and
// once for a local profile with the applied configuration's counts; and the profile's detail
// sheet.

#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>

#include "korvel_app/models/core.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/profile_detail_sheet.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/profiles_card.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kEntryGB = 1024LL * 1024 * 1024;

// Paints the cards' shadows under the cards placed on it.
class ProfilesCardsPage final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintDashboardCardShadows(painter, *this);
  }
};

void placeProfilesCard(QWidget* page, container::ProviderContainer& container, QRect geometry, DashboardDensity density) {
  auto* holder = new QWidget(page);
  holder->setGeometry(geometry);
  new DashboardDensityScope(holder, {density, 1});
  auto* card = new ProfilesCard(container, holder);
  const int height = density == DashboardDensity::mobile ? card->sizeHint().height() : geometry.height();
  card->setGeometry(QRect(0, 0, geometry.width(), height));
}

models::Profile entryProfile(std::int64_t id, models::ProfileType type, std::string label) {
  models::Profile profile;
  profile.id = id;
  profile.type = type;
  profile.label = std::move(label);
  // Times from now, so that the pictures read the same on any day.
  profile.lastUpdateDate = DateTime::fromMillisecondsSinceEpoch(QDateTime::currentMSecsSinceEpoch() - 2 * 3600 * 1000);
  return profile;
}

}  // namespace

void seedDashboardProfiles(ScreensFixture& fixture, EntryPage page) {
  seedDashboard(fixture);
  const std::int64_t now = QDateTime::currentSecsSinceEpoch();
  models::Profile work = entryProfile(1, models::ProfileType::url, "Work subscription");
  work.subscriptionInfo = models::SubscriptionInfo{
      .upload = 12 * kEntryGB, .download = 79 * kEntryGB, .total = 100 * kEntryGB, .expire = now + 5 * 86400 + 3600};
  // The sheet writes the expiry as a date, which would change with the day: it never expires there.
  if (page == EntryPage::profileSheet) work.subscriptionInfo->expire = 0;
  models::Profile home = entryProfile(2, models::ProfileType::file, "Home");
  fixture.setProfiles(List<models::Profile>{work, home}, page == EntryPage::dashboardProfilesCounts ? 2 : 1);
  fixture.state().appliedConfigCounts = common::ConfigCounts{.groups = 18, .proxies = 245, .rules = 123'456};
  fixture.container().read(providers::providersProvider.notifier())
      ->setState(List<models::ExternalProvider>{
          models::ExternalProvider{.name = "relays", .type = "Proxy", .count = 60, .vehicleType = "HTTP"},
          models::ExternalProvider{.name = "ads", .type = "Rule", .count = 4200, .vehicleType = "HTTP"}});
}

void pinDashboardProfileExpiry(ScreensFixture& fixture) {
  container::ProviderContainer& container = fixture.container();
  const std::optional<std::int64_t> current = container.read(providers::currentProfileIdProvider);
  List<models::Profile> profiles = container.read(providers::profilesProvider);
  std::vector<models::Profile> pinned(profiles.begin(), profiles.end());
  for (models::Profile& profile : pinned)
    if (profile.id == current && profile.subscriptionInfo && profile.subscriptionInfo->expire > 0)
      profile.subscriptionInfo->expire = QDateTime::currentSecsSinceEpoch() + 100 * 86400 + 3600;
  fixture.setProfiles(List<models::Profile>(pinned.begin(), pinned.end()), current);
}

QWidget* makeDashboardProfilesPage(container::ProviderContainer& container) {
  auto* page = new ProfilesCardsPage;
  placeProfilesCard(page, container, QRect(16, 24, 360, 190), DashboardDensity::standard);
  placeProfilesCard(page, container, QRect(392, 24, 300, 150), DashboardDensity::compact);
  placeProfilesCard(page, container, QRect(708, 24, 276, 190), DashboardDensity::standard);
  placeProfilesCard(page, container, QRect(16, 240, 360, 300), DashboardDensity::mobile);
  // Narrow: the update time alone.
  placeProfilesCard(page, container, QRect(392, 240, 210, 190), DashboardDensity::standard);
  return page;
}

QWidget* makeProfileSheetPage(container::ProviderContainer& container) { return new ProfileDetailSheet(container); }

}  // namespace korvel::screens::entry
