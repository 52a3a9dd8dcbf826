#pragma once

// The database-backed notifiers: each mirrors one query of the local database and offers the
// list operations of the views. An edit is optimistic: the state changes at once, the
// database is written behind it, and a failed write puts the state back (unless something
// newer replaced it) and is reported. While writes are in flight the query's own updates are
// held back; one read-back after the last write restores agreement with the table.

#include <algorithm>
#include <cstdint>
#include <map>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/indexing.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/custom_issue.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/resources.h"
#include "platform/async/serial_queue.h"
#include "platform/async/stream.h"
#include "platform/container/notifier.h"
#include "platform/container/providers.h"

namespace korvel::models {
struct CustomProfileData;
}  // namespace korvel::models
namespace korvel::securestore {
class SecureStore;
}

namespace korvel::providers {

// Where the notifiers read and write, where the profiles' secret keys are kept, and how a
// failed write reaches the user (the banner is given the localized text). Tests override it
// with a database on a temporary file and, where keys matter, a store in memory; without a
// store keys are not kept.
struct DatabaseBinding {
  database::Database* db = nullptr;
  std::function<void(const std::string& text)> showErrorBanner;
  securestore::SecureStore* secrets = nullptr;
  bool operator==(const DatabaseBinding& other) const { return db == other.db && secrets == other.secrets; }
};
extern const container::Provider<DatabaseBinding> databaseBindingProvider;

class ProfileSecrets;
// What the binding's secure storage holds for the profiles; kept.
extern const container::Provider<std::shared_ptr<ProfileSecrets>> profileSecretsProvider;

namespace detail {

// The pending-write counter of one notifier: table updates that arrive while writes are in
// flight are dropped and remembered; the end of the last write then asks for one read-back.
class Writes {
 public:
  explicit Writes(std::function<void()> onSettled) : _onSettled(std::move(onSettled)) {}
  void begin() { ++_pending; }
  void end();
  // False (and remembered) while a write is in flight.
  bool acceptsStreamUpdate();
  int pending() const { return _pending; }

 private:
  std::function<void()> _onSettled;
  int _pending = 0;
  bool _deferred = false;
};

// The state cell that optimistic writes work on. Coroutines hold it, never the notifier, so a
// write that ends after the notifier was disposed touches nothing but the cell.
struct OptimisticCellBase {
  std::uint64_t version = 0;  // raised by every change made through apply()
  std::unique_ptr<Writes> writes;
};

template <class T>
struct OptimisticCell : OptimisticCellBase {
  std::function<T()> current;    // the notifier's current value (empty once disposed)
  std::function<void(T)> store;  // ignored once disposed

  void apply(T value) {
    ++version;
    store(std::move(value));
  }
};

void reportOptimisticFailure(const DatabaseBinding& binding, const std::exception_ptr& error);
void reportReread(const std::exception_ptr& error);

// Writes the statement that `build` makes on the database worker, inside `tx` when given,
// else on its own.
QCoro::Task<void> writeWithin(database::Database& db, database::Tx* tx,
                              std::function<database::WriteStatement()> build);

// Runs `action` counted as one write in flight.
QCoro::Task<void> runCounted(Writes* writes, std::shared_ptr<const void> keepAlive,
                             std::function<QCoro::Task<void>()> action);

// The untyped part of optimisticWrite: `change` stores the next value and returns what
// stores the previous one again.
QCoro::Task<void> optimisticWriteUntyped(std::shared_ptr<OptimisticCellBase> cell,
                                         std::function<std::function<void()>()> change,
                                         std::function<QCoro::Task<void>()> write);

// Stores `next` at once, awaits `write`; when it fails and nothing replaced `next` since,
// stores the previous value again. The failure goes on to the caller.
template <class T>
QCoro::Task<void> optimisticWrite(std::shared_ptr<OptimisticCell<T>> cell, T next,
                                  std::function<QCoro::Task<void>()> write) {
  auto change = [cell, next = std::move(next)]() -> std::function<void()> {
    T previous = cell->current();
    cell->apply(next);
    return [cell, previous = std::move(previous)]() mutable { cell->apply(std::move(previous)); };
  };
  return optimisticWriteUntyped(cell, std::move(change), std::move(write));
}

// Awaits `task` and hands a failure to `report` instead of the caller.
QCoro::Task<void> reportingFailure(QCoro::Task<void> task, std::function<void(std::exception_ptr)> report);
// Awaits an optimistic write; a failure is logged and shown as an error banner.
void reportWriteFailure(QCoro::Task<void> task, DatabaseBinding binding);

// Takes a read-back unless a write started meanwhile (which asks for another) or the notifier
// is gone.
template <class T>
QCoro::Task<void> applyReadBack(QCoro::Task<T> read, std::shared_ptr<OptimisticCell<T>> cell,
                                container::MountedFlag mounted) {
  T value = co_await std::move(read);
  if (mounted && cell->writes->acceptsStreamUpdate()) cell->apply(std::move(value));
}

}  // namespace detail

// The optimistic-write protocol over an asynchronous notifier (Base: StreamNotifier<T> or
// FamilyStreamNotifier<T, A>) whose state is a list or map T.
template <class T, class Base>
class OptimisticMixin : public Base {
 public:
  // The data, or an empty value while there is none.
  T currentValue() const {
    if (!this->mounted()) return T{};
    const auto state = this->state();
    if (const T* value = state.valueOrNull()) return *value;
    return T{};
  }

  // Stores `next` and writes; a failure is rolled back and passed on.
  QCoro::Task<void> optimisticWrite(T next, std::function<QCoro::Task<void>()> write) {
    return detail::optimisticWrite<T>(_cell(), std::move(next), std::move(write));
  }
  // The same without waiting: a failure is logged and shown as an error banner.
  void commit(T next, std::function<QCoro::Task<void>()> write) {
    auto task = optimisticWrite(std::move(next), std::move(write));
    detail::reportWriteFailure(std::move(task), _binding());
  }

 protected:
  database::Database& db() const { return *_binding().db; }

  // The change stream with the updates that arrive while writes are in flight dropped;
  // `readOnce` is the read-back after the last of them.
  async::Stream<T> guardStream(async::Stream<T> stream, std::function<QCoro::Task<T>()> readOnce) {
    _readOnce = std::move(readOnce);
    auto cell = _cell();
    return async::Stream<T>([stream = std::move(stream), cell](typename async::Stream<T>::Handlers handlers) {
      auto onData = std::move(handlers.onData);
      handlers.onData = [cell, onData](T value) {
        if (cell->writes->acceptsStreamUpdate() && onData) onData(std::move(value));
      };
      return stream.listen(std::move(handlers));
    });
  }

 private:
  DatabaseBinding _binding() const { return this->ref().read(databaseBindingProvider); }

  std::shared_ptr<detail::OptimisticCell<T>> _cell() {
    if (_state) return _state;
    _state = std::make_shared<detail::OptimisticCell<T>>();
    auto mounted = this->mountedFlag();
    _state->current = [this, mounted] { return mounted ? currentValue() : T{}; };
    _state->store = [this, mounted](T value) {
      if (mounted) this->setState(container::AsyncValue<T>::data(std::move(value)));
    };
    _state->writes = std::make_unique<detail::Writes>([this, mounted] {
      if (mounted) _reread();
    });
    return _state;
  }

  void _reread() {
    if (!_readOnce) return;
    auto read = _readOnce();
    auto cell = _cell();
    auto mounted = this->mountedFlag();
    detail::reportingFailure(detail::applyReadBack<T>(std::move(read), cell, mounted), &detail::reportReread);
  }

  std::shared_ptr<detail::OptimisticCell<T>> _state;
  std::function<QCoro::Task<T>()> _readOnce;
};

// Keeps a stream notifier alive and waits until its first value has loaded; the notifier
// stays while the answer is held.
template <class P>
QCoro::Task<Subscription> keepLoaded(container::ProviderContainer& container, P provider) {
  Subscription keep = container.listen(provider, [](const auto&) {});
  auto loading = container.read(provider.future());
  co_await std::move(loading);
  co_return keep;
}

// ---- profiles ----

namespace detail {
struct ProfileRowWriter;
}  // namespace detail

// The profile list, in the order of the profiles query. Its database work runs one task at a
// time, in call order; a failed task does not stop the next.
class Profiles : public container::Notifier<List<models::Profile>> {
 public:
  using Update = std::function<models::Profile(const models::Profile&)>;
  using Updates = std::map<std::int64_t, Update>;

  List<models::Profile> build() override;

  // Runs `task` after every earlier one; its outcome is the caller's.
  QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> task);
  // Writes the profiles of these ids as the state holds them when the write runs; an id no
  // longer there is skipped.
  QCoro::Task<void> saveRows(std::vector<std::int64_t> ids, database::Tx* tx = nullptr);

  QCoro::Task<void> optimisticWrite(List<models::Profile> next, std::function<QCoro::Task<void>()> write);
  void writeOptimistic(List<models::Profile> next, std::function<QCoro::Task<void>()> write);

  // ensureUniqueProfileLabel against the current list.
  models::Profile uniqueLabelFor(const models::Profile& profile) const;
  // Replaces the profile of the same id, or inserts a new one at its sorted place, with its
  // label made unique. A non-custom profile whose shown name changed is renamed as a proxy
  // provider in every custom profile, in the same transaction.
  void put(models::Profile profile);
  // Awaited: a failure reaches the caller (and is rolled back). The profile's secret-key
  // entry goes after the row; a failure there is only logged.
  QCoro::Task<void> remove(std::int64_t id);
  void updateProfile(std::int64_t id, const Update& builder);
  // Each profile whose order differs from its position gets its position. Keys are not
  // changed: a profile given without one keeps its stored key.
  void reorder(List<models::Profile> profiles);
  // Inside one transaction: the action writes its own rows and gives the updates of the
  // profiles its change touches; those are applied to the state and written. A failure undoes
  // the state (when nothing newer replaced it) and reaches the caller.
  QCoro::Task<void> applyProfileUpdates(std::function<QCoro::Task<Updates>(database::Tx&)> action);

 private:
  std::shared_ptr<detail::OptimisticCell<List<models::Profile>>> _cell();
  database::Database& _db() const;
  // What queued row writes hold instead of the notifier.
  detail::ProfileRowWriter _rowWriter();

  std::shared_ptr<detail::OptimisticCell<List<models::Profile>>> _state;
  std::shared_ptr<async::SerialQueue> _queue = std::make_shared<async::SerialQueue>();
};

extern const container::NotifierProvider<Profiles> profilesProvider;
// The profiles table as records, with their secret keys from secure storage.
extern const container::StreamProvider<List<models::Profile>> profilesStreamProvider;

// A copy of `profile` whose label no other profile of `profiles` (another id) has: the trimmed
// label, else the URL's host, else the id; cut to 64 characters; with a counter "(n)" while it
// is taken.
models::Profile ensureUniqueProfileLabel(const List<models::Profile>& profiles, const models::Profile& profile);

// Inside `tx`: in the profile's group members, rule targets and dialer targets, oldName becomes
// newName. Unless `group` (the renamed thing is one of the profile's own groups), a profile
// with a group named like either name is left alone and nothing is given. Otherwise gives the
// update of the profile's record: its overrides, and its selections of the groups that list
// the name (with `group`, also the group names it remembers).
QCoro::Task<std::optional<Profiles::Update>> renameProxyReferences(database::Database& db, database::Tx& tx,
                                                                   std::int64_t profileId, std::string oldName,
                                                                   std::string newName, bool group = false);

// ---- resources ordered by position ----

namespace detail {

// What the positioned lists differ in: their query, table and companion.
template <class R>
struct PositionedTraits;

template <>
struct PositionedTraits<models::Script> {
  static database::Selectable<models::Script> query(database::Database& db) { return db.scriptsDao().selectAll(); }
  static const database::ScriptsTable& table(database::Database& db) { return db.scripts(); }
};
template <>
struct PositionedTraits<models::IconSet> {
  static database::Selectable<models::IconSet> query(database::Database& db) { return db.iconSetsDao().selectAll(); }
  static const database::IconSetsTable& table(database::Database& db) { return db.iconSets(); }
};
template <>
struct PositionedTraits<models::ClashProvider> {
  static database::Selectable<models::ClashProvider> query(database::Database& db) {
    return db.clashProvidersDao().ruleProviders();
  }
  static const database::ClashProvidersTable& table(database::Database& db) { return db.clashProviders(); }
};
template <>
struct PositionedTraits<models::MitmModule> {
  static database::Selectable<models::MitmModule> query(database::Database& db) {
    return db.mitmModulesDao().selectAll();
  }
  static const database::MitmModulesTable& table(database::Database& db) { return db.mitmModules(); }
};

// `items` renumbered 0, 1, 2 ...: the new list and the items whose order changed.
template <class R>
std::pair<List<R>, std::vector<R>> renumbered(std::vector<R> items) {
  std::vector<R> changed;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto position = static_cast<std::int64_t>(i);
    if (items[i].order != position) {
      items[i].order = position;
      changed.push_back(items[i]);
    }
  }
  return {List<R>(std::move(items)), std::move(changed)};
}

}  // namespace detail

// A list whose items carry their position as `order`: put, remove and move with renumbering.
template <class R>
class PositionedList : public OptimisticMixin<List<R>, container::StreamNotifier<List<R>>> {
 public:
  using Traits = detail::PositionedTraits<R>;

  async::Stream<List<R>> build() override {
    auto query = Traits::query(this->db());
    return this->guardStream(query.watch(), [query] { return query.get(); });
  }

  // Replaces the item with the same id, or appends it.
  void put(R item) {
    std::vector<R> items = this->currentValue().toVector();
    _replaceOrAppend(items, item);
    database::Database& db = this->db();
    this->commit(List<R>(std::move(items)), [&db, item] { return _upsert(db, {item}); });
  }

  // Nothing when no item has the id, unless `writeWhenAbsent`.
  void remove(std::int64_t id, bool writeWhenAbsent = false) {
    std::vector<R> items = this->currentValue().toVector();
    const auto kept = std::erase_if(items, [id](const R& item) { return item.id == id; });
    if (kept == 0 && !writeWhenAbsent) return;
    database::Database& db = this->db();
    this->commit(List<R>(std::move(items)), [&db, id]() -> QCoro::Task<void> {
      const auto& table = Traits::table(db);
      auto call = db.deleteWhere(table, database::columnEquals("id", id));
      co_await std::move(call);
    });
  }

  // Moves the item at oldIndex to newIndex; only the items whose position changed are written.
  void order(std::size_t oldIndex, std::size_t newIndex) {
    std::vector<R> items = this->currentValue().toVector();
    if (oldIndex >= items.size() || newIndex >= items.size()) return;
    R moved = items[oldIndex];
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(oldIndex));
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(newIndex), std::move(moved));
    _commitRenumbered(std::move(items));
  }

 protected:
  void _commitRenumbered(std::vector<R> items) {
    auto [next, changed] = detail::renumbered(std::move(items));
    database::Database& db = this->db();
    this->commit(std::move(next), [&db, changed = std::move(changed)] { return _upsert(db, changed); });
  }

  static void _replaceOrAppend(std::vector<R>& items, const R& item) {
    for (auto& existing : items) {
      if (existing.id == item.id) {
        existing = item;
        return;
      }
    }
    items.push_back(item);
  }

  // Every row in one batch.
  static QCoro::Task<void> _upsert(database::Database& db, std::vector<R> rows) {
    const auto& table = Traits::table(db);
    auto call = db.batch([&](database::Batch& batch) {
      for (const auto& row : rows) batch.insertOnConflictUpdate(table, database::toCompanion(row));
    });
    co_await std::move(call);
  }
};

class Scripts : public PositionedList<models::Script> {};
class IconSets : public PositionedList<models::IconSet> {
 public:
  // Writes the delete even when the set is not in the list.
  void remove(std::int64_t id) { PositionedList::remove(id, true); }
};
class ClashProviders : public PositionedList<models::ClashProvider> {
 public:
  // A provider whose label changed is renamed in the rules and overrides of every custom
  // profile in the same transaction as its own row.
  void put(models::ClashProvider provider);
};

class MitmModules : public PositionedList<models::MitmModule> {
 public:
  // An existing module is replaced as given; a new one is appended with the next position, or
  // with `first` put at the top and the list renumbered. A failed write is reported as a banner.
  void put(models::MitmModule module, bool first = false);
  // put, ending when the rows are written, with the module as placed (its order); a failure
  // is rolled back and passed on.
  QCoro::Task<models::MitmModule> upsert(models::MitmModule module, bool first = false);
  // The given list, renumbered.
  void reorder(List<models::MitmModule> modules) { _commitRenumbered(modules.toVector()); }
};

extern const container::StreamNotifierProvider<Scripts> scriptsProvider;
extern const container::StreamNotifierProvider<IconSets> iconSetsProvider;
extern const container::StreamNotifierProvider<ClashProviders> clashProvidersProvider;
extern const container::StreamNotifierProvider<MitmModules> mitmModulesProvider;

// ---- lists ordered by text keys ----

namespace detail {

template <class R>
struct KeyedTraits;

template <>
struct KeyedTraits<models::CustomProxy> {
  static QCoro::Task<void> deleteByIds(database::Database& db, std::vector<std::int64_t> ids) {
    return db.customProxiesDao().deleteProxiesByIds(std::move(ids));
  }
  // Every row in one batch.
  static QCoro::Task<void> write(database::Database& db, std::vector<models::CustomProxy> rows,
                                 std::optional<std::int64_t>) {
    return db.batch([&db, rows](database::Batch& batch) {
      for (const auto& row : rows) batch.insertOnConflictUpdate(db.customProxies(), database::toCompanion(row));
    });
  }
};

template <>
struct KeyedTraits<models::ProxyGroup> {
  static QCoro::Task<void> deleteByIds(database::Database& db, std::vector<std::int64_t> ids) {
    return db.proxyGroupsDao().deleteGroupsByIds(std::move(ids));
  }
  static QCoro::Task<void> write(database::Database& db, std::vector<models::ProxyGroup> rows,
                                 std::optional<std::int64_t> profileId) {
    return db.batch([&db, rows, profileId](database::Batch& batch) {
      for (const auto& row : rows)
        batch.insertOnConflictUpdate(db.proxyGroups(), database::toCompanion(row, profileId));
    });
  }
};

// Moves the item at oldIndex to newIndex, where it gets a key between its new neighbours
// (a missing neighbour is an open bound); gives the moved item, or nothing for a move that
// changes nothing.
template <class R>
std::optional<R> moveWithKey(std::vector<R>& items, std::size_t oldIndex, std::size_t newIndex) {
  if (oldIndex >= items.size() || newIndex >= items.size() || oldIndex == newIndex) return std::nullopt;
  R moved = items[oldIndex];
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(oldIndex));
  const std::optional<std::string> lower = newIndex > 0 ? items[newIndex - 1].order : std::nullopt;
  const std::optional<std::string> upper = newIndex < items.size() ? items[newIndex].order : std::nullopt;
  moved.order = common::indexing().generateKeyBetween(lower, upper);
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(newIndex), moved);
  return moved;
}

// Writes each row with its owner, in order, inside one transaction: all or none.
template <class R, class Table>
QCoro::Task<void> upsertInTransaction(database::Database& db, const Table& table, std::vector<R> rows,
                                      std::optional<std::int64_t> owner) {
  auto call = db.transaction([&table, rows = std::move(rows), owner](database::Tx& tx) -> QCoro::Task<void> {
    for (const auto& row : rows) {
      auto write = tx.buildWrite([&] { return table.upsertOf(database::toCompanion(row, owner)); });
      co_await std::move(write);
    }
  });
  co_await std::move(call);
}

// `current` with each item of `inserts` placed right after the item whose id maps to it,
// keyed between that item and the next and owned by `owner`; and the inserted items.
template <class R>
std::pair<std::vector<R>, std::vector<R>> withInsertsAfter(const List<R>& current, const Map<std::int64_t, R>& inserts,
                                                           std::optional<std::int64_t> owner) {
  std::vector<R> items;
  std::vector<R> added;
  for (std::size_t i = 0; i < current.size(); ++i) {
    items.push_back(current[i]);
    const R* insert = inserts.find(current[i].id);
    if (!insert) continue;
    R item = *insert;
    item.profileId = owner;
    item.order = common::indexing().generateKeyBetween(current[i].order,
                                                       i + 1 < current.size() ? current[i + 1].order : std::nullopt);
    items.push_back(item);
    added.push_back(std::move(item));
  }
  return {std::move(items), std::move(added)};
}

}  // namespace detail

// A list whose items carry a fractional order key: a moved item alone gets a new key.
template <class R, class Base>
class KeyedList : public OptimisticMixin<List<R>, Base> {
 public:
  using Traits = detail::KeyedTraits<R>;

  void deleteByIds(std::vector<std::int64_t> ids) {
    std::vector<R> items = this->currentValue().toVector();
    std::erase_if(items, [&](const R& item) { return std::find(ids.begin(), ids.end(), item.id) != ids.end(); });
    database::Database& db = this->db();
    this->commit(List<R>(std::move(items)), [&db, ids] { return Traits::deleteByIds(db, ids); });
  }

  // The item at oldIndex goes to newIndex with a key between its new neighbours.
  void move(std::size_t oldIndex, std::size_t newIndex) {
    std::vector<R> items = this->currentValue().toVector();
    const auto moved = detail::moveWithKey(items, oldIndex, newIndex);
    if (!moved) return;
    database::Database& db = this->db();
    const auto profileId = _profileId();
    this->commit(List<R>(std::move(items)),
                 [&db, moved = *moved, profileId] { return Traits::write(db, {moved}, profileId); });
  }

 protected:
  // The key after the last item's.
  std::string _keyAfterLast() const {
    const auto items = this->currentValue();
    return common::indexing().generateKeyBetween(items.empty() ? std::nullopt : items.back().order, std::nullopt);
  }
  virtual std::optional<std::int64_t> _profileId() const { return std::nullopt; }
};

// The custom proxies shared by all custom profiles.
class CustomProxies : public KeyedList<models::CustomProxy, container::StreamNotifier<List<models::CustomProxy>>> {
 public:
  async::Stream<List<models::CustomProxy>> build() override;
  // Replaces the proxy of the same id, or appends it after the last key. A renamed proxy takes
  // the custom profiles' references to it along in one transaction; a profile with a group
  // named like the old or the new name keeps its references.
  void put(models::CustomProxy proxy);
  // Appended with ascending keys after the last one; nothing for an empty list.
  void appendAll(List<models::CustomProxy> proxies);
  // The list with fresh keys; ids no longer present are deleted in the same transaction.
  void replaceAll(List<models::CustomProxy> proxies);
};

// The proxy groups of one profile.
class ProxyGroups
    : public KeyedList<models::ProxyGroup, container::FamilyStreamNotifier<List<models::ProxyGroup>, std::int64_t>> {
 public:
  async::Stream<List<models::ProxyGroup>> build(const std::int64_t& profileId) override;
  // False, changing nothing, when another group of the profile has its name. A group whose
  // name stays is written as it is; a new one goes after the last key. A renamed group takes
  // the profile's references to it along (in the other groups, rules, dialers and the
  // profile's own record) in one transaction.
  bool put(models::ProxyGroup group);
  // The profile's groups become these, with fresh keys in list order.
  void replaceAll(List<models::ProxyGroup> groups);
  // Each new group goes right after the group whose id maps to it; nothing when no id matches.
  void insertAfter(Map<std::int64_t, models::ProxyGroup> inserts);

 protected:
  std::optional<std::int64_t> _profileId() const override { return arg(); }
};

extern const container::StreamNotifierProvider<CustomProxies> customProxiesProvider;
extern const container::StreamNotifierProviderFamily<ProxyGroups> proxyGroupsProvider;

// ---- rules ----

// The rule-list operations of the global rules and of one profile's rules.
template <class Base>
class RuleListMixin : public OptimisticMixin<List<models::Rule>, Base> {
 public:
  // A new rule goes to the top, with a key before the first one when it brings none; an
  // edited one stays in place (keeping its key when it brings none).
  void putRule(models::Rule rule);
  // Placed before the current rules, with fresh keys in list order; nothing for none.
  void putAll(List<models::Rule> rules);
  void deleteRules(std::vector<std::int64_t> ids);
  // The rule at oldIndex goes to newIndex with a key between its new neighbours.
  void order(std::size_t oldIndex, std::size_t newIndex);

 protected:
  // The owning profile; none for the global rules.
  std::optional<std::int64_t> _owner() const {
    if constexpr (requires(const Base& base) { base.arg(); }) {
      return this->arg();
    } else {
      return std::nullopt;
    }
  }
};

// The rules that belong to no profile.
class GlobalRules : public RuleListMixin<container::StreamNotifier<List<models::Rule>>> {
 public:
  async::Stream<List<models::Rule>> build() override;
};

// One profile's own rules.
class ProfileRules : public RuleListMixin<container::FamilyStreamNotifier<List<models::Rule>, std::int64_t>> {
 public:
  async::Stream<List<models::Rule>> build(const std::int64_t& profileId) override;
  // The profile's rules become these, with fresh keys in list order.
  void putAllOrdered(List<models::Rule> rules);
  // Each new rule goes right after the rule whose id maps to it, all in one transaction;
  // nothing when no id matches.
  void insertAfter(Map<std::int64_t, models::Rule> inserts);
};

extern template class RuleListMixin<container::StreamNotifier<List<models::Rule>>>;
extern template class RuleListMixin<container::FamilyStreamNotifier<List<models::Rule>, std::int64_t>>;

extern const container::StreamNotifierProvider<GlobalRules> globalRulesProvider;
extern const container::StreamNotifierProviderFamily<ProfileRules> profileRulesProvider;

// ---- per-profile lists ----

// The ids of a profile's disabled rules, newest first.
class ProfileDisabledRuleIds
    : public OptimisticMixin<List<std::int64_t>, container::FamilyStreamNotifier<List<std::int64_t>, std::int64_t>> {
 public:
  async::Stream<List<std::int64_t>> build(const std::int64_t& profileId) override;
  // Puts the id first unless present; the row is written in any case.
  void disable(std::int64_t ruleId);
  void enable(std::int64_t ruleId);
};

using DialerTargets = Map<std::int64_t, std::string>;

// A profile's dialer targets by custom-proxy id.
class ProxyDialers : public OptimisticMixin<DialerTargets, container::FamilyStreamNotifier<DialerTargets, std::int64_t>> {
 public:
  async::Stream<DialerTargets> build(const std::int64_t& profileId) override;
  // No target (or an empty one) removes the assignment.
  void setDialer(std::int64_t proxyId, std::optional<std::string> target);
  void replaceAll(DialerTargets targets);

  // Proxy id to target; with duplicate ids the later row wins.
  static DialerTargets targets(const List<models::ProxyDialer>& dialers);
};

extern const container::StreamNotifierProviderFamily<ProfileDisabledRuleIds> profileDisabledRuleIdsProvider;
extern const container::StreamNotifierProviderFamily<ProxyDialers> proxyDialersProvider;

// ---- derived ----

// The profile with that id from the profile list, or none.
extern const container::ProviderFamily<std::optional<models::Profile>, std::int64_t> profileProvider;
// A non-custom profile's shown name to its id, in list order (a later equal name wins);
// custom profiles may use each as a proxy provider of that name.
extern const container::Provider<Map<std::string, std::int64_t>> profileProvidersProvider;
// The names of the rule providers, or of the profiles usable as proxy providers.
extern const container::ProviderFamily<Set<std::string>, models::ProviderKind> appProviderNamesProvider;

// The names of every proxy group of every profile.
extern const container::StreamProvider<Set<std::string>> customGroupNamesProvider;
// What the checks of a custom profile read; none until its groups, the custom proxies, its
// dialers and the rule providers have loaded.
extern const container::ProviderFamily<std::optional<models::CustomProfileData>, std::int64_t>
    customProfileDataProvider;

// The providers a custom profile uses: proxy providers named by its groups, rule providers
// named by its rules and overrides; each once, in first-seen order.
struct ReferencedProviders {
  List<std::string> proxy;
  List<std::string> rule;
  KORVEL_RECORD(ReferencedProviders, proxy, rule)
};
extern const container::ProviderFamily<ReferencedProviders, std::int64_t> customReferencedProvidersProvider;

// The core's verdicts on custom proxy definitions (an empty text: nothing wrong), filled in
// place by the core check so that a definition is sent to the core once.
using ProxyVerdicts = std::vector<std::pair<Map<std::string, AnyValue>, std::string>>;
extern const container::Provider<std::shared_ptr<ProxyVerdicts>> customProxyVerdictsProvider;
// The core's rejection of each custom proxy it rejects, by proxy id. A failed check stays
// failed until the provider is built again.
extern const container::FutureProvider<Map<std::int64_t, std::string>> customProxyCoreErrorsProvider;

// The name issues and core rejections of the custom proxies that have any, by proxy id.
extern const container::Provider<Map<std::int64_t, models::CustomIssues>> customProxyListIssuesProvider;

// Whether `name` is a proxy provider the custom profile may use (true while its data load).
struct ProxyProviderCheck {
  std::int64_t profileId = 0;
  std::optional<std::string> name;
  KORVEL_RECORD(ProxyProviderCheck, profileId, name)
};
extern const container::ProviderFamily<bool, ProxyProviderCheck> customProfileProxyProviderIsValidProvider;

}  // namespace korvel::providers
