#include "korvel_app/providers/actions/profiles.h"

#include "platform/http/http_error.h"
#include "platform/http/redacted_url.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>
#include <utility>

#include "korvel_app/common/share_link.h"
#include "korvel_app/common/app_data.h"
#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/network_error.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/subscription.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/core/spill.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/actions/clash_providers.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/proxies_state.h"
#include "platform/async/detach.h"
#include "platform/async/race.h"
#include "platform/base/describe_error.h"
#include "platform/base/redact.h"

namespace korvel::providers {

const container::NotifierProvider<ProfilesAction> profilesActionProvider("profilesActionProvider");

namespace {

using common::commonPrint;
using common::LogLevel;

std::string localized(std::string_view key, const std::vector<std::string>& arguments, std::string english) {
  return common::localizedText(globalState().texts(), key, arguments, std::move(english));
}

std::string addProfileTitle() { return localized("addProfile", {}, "Add profile"); }

common::ProfileFileOptions fileOptions(const ActionEnvironment& environment) {
  return common::ProfileFileOptions{.dataDir = environment.dataDir().toStdString(), .writes = environment.fileWrites};
}

common::ProfileFileValidator standardValidator(std::shared_ptr<core::CoreHandlerInterface> core) {
  return [core](std::string path, std::string key) { return prepareProfileFile(core, std::move(path), std::move(key)); };
}

common::Request& requestOf(const ActionEnvironment& environment) {
  return environment.request ? *environment.request : common::request();
}

// The profile with this id in the list, or none.
std::optional<models::Profile> findProfile(const List<models::Profile>& profiles, std::int64_t id) {
  for (const auto& profile : profiles)
    if (profile.id == id) return profile;
  return std::nullopt;
}

// "<name>-01", "<name>-02", ... after the name itself: the first that is not taken.
std::string uniqueProxyName(const std::string& base, const std::set<std::string>& taken) {
  if (!taken.contains(base)) return base;
  for (int counter = 1;; ++counter) {
    std::string suffix = std::to_string(counter);
    if (suffix.size() < 2) suffix.insert(0, 2 - suffix.size(), '0');
    std::string candidate = base + "-" + suffix;
    if (!taken.contains(candidate)) return candidate;
  }
}

// What names a link in the log and in the list of failures: a URL by its scheme and host
// alone (its user information, path and query may hold a token or a password), a share link
// by its scheme and its name alone.
std::string linkLabel(const std::string& text) {
  const QUrl url(QString::fromStdString(text));
  if (common::isShareLinkText(text)) {
    const QString scheme = QString::fromStdString(text).section(QStringLiteral("://"), 0, 0);
    const QString name = url.fragment(QUrl::FullyDecoded);
    return (scheme + QStringLiteral("://…") + (name.isEmpty() ? QString() : QStringLiteral("#") + name)).toStdString();
  }
  // Text that does not parse, or names no host, is masked by the shared rule.
  if (!url.isValid() || url.host().isEmpty()) return http::redactedUrl(text);
  return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
      .toString()
      .toStdString();
}

QCoro::Task<std::optional<std::string>> validateOnly(std::shared_ptr<core::CoreHandlerInterface> core,
                                                     std::string path, std::string) {
  auto validating = core->validateConfig(path);
  co_return co_await std::move(validating);
}

}  // namespace

// ---- shared pieces ----

void putProfileAndSelect(container::ProviderContainer& container, const models::Profile& profile) {
  container.read(profilesProvider.notifier())->put(profile);
  if (!container.read(currentProfileIdProvider)) container.read(currentProfileIdProvider.notifier())->setValue(profile.id);
}

models::Profile createCustomProfile(container::ProviderContainer& container) {
  models::Profile profile = models::Profile::create(localized("unnamed", {}, "Unnamed"));
  profile.type = models::ProfileType::custom;
  profile.lastUpdateDate = DateTime::now();
  profile.autoUpdateDuration = models::Profile::kDefaultAutoUpdateDuration;
  profile.autoUpdate = false;
  profile.extendType = models::ExtendType::standard;
  profile.overrides = models::ProfileOverrides{};
  putProfileAndSelect(container, profile);
  return profile;
}

QCoro::Task<std::optional<std::string>> prepareProfileFile(std::shared_ptr<core::CoreHandlerInterface> core,
                                                           std::string path, std::string ageSecretKey) {
  if (common::isAgeEncryptedFile(path)) {
    if (ageSecretKey.empty()) throw common::AgeSecretKeyRequiredException();
    auto decrypting = core->configDecrypt(path, ageSecretKey);
    std::string decrypted = co_await std::move(decrypting);
    auto writing = common::safeWriteFile(path, std::move(decrypted));
    co_await std::move(writing);
  }
  auto validating = core->validateConfig(path);
  const std::optional<std::string> message = co_await std::move(validating);
  if (!message) co_return std::nullopt;

  // Perhaps a list of proxy links, which the core turns into proxies.
  List<AnyValue> proxies;
  try {
    auto converting = core->proxyConvert(path);
    proxies = co_await std::move(converting);
    for (const auto& proxy : proxies)
      if (!proxy->is_object()) throw std::invalid_argument("a converted proxy is not a map");
  } catch (...) {
    co_return message;
  }
  if (proxies.empty()) co_return message;
  Json document = Json::object();
  Json list = Json::array();
  for (const auto& proxy : proxies) list.push_back(proxy.json());
  document["proxies"] = std::move(list);
  auto encoding = common::encodeYamlInBackground(std::move(document));
  std::string yaml = co_await std::move(encoding);
  auto writing = common::safeWriteFile(path, std::move(yaml));
  co_await std::move(writing);
  auto revalidating = core->validateConfig(path);
  co_return co_await std::move(revalidating);
}

QCoro::Task<models::Profile> withAgeSecretKeyRetry(std::shared_ptr<const ActionEnvironment> environment,
                                                   models::Profile profile,
                                                   std::function<QCoro::Task<models::Profile>(models::Profile)> operation) {
  std::exception_ptr first;
  try {
    auto running = operation(profile);
    co_return co_await std::move(running);
  } catch (const common::AgeSecretKeyRequiredException&) {
    first = std::current_exception();
  }
  std::optional<std::string> entered;
  if (environment->askAgeSecretKey) {
    auto asking = environment->askAgeSecretKey();
    entered = co_await std::move(asking);
  }
  const std::string key = entered ? QString::fromStdString(*entered).trimmed().toStdString() : std::string();
  if (key.empty()) std::rethrow_exception(first);
  profile.ageSecretKey = Secret<std::string>(key);
  auto retrying = operation(std::move(profile));
  co_return co_await std::move(retrying);
}

// ---- the action ----

const ActionEnvironment& ProfilesAction::_environment() const { return *ref().read(actionEnvironmentProvider); }

void ProfilesAction::goToProfiles() {
  const ActionEnvironment& environment = _environment();
  if (environment.popToFirstRoute) environment.popToFirstRoute();
  ref().read(currentPageLabelProvider.notifier())->setValue(models::PageLabel::profiles);
}

QCoro::Task<models::Profile> downloadProfile(container::ProviderContainer& container, models::Profile profile) {
  auto environment = container.read(actionEnvironmentProvider);
  auto core = container.read(coreHandlerProvider);
  auto fetching = common::fetchRemote(std::move(profile), standardValidator(core), fileOptions(*environment),
                                      requestOf(*environment));
  try {
    co_return co_await std::move(fetching);
  } catch (const common::NotAProfileException& e) {
    using Kind = common::NotAProfileException::Kind;
    const char* key = e.kind() == Kind::webPage ? "linkReturnedWebPage"
                      : e.kind() == Kind::empty ? "linkReturnedEmpty"
                                                : "linkReturnedText";
    throw common::NotAProfileException(e.kind(), localized(key, {}, e.what()));
  }
}

QCoro::Task<models::Profile> saveProfileFile(container::ProviderContainer& container, models::Profile profile,
                                             QByteArray bytes) {
  auto environment = container.read(actionEnvironmentProvider);
  auto core = container.read(coreHandlerProvider);
  auto saving = common::saveFile(std::move(profile), std::move(bytes), standardValidator(core), fileOptions(*environment));
  co_return co_await std::move(saving);
}

QCoro::Task<models::Profile> ProfilesAction::_download(models::Profile profile) {
  return downloadProfile(ref().container(), std::move(profile));
}

QCoro::Task<models::Profile> ProfilesAction::_addFromText(std::string text, std::optional<std::string> label,
                                                          std::string ageSecretKey) {
  if (common::isShareLinkText(text)) {
    auto adding = addShareLinksProfile(models::Profile::create(std::move(label)), List<std::string>{text});
    co_return co_await std::move(adding);
  }
  models::Profile profile = models::Profile::create(std::move(label), std::move(text));
  profile.ageSecretKey = Secret<std::string>(std::move(ageSecretKey));
  auto environment = ref().read(actionEnvironmentProvider);
  const container::MountedFlag alive = mountedFlag();
  auto downloading = withAgeSecretKeyRetry(environment, std::move(profile), [this, alive](models::Profile p) {
    if (!alive) throw std::runtime_error("The profiles action is gone");
    return _download(std::move(p));
  });
  co_return co_await std::move(downloading);
}

QCoro::Task<> ProfilesAction::addProfileFromUrl(std::string text, std::optional<std::string> label,
                                                std::string ageSecretKey) {
  auto adding = _addFromUrl(std::move(text), std::move(label), std::move(ageSecretKey), nullptr);
  co_await std::move(adding);
}

QCoro::Task<std::optional<std::string>> ProfilesAction::addProfileFromLink(std::string text,
                                                                           std::optional<std::string> label,
                                                                           std::string ageSecretKey) {
  auto notAProfile = std::make_shared<std::optional<std::string>>();
  auto adding = _addFromUrl(std::move(text), std::move(label), std::move(ageSecretKey), notAProfile);
  co_await std::move(adding);
  co_return *notAProfile;
}

QCoro::Task<> ProfilesAction::_addFromUrl(std::string text, std::optional<std::string> label, std::string ageSecretKey,
                                          std::shared_ptr<std::optional<std::string>> notAProfile) {
  goToProfiles();
  container::ProviderContainer& container = ref().container();
  const container::MountedFlag alive = mountedFlag();
  GlobalState& state = *_environment().state;
  auto running = state.loadingRun<std::optional<models::Profile>>(
      [this, text, label, ageSecretKey, notAProfile] { return _addFromTextKeeping(text, label, ageSecretKey, notAProfile); },
      models::LoadingTag::profiles, false, addProfileTitle());
  const std::optional<std::optional<models::Profile>> added = co_await std::move(running);
  if (alive && added && *added) putProfileAndSelect(container, **added);
}

QCoro::Task<std::optional<models::Profile>> ProfilesAction::_addFromTextKeeping(
    std::string text, std::optional<std::string> label, std::string ageSecretKey,
    std::shared_ptr<std::optional<std::string>> notAProfile) {
  std::exception_ptr failure;
  try {
    auto adding = _addFromText(std::move(text), std::move(label), std::move(ageSecretKey));
    co_return co_await std::move(adding);
  } catch (const common::NotAProfileException& e) {
    if (!notAProfile) throw;
    *notAProfile = e.what();
    co_return std::nullopt;
  } catch (const http::HttpClientException&) {
    // A download that never reached a document fails as before.
    throw;
  } catch (...) {
    if (!notAProfile) throw;
    failure = std::current_exception();
  }
  // Any other refusal of what the one link gave is said in its form, which keeps the link.
  std::string sentence = _environment().state->refusalOf(failure, addProfileTitle());
  if (sentence.empty()) std::rethrow_exception(failure);
  *notAProfile = std::move(sentence);
  co_return std::nullopt;
}

QCoro::Task<models::Profile> ProfilesAction::addShareLinksProfile(models::Profile profile, List<std::string> links) {
  auto core = ref().read(coreHandlerProvider);
  auto environment = ref().read(actionEnvironmentProvider);
  auto decoding = core->decodeShareLinks(links);
  const List<List<AnyValue>> decoded = co_await std::move(decoding);

  std::set<std::string> taken(models::reservedProxyNames().begin(), models::reservedProxyNames().end());
  Json proxies = Json::array();
  for (std::size_t i = 0; i < links.size(); ++i) {
    const List<AnyValue> found = i < decoded.size() ? decoded[i] : List<AnyValue>();
    if (found.empty()) {
      if (links.size() == 1) throw common::MessageException(localized("shareLinksInvalid", {}, "No proxy could be read from the links"));
      throw common::MessageException(
          localized("shareLinkUnreadable", {links[i]}, "No proxy could be read from " + links[i]));
    }
    for (const auto& proxy : found) {
      const std::string name = uniqueProxyName(models::proxyDisplayName(proxy.json()), taken);
      taken.insert(name);
      Json named = proxy.json();
      named["name"] = name;
      proxies.push_back(std::move(named));
    }
  }
  const std::size_t count = proxies.size();
  const std::string firstName = proxies.at(0).at("name").get<std::string>();
  const std::string candidate =
      count == 1 ? firstName
                 : localized("proxiesProfileLabel", {firstName, std::to_string(count)},
                             firstName + " and others (" + std::to_string(count) + " proxies)");
  Json document = Json::object();
  document["proxies"] = std::move(proxies);
  auto encoding = common::encodeYamlInBackground(std::move(document));
  std::string yaml = co_await std::move(encoding);

  profile.label = common::firstNonBlank(profile.label, {candidate});
  auto saving = common::saveFile(
      std::move(profile), QByteArray::fromStdString(yaml),
      [core](std::string path, std::string key) { return validateOnly(core, std::move(path), std::move(key)); },
      fileOptions(*environment));
  co_return co_await std::move(saving);
}

QCoro::Task<> ProfilesAction::addProfilesFromLinks(std::vector<std::string> texts) {
  goToProfiles();
  struct LinkTask {
    models::Profile profile;
    std::vector<std::string> shareLinks;
  };
  std::vector<LinkTask> tasks;
  std::optional<std::size_t> shareTask;
  for (const auto& text : texts) {
    if (common::isShareLinkText(text)) {
      if (!shareTask) {
        shareTask = tasks.size();
        tasks.push_back(LinkTask{.profile = models::Profile::create(), .shareLinks = {}});
      }
      tasks[*shareTask].shareLinks.push_back(text);
      continue;
    }
    tasks.push_back(LinkTask{.profile = models::Profile::create(std::nullopt, text), .shareLinks = {}});
  }

  container::ProviderContainer& container = ref().container();
  const container::MountedFlag alive = mountedFlag();
  std::vector<BatchUpdateItem> items;
  items.reserve(tasks.size());
  for (auto& task : tasks) {
    const std::string label = linkLabel(task.shareLinks.empty() ? task.profile.url : task.shareLinks.front());
    items.push_back(BatchUpdateItem{
        .label = label,
        .load = [this, &container, alive, task]() -> QCoro::Task<void> {
          if (!alive) throw std::runtime_error("The profiles action is gone");
          std::optional<models::Profile> loaded;
          if (task.shareLinks.empty()) {
            auto downloading = _download(task.profile);
            loaded = co_await std::move(downloading);
          } else {
            auto building = addShareLinksProfile(task.profile, List<std::string>(task.shareLinks));
            loaded = co_await std::move(building);
          }
          if (alive) putProfileAndSelect(container, *loaded);
        }});
  }
  GlobalState& state = *_environment().state;
  auto running = state.runBatchUpdate(models::LoadingTag::profiles, std::move(items));
  co_await std::move(running);
}

QCoro::Task<> ProfilesAction::addProfileFromFile() {
  auto shared = ref().read(actionEnvironmentProvider);
  if (!shared->pickFile) co_return;
  const container::MountedFlag alive = mountedFlag();
  // A file that cannot be read is reported like any failure of the import.
  auto picking = shared->state->safeRun<std::optional<PickedFile>>(shared->pickFile);
  const std::optional<std::optional<PickedFile>> chosen = co_await std::move(picking);
  if (!alive || !chosen || !*chosen) co_return;
  const PickedFile& picked = **chosen;
  goToProfiles();
  container::ProviderContainer& container = ref().container();
  auto core = ref().read(coreHandlerProvider);
  auto running = shared->state->loadingRun<models::Profile>(
      [shared, core, picked]() {
        return withAgeSecretKeyRetry(shared, models::Profile::create(picked.name),
                                     [shared, core, bytes = picked.bytes](models::Profile profile) {
                                       return common::saveFile(std::move(profile), bytes, standardValidator(core),
                                                               fileOptions(*shared));
                                     });
      },
      models::LoadingTag::profiles, false, addProfileTitle());
  const std::optional<models::Profile> added = co_await std::move(running);
  if (alive && added) putProfileAndSelect(container, *added);
}

QCoro::Task<> ProfilesAction::addProfileFromQrCode() {
  auto environment = ref().read(actionEnvironmentProvider);
  if (!environment->pickQrCodeText) co_return;
  const container::MountedFlag alive = mountedFlag();
  auto picking = environment->state->safeRun<std::optional<std::string>>(environment->pickQrCodeText);
  const std::optional<std::optional<std::string>> text = co_await std::move(picking);
  if (!alive || !text || !*text) co_return;
  auto adding = addProfileFromUrl(**text);
  co_await std::move(adding);
}

QCoro::Task<> ProfilesAction::updateProfiles() {
  auto updating = _updateEach([](const models::Profile&) { return true; }, true);
  co_await std::move(updating);
}

QCoro::Task<> ProfilesAction::autoUpdateProfiles() {
  const auto due = [](const models::Profile& profile) {
    return profile.autoUpdate && (!profile.lastUpdateDate ||
                                  profile.lastUpdateDate->add(profile.autoUpdateDuration).isBefore(DateTime::now()));
  };
  auto updating = _updateEach(due, false);
  co_await std::move(updating);
}

QCoro::Task<> ProfilesAction::_updateEach(std::function<bool(const models::Profile&)> due, bool interactive) {
  std::vector<std::int64_t> ids;
  for (const auto& profile : ref().read(profilesProvider)) ids.push_back(profile.id);
  const container::MountedFlag alive = mountedFlag();
  for (const auto id : ids) {
    if (!alive) co_return;
    // Looked up again before its turn: an earlier update or an edit may have changed it.
    const auto profile = findProfile(ref().read(profilesProvider), id);
    if (!profile || profile->type != models::ProfileType::url || !due(*profile)) continue;
    if (interactive) {
      auto updating = updateProfile(*profile, true);
      co_await std::move(updating);
      continue;
    }
    std::exception_ptr failure;
    try {
      auto updating = updateProfile(*profile);
      co_await std::move(updating);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) common::commonPrint().log(describeError(failure), common::LogLevel::warning);
  }
}

QCoro::Task<> ProfilesAction::updateProfile(models::Profile profile, bool showLoading) {
  const std::int64_t id = profile.id;
  const std::string key = profile.updatingKey();
  auto updatingKeys = ref().read(updatingKeysProvider.notifier());
  const std::optional<std::int64_t> token = showLoading ? std::optional(updatingKeys->begin(key)) : std::nullopt;
  const container::MountedFlag alive = mountedFlag();
  std::exception_ptr failure;
  try {
    ref().read(profilesProvider.notifier())->put(profile);
    auto downloading = _download(profile);
    const models::Profile downloaded = co_await std::move(downloading);
    if (!alive) co_return;
    const auto stored = findProfile(ref().read(profilesProvider), id);
    if (!stored) {
      // Deleted while it downloaded: what the download left behind goes too.
      auto removing = removeProfileFiles(id);
      co_await std::move(removing);
    } else {
      models::Profile merged = *stored;
      merged.label = common::firstNonBlank(stored->label, {downloaded.label});
      merged.lastUpdateDate = downloaded.lastUpdateDate;
      merged.subscriptionInfo = downloaded.subscriptionInfo;
      auto profiles = ref().read(profilesProvider.notifier());
      profiles->put(merged);
      if (ref().read(currentProfileIdProvider) == id) {
        ref().read(setupActionProvider.notifier())->applyProfileDebounce();
      } else {
        auto reapplying = ref().read(clashProvidersActionProvider.notifier())
                              ->reapplyIfProvidersUsed(models::ProviderKind::proxy,
                                                       {profiles->uniqueLabelFor(merged).displayLabel()}, true);
        co_await std::move(reapplying);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (token) updatingKeys->end(key, *token);
  if (failure) std::rethrow_exception(failure);
}

void ProfilesAction::setSelectedProxy(const std::string& groupName, const std::string& proxyName) {
  providers::setSelectedProxy(ref().container(), groupName, proxyName);
}

QCoro::Task<List<models::Profile>> ProfilesAction::profilesUsingAsProxyProvider(models::Profile profile) {
  auto clash = ref().read(clashProvidersActionProvider.notifier());
  auto asking = providers::profilesUsingAsProxyProvider(
      std::move(profile), [clash](models::ProviderKind kind, std::string name) {
        return clash->profilesUsingProvider(kind, std::move(name));
      });
  co_return co_await std::move(asking);
}

QCoro::Task<List<models::Profile>> ProfilesAction::profilesReferencingNames(Set<std::string> names) {
  if (names.empty()) co_return List<models::Profile>();
  container::ProviderContainer& container = ref().container();
  database::Database* db = container.read(databaseBindingProvider).db;
  if (!db) throw std::logic_error("No database for the profile references");
  const std::vector<std::string> targets = names.toVector();
  auto rulesDone = async::settled(db->rulesDao().profilesByTargets(targets));
  auto dialersDone = async::settled(db->proxyDialersDao().profilesByTargets(targets));
  const Map<std::int64_t, Set<std::string>> ruleTargets = co_await rulesDone;
  const Map<std::int64_t, Set<std::string>> dialerTargets = co_await dialersDone;
  const List<models::Profile> profiles = container.read(profilesProvider);

  std::vector<models::Profile> referencing;
  for (const models::Profile& profile : profiles) {
    if (profile.type != models::ProfileType::custom) continue;
    auto reading = db->proxyGroupsDao().groupsOfProfile(profile.id).get();
    const List<models::ProxyGroup> groups = co_await std::move(reading);
    std::set<std::string> ownGroups;
    for (const models::ProxyGroup& group : groups) ownGroups.insert(group.name);
    std::vector<std::string> remaining;
    for (const std::string& name : names)
      if (!ownGroups.contains(name)) remaining.push_back(name);
    const Set<std::string>* rules = ruleTargets.find(profile.id);
    const Set<std::string>* dialers = dialerTargets.find(profile.id);
    const Set<std::string> found = database::referencedNamesIn(Set<std::string>(std::move(remaining)),
                                                               dialers ? *dialers : Set<std::string>(), groups,
                                                               profile.overrides, rules ? *rules : Set<std::string>());
    if (!found.empty()) referencing.push_back(profile);
  }
  co_return List<models::Profile>(std::move(referencing));
}

QCoro::Task<List<std::string>> ProfilesAction::referencedGroupNames(std::int64_t profileId, Set<std::int64_t> ids) {
  container::ProviderContainer& container = ref().container();
  database::Database* db = container.read(databaseBindingProvider).db;
  if (!db) throw std::logic_error("No database for the group references");
  auto reading = db->proxyGroupsDao().groupsOfProfile(profileId).get();
  const List<models::ProxyGroup> groups = co_await std::move(reading);
  std::vector<std::string> names;
  std::vector<models::ProxyGroup> remaining;
  for (const models::ProxyGroup& group : groups) {
    if (ids.contains(group.id)) names.push_back(group.name);
    else remaining.push_back(group);
  }
  if (names.empty()) co_return List<std::string>();
  auto rulesDone = async::settled(db->rulesDao().profilesByTargets(names));
  auto dialersDone = async::settled(db->proxyDialersDao().profilesByTargets(names));
  const Map<std::int64_t, Set<std::string>> ruleTargets = co_await rulesDone;
  const Map<std::int64_t, Set<std::string>> dialerTargets = co_await dialersDone;
  models::ProfileOverrides overrides;
  for (const models::Profile& profile : container.read(profilesProvider))
    if (profile.id == profileId) overrides = profile.overrides;
  const Set<std::string>* rules = ruleTargets.find(profileId);
  const Set<std::string>* dialers = dialerTargets.find(profileId);
  const Set<std::string> found =
      database::referencedNamesIn(Set<std::string>(names), dialers ? *dialers : Set<std::string>(),
                                  List<models::ProxyGroup>(std::move(remaining)), overrides,
                                  rules ? *rules : Set<std::string>());
  std::vector<std::string> ordered;
  for (const std::string& name : names)
    if (found.contains(name) && std::find(ordered.begin(), ordered.end(), name) == ordered.end())
      ordered.push_back(name);
  co_return List<std::string>(std::move(ordered));
}

QCoro::Task<CustomProfileImport> ProfilesAction::loadCustomProfileImport(std::int64_t profileId, std::string text) {
  auto loading = providers::loadCustomProfileImport(ref().container(), profileId, std::move(text));
  co_return co_await std::move(loading);
}

QCoro::Task<> ProfilesAction::applyCustomProfileImport(std::int64_t profileId, CustomProfileImport import) {
  auto shared = ref().read(actionEnvironmentProvider);
  auto core = ref().read(coreHandlerProvider);
  auto self = ref().read(profilesActionProvider.notifier());
  ImportLoads loads{
      .updateProfile = [self](models::Profile profile) { return self->updateProfile(std::move(profile), true); },
      .saveProfileFile =
          [shared, core](models::Profile profile, std::string bytes) {
            return common::saveFile(std::move(profile), QByteArray::fromStdString(bytes), standardValidator(core),
                                    fileOptions(*shared));
          },
  };
  auto applying = providers::applyCustomProfileImport(ref().container(), profileId, std::move(import), std::move(loads));
  co_await std::move(applying);
}

QCoro::Task<> ProfilesAction::removeProfileFiles(std::int64_t id) {
  const std::string path = models::profileFilePath(_environment().dataDir().toStdString(), id);
  auto core = ref().read(coreHandlerProvider);
  auto deleting = common::safeDeletePath(QString::fromStdString(path));
  co_await std::move(deleting);
  // The folders the core kept the profile's own providers in go with it.
  QDir(QDir(_environment().dataDir()).filePath(QStringLiteral("profiles/providers/%1").arg(id))).removeRecursively();
  try {
    auto clearing = core->clearProfileEffect(id);
    co_await std::move(clearing);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    commonPrint().log("clearEffect(" + std::to_string(id) + ") failed: " + describeError(failure),
                      core::coreFailureLogLevel(failure));
  }
}

QCoro::Task<> ProfilesAction::deleteProfile(std::int64_t id) {
  const container::MountedFlag alive = mountedFlag();
  auto removing = ref().read(profilesProvider.notifier())->remove(id);
  co_await std::move(removing);
  if (!alive) co_return;
  auto cleaning = removeProfileFiles(id);
  co_await std::move(cleaning);
  if (!alive || ref().read(currentProfileIdProvider) != id) co_return;
  const auto profiles = ref().read(profilesProvider);
  if (!profiles.empty()) {
    ref().read(currentProfileIdProvider.notifier())->setValue(profiles.front().id);
    co_return;
  }
  ref().read(currentProfileIdProvider.notifier())->setValue(std::nullopt);
  auto stopping = ref().read(setupActionProvider.notifier())->updateStatus(false);
  co_await std::move(stopping);
}

// ---- the rename dialog ----

QCoro::Task<> showProfileRenameDialog(container::ProviderContainer& container, models::Profile profile,
                                      bool selectAll) {
  auto environment = container.read(actionEnvironmentProvider);
  if (!environment->inputText) co_return;
  const std::string emptyName = localized("profileNameNullValidationDesc", {}, "Please enter the profile name");
  auto asking = environment->inputText(TextInputRequest{
      .title = localized("rename", {}, "Rename"),
      .label = localized("name", {}, "Name"),
      .initialValue = profile.label,
      .maxLength = common::kMaxLabelLength,
      .validator = [emptyName](const std::string& text) -> std::optional<std::string> {
        if (text.empty()) return emptyName;
        return std::nullopt;
      },
      .selectAll = selectAll});
  const std::optional<std::string> name = co_await std::move(asking);
  if (!name || name->empty() || *name == profile.label) co_return;
  profile.label = *name;
  putProfileAndSelect(container, profile);
}

// ---- preview and applied counts ----

QCoro::Task<std::string> previewConfig(container::ProviderContainer& container, std::int64_t profileId) {
  auto environment = container.read(actionEnvironmentProvider);
  try {
    // The environment's reads take a Ref: the action's own, which lives as long as the container.
    container::Ref ref = container.read(profilesActionProvider.notifier())->ref();
    auto reading = environment->readSetupState(ref, profileId);
    models::SetupState setupState = co_await std::move(reading);
    auto building = environment->buildProfile(ref, container.read(patchClashConfigProvider), std::move(setupState));
    SetupBuild build = co_await std::move(building);
    if (!build.base) co_return build.yaml;
    auto core = container.read(coreHandlerProvider);
    auto merging = core->buildProfile(*build.base);
    std::string spilled = co_await std::move(merging);
    auto readingMerged = core::readSpilledText(std::move(spilled),
                                               QDir(environment->dataDir()).filePath(QStringLiteral("responses")));
    co_return co_await std::move(readingMerged);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    commonPrint().log("previewConfig ===> " + describeError(failure), LogLevel::warning);
    environment->state->showErrorBanner(
        withoutQuotedInput(common::localizedErrorText(failure, environment->state->texts())));
  }
  co_return std::string();
}

namespace {

// The counts kept for the configuration of one MD5.
struct CountsCache {
  common::ConfigCounts counts;
  std::string md5;
};
std::optional<CountsCache>& countsCache() {
  static std::optional<CountsCache> cache;
  return cache;
}

}  // namespace

std::optional<common::ConfigCounts> cachedAppliedCounts(const GlobalState& state) {
  if (state.appliedConfigCounts) return state.appliedConfigCounts;
  const auto& cache = countsCache();
  if (cache && state.appliedConfigMd5 && cache->md5 == *state.appliedConfigMd5) return cache->counts;
  return std::nullopt;
}

QCoro::Task<std::optional<common::ConfigCounts>> readAppliedCounts(std::shared_ptr<const ActionEnvironment> environment) {
  GlobalState& state = *environment->state;
  if (std::optional<common::ConfigCounts> cached = cachedAppliedCounts(state)) co_return cached;
  const std::optional<std::string> md5 = state.appliedConfigMd5;
  const std::string path = QDir(environment->dataDir()).filePath(QStringLiteral("config.yaml")).toStdString();
  auto counting = common::countConfigFileInBackground(path);
  const std::optional<common::ConfigCounts> counts = co_await std::move(counting);
  // Kept for the MD5 the read began under: a newer apply has its own counts.
  if (md5 && counts) countsCache() = CountsCache{.counts = *counts, .md5 = *md5};
  co_return counts;
}

struct ConfigCountsWatch::State {
  std::shared_ptr<const ActionEnvironment> environment;
  std::function<bool()> shown;
  std::function<void()> rebuild;
  std::uint64_t generation = 0;
  std::optional<common::ConfigCounts> counts;
  bool unavailable = false;
};

ConfigCountsWatch::ConfigCountsWatch(std::shared_ptr<const ActionEnvironment> environment, std::function<bool()> shown,
                                     std::function<void()> rebuild)
    : _state(std::make_shared<State>(
          State{.environment = std::move(environment), .shown = std::move(shown), .rebuild = std::move(rebuild)})) {
  _state->counts = cachedAppliedCounts(*_state->environment->state);
}

const std::optional<common::ConfigCounts>& ConfigCountsWatch::counts() const { return _state->counts; }
bool ConfigCountsWatch::unavailable() const { return _state->unavailable; }
std::uint64_t ConfigCountsWatch::generation() const { return _state->generation; }

void ConfigCountsWatch::start() {
  if (!_state->counts) async::detach(loadCounts());
}

void ConfigCountsWatch::groupsChanged() {
  const std::optional<common::ConfigCounts> cached = cachedAppliedCounts(*_state->environment->state);
  if (!cached) {
    async::detach(loadCounts());
    return;
  }
  if (cached == _state->counts) return;
  ++_state->generation;
  _state->counts = cached;
  _state->unavailable = false;
  if (_state->rebuild) _state->rebuild();
}

QCoro::Task<> ConfigCountsWatch::loadCounts() {
  // The state, not the watch: the view may be gone when the read ends.
  std::shared_ptr<State> state = _state;
  const std::uint64_t generation = ++state->generation;
  std::optional<common::ConfigCounts> counts;
  bool failed = false;
  try {
    auto reading = readAppliedCounts(state->environment);
    counts = co_await std::move(reading);
  } catch (...) {
    commonPrint().log("read applied config error: " + describeError(std::current_exception()), LogLevel::info);
    failed = true;
  }
  if (generation != state->generation || (state->shown && !state->shown())) co_return;
  if (counts) state->counts = counts;
  state->unavailable = failed || !counts;
  if (state->rebuild) state->rebuild();
}

}  // namespace korvel::providers
