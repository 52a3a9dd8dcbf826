#include "korvel_app/providers/database.h"

#include <algorithm>
#include <set>

#include <QString>

#include "korvel_app/common/print.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/migration.h"
#include "korvel_app/providers/profile_secrets.h"
#include "platform/base/describe_error.h"
#include "korvel_app/models/custom_profile.h"
#include "platform/records/json.h"

namespace korvel::providers {

using container::Lifetime;
using container::Ref;

const container::Provider<DatabaseBinding> databaseBindingProvider(
    "databaseBindingProvider",
    [](Ref) { return DatabaseBinding{.db = &database::database(), .showErrorBanner = {}, .secrets = &appSecureStore()}; });

namespace detail {

void Writes::end() {
  --_pending;
  if (_pending == 0 && _deferred) {
    _deferred = false;
    if (_onSettled) _onSettled();
  }
}

bool Writes::acceptsStreamUpdate() {
  if (_pending > 0) {
    _deferred = true;
    return false;
  }
  return true;
}

QCoro::Task<void> writeWithin(database::Database& db, database::Tx* tx, database::WriteStatement statement) {
  if (tx) {
    auto call = tx->write(std::move(statement));
    co_await std::move(call);
  } else {
    auto call = db.executor()->write(std::move(statement));
    co_await std::move(call);
  }
}

QCoro::Task<void> runCounted(Writes* writes, std::shared_ptr<const void> keepAlive,
                             std::function<QCoro::Task<void>()> action) {
  writes->begin();
  std::exception_ptr failure;
  try {
    auto task = action();
    co_await std::move(task);
  } catch (...) {
    failure = std::current_exception();
  }
  writes->end();
  keepAlive.reset();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> reportingFailure(QCoro::Task<void> task, std::function<void(std::exception_ptr)> report) {
  try {
    co_await std::move(task);
  } catch (...) {
    report(std::current_exception());
  }
}

QCoro::Task<void> optimisticWriteUntyped(std::shared_ptr<OptimisticCellBase> cell,
                                         std::function<std::function<void()>()> change,
                                         std::function<QCoro::Task<void>()> write) {
  Writes* writes = cell->writes.get();
  auto counted = runCounted(writes, cell, [cell, change = std::move(change), write = std::move(write)]() -> QCoro::Task<void> {
    std::function<void()> restore = change();
    const std::uint64_t mine = cell->version;
    try {
      auto task = write();
      co_await std::move(task);
    } catch (...) {
      if (cell->version == mine) restore();
      throw;
    }
  });
  co_await std::move(counted);
}

void reportWriteFailure(QCoro::Task<void> task, DatabaseBinding binding) {
  reportingFailure(std::move(task), [binding](std::exception_ptr error) { reportOptimisticFailure(binding, error); });
}

void reportOptimisticFailure(const DatabaseBinding& binding, const std::exception_ptr& error) {
  common::commonPrint().log("Optimistic database write failed: " + describeError(error), common::LogLevel::warning);
  // The localized text is looked up by the banner's owner; this is its key's English text.
  if (binding.showErrorBanner) binding.showErrorBanner("Failed to save the change; it has been rolled back");
}

void reportReread(const std::exception_ptr& error) {
  common::commonPrint().log("Database read-back failed: " + describeError(error), common::LogLevel::warning);
}

}  // namespace detail

// ---- profiles ----

const container::Provider<std::shared_ptr<ProfileSecrets>> profileSecretsProvider(
    "profileSecretsProvider",
    [](Ref ref) { return std::make_shared<ProfileSecrets>(ref.watch(databaseBindingProvider).secrets); },
    Lifetime::kept);

namespace {

// The key goes to secure storage before the row, which never holds it.
QCoro::Task<void> upsertProfile(database::Database& db, std::shared_ptr<ProfileSecrets> secrets, database::Tx* tx,
                                models::Profile profile) {
  auto storing = ProfileSecrets::store(secrets, profile.id,
                                       profile.ageSecretKey ? profile.ageSecretKey->reveal() : std::string());
  co_await std::move(storing);
  auto writing = detail::writeWithin(db, tx, db.profiles().upsertOf(database::toCompanion(profile)));
  co_await std::move(writing);
}

QCoro::Task<List<models::Profile>> readProfiles(database::Database& db, std::shared_ptr<ProfileSecrets> secrets,
                                                database::Tx* tx = nullptr) {
  auto reading = tx ? db.profilesDao().selectAll().get(*tx) : db.profilesDao().selectAll().get();
  List<models::Profile> rows = co_await std::move(reading);
  auto filling = ProfileSecrets::fill(std::move(secrets), db, std::move(rows), tx);
  co_return co_await std::move(filling);
}

// The rows' stream with the keys filled in, one list after the other.
async::Stream<List<models::Profile>> withSecrets(async::Stream<List<models::Profile>> rows,
                                                 std::shared_ptr<ProfileSecrets> secrets, database::Database* db) {
  using Handlers = async::Stream<List<models::Profile>>::Handlers;
  return async::Stream<List<models::Profile>>([rows, secrets, db](Handlers handlers) {
    struct Listener {
      Handlers handlers;
      async::SerialQueue queue;
      bool active = true;
    };
    auto listener = std::make_shared<Listener>();
    listener->handlers = std::move(handlers);
    const auto deliver = [listener](std::function<QCoro::Task<void>()> job) {
      auto queued = listener->queue.enqueue(std::move(job));
      detail::reportingFailure(std::move(queued), &detail::reportReread);
    };
    auto upstream = std::make_shared<Subscription>(rows.listen(
        {[listener, secrets, db, deliver](List<models::Profile> value) {
           deliver([listener, secrets, db, value]() -> QCoro::Task<void> {
             std::optional<List<models::Profile>> filled;
             std::exception_ptr failure;
             try {
               auto filling = ProfileSecrets::fill(secrets, *db, value);
               filled = co_await std::move(filling);
             } catch (...) {
               failure = std::current_exception();
             }
             if (!listener->active) co_return;
             if (failure) {
               if (listener->handlers.onError) listener->handlers.onError(failure);
             } else if (listener->handlers.onData) {
               listener->handlers.onData(std::move(*filled));
             }
           });
         },
         [listener, deliver](std::exception_ptr error) {
           deliver([listener, error]() -> QCoro::Task<void> {
             if (listener->active && listener->handlers.onError) listener->handlers.onError(error);
             co_return;
           });
         },
         [listener, deliver] {
           deliver([listener]() -> QCoro::Task<void> {
             if (listener->active && listener->handlers.onDone) listener->handlers.onDone();
             co_return;
           });
         }}));
    return Subscription([listener, upstream] {
      listener->active = false;
      upstream->cancel();
    });
  });
}

}  // namespace

const container::StreamProvider<List<models::Profile>> profilesStreamProvider(
    "profilesStreamProvider",
    [](Ref ref) {
      database::Database* db = ref.watch(databaseBindingProvider).db;
      return withSecrets(db->profilesDao().selectAll().watch(), ref.watch(profileSecretsProvider), db);
    },
    Lifetime::autoDispose);

const container::NotifierProvider<Profiles> profilesProvider("profilesProvider", Lifetime::kept);

std::shared_ptr<detail::OptimisticCell<List<models::Profile>>> Profiles::_cell() {
  if (_state) return _state;
  _state = std::make_shared<detail::OptimisticCell<List<models::Profile>>>();
  auto mounted = mountedFlag();
  _state->current = [this, mounted] { return mounted ? state() : List<models::Profile>(); };
  _state->store = [this, mounted](List<models::Profile> value) {
    if (mounted) setState(std::move(value));
  };
  _state->writes = std::make_unique<detail::Writes>([this, mounted] {
    if (!mounted) return;
    auto read = readProfiles(_db(), ref().read(profileSecretsProvider));
    detail::reportingFailure(detail::applyReadBack<List<models::Profile>>(std::move(read), _state, mounted),
                             &detail::reportReread);
  });
  return _state;
}

database::Database& Profiles::_db() const { return *ref().read(databaseBindingProvider).db; }

List<models::Profile> Profiles::build() {
  auto cell = _cell();
  ref().listen(profilesStreamProvider, [cell](const container::AsyncValue<List<models::Profile>>& value) {
    if (!cell->writes->acceptsStreamUpdate()) return;
    const auto* list = value.valueOrNull();
    cell->apply(list ? *list : List<models::Profile>());
  });
  const auto current = ref().read(profilesStreamProvider);
  const auto* list = current.valueOrNull();
  return list ? *list : List<models::Profile>();
}

QCoro::Task<void> Profiles::enqueue(std::function<QCoro::Task<void>()> task) {
  auto queue = _queue;
  auto queued = queue->enqueue(std::move(task));
  co_await std::move(queued);
}

QCoro::Task<void> Profiles::saveRows(std::vector<std::int64_t> ids, database::Tx* tx) {
  auto cell = _cell();
  database::Database& db = _db();
  auto secrets = ref().read(profileSecretsProvider);
  for (const auto id : ids) {
    // The state as it is now, not as it was when the write was asked for.
    const auto profiles = cell->current();
    const auto found =
        std::find_if(profiles.begin(), profiles.end(), [id](const models::Profile& p) { return p.id == id; });
    if (found == profiles.end()) continue;
    auto call = upsertProfile(db, secrets, tx, *found);
    co_await std::move(call);
  }
}

QCoro::Task<void> Profiles::optimisticWrite(List<models::Profile> next, std::function<QCoro::Task<void>()> write) {
  return detail::optimisticWrite<List<models::Profile>>(_cell(), std::move(next), std::move(write));
}

void Profiles::writeOptimistic(List<models::Profile> next, std::function<QCoro::Task<void>()> write) {
  auto task = optimisticWrite(std::move(next), std::move(write));
  detail::reportWriteFailure(std::move(task), ref().read(databaseBindingProvider));
}

models::Profile ensureUniqueProfileLabel(const List<models::Profile>& profiles, const models::Profile& profile) {
  models::Profile unlabelled = profile;
  unlabelled.label.clear();
  const std::string fallback = unlabelled.displayLabel();
  models::Profile out = profile;
  out.label = common::uniqueLabel(profile.label, fallback, [&](const std::string& label) {
    return std::any_of(profiles.begin(), profiles.end(),
                       [&](const models::Profile& p) { return p.id != profile.id && p.label == label; });
  });
  return out;
}

models::Profile Profiles::uniqueLabelFor(const models::Profile& profile) const {
  return ensureUniqueProfileLabel(state(), profile);
}

void Profiles::put(models::Profile given) {
  const models::Profile profile = uniqueLabelFor(given);
  const List<models::Profile> current = state();
  std::optional<std::string> oldName;
  std::vector<models::Profile> profiles;
  auto same = std::find_if(current.begin(), current.end(), [&](const auto& p) { return p.id == profile.id; });
  if (same != current.end()) {
    oldName = same->displayLabel();
    profiles = models::replaceOrInsertFirst(current, [&](const models::Profile& p) { return p.id == profile.id; },
                                            profile)
                   .toVector();
  } else {
    profiles = current.toVector();
    auto place = std::lower_bound(profiles.begin(), profiles.end(), profile, [](const auto& a, const auto& b) {
      return database::ProfilesDao::compare(a, b) < 0;
    });
    profiles.insert(place, profile);
  }
  const auto id = profile.id;
  const std::string newName = profile.displayLabel();
  if (profile.type == models::ProfileType::custom || !oldName || *oldName == newName) {
    writeOptimistic(List<models::Profile>(std::move(profiles)), [this, id] {
      return enqueue([this, id] { return saveRows({id}); });
    });
    return;
  }
  // The custom profiles that use it as a proxy provider follow the new name.
  const models::Renames renames{{*oldName, newName}};
  std::vector<std::int64_t> written;
  for (auto& p : profiles) {
    if (p.type != models::ProfileType::custom) continue;
    auto overrides = p.overrides.renameProxyProviders(renames);
    if (overrides == p.overrides) continue;
    p.overrides = std::move(overrides);
    written.push_back(p.id);
  }
  written.push_back(id);
  database::Database& db = _db();
  writeOptimistic(List<models::Profile>(std::move(profiles)), [this, &db, written, oldName = *oldName, newName] {
    return enqueue([this, &db, written, oldName, newName] {
      return db.transaction([this, &db, written, oldName, newName](database::Tx& tx) -> QCoro::Task<void> {
        auto read = db.profilesDao().customProfileIds().get(tx);
        const auto ids = co_await std::move(read);
        auto rename = db.proxyGroupsDao().renameProxyProvider(tx, Set<std::int64_t>(ids.items()), newName, oldName);
        co_await std::move(rename);
        auto save = saveRows(written, &tx);
        co_await std::move(save);
      });
    });
  });
}

QCoro::Task<void> Profiles::remove(std::int64_t id) {
  std::vector<models::Profile> profiles = state().toVector();
  std::erase_if(profiles, [id](const models::Profile& p) { return p.id == id; });
  database::Database& db = _db();
  auto secrets = ref().read(profileSecretsProvider);
  auto write = optimisticWrite(List<models::Profile>(std::move(profiles)), [this, &db, secrets, id] {
    return enqueue([&db, secrets, id]() -> QCoro::Task<void> {
      auto call = db.deleteWhere(db.profiles(), database::columnEquals("id", id));
      co_await std::move(call);
      try {
        auto removing = ProfileSecrets::remove(secrets, id);
        co_await std::move(removing);
      } catch (...) {
        // The row is gone; an entry left behind is harmless and must not bring the profile back.
        common::commonPrint().log(describeError(std::current_exception()), common::LogLevel::warning);
      }
    });
  });
  co_await std::move(write);
}

void Profiles::updateProfile(std::int64_t id, const Update& builder) {
  std::vector<models::Profile> profiles = state().toVector();
  auto found = std::find_if(profiles.begin(), profiles.end(), [id](const auto& p) { return p.id == id; });
  if (found == profiles.end()) return;
  models::Profile updated = builder(*found);
  if (updated == *found) return;
  *found = std::move(updated);
  writeOptimistic(List<models::Profile>(std::move(profiles)), [this, id] {
    return enqueue([this, id] { return saveRows({id}); });
  });
}

void Profiles::reorder(List<models::Profile> profiles) {
  auto [next, changed] = detail::renumbered(profiles.toVector());
  std::vector<std::int64_t> ids;
  for (const auto& profile : changed) ids.push_back(profile.id);
  database::Database& db = _db();
  writeOptimistic(std::move(next), [this, &db, ids] {
    return enqueue([this, &db, ids] {
      return db.transaction([this, ids](database::Tx& tx) -> QCoro::Task<void> {
        auto save = saveRows(ids, &tx);
        co_await std::move(save);
      });
    });
  });
}

QCoro::Task<void> Profiles::applyProfileUpdates(std::function<QCoro::Task<Updates>(database::Tx&)> action) {
  auto cell = _cell();
  database::Database& db = _db();
  auto secrets = ref().read(profileSecretsProvider);
  auto counted = detail::runCounted(cell->writes.get(), cell, [this, cell, &db, secrets, action]() {
    return enqueue([cell, &db, secrets, action]() {
      return db.transaction([cell, &db, secrets, action](database::Tx& tx) -> QCoro::Task<void> {
        std::optional<std::pair<List<models::Profile>, std::uint64_t>> applied;
        List<models::Profile> previous;
        std::exception_ptr failure;
        try {
          auto run = action(tx);
          const Updates updates = co_await std::move(run);
          previous = cell->current();
          std::vector<models::Profile> profiles = previous.toVector();
          std::set<std::int64_t> present;
          for (auto& profile : profiles) {
            present.insert(profile.id);
            if (auto it = updates.find(profile.id); it != updates.end()) profile = it->second(profile);
          }
          List<models::Profile> next(std::move(profiles));
          cell->apply(next);
          applied.emplace(next, cell->version);
          for (std::size_t i = 0; i < next.size(); ++i) {
            if (next[i] == previous[i]) continue;
            auto call = upsertProfile(db, secrets, &tx, next[i]);
            co_await std::move(call);
          }
          for (const auto& [id, update] : updates) {
            if (present.contains(id)) continue;
            auto read = readProfiles(db, secrets, &tx);
            const auto rows = co_await std::move(read);
            const auto row = std::find_if(rows.begin(), rows.end(), [id](const auto& p) { return p.id == id; });
            if (row == rows.end()) continue;
            const models::Profile updated = update(*row);
            if (updated == *row) continue;
            auto call = upsertProfile(db, secrets, &tx, updated);
            co_await std::move(call);
          }
        } catch (...) {
          failure = std::current_exception();
        }
        if (failure) {
          if (applied && cell->version == applied->second) cell->apply(previous);
          std::rethrow_exception(failure);
        }
      });
    });
  });
  co_await std::move(counted);
}

// ---- resources ----

const container::StreamNotifierProvider<Scripts> scriptsProvider("scriptsProvider", Lifetime::autoDispose);
const container::StreamNotifierProvider<IconSets> iconSetsProvider("iconSetsProvider", Lifetime::kept);
const container::StreamNotifierProvider<ClashProviders> clashProvidersProvider("clashProvidersProvider",
                                                                              Lifetime::autoDispose);
const container::StreamNotifierProvider<MitmModules> mitmModulesProvider("mitmModulesProvider", Lifetime::autoDispose);

void MitmModules::put(models::MitmModule module, bool first) {
  std::vector<models::MitmModule> modules = currentValue().toVector();
  const bool exists =
      std::any_of(modules.begin(), modules.end(), [&](const models::MitmModule& m) { return m.id == module.id; });
  if (!exists && first) {
    modules.insert(modules.begin(), module);
    _commitRenumbered(std::move(modules));
    return;
  }
  if (!exists) module.order = static_cast<std::int64_t>(modules.size());
  _replaceOrAppend(modules, module);
  database::Database& target = db();
  commit(List<models::MitmModule>(std::move(modules)), [&target, module] { return _upsert(target, {module}); });
}

void ClashProviders::put(models::ClashProvider provider) {
  const auto current = currentValue();
  const auto existing = std::find_if(current.begin(), current.end(),
                                     [&](const models::ClashProvider& p) { return p.id == provider.id; });
  if (existing == current.end() || existing->label == provider.label) {
    PositionedList::put(std::move(provider));
    return;
  }
  const models::Renames renames{{existing->label, provider.label}};
  std::vector<models::ClashProvider> items = current.toVector();
  _replaceOrAppend(items, provider);
  database::Database& target = db();
  auto profiles = ref().read(profilesProvider.notifier());
  commit(List<models::ClashProvider>(std::move(items)), [&target, profiles, provider, renames] {
    return profiles->applyProfileUpdates([&target, provider, renames](database::Tx& tx) -> QCoro::Task<Profiles::Updates> {
      auto read = target.profilesDao().customProfileIds().get(tx);
      const auto ids = co_await std::move(read);
      const auto& [oldName, newName] = renames.entries().front();
      auto rename = target.rulesDao().renameRuleProvider(tx, Set<std::int64_t>(ids.items()), newName, oldName);
      co_await std::move(rename);
      auto write = tx.write(target.clashProviders().upsertOf(database::toCompanion(provider)));
      co_await std::move(write);
      Profiles::Updates updates;
      for (const auto id : ids) {
        updates[id] = [renames](const models::Profile& profile) {
          return profile.with(&models::Profile::overrides, profile.overrides.renameRuleSets(renames));
        };
      }
      co_return updates;
    });
  });
}

// ---- lists ordered by text keys ----

const container::StreamNotifierProvider<CustomProxies> customProxiesProvider("customProxiesProvider",
                                                                            Lifetime::autoDispose);
const container::StreamNotifierProviderFamily<ProxyGroups> proxyGroupsProvider("proxyGroupsProvider",
                                                                              Lifetime::autoDispose);

async::Stream<List<models::CustomProxy>> CustomProxies::build() {
  auto query = db().customProxiesDao().selectAll();
  return guardStream(query.watch(), [query] { return query.get(); });
}

void CustomProxies::put(models::CustomProxy proxy) {
  std::vector<models::CustomProxy> items = currentValue().toVector();
  std::optional<std::string> oldName;
  auto same = std::find_if(items.begin(), items.end(), [&](const auto& p) { return p.id == proxy.id; });
  if (same != items.end()) {
    // An edit that carries no key keeps the item's place.
    if (!proxy.order) proxy.order = same->order;
    oldName = same->name();
    *same = proxy;
  } else {
    proxy.order = _keyAfterLast();
    items.push_back(proxy);
  }
  database::Database& target = db();
  if (!oldName || *oldName == proxy.name()) {
    commit(List<models::CustomProxy>(std::move(items)),
           [&target, proxy] { return Traits::write(target, {proxy}, std::nullopt); });
    return;
  }
  auto profiles = ref().read(profilesProvider.notifier());
  commit(List<models::CustomProxy>(std::move(items)), [&target, profiles, proxy, oldName = *oldName] {
    return profiles->applyProfileUpdates(
        [&target, proxy, oldName](database::Tx& tx) -> QCoro::Task<Profiles::Updates> {
          auto read = target.profilesDao().customProfileIds().get(tx);
          const auto ids = co_await std::move(read);
          Profiles::Updates updates;
          for (const auto id : ids) {
            auto rename = renameProxyReferences(target, tx, id, oldName, proxy.name());
            auto update = co_await std::move(rename);
            if (update) updates[id] = std::move(*update);
          }
          auto write = tx.write(target.customProxies().upsertOf(database::toCompanion(proxy)));
          co_await std::move(write);
          co_return updates;
        });
  });
}

void CustomProxies::appendAll(List<models::CustomProxy> proxies) {
  if (proxies.empty()) return;
  const auto current = currentValue();
  const auto keys = common::indexing().generateNKeysBetween(current.empty() ? std::nullopt : current.back().order,
                                                            std::nullopt, static_cast<int>(proxies.size()));
  std::vector<models::CustomProxy> added = proxies.toVector();
  for (std::size_t i = 0; i < added.size(); ++i) added[i].order = keys[i];
  std::vector<models::CustomProxy> items = current.toVector();
  items.insert(items.end(), added.begin(), added.end());
  database::Database& target = db();
  commit(List<models::CustomProxy>(std::move(items)),
         [&target, added] { return Traits::write(target, added, std::nullopt); });
}

void CustomProxies::replaceAll(List<models::CustomProxy> proxies) {
  const auto keys = common::indexing().generateNKeys(static_cast<int>(proxies.size()));
  std::vector<models::CustomProxy> items = proxies.toVector();
  std::set<std::int64_t> kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].order = keys[i];
    kept.insert(items[i].id);
  }
  std::vector<std::int64_t> removed;
  for (const auto& proxy : currentValue())
    if (!kept.contains(proxy.id)) removed.push_back(proxy.id);
  database::Database& target = db();
  commit(List<models::CustomProxy>(items), [&target, items, removed] {
    return target.transaction([&target, items, removed](database::Tx& tx) -> QCoro::Task<void> {
      std::vector<database::WriteStatement> statements;
      for (const auto& proxy : items) statements.push_back(target.customProxies().upsertOf(database::toCompanion(proxy)));
      auto write = tx.batch(std::move(statements));
      co_await std::move(write);
      database::Batch deletes;
      database::deleteInChunks<database::CustomProxiesTable>(
          removed, deletes, target.customProxies(),
          [](const database::CustomProxiesTable&, const std::vector<std::int64_t>& slice) {
            return database::columnIn("id", database::sqlValuesOf(slice));
          });
      auto remove = tx.batch(deletes.take());
      co_await std::move(remove);
    });
  });
}

async::Stream<List<models::ProxyGroup>> ProxyGroups::build(const std::int64_t& profileId) {
  auto query = db().proxyGroupsDao().groupsOfProfile(profileId);
  return guardStream(query.watch(), [query] { return query.get(); });
}

bool ProxyGroups::put(models::ProxyGroup group) {
  std::vector<models::ProxyGroup> items = currentValue().toVector();
  const bool nameTaken = std::any_of(items.begin(), items.end(),
                                     [&](const auto& g) { return g.id != group.id && g.name == group.name; });
  if (nameTaken) return false;
  group.profileId = arg();
  std::optional<std::string> oldName;
  auto same = std::find_if(items.begin(), items.end(), [&](const auto& g) { return g.id == group.id; });
  if (same == items.end()) {
    group.order = _keyAfterLast();
    items.push_back(group);
  } else {
    if (!group.order) group.order = same->order;
    if (same->name != group.name) oldName = same->name;
    *same = group;
  }
  if (oldName) {
    // The other groups' members follow the new name.
    const models::Renames renames{{*oldName, group.name}};
    for (auto& other : items)
      if (other.id != group.id) other = other.renameProxies(renames);
  }
  database::Database& target = db();
  const auto profileId = arg();
  // The icon's use and the group's row, in the caller's transaction.
  auto writeGroup = [&target, group, profileId](database::Tx& tx) -> QCoro::Task<void> {
    if (group.icon && !group.icon->empty()) {
      auto record = target.iconRecordsDao().recordUse(tx, *group.icon);
      co_await std::move(record);
    }
    auto write = tx.write(target.proxyGroups().upsertOf(database::toCompanion(group, profileId)));
    co_await std::move(write);
  };
  if (!oldName) {
    commit(List<models::ProxyGroup>(std::move(items)),
           [&target, writeGroup] { return target.transaction(std::function<QCoro::Task<void>(database::Tx&)>(writeGroup)); });
    return true;
  }
  auto profiles = ref().read(profilesProvider.notifier());
  commit(List<models::ProxyGroup>(std::move(items)), [&target, profiles, writeGroup, profileId, oldName = *oldName,
                                                      newName = group.name] {
    return profiles->applyProfileUpdates(
        [&target, writeGroup, profileId, oldName, newName](database::Tx& tx) -> QCoro::Task<Profiles::Updates> {
          auto rename = renameProxyReferences(target, tx, profileId, oldName, newName, true);
          auto update = co_await std::move(rename);
          auto write = writeGroup(tx);
          co_await std::move(write);
          Profiles::Updates updates;
          if (update) updates[profileId] = std::move(*update);
          co_return updates;
        });
  });
  return true;
}

void ProxyGroups::replaceAll(List<models::ProxyGroup> groups) {
  const auto keys = common::indexing().generateNKeys(static_cast<int>(groups.size()));
  std::vector<models::ProxyGroup> items = groups.toVector();
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].profileId = arg();
    items[i].order = keys[i];
  }
  List<models::ProxyGroup> next(std::move(items));
  database::Database& target = db();
  commit(next, [&target, next, profileId = arg()] {
    return target.batch([&target, next, profileId](database::Batch& batch) {
      target.proxyGroupsDao().replaceProfileGroups(profileId, batch, next);
    });
  });
}

void ProxyGroups::insertAfter(Map<std::int64_t, models::ProxyGroup> inserts) {
  auto [items, added] = detail::withInsertsAfter(currentValue(), inserts, arg());
  if (added.empty()) return;
  database::Database& target = db();
  commit(List<models::ProxyGroup>(std::move(items)), [&target, added, profileId = arg()] {
    return detail::upsertInTransaction(target, target.proxyGroups(), added, profileId);
  });
}

// ---- per-profile lists ----

const container::StreamNotifierProviderFamily<ProfileDisabledRuleIds> profileDisabledRuleIdsProvider(
    "profileDisabledRuleIdsProvider", Lifetime::autoDispose);
const container::StreamNotifierProviderFamily<ProxyDialers> proxyDialersProvider("proxyDialersProvider",
                                                                                Lifetime::autoDispose);

async::Stream<List<std::int64_t>> ProfileDisabledRuleIds::build(const std::int64_t& profileId) {
  auto query = db().rulesDao().disabledRuleIds(profileId);
  return guardStream(query.watch(), [query] { return query.get(); });
}

void ProfileDisabledRuleIds::disable(std::int64_t ruleId) {
  std::vector<std::int64_t> ids = currentValue().toVector();
  if (std::find(ids.begin(), ids.end(), ruleId) == ids.end()) ids.insert(ids.begin(), ruleId);
  database::Database& target = db();
  commit(List<std::int64_t>(std::move(ids)),
         [&target, profileId = arg(), ruleId] { return target.rulesDao().disableRule(profileId, ruleId); });
}

void ProfileDisabledRuleIds::enable(std::int64_t ruleId) {
  std::vector<std::int64_t> ids = currentValue().toVector();
  std::erase(ids, ruleId);
  database::Database& target = db();
  commit(List<std::int64_t>(std::move(ids)), [&target, profileId = arg(), ruleId]() -> QCoro::Task<void> {
    auto call = target.rulesDao().enableRule(profileId, ruleId);
    co_await std::move(call);
  });
}

DialerTargets ProxyDialers::targets(const List<models::ProxyDialer>& dialers) {
  std::vector<std::pair<std::int64_t, std::string>> entries;
  for (const auto& dialer : dialers) entries.emplace_back(dialer.proxyId, dialer.target);
  return DialerTargets(std::move(entries));
}

async::Stream<DialerTargets> ProxyDialers::build(const std::int64_t& profileId) {
  auto query = db().proxyDialersDao().dialersOfProfile(profileId);
  auto rows = query.watch();
  async::Stream<DialerTargets> mapped([rows](async::Stream<DialerTargets>::Handlers handlers) {
    auto onData = std::move(handlers.onData);
    return rows.listen({[onData](List<models::ProxyDialer> value) {
                          if (onData) onData(targets(value));
                        },
                        std::move(handlers.onError), std::move(handlers.onDone)});
  });
  return guardStream(std::move(mapped), [query]() -> QCoro::Task<DialerTargets> {
    auto read = query.get();
    co_return targets(co_await std::move(read));
  });
}

void ProxyDialers::setDialer(std::int64_t proxyId, std::optional<std::string> target) {
  if (target && target->empty()) target.reset();
  std::vector<std::pair<std::int64_t, std::string>> next = currentValue().toVector();
  std::erase_if(next, [proxyId](const auto& entry) { return entry.first == proxyId; });
  if (target) next.emplace_back(proxyId, *target);
  database::Database& db = this->db();
  commit(DialerTargets(std::move(next)),
         [&db, profileId = arg(), proxyId, target] { return db.proxyDialersDao().setDialer(profileId, proxyId, target); });
}

void ProxyDialers::replaceAll(DialerTargets targets) {
  std::vector<std::pair<std::int64_t, std::string>> rows(targets.begin(), targets.end());
  database::Database& db = this->db();
  commit(std::move(targets), [&db, profileId = arg(), rows] {
    return db.batch([&db, profileId, rows](database::Batch& batch) {
      db.proxyDialersDao().replaceProfileDialers(profileId, batch, rows);
    });
  });
}

// ---- derived ----

const container::ProviderFamily<std::optional<models::Profile>, std::int64_t> profileProvider(
    "profileProvider",
    [](Ref ref, const std::int64_t& id) {
      return ref.watch(profilesProvider.select([id](const List<models::Profile>& profiles) -> std::optional<models::Profile> {
        for (const auto& profile : profiles)
          if (profile.id == id) return profile;
        return std::nullopt;
      }));
    },
    Lifetime::autoDispose);

const container::Provider<Map<std::string, std::int64_t>> profileProvidersProvider(
    "profileProvidersProvider",
    [](Ref ref) {
      std::vector<std::pair<std::string, std::int64_t>> entries;
      for (const auto& profile : ref.watch(profilesProvider)) {
        if (profile.type == models::ProfileType::custom) continue;
        const std::string name = profile.displayLabel();
        std::erase_if(entries, [&](const auto& entry) { return entry.first == name; });
        entries.emplace_back(name, profile.id);
      }
      return Map<std::string, std::int64_t>(std::move(entries));
    },
    Lifetime::autoDispose);

const container::ProviderFamily<Set<std::string>, models::ProviderKind> appProviderNamesProvider(
    "appProviderNamesProvider",
    [](Ref ref, const models::ProviderKind& kind) {
      if (kind == models::ProviderKind::rule) {
        return ref.watch(clashProvidersProvider.select([](const container::AsyncValue<List<models::ClashProvider>>& v) {
          std::vector<std::string> names;
          if (const auto* providers = v.valueOrNull())
            for (const auto& provider : *providers) names.push_back(provider.label);
          return Set<std::string>(std::move(names));
        }));
      }
      return ref.watch(profileProvidersProvider.select([](const Map<std::string, std::int64_t>& m) {
        std::vector<std::string> names;
        for (const auto& [name, id] : m) names.push_back(name);
        return Set<std::string>(std::move(names));
      }));
    },
    Lifetime::autoDispose);

}  // namespace korvel::providers

namespace korvel::providers {

KORVEL_RECORD_IMPL(ReferencedProviders)
KORVEL_RECORD_IMPL(ProxyProviderCheck)

const container::StreamProvider<Set<std::string>> customGroupNamesProvider(
    "customGroupNamesProvider",
    [](Ref ref) {
      auto names = ref.watch(databaseBindingProvider).db->proxyGroupsDao().groupNames().watch();
      return async::Stream<Set<std::string>>([names](async::Stream<Set<std::string>>::Handlers handlers) {
        auto onData = std::move(handlers.onData);
        return names.listen({[onData](List<std::string> value) {
                               if (onData) onData(Set<std::string>(value.toVector()));
                             },
                             std::move(handlers.onError), std::move(handlers.onDone)});
      });
    },
    Lifetime::autoDispose);

const container::ProviderFamily<std::optional<models::CustomProfileData>, std::int64_t> customProfileDataProvider(
    "customProfileDataProvider",
    [](Ref ref, const std::int64_t& id) -> std::optional<models::CustomProfileData> {
      const auto groups = ref.watch(proxyGroupsProvider(id).select(
          [](const container::AsyncValue<List<models::ProxyGroup>>& v) -> std::optional<List<models::ProxyGroup>> {
            if (const auto* list = v.valueOrNull()) return *list;
            return std::nullopt;
          }));
      const auto proxiesState = ref.watch(customProxiesProvider);
      const auto dialersState = ref.watch(proxyDialersProvider(id));
      const bool ruleProvidersLoaded = ref.watch(
          clashProvidersProvider.select([](const container::AsyncValue<List<models::ClashProvider>>& v) {
            return v.hasValue();
          }));
      const auto proxyProviders = ref.watch(appProviderNamesProvider(models::ProviderKind::proxy));
      const auto ruleProviders = ref.watch(appProviderNamesProvider(models::ProviderKind::rule));
      const auto* proxies = proxiesState.valueOrNull();
      const auto* dialers = dialersState.valueOrNull();
      if (!groups || !proxies || !dialers || !ruleProvidersLoaded) return std::nullopt;

      std::vector<std::string> targets = models::baseTargetNames().toVector();
      for (const auto& group : *groups) targets.push_back(group.name);
      std::vector<std::string> names;
      std::vector<std::pair<std::string, std::string>> dialed;
      for (const auto& proxy : *proxies) {
        names.push_back(proxy.name());
        const std::string* target = dialers->find(proxy.id);
        if (!target) continue;
        // Proxies of equal names: the later one wins.
        std::erase_if(dialed, [&](const auto& entry) { return entry.first == proxy.name(); });
        dialed.emplace_back(proxy.name(), *target);
      }
      return models::CustomProfileData{.proxyGroups = *groups,
                                       .proxyProviders = proxyProviders,
                                       .ruleProviders = ruleProviders,
                                       .ruleTargets = Set<std::string>(std::move(targets)),
                                       .proxies = Set<std::string>(std::move(names)),
                                       .dialers = Map<std::string, std::string>(std::move(dialed))};
    },
    Lifetime::autoDispose);

namespace {

void appendOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

}  // namespace

const container::ProviderFamily<ReferencedProviders, std::int64_t> customReferencedProvidersProvider(
    "customReferencedProvidersProvider",
    [](Ref ref, const std::int64_t& id) {
      const auto groupsState = ref.watch(proxyGroupsProvider(id));
      const auto rulesState = ref.watch(profileRulesProvider(id));
      const auto overrideSets = ref.watch(profileProvider(id).select([](const std::optional<models::Profile>& profile) {
        return profile ? profile->overrides.ruleSetReferences() : Set<std::string>();
      }));
      std::vector<std::string> proxy;
      if (const auto* groups = groupsState.valueOrNull()) {
        for (const auto& group : *groups) {
          if (!group.use) continue;
          for (const auto& name : *group.use) appendOnce(proxy, name);
        }
      }
      std::vector<std::string> rule;
      if (const auto* rules = rulesState.valueOrNull()) {
        for (const auto& r : *rules)
          for (const auto& name : r.ruleSetReferences()) appendOnce(rule, name);
      }
      for (const auto& name : overrideSets) appendOnce(rule, name);
      return ReferencedProviders{.proxy = List<std::string>(std::move(proxy)), .rule = List<std::string>(std::move(rule))};
    },
    Lifetime::autoDispose);

const container::Provider<std::shared_ptr<ProxyVerdicts>> customProxyVerdictsProvider(
    "customProxyVerdictsProvider", [](Ref) { return std::make_shared<ProxyVerdicts>(); }, Lifetime::autoDispose);

const container::FutureProvider<Map<std::int64_t, std::string>> customProxyCoreErrorsProvider(
    "customProxyCoreErrorsProvider",
    [](Ref ref) -> QCoro::Task<Map<std::int64_t, std::string>> {
      const auto proxies = ref.watch(customProxiesProvider.select(
          [](const container::AsyncValue<List<models::CustomProxy>>& v) {
            const auto* list = v.valueOrNull();
            return list ? *list : List<models::CustomProxy>();
          }));
      const auto verdicts = ref.watch(customProxyVerdictsProvider);
      if (proxies.empty()) co_return Map<std::int64_t, std::string>();
      auto verdictOf = [&verdicts](const Map<std::string, AnyValue>& definition) -> const std::string* {
        for (const auto& [known, verdict] : *verdicts)
          if (known == definition) return &verdict;
        return nullptr;
      };
      std::vector<Map<std::string, AnyValue>> unchecked;
      for (const auto& proxy : proxies) {
        if (verdictOf(proxy.definition)) continue;
        if (std::find(unchecked.begin(), unchecked.end(), proxy.definition) == unchecked.end())
          unchecked.push_back(proxy.definition);
      }
      if (!unchecked.empty()) {
        auto handler = ref.read(coreHandlerProvider);
        std::vector<AnyValue> sent;
        for (const auto& definition : unchecked) sent.emplace_back(records::encodeValue(definition));
        const List<AnyValue> sentList(std::move(sent));
        auto check = handler->validateProxies(sentList);
        const core::IssueMap issues = co_await std::move(check);
        for (std::size_t i = 0; i < unchecked.size(); ++i) {
          const auto found = issues.find(static_cast<std::int64_t>(i));
          verdicts->emplace_back(unchecked[i], found == issues.end() ? std::string() : found->second);
        }
      }
      std::vector<std::pair<std::int64_t, std::string>> errors;
      for (const auto& proxy : proxies) {
        const std::string* verdict = verdictOf(proxy.definition);
        if (verdict && !verdict->empty()) errors.emplace_back(proxy.id, *verdict);
      }
      co_return Map<std::int64_t, std::string>(std::move(errors));
    },
    Lifetime::autoDispose, [](int, const std::exception_ptr&) { return std::optional<std::chrono::milliseconds>(); });

const container::Provider<Map<std::int64_t, models::CustomIssues>> customProxyListIssuesProvider(
    "customProxyListIssuesProvider",
    [](Ref ref) {
      const auto proxiesState = ref.watch(customProxiesProvider);
      const auto errorsState = ref.watch(customProxyCoreErrorsProvider);
      const auto namesState = ref.watch(customGroupNamesProvider);
      const auto* proxies = proxiesState.valueOrNull();
      const auto* errors = errorsState.valueOrNull();
      const auto* names = namesState.valueOrNull();
      return models::customProxyListIssues(proxies ? *proxies : List<models::CustomProxy>(),
                                           errors ? *errors : Map<std::int64_t, std::string>(),
                                           names ? *names : Set<std::string>());
    },
    Lifetime::autoDispose);

const container::ProviderFamily<bool, ProxyProviderCheck> customProfileProxyProviderIsValidProvider(
    "customProfileProxyProviderIsValidProvider",
    [](Ref ref, const ProxyProviderCheck& check) {
      return ref.watch(customProfileDataProvider(check.profileId)
                           .select([name = check.name](const std::optional<models::CustomProfileData>& data) {
                             if (!data) return true;
                             return name && data->proxyProviders.contains(*name);
                           }));
    },
    Lifetime::autoDispose);

}  // namespace korvel::providers
