#include "korvel_app/providers/database.h"

#include <algorithm>
#include <set>

#include <QString>

#include "korvel_app/common/print.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/migration.h"
#include "korvel_app/providers/profile_secrets.h"
#include "platform/base/describe_error.h"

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

QCoro::Task<void> writeWithin(database::Database& db, database::Tx* tx,
                              std::function<database::WriteStatement()> build) {
  if (tx) {
    auto call = tx->buildWrite(std::move(build));
    co_await std::move(call);
  } else {
    auto call = db.executor()->buildWrite(std::move(build));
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
  if (binding.showErrorBanner) {
    binding.showErrorBanner(common::localizedText(globalState().texts(), "databaseWriteFailedTip", {},
                                                  "Failed to save the change; it has been rolled back"));
  }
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

// The key goes to secure storage before the row, which never holds it. Without a key the
// entry is deleted, unless `keepEntryWithoutKey`.
QCoro::Task<void> upsertProfile(database::Database& db, std::shared_ptr<ProfileSecrets> secrets, database::Tx* tx,
                                models::Profile profile, bool keepEntryWithoutKey = false) {
  std::string key = profile.ageSecretKey ? profile.ageSecretKey->reveal() : std::string();
  if (!key.empty() || !keepEntryWithoutKey) {
    auto storing = ProfileSecrets::store(secrets, profile.id, std::move(key));
    co_await std::move(storing);
  }
  auto writing = detail::writeWithin(db, tx, [&db, profile = std::move(profile)] {
    return db.profiles().upsertOf(database::toCompanion(profile));
  });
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

namespace detail {

// What a queued write of profile rows works with, taken when the write is asked for. It holds
// the state cell, never the notifier, which may be gone by the time the write comes up.
struct ProfileRowWriter {
  std::shared_ptr<OptimisticCell<List<models::Profile>>> cell;
  container::MountedFlag mounted;
  database::Database* db = nullptr;
  std::shared_ptr<ProfileSecrets> secrets;
  // A row without a key leaves the profile's secure-storage entry alone.
  bool keepEntriesOfRowsWithoutKey = false;
};

}  // namespace detail

namespace {

using detail::ProfileRowWriter;

QCoro::Task<void> saveProfileRows(ProfileRowWriter writer, std::vector<std::int64_t> ids, database::Tx* tx) {
  for (const auto id : ids) {
    // A notifier that is gone has no state to write from.
    if (!writer.mounted) co_return;
    // The state as it is now, not as it was when the write was asked for.
    const auto profiles = writer.cell->current();
    const auto found =
        std::find_if(profiles.begin(), profiles.end(), [id](const models::Profile& p) { return p.id == id; });
    if (found == profiles.end()) continue;
    auto call = upsertProfile(*writer.db, writer.secrets, tx, *found, writer.keepEntriesOfRowsWithoutKey);
    co_await std::move(call);
  }
}

// Queues the write of these rows behind the earlier ones, inside one transaction when
// `together`; `first` runs before them in that transaction.
std::function<QCoro::Task<void>()> queuedRowsWrite(std::shared_ptr<async::SerialQueue> queue, ProfileRowWriter writer,
                                                   std::vector<std::int64_t> ids, bool together,
                                                   std::function<QCoro::Task<void>(database::Tx&)> first = {}) {
  return [queue = std::move(queue), writer = std::move(writer), ids = std::move(ids), together,
          first = std::move(first)] {
    return queue->enqueue([writer, ids, together, first]() -> QCoro::Task<void> {
      if (!writer.mounted) co_return;
      if (!together) {
        auto save = saveProfileRows(writer, ids, nullptr);
        co_await std::move(save);
        co_return;
      }
      auto transaction = writer.db->transaction([writer, ids, first](database::Tx& tx) -> QCoro::Task<void> {
        if (first) {
          auto before = first(tx);
          co_await std::move(before);
        }
        auto save = saveProfileRows(writer, ids, &tx);
        co_await std::move(save);
      });
      co_await std::move(transaction);
    });
  };
}

}  // namespace

detail::ProfileRowWriter Profiles::_rowWriter() {
  return {.cell = _cell(), .mounted = mountedFlag(), .db = &_db(), .secrets = ref().read(profileSecretsProvider)};
}

QCoro::Task<void> Profiles::saveRows(std::vector<std::int64_t> ids, database::Tx* tx) {
  return saveProfileRows(_rowWriter(), std::move(ids), tx);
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
    writeOptimistic(List<models::Profile>(std::move(profiles)), queuedRowsWrite(_queue, _rowWriter(), {id}, false));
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
  database::Database* db = &_db();
  auto renameInGroups = [db, oldName = *oldName, newName](database::Tx& tx) -> QCoro::Task<void> {
    auto read = db->profilesDao().customProfileIds().get(tx);
    const auto ids = co_await std::move(read);
    auto rename = db->proxyGroupsDao().renameProxyProvider(tx, Set<std::int64_t>(ids.items()), newName, oldName);
    co_await std::move(rename);
  };
  writeOptimistic(List<models::Profile>(std::move(profiles)),
                  queuedRowsWrite(_queue, _rowWriter(), std::move(written), true, std::move(renameInGroups)));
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
  writeOptimistic(List<models::Profile>(std::move(profiles)), queuedRowsWrite(_queue, _rowWriter(), {id}, false));
}

void Profiles::reorder(List<models::Profile> profiles) {
  // Reordering moves rows; it changes no key. A row given without one (as read from the
  // table) keeps the key the state holds, and an entry the state does not know is kept.
  std::map<std::int64_t, Secret<std::string>> keys;
  for (const auto& profile : state()) {
    if (profile.ageSecretKey && !profile.ageSecretKey->reveal().empty()) keys.emplace(profile.id, *profile.ageSecretKey);
  }
  std::vector<models::Profile> given = profiles.toVector();
  for (auto& profile : given) {
    if (profile.ageSecretKey && !profile.ageSecretKey->reveal().empty()) continue;
    if (auto key = keys.find(profile.id); key != keys.end()) profile.ageSecretKey = key->second;
  }
  auto [next, changed] = detail::renumbered(std::move(given));
  std::vector<std::int64_t> ids;
  for (const auto& profile : changed) ids.push_back(profile.id);
  ProfileRowWriter writer = _rowWriter();
  writer.keepEntriesOfRowsWithoutKey = true;
  writeOptimistic(std::move(next), queuedRowsWrite(_queue, std::move(writer), std::move(ids), true));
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
  models::MitmModuleUpsert next = models::upsertMitmModule(currentValue(), module, first);
  database::Database& target = db();
  commit(std::move(next.modules), [&target, rows = next.written] { return _upsert(target, rows.toVector()); });
}

QCoro::Task<models::MitmModule> MitmModules::upsert(models::MitmModule module, bool first) {
  models::MitmModuleUpsert next = models::upsertMitmModule(currentValue(), module, first);
  const auto placed = std::find_if(next.modules.begin(), next.modules.end(),
                                   [&](const models::MitmModule& m) { return m.id == module.id; });
  module = *placed;
  database::Database& target = db();
  auto writing = optimisticWrite(std::move(next.modules),
                                 [&target, rows = next.written] { return _upsert(target, rows.toVector()); });
  co_await std::move(writing);
  co_return module;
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
      auto write = tx.buildWrite([&] { return target.clashProviders().upsertOf(database::toCompanion(provider)); });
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

}  // namespace korvel::providers
