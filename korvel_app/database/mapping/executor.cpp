#include "korvel_app/database/mapping/executor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <stdexcept>

#include "platform/async/microtask.h"

namespace korvel::database {

namespace {

struct FetchOutcome {
  std::any value;
  std::exception_ptr error;
};

std::uint64_t nextGeneration() {
  static std::uint64_t generation = 0;
  return ++generation;
}

void resumeJob(detail::JobState& state) {
  state.done = true;
  if (auto handle = std::exchange(state.waiter, nullptr)) handle.resume();
}

}  // namespace

std::shared_ptr<QueryExecutor> QueryExecutor::create(Options options) {
  return std::shared_ptr<QueryExecutor>(new QueryExecutor(std::move(options)));
}

QueryExecutor::QueryExecutor(Options options)
    : _options(std::move(options)), _receiver(std::make_unique<QObject>()) {}

QueryExecutor::~QueryExecutor() {
  // The worker runs what is queued and stops before the receiver of its results goes away;
  // results that arrive after that are dropped with the receiver's pending events.
  _worker.reset();
  _receiver.reset();
}

void QueryExecutor::_submit(const std::shared_ptr<detail::TransactionState>& tx,
                            std::function<void(WorkerState&)> work, std::function<void()> delivery) {
  if (_shutDown) return;
  if (!_worker) {
    _worker = std::make_unique<SqlWorker>();
    if (!_closed) {
      std::string path;
      std::exception_ptr pathFailure;
      try {
        path = _options.path ? _options.path() : std::string();
        if (path.empty()) throw std::runtime_error("No database path");
      } catch (...) {
        pathFailure = std::current_exception();
      }
      _worker->post([path, pathFailure, onOpen = _options.onOpen, defensive = _options.defensive](WorkerState& w) {
        if (pathFailure) {
          w.failure = pathFailure;
          return;
        }
        try {
          w.connection.emplace(path, defensive);
          if (onOpen) onOpen(*w.connection);
        } catch (...) {
          w.connection.reset();
          w.failure = std::current_exception();
        }
      });
    }
  }
  if (_active && _active != tx) {
    _held.push_back(Held{std::move(work), std::move(delivery), {}});
    return;
  }
  _post(std::move(work), std::move(delivery));
}

void QueryExecutor::_post(std::function<void(WorkerState&)> work, std::function<void()> delivery) {
  QObject* receiver = _receiver.get();
  _worker->post([work = std::move(work), delivery = std::move(delivery), receiver](WorkerState& w) mutable {
    work(w);
    QMetaObject::invokeMethod(receiver, std::move(delivery), Qt::QueuedConnection);
  });
}

void QueryExecutor::_releaseHeld() {
  while (!_active && !_held.empty()) {
    Held held = std::move(_held.front());
    _held.pop_front();
    if (held.startTransaction) {
      held.startTransaction();
    } else {
      _post(std::move(held.work), std::move(held.delivery));
    }
  }
}

std::shared_ptr<detail::JobState> QueryExecutor::_start(std::shared_ptr<detail::TransactionState> tx,
                                                        detail::ErasedJob fn, std::vector<TableUpdate> updates) {
  auto state = std::make_shared<detail::JobState>();
  if (tx && tx->bodyDone) {
    state->error = std::make_exception_ptr(std::logic_error("The transaction has already ended"));
    state->done = true;
    return state;
  }
  // After a close only the open transaction's own statements still run. Anyone else's would
  // come after the close and fail there: it fails now, so that nothing is left waiting for an
  // answer that a closing program may never deliver. (After the owner's end nothing is
  // answered at all: what it left may be gone.)
  if (_closed && !_shutDown && !(tx && tx == _active)) {
    state->error = std::make_exception_ptr(std::runtime_error("The database is closed"));
    state->done = true;
    return state;
  }
  auto work = [state, fn = std::move(fn)](WorkerState& worker) {
    try {
      state->value = fn(worker.require());
    } catch (...) {
      state->error = std::current_exception();
    }
  };
  std::weak_ptr<QueryExecutor> weak = weak_from_this();
  auto delivery = [weak, tx, state, updates = std::move(updates)]() mutable {
    if (auto* told = std::any_cast<detail::JobUpdates>(&state->value)) {
      updates = std::move(told->updates);
      std::any result = std::move(told->result);
      state->value = std::move(result);
    }
    if (!state->error && !updates.empty()) {
      if (tx && !tx->finished) {
        tx->updates.insert(tx->updates.end(), updates.begin(), updates.end());
      } else if (auto self = weak.lock()) {
        self->notifyUpdates(updates);
      }
    }
    resumeJob(*state);
  };
  _submit(tx, std::move(work), std::move(delivery));
  return state;
}

QCoro::Task<void> QueryExecutor::_runIn(std::shared_ptr<detail::TransactionState> tx, std::string sql) {
  auto state = std::make_shared<detail::JobState>();
  _submit(
      tx,
      [state, sql = std::move(sql)](WorkerState& worker) {
        try {
          worker.require().executeScript(sql);
        } catch (...) {
          state->error = std::current_exception();
        }
      },
      [state] { resumeJob(*state); });
  return detail::awaitJob<void>(std::move(state));
}

QCoro::Task<void> QueryExecutor::transaction(std::function<QCoro::Task<void>(Tx&)> body) {
  auto begin = _beginTransaction();
  auto state = co_await std::move(begin);
  Tx tx(shared_from_this(), state);
  std::exception_ptr failure;
  try {
    QCoro::Task<void> task = body(tx);
    co_await task;
  } catch (...) {
    failure = std::current_exception();
  }
  state->bodyDone = true;
  auto end = _endTransaction(state, failure == nullptr);
  co_await std::move(end);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<std::shared_ptr<detail::TransactionState>> QueryExecutor::_beginTransaction() {
  auto self = shared_from_this();
  auto tx = std::make_shared<detail::TransactionState>();
  if (_active) {
    async::Completer<void> turn;
    _held.push_back(Held{{}, {}, [this, tx, turn]() mutable {
                           _active = tx;
                           turn.complete();
                         }});
    co_await turn;
  } else {
    _active = tx;
  }
  std::exception_ptr failure;
  try {
    auto begin = _runIn(tx, "BEGIN");
    co_await std::move(begin);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    tx->finished = true;
    _active = nullptr;
    _releaseHeld();
    std::rethrow_exception(failure);
  }
  co_return tx;
}

QCoro::Task<void> QueryExecutor::_endTransaction(std::shared_ptr<detail::TransactionState> tx, bool commit) {
  auto self = shared_from_this();
  std::exception_ptr failure;
  if (commit) {
    try {
      auto commit = _runIn(tx, "COMMIT");
    co_await std::move(commit);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (!commit || failure) {
    try {
      auto rollback = _runIn(tx, "ROLLBACK");
    co_await std::move(rollback);
    } catch (...) {
      // SQLite may have ended the transaction itself; there is nothing left to roll back.
    }
  }
  tx->finished = true;
  _active = nullptr;
  if (commit && !failure) notifyUpdates(tx->updates);
  _releaseHeld();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<std::int64_t> QueryExecutor::write(WriteStatement statement) { return _write(nullptr, std::move(statement)); }

QCoro::Task<void> QueryExecutor::batch(std::vector<WriteStatement> statements) {
  return _batch(nullptr, [statements = std::move(statements)]() mutable { return std::move(statements); });
}

QCoro::Task<void> QueryExecutor::buildBatch(detail::BatchBuilder build) { return _batch(nullptr, std::move(build)); }

QCoro::Task<std::vector<SqlRow>> QueryExecutor::select(SelectQuery query) { return _select(nullptr, std::move(query)); }

QCoro::Task<std::int64_t> QueryExecutor::_write(std::shared_ptr<detail::TransactionState> tx,
                                                WriteStatement statement) {
  auto updates = std::move(statement.updates);
  return detail::awaitJob<std::int64_t>(_start(
      std::move(tx), [statement = std::move(statement)](Connection& c) -> std::any { return c.execute(statement); },
      std::move(updates)));
}

QCoro::Task<std::int64_t> QueryExecutor::buildWrite(detail::WriteBuilder build) {
  return _buildWrite(nullptr, std::move(build));
}

QCoro::Task<std::int64_t> QueryExecutor::_buildWrite(std::shared_ptr<detail::TransactionState> tx,
                                                     detail::WriteBuilder build) {
  return detail::awaitJob<std::int64_t>(_start(std::move(tx), [build = std::move(build)](Connection& c) -> std::any {
    WriteStatement statement = build();
    detail::JobUpdates told{std::move(statement.updates), {}};
    told.result = c.execute(statement);
    return told;
  }));
}

QCoro::Task<void> QueryExecutor::_batch(std::shared_ptr<detail::TransactionState> tx, detail::BatchBuilder build) {
  const bool joined = tx != nullptr;
  return detail::awaitJob<void>(_start(std::move(tx), [build = std::move(build), joined](Connection& c) -> std::any {
    std::vector<WriteStatement> statements = build();
    // Each table and kind once: a batch of many rows need not carry an update per row.
    detail::JobUpdates told;
    for (auto& s : statements) {
      for (auto& update : s.updates) {
        const bool known = std::any_of(told.updates.begin(), told.updates.end(), [&](const TableUpdate& u) {
          return u.kind == update.kind && u.table == update.table;
        });
        if (!known) told.updates.push_back(std::move(update));
      }
      s.updates.clear();
    }
    if (joined) {
      for (const auto& s : statements) c.execute(s);
      return told;
    }
    c.executeScript("BEGIN");
    try {
      for (const auto& s : statements) c.execute(s);
      c.executeScript("COMMIT");
    } catch (...) {
      if (c.inTransaction()) c.executeScript("ROLLBACK");
      throw;
    }
    return told;
  }));
}

QCoro::Task<std::vector<SqlRow>> QueryExecutor::_select(std::shared_ptr<detail::TransactionState> tx,
                                                        SelectQuery query) {
  return detail::awaitJob<std::vector<SqlRow>>(
      _start(std::move(tx), [sql = std::move(query.sql), args = std::move(query.args)](Connection& c) -> std::any {
        return c.query(sql, args);
      }));
}

QCoro::Task<std::int64_t> Tx::write(WriteStatement statement) { return _executor->_write(_state, std::move(statement)); }

QCoro::Task<std::int64_t> Tx::buildWrite(detail::WriteBuilder build) {
  return _executor->_buildWrite(_state, std::move(build));
}

QCoro::Task<void> Tx::batch(std::vector<WriteStatement> statements) {
  return _executor->_batch(_state, [statements = std::move(statements)]() mutable { return std::move(statements); });
}

QCoro::Task<void> Tx::buildBatch(detail::BatchBuilder build) { return _executor->_batch(_state, std::move(build)); }

QCoro::Task<std::vector<SqlRow>> Tx::select(SelectQuery query) { return _executor->_select(_state, std::move(query)); }

std::set<std::string> QueryExecutor::affectedTables(const std::vector<TableUpdate>& updates) const {
  std::set<std::string> tables;
  std::vector<std::string> deleted;
  for (const auto& update : updates) {
    tables.insert(update.table);
    if (update.kind == UpdateKind::remove) deleted.push_back(update.table);
  }
  std::set<std::string> seen(deleted.begin(), deleted.end());
  while (!deleted.empty()) {
    std::string table = std::move(deleted.back());
    deleted.pop_back();
    for (const auto& [parent, child] : _options.deletePropagation) {
      if (parent != table) continue;
      tables.insert(child);
      if (seen.insert(child).second) deleted.push_back(child);
    }
  }
  return tables;
}

void QueryExecutor::notifyUpdates(const std::vector<TableUpdate>& updates) {
  if (updates.empty() || _watches.empty()) return;
  const auto tables = affectedTables(updates);
  std::vector<std::string> due;
  for (auto& [key, entry] : _watches) {
    bool reads = false;
    for (const auto& table : entry.readsFrom) reads = reads || tables.count(table) > 0;
    if (!reads) continue;
    if (entry.fetching) entry.stale = true;
    else due.push_back(key);
  }
  for (const auto& key : due) _startFetch(key);
}

Subscription QueryExecutor::watch(const std::string& key, std::vector<std::string> readsFrom,
                                  std::function<std::any(Connection&)> fetch, WatchListener listener) {
  auto shared = std::make_shared<WatchListener>(std::move(listener));
  if (_closed) {
    async::scheduleMicrotask([shared] {
      if (shared->onDone) shared->onDone();
    });
    return Subscription();
  }
  const std::uint64_t id = _nextListenerId++;
  Subscription subscription([weak = weak_from_this(), key, id] {
    if (auto self = weak.lock()) self->_unwatch(key, id);
  });
  auto [it, created] = _watches.try_emplace(key);
  WatchEntry& entry = it->second;
  if (created) {
    entry.readsFrom = std::move(readsFrom);
    entry.fetch = std::move(fetch);
    entry.generation = nextGeneration();
  }
  entry.listeners.emplace(id, shared);
  if (entry.fetching) return subscription;
  if (entry.latest) {
    std::weak_ptr<QueryExecutor> weak = weak_from_this();
    async::scheduleMicrotask([weak, key, id, shared, latest = *entry.latest, generation = entry.generation] {
      auto self = weak.lock();
      if (!self) return;
      auto found = self->_watches.find(key);
      if (found == self->_watches.end() || found->second.generation != generation ||
          !found->second.listeners.count(id))
        return;
      if (shared->onData) shared->onData(latest);
    });
    return subscription;
  }
  _startFetch(key);
  return subscription;
}

void QueryExecutor::_unwatch(const std::string& key, std::uint64_t id) {
  auto it = _watches.find(key);
  if (it == _watches.end()) return;
  it->second.listeners.erase(id);
  if (it->second.listeners.empty()) _watches.erase(it);
}

void QueryExecutor::_startFetch(const std::string& key) {
  auto it = _watches.find(key);
  if (it == _watches.end()) return;
  WatchEntry& entry = it->second;
  entry.fetching = true;
  entry.stale = false;
  auto outcome = std::make_shared<FetchOutcome>();
  std::weak_ptr<QueryExecutor> weak = weak_from_this();
  const std::uint64_t generation = entry.generation;
  _submit(
      nullptr,
      [outcome, fetch = entry.fetch](WorkerState& w) {
        try {
          outcome->value = fetch(w.require());
        } catch (...) {
          outcome->error = std::current_exception();
        }
      },
      [weak, key, generation, outcome] {
        auto self = weak.lock();
        if (!self) return;
        auto found = self->_watches.find(key);
        if (found == self->_watches.end() || found->second.generation != generation) return;
        found->second.fetching = false;
        if (!outcome->error) found->second.latest = outcome->value;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<WatchListener>>> listeners(
            found->second.listeners.begin(), found->second.listeners.end());
        for (const auto& [id, listener] : listeners) {
          // A listener may cancel itself or others while results are handed out.
          auto again = self->_watches.find(key);
          if (again == self->_watches.end() || again->second.generation != generation ||
              !again->second.listeners.count(id))
            continue;
          if (outcome->error) {
            if (listener->onError) listener->onError(outcome->error);
          } else if (listener->onData) {
            listener->onData(outcome->value);
          }
        }
        auto after = self->_watches.find(key);
        if (after != self->_watches.end() && after->second.generation == generation && after->second.stale &&
            !after->second.fetching)
          self->_startFetch(key);
      });
}

void QueryExecutor::_closeWatches() {
  auto watches = std::exchange(_watches, {});
  for (auto& [key, entry] : watches)
    for (auto& [id, listener] : entry.listeners)
      if (listener->onDone) listener->onDone();
}

void QueryExecutor::shutDown() {
  _shutDown = true;
  _closed = true;
  _held.clear();
  _worker.reset();
  QCoreApplication::removePostedEvents(_receiver.get());
}

void QueryExecutor::closeNow() {
  _closed = true;
  if (_worker) {
    _worker->post([](WorkerState& w) {
      w.connection.reset();
      w.closed = true;
    });
    _worker.reset();
  }
  _closeWatches();
}

QCoro::Task<void> QueryExecutor::close() {
  auto self = shared_from_this();
  _closed = true;
  // A database that never opened has nothing to close: no worker is started for it, and the
  // close needs no answer from one (at the application's end no turn of the loop may bring it).
  if (!_worker) {
    _closeWatches();
    co_return;
  }
  auto state = std::make_shared<detail::JobState>();
  _submit(
      nullptr,
      [](WorkerState& w) {
        w.connection.reset();
        w.closed = true;
      },
      [state] { resumeJob(*state); });
  auto closing = detail::awaitJob<void>(state);
  co_await std::move(closing);
  _closeWatches();
}

}  // namespace korvel::database
