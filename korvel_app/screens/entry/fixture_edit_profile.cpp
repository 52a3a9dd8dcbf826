// The edit page of a profile in its side sheet: a subscription with automatic updates whose
// URL was changed to one without a scheme and then saved (the message and the marked row), and
// a local file profile as it opens.

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <chrono>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/profiles/edit_profile_view.h"
#include "korvel_app/screens/profiles/profile_pages.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kEntrySubscriptionId = 7001;
constexpr std::int64_t kEntryFileProfileId = 7002;

models::Profile entryEditedProfile(EntryPage page) {
  if (page == EntryPage::editProfileFile) {
    models::Profile profile = models::Profile::create(std::string("Home lab"));
    profile.id = kEntryFileProfileId;
    profile.autoUpdate = false;
    return profile;
  }
  models::Profile profile = models::Profile::create(std::string("Work subscription"), "https://sub.example.com/api/v1?token=5f2c");
  profile.id = kEntrySubscriptionId;
  profile.ageSecretKey = Secret<std::string>(std::string("AGE-SECRET-KEY-1QYQSZQGPQYQSZQGPQYQSZQGPQYQSZQGP"));
  profile.autoUpdate = true;
  profile.autoUpdateDuration = std::chrono::hours(12);
  return profile;
}

// The bare page the sheet opens over; it knows the fixture's container.
class EditProfileEntryHost final : public QWidget {
 public:
  explicit EditProfileEntryHost(container::ProviderContainer& container) : container(container) {}
  container::ProviderContainer& container;
};

}  // namespace

bool isEditProfilePage(EntryPage page) {
  return page == EntryPage::editProfileError || page == EntryPage::editProfileFile;
}

void seedEditProfile(ScreensFixture& fixture, EntryPage page) {
  const models::Profile profile = entryEditedProfile(page);
  fixture.setProfiles(List<models::Profile>({profile}), profile.id);
  // The page applies the profile as it closes; the build names the application in what it
  // writes, as the start-up would have set it.
  fixture.state().setPackageInfo({.appName = "Korvel", .version = "1.0.0"});
  const QString dataDir = fixture.container().read(providers::actionEnvironmentProvider)->dataDir();
  const QString path = QString::fromStdString(models::profileFilePath(dataDir.toStdString(), profile.id));
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  // A document of a few kilobytes, written a while ago.
  QByteArray document("proxies:\n");
  for (int i = 0; i < 40; ++i)
    document += "  - {name: node-" + QByteArray::number(i) + ", type: ss, server: 10.0.0." + QByteArray::number(i) +
                ", port: 8388, cipher: aes-128-gcm, password: example}\n";
  file.write(document);
  file.flush();
  const auto ago = page == EntryPage::editProfileFile ? std::chrono::hours(3) : std::chrono::minutes(5);
  file.setFileTime(QDateTime::currentDateTime().addSecs(-std::chrono::duration_cast<std::chrono::seconds>(ago).count()),
                   QFileDevice::FileModificationTime);
}

QWidget* makeEditProfileEntryPage(container::ProviderContainer& container) {
  return new EditProfileEntryHost(container);
}

void openEditProfileOverlay(EntryPage page, brisel::BriselApp& root) {
  if (!isEditProfilePage(page)) return;
  auto* host = dynamic_cast<EditProfileEntryHost*>(root.home());
  if (!host) return;
  openEditProfilePage(host, host->container, entryEditedProfile(page));
  EditProfileView* view = nullptr;
  korvel::testing::processEventsUntil([&] { return (view = brisel::childOfType<EditProfileView>(&root)) != nullptr; },
                                      std::chrono::seconds(2));
  if (!view || page != EntryPage::editProfileError) return;
  QLineEdit* url = view->urlField()->editor();
  url->selectAll();
  url->insert(QStringLiteral("sub.example.com/api/v1"));
  view->page()->submit();
}

}  // namespace korvel::screens::entry
