#pragma once

// The action through which the interface adds, downloads, updates and removes profiles, with
// the operations around it: the check every new profile document passes, the retry that asks
// for an age secret key, the rename dialog, the preview of a profile's configuration and the
// counts of the applied one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include "korvel_app/common/task.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/profiles_support.h"
#include "platform/records/collections.h"

namespace korvel::models {
struct Profile;
}
namespace korvel::core {
class CoreHandlerInterface;
}
namespace korvel::container {
class ProviderContainer;
}

namespace korvel::providers {

struct ActionEnvironment;
class GlobalState;

// Event-loop thread only. Holds nothing between calls.
class ProfilesAction : public container::Notifier<void> {
 public:
  void build() override {}

  // Pops the root navigator to its first route and shows the profiles page.
  void goToProfiles();

  // Adds a profile from a subscription URL or one proxy share link, under the loading mark of
  // the profile list; a failure is shown ("Add profile"), nothing is stored then. An encrypted
  // subscription without a key asks for one.
  QCoro::Task<> addProfileFromUrl(std::string text, std::optional<std::string> label = std::nullopt,
                                  std::string ageSecretKey = {});
  // addProfileFromUrl for the link form: a link that is refused (a web page or plain text
  // instead of a profile, a document the core does not take) is not shown as a failure; its
  // sentence is answered, so that the form keeps the link and says it. None once added.
  QCoro::Task<std::optional<std::string>> addProfileFromLink(std::string text,
                                                             std::optional<std::string> label = std::nullopt,
                                                             std::string ageSecretKey = {});
  // A file profile whose document holds the proxies the core decodes from `links`, each named
  // uniquely; not stored.
  QCoro::Task<models::Profile> addShareLinksProfile(models::Profile profile, List<std::string> links);
  // One URL profile per subscription text and one file profile for all share links (at the
  // place of the first), loaded at most four at a time; failures are shown together.
  QCoro::Task<> addProfilesFromLinks(std::vector<std::string> texts);
  // The menu's "File" and "QR code" entries.
  QCoro::Task<> addProfileFromFile();
  QCoro::Task<> addProfileFromQrCode();

  // Updates every URL profile in list order, one after the other; the first failure ends the
  // run and is raised.
  QCoro::Task<> updateProfiles();
  // Updates, one after the other, every URL profile with automatic updates on whose interval
  // has passed since its last update (never updated: due). Each profile is looked up again
  // before its turn; a failure is logged and the next one goes on. Never fails.
  QCoro::Task<> autoUpdateProfiles();
  // Downloads the profile anew and stores it (edits made meanwhile kept); when it is in use
  // the core is brought up to date. With `showLoading` the profile is marked as updating.
  // Failures are raised.
  QCoro::Task<> updateProfile(models::Profile profile, bool showLoading = false);

  // The selected proxies, provider users and custom import, as profiles_support.h gives them,
  // on this action's container.
  void setSelectedProxy(const std::string& groupName, const std::string& proxyName);
  QCoro::Task<List<models::Profile>> profilesUsingAsProxyProvider(models::Profile profile);
  // The custom profiles, in list order, that still refer to one of the proxy `names` through
  // their groups, rules, dialer assignments or DNS and NTP overrides. Within a profile a name
  // that is one of its own groups means that group, not the proxy.
  QCoro::Task<List<models::Profile>> profilesReferencingNames(Set<std::string> names);
  // The names, in list order, of those of the profile's groups `ids` that the profile still
  // refers to once they are gone: in its rules, dialer links, the other groups' members and
  // default selections, or its DNS and NTP overrides.
  QCoro::Task<List<std::string>> referencedGroupNames(std::int64_t profileId, Set<std::int64_t> ids);
  QCoro::Task<CustomProfileImport> loadCustomProfileImport(std::int64_t profileId, std::string text);
  // The created subscriptions are updated with the loading mark and stored files pass the
  // standard check.
  QCoro::Task<> applyCustomProfileImport(std::int64_t profileId, CustomProfileImport import);

  // Removes the profile with its secret key and files; the current profile falls back to the
  // first one, or, with none left, the core stops.
  QCoro::Task<> deleteProfile(std::int64_t id);
  // Deletes the profile's document and has the core forget what it left behind (a failure of
  // that is only logged).
  QCoro::Task<> removeProfileFiles(std::int64_t id);

 private:
  // The profile downloaded and checked, its document replaced; not stored.
  QCoro::Task<models::Profile> _download(models::Profile profile);
  // Updates, in list order, the URL profiles that `due` accepts. Interactive runs show the
  // updating mark and stop at the first failure; the others log it and go on.
  QCoro::Task<> _updateEach(std::function<bool(const models::Profile&)> due, bool interactive);
  // The add-from-text step of addProfileFromUrl.
  QCoro::Task<models::Profile> _addFromText(std::string text, std::optional<std::string> label,
                                            std::string ageSecretKey);
  // addProfileFromUrl; with `notAProfile`, a link that gives no profile leaves its sentence
  // there instead of failing.
  QCoro::Task<> _addFromUrl(std::string text, std::optional<std::string> label, std::string ageSecretKey,
                            std::shared_ptr<std::optional<std::string>> notAProfile);
  QCoro::Task<std::optional<models::Profile>> _addFromTextKeeping(
      std::string text, std::optional<std::string> label, std::string ageSecretKey,
      std::shared_ptr<std::optional<std::string>> notAProfile);
  // A forced re-apply when the current custom profile uses `name` as a proxy provider.
  const ActionEnvironment& _environment() const;
};

// The subscription download with the standard check (prepareProfileFile through the
// container's core), the document replaced; the profile is not stored.
QCoro::Task<models::Profile> downloadProfile(container::ProviderContainer& container, models::Profile profile);

// Stores `bytes` as the profile's document once they pass the standard check (decrypted first
// with the profile's key when age-encrypted); the profile stamped with the update time, not
// stored. The stored document stays as it was when the check or the write fails.
QCoro::Task<models::Profile> saveProfileFile(container::ProviderContainer& container, models::Profile profile,
                                             QByteArray bytes);

// Stores the profile (Profiles::put) and makes it current when no profile is.
void putProfileAndSelect(container::ProviderContainer& container, const models::Profile& profile);

// A new custom profile, "Unnamed", updated now, without automatic updates (one day apart when
// switched on), on the standard extension and the default overrides; stored with
// putProfileAndSelect.
models::Profile createCustomProfile(container::ProviderContainer& container);

// The standard check of a new profile document: decrypted first when it is age-encrypted
// (AgeSecretKeyRequiredException without a key), then validated by the core; a document the
// core refuses is tried as a list of proxy links, which the core converts into a document
// holding only "proxies". Nothing when the document is good, else the core's message.
QCoro::Task<std::optional<std::string>> prepareProfileFile(std::shared_ptr<core::CoreHandlerInterface> core,
                                                           std::string path, std::string ageSecretKey);

// Runs `operation` on the profile; when it fails for want of an age secret key, asks for one
// and runs it once more with the trimmed key. A dismissed or blank entry passes the first
// failure on; a second failure is passed on without asking again.
QCoro::Task<models::Profile> withAgeSecretKeyRetry(std::shared_ptr<const ActionEnvironment> environment,
                                                   models::Profile profile,
                                                   std::function<QCoro::Task<models::Profile>(models::Profile)> operation);

// The rename dialog: a changed, non-empty name is stored (putProfileAndSelect).
QCoro::Task<> showProfileRenameDialog(container::ProviderContainer& container, models::Profile profile,
                                      bool selectAll = false);

// The document the core would get for the profile, built with the settings as stored and,
// when the profile keeps its own document with the core, merged there. Never fails: a failure
// is shown as an error banner and answers "".
QCoro::Task<std::string> previewConfig(container::ProviderContainer& container, std::int64_t profileId);

// The counts of the applied configuration known without reading anything: the ones recorded
// when it was applied, else the ones last read for its MD5 (while that is still the applied one).
std::optional<common::ConfigCounts> cachedAppliedCounts(const GlobalState& state);

// The counts of the configuration the core holds: the cached ones (cachedAppliedCounts), else
// a count of config.yaml, kept for the applied MD5 (none for a file over 8 MiB). Fails when
// the file is missing or cannot be read or parsed.
QCoro::Task<std::optional<common::ConfigCounts>> readAppliedCounts(std::shared_ptr<const ActionEnvironment> environment);

// The applied counts of one view (the dashboard's profiles card, the profile sheet). It starts
// with the cached counts; a load or a change of the groups raises its generation, so that a
// load which a newer one overtook, or that ends after the view went, changes nothing.
class ConfigCountsWatch {
 public:
  // `shown`: whether the view is still shown; `rebuild`: redraws it after a change.
  ConfigCountsWatch(std::shared_ptr<const ActionEnvironment> environment, std::function<bool()> shown,
                    std::function<void()> rebuild);

  // The view is ready: without counts, they are loaded.
  void start();
  // The core's groups changed: the cached counts are taken when they differ, else (none
  // cached) the counts are loaded again.
  void groupsChanged();
  QCoro::Task<> loadCounts();

  const std::optional<common::ConfigCounts>& counts() const;
  // The last load failed or found nothing.
  bool unavailable() const;
  std::uint64_t generation() const;

 private:
  struct State;
  std::shared_ptr<State> _state;
};

}  // namespace korvel::providers
