#include "korvel_app/providers/database.h"

#include <algorithm>
#include <set>

#include "korvel_app/common/print.h"

namespace korvel::providers {

using container::Lifetime;
using container::Ref;

const container::Provider<DatabaseBinding> databaseBindingProvider(
    "databaseBindingProvider", [](Ref) { return DatabaseBinding{.db = &database::database(), .showErrorBanner = {}}; });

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

void reportOptimisticFailure(const DatabaseBinding& binding, const std::exception_ptr& error) {
  common::commonPrint().log("Optimistic database write failed: " + common::describeError(error), common::LogLevel::warning);
  // The localized text is looked up by the banner's owner; this is its key's English text.
  if (binding.showErrorBanner) binding.showErrorBanner("Failed to save the change; it has been rolled back");
}

void reportReread(const std::exception_ptr& error) {
  common::commonPrint().log("Database read-back failed: " + common::describeError(error), common::LogLevel::warning);
}

}  // namespace detail

// ---- profiles ----

namespace {

// A profile with a position before one without; positions ascending; then ids ascending.
bool sortsBefore(const models::Profile& a, const models::Profile& b) {
  if (a.order && b.order && *a.order != *b.order) return *a.order < *b.order;
  if (a.order.has_value() != b.order.has_value()) return a.order.has_value();
  return a.id < b.id;
}

QCoro::Task<void> upsertProfile(database::Database& db, database::Tx* tx, const models::Profile& profile) {
  auto statement = db.profiles().upsertOf(database::toCompanion(profile));
  if (tx) {
    auto call = tx->write(std::move(statement));
    co_await std::move(call);
  } else {
    auto call = db.executor()->write(std::move(statement));
    co_await std::move(call);
  }
}

}  // namespace

const container::StreamProvider<List<models::Profile>> profilesStreamProvider(
    "profilesStreamProvider",
    [](Ref ref) { return ref.watch(databaseBindingProvider).db->profilesDao().selectAll().watch(); },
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
    auto read = _db().profilesDao().selectAll().get();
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
  for (const auto id : ids) {
    // The state as it is now, not as it was when the write was asked for.
    const auto profiles = cell->current();
    const auto found =
        std::find_if(profiles.begin(), profiles.end(), [id](const models::Profile& p) { return p.id == id; });
    if (found == profiles.end()) continue;
    auto call = upsertProfile(db, tx, *found);
    co_await std::move(call);
  }
}

QCoro::Task<void> Profiles::optimisticWrite(List<models::Profile> next, std::function<QCoro::Task<void>()> write) {
  return detail::optimisticWrite<List<models::Profile>>(_cell(), std::move(next), std::move(write));
}

void Profiles::writeOptimistic(List<models::Profile> next, std::function<QCoro::Task<void>()> write) {
  auto task = optimisticWrite(std::move(next), std::move(write));
  auto binding = ref().read(databaseBindingProvider);
  detail::reportingFailure(std::move(task),
                           [binding](std::exception_ptr error) { detail::reportOptimisticFailure(binding, error); });
}

void Profiles::put(models::Profile profile) {
  std::vector<models::Profile> profiles = state().toVector();
  auto same = std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) { return p.id == profile.id; });
  if (same != profiles.end()) {
    *same = profile;
  } else {
    auto place = std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) { return !sortsBefore(p, profile); });
    profiles.insert(place, profile);
  }
  const auto id = profile.id;
  writeOptimistic(List<models::Profile>(std::move(profiles)), [this, id] {
    return enqueue([this, id] { return saveRows({id}); });
  });
}

QCoro::Task<void> Profiles::remove(std::int64_t id) {
  std::vector<models::Profile> profiles = state().toVector();
  std::erase_if(profiles, [id](const models::Profile& p) { return p.id == id; });
  database::Database& db = _db();
  auto write = optimisticWrite(List<models::Profile>(std::move(profiles)), [this, &db, id] {
    return enqueue([&db, id]() -> QCoro::Task<void> {
      auto call = db.deleteWhere(db.profiles(), database::columnEquals("id", id));
      co_await std::move(call);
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
  auto counted = detail::runCounted(cell->writes.get(), cell, [this, cell, &db, action]() {
    return enqueue([cell, &db, action]() {
      return db.transaction([cell, &db, action](database::Tx& tx) -> QCoro::Task<void> {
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
            auto call = upsertProfile(db, &tx, next[i]);
            co_await std::move(call);
          }
          for (const auto& [id, update] : updates) {
            if (present.contains(id)) continue;
            auto read = db.profilesDao().selectAll().get(tx);
            const auto rows = co_await std::move(read);
            const auto row = std::find_if(rows.begin(), rows.end(), [id](const auto& p) { return p.id == id; });
            if (row == rows.end()) continue;
            const models::Profile updated = update(*row);
            if (updated == *row) continue;
            auto call = upsertProfile(db, &tx, updated);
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

}  // namespace korvel::providers
